/*
 * Writes a PDF from front to back through an output function, counting the bytes so that the
 * cross-reference table can say where every object begins. Pages go out as they are added, naming
 * fonts by object numbers that are only reserved at that time. Meanwhile the codes used in each
 * font are gathered, and finish() turns them into font subsets, widths and character maps. It then
 * writes the page tree, the catalog, the information and the table, so it has to come once, after
 * the last page.
 */
#include "render/pdf_document.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>

#include "page/utf8.h"

namespace flipwise {
namespace {

// These numbers are fixed, and the constructor sets their places in offsets_ aside, so that a page
// can name its parent as 2 0 R long before the page tree is written.
constexpr int catalog = 1, page_tree = 2, information = 3;

// std::to_chars ignores the locale and, in fixed form, writes no exponent: a PDF number takes
// neither a decimal comma nor an exponent.
std::string number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
  return std::string(text, end);
}

// A character as UTF-16 hex digits, as a PDF writes them in a CMap or
// a text string.
void append_utf16(std::string& out, char32_t code) {
  char digits[16];
  // Past U+FFFF a character takes two surrogates: U+1F600 leaves 0xF600, whose upper bits give
  // D83D and whose lower ten give DE00.
  if (code >= 0x10000) {
    code -= 0x10000;
    std::snprintf(digits, sizeof digits, "%04X%04X", static_cast<unsigned>(0xD800 + (code >> 10)),
                  static_cast<unsigned>(0xDC00 + (code & 0x3FF)));
  } else {
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code));
  }
  out += digits;
}

// A text string of the document's information, as UTF-16 with its mark.
std::string text_string(std::string_view utf8) {
  std::string hex = "<FEFF";
  // Whatever is not a character becomes U+FFFD and is passed one byte at a time, so bad input
  // neither stops the loop nor swallows the good text after it.
  while (!utf8.empty()) {
    const Utf8Step step = next_utf8(utf8);
    append_utf16(hex, step.kind == Utf8Step::character ? step.code_point : 0xFFFD);
    utf8.remove_prefix(step.kind == Utf8Step::character ? step.length : 1);
  }
  return hex + ">";
}

}  // namespace

std::string pdf_text_string(std::u32string_view text) {
  std::string hex = "<FEFF";
  for (const char32_t character : text) append_utf16(hex, character);
  return hex + ">";
}

namespace {

// The CMap that tells a reader which characters each code stands for.
std::string to_unicode(const std::map<unsigned, std::u32string>& codes) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto at = codes.begin();
  while (at != codes.end()) {
    std::size_t count = 0;
    std::string block;
    // A bfchar block may hold at most 100 entries, so 250 codes make blocks of 100, 100 and 50.
    // Codes without text are not counted, and a block left with none is not written.
    for (; at != codes.end() && count < 100; ++at) {
      if (at->second.empty()) continue;  // a glyph whose text another one gives
      char code[16];
      std::snprintf(code, sizeof code, "<%04X> <", at->first);
      block += code;
      for (const char32_t character : at->second) append_utf16(block, character);
      block += ">\n";
      ++count;
    }
    if (count > 0) cmap += std::to_string(count) + " beginbfchar\n" + block + "endbfchar\n";
  }
  return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The subset of the font file that holds `glyphs`, numbered as in the
// whole font (so that the pages, written first, stay right); empty when it
// cannot be made.
std::string subset_font(const FontSet::Font& font, const std::set<unsigned>& glyphs) {
  hb_blob_t* file = hb_blob_create_from_file_or_fail(font.file.c_str());
  if (!file) return {};
  hb_face_t* face = hb_face_create(file, static_cast<unsigned>(font.index));
  // The face holds a reference of its own to the blob, so this one can go at once.
  hb_blob_destroy(file);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  std::string bytes;
  if (input) {
    hb_set_t* wanted = hb_subset_input_glyph_set(input);
    // Glyph 0 is the one drawn for a missing character, which a TrueType font must have.
    hb_set_add(wanted, 0);
    for (const unsigned glyph : glyphs) hb_set_add(wanted, glyph);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* blob = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* data = hb_blob_get_data(blob, &length);
      // Copied out before the blob that owns the bytes is given back.
      bytes.assign(data, length);
      hb_blob_destroy(blob);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return bytes;
}

// Six capital letters from the glyphs a subset holds, as its name's tag.
std::string subset_tag(int font, const std::set<unsigned>& glyphs) {
  // The set is walked in ascending order, so the tag depends on which glyphs were used and not on
  // when. The font's number is mixed in to tell apart two fonts that use the same glyph numbers.
  std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(font);
  for (const unsigned glyph : glyphs) hash = (hash ^ glyph) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag.push_back(static_cast<char>('A' + hash % 26));
  return tag;
}

}  // namespace

// One compressor for every stream: making one for each page costs more
// than the compression (its memory is made and given back each time).
class Deflater {
 public:
  Deflater() {
    stream_ = {};
    ready_ = deflateInit(&stream_, 1) == Z_OK;  // the fastest: pages are mostly glyph numbers
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  void pack(std::string& out, std::string_view data) {
    // Starts a new stream but keeps the memory of the last one, which is the point of sharing the
    // compressor.
    deflateReset(&stream_);
    // With room for the worst case, one call with Z_FINISH completes the stream; the unused end is
    // cut off afterwards.
    out.resize(deflateBound(&stream_, static_cast<uLong>(data.size())));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    deflate(&stream_, Z_FINISH);
    out.resize(out.size() - stream_.avail_out);
  }

 private:
  z_stream stream_;
  bool ready_ = false;
};

// Each thread has a compressor of its own, so calls on different threads share no state. `out` is
// resized before `data` is read and so must not be the string that `data` views.
void deflate_into(std::string& out, std::string_view data) {
  thread_local Deflater deflater;
  deflater.pack(out, data);
}

std::string deflated(std::string_view data) {
  std::string out;
  deflate_into(out, data);
  return out;
}

// The time is given in UTC, which the closing Z states: 0 becomes D:19700101000000Z.
std::string pdf_date(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

PdfDocument::PdfDocument(Output out, FontSet& fonts, const Paper& paper, const std::string& title,
                         std::time_t created)
    : out_(std::move(out)),
      fonts_(fonts),
      paper_(paper),
      title_(title),
      created_(created),
      offsets_(4, 0) {
  // The four bytes above 127 in the comment line tell programs that pass the file on to treat it
  // as binary.
  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// The number is the object's index in offsets_. Its offset stays 0 until begin_object(), which
// must therefore be called for every number handed out before finish() writes the table.
int PdfDocument::new_object() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size()) - 1;
}

// All output has to pass through here: bytes sent to out_ directly would shift every offset
// recorded after them.
void PdfDocument::put(std::string_view bytes) {
  out_(bytes);
  written_ += bytes.size();
}

// The offset is taken before the object's first byte is written. The caller writes the closing
// endobj.
void PdfDocument::begin_object(int number) {
  offsets_[static_cast<std::size_t>(number)] = written_;
  put(std::to_string(number) + " 0 obj\n");
}

// Compression comes first because the dictionary, which precedes the data, states the packed
// length.
void PdfDocument::put_stream(int number, const std::string& data, std::string_view entries) {
  deflate_into(packed_, data);
  begin_object(number);
  put("<< /Length " + std::to_string(packed_.size()) + " /Filter /FlateDecode");
  put(entries);
  put(" >>\nstream\n");
  put(packed_);
  put("\nendstream\nendobj\n");
}

// Has to be called again for each page that uses the font, before its add_page(): that call lists
// the names gathered here as the page's resources, then forgets them.
std::string PdfDocument::font_name(int font) {
  UsedFont& used = fonts_used_[font];
  if (used.object == 0) used.object = new_object();
  page_fonts_.insert(font);
  return "/F" + std::to_string(font);
}

void PdfDocument::add_page(const std::string& content) {
  const int contents = new_object(), page = new_object();
  put_stream(contents, content);
  std::string resources;
  for (int font : page_fonts_)
    resources +=
        " /F" + std::to_string(font) + ' ' + std::to_string(fonts_used_[font].object) + " 0 R";
  page_fonts_.clear();
  begin_object(page);
  put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(paper_.width) + ' ' +
      number(paper_.height) + "] /Resources << /Font <<" + resources + " >> >> /Contents " +
      std::to_string(contents) + " 0 R >>\nendobj\n");
  page_objects_.push_back(page);
}

// In a font of 3000 glyphs, the first combination of glyph, columns and text that needs a code of
// its own gets 3000 and the next 3001; asking for the first again returns 3000.
unsigned PdfDocument::use_code(int font, unsigned index, std::u32string_view text, int columns,
                               bool own) {
  UsedFont& used = fonts_used_[font];
  // A glyph in its own one column, standing for its own character, is its
  // own code; any other gets a code past the font's glyphs, with a width
  // and text of its own.
  if (own && columns == 1 && text.size() == 1) {
    // A glyph already entered keeps its first entry, as emplace does not replace.
    used.codes.emplace(index, Code{index, std::u32string(text), 1});
    return index;
  }
  std::tuple<unsigned, int, std::u32string> key{index, columns, text};
  const auto known = used.code_of.find(key);
  if (known != used.code_of.end()) return known->second;
  const auto glyphs = static_cast<unsigned>(fonts_.font(font).face->num_glyphs);
  const unsigned code = glyphs + static_cast<unsigned>(used.code_of.size());
  if (code > 0xFFFF) return index;  // no code left: its own width and text, then
  used.codes.emplace(code, Code{index, std::u32string(text), columns});
  used.code_of.emplace(std::move(key), code);
  return code;
}

// A CID-keyed TrueType font: the subset, the width of each code (its
// columns), the glyph each code draws, and the characters they stand for.
bool PdfDocument::put_font(int font, const UsedFont& used) {
  const FontSet::Font& f = fonts_.font(font);
  std::set<unsigned> glyphs;
  std::map<unsigned, std::u32string> characters;
  for (const auto& [code, what] : used.codes) {
    glyphs.insert(what.glyph);
    characters.emplace(code, what.text);
  }
  const std::string file = subset_font(f, glyphs);
  if (file.empty()) {
    error_ = "cannot embed the font " + f.file;
    return false;
  }
  const std::string name = subset_tag(font, glyphs) + "+" + f.name;
  // Without extra codes every code is its glyph's number, so no map is written and /Identity
  // serves.
  const int cid_font = new_object(), descriptor = new_object(), font_file = new_object(),
            unicode = new_object(), glyph_map = used.code_of.empty() ? 0 : new_object();
  begin_object(used.object);
  put("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
      " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid_font) + " 0 R] /ToUnicode " +
      std::to_string(unicode) + " 0 R >>\nendobj\n");
  std::string widths;
  for (const auto& [code, what] : used.codes) {
    // Widths are in thousandths of the type size: a natural advance of 0.6 gives 600.
    const double width = what.columns == natural ? 1000 * fonts_.advance(font, what.glyph)
                                                 : what.columns * column_width_;
    widths += std::to_string(code) + " [" + number(width) + "] ";
  }
  begin_object(cid_font);
  put("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontDescriptor " +
      std::to_string(descriptor) + " 0 R /CIDToGIDMap " +
      (glyph_map ? std::to_string(glyph_map) + " 0 R" : std::string("/Identity")) + " /W [" +
      widths + "] >>\nendobj\n");
  const FT_Face face = f.face;
  // Turns font units into thousandths of the type size: at 2048 units per em, 1024 becomes 500.
  const double scale = 1000 / f.units;
  begin_object(descriptor);
  put("<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" +
      number(face->bbox.xMin * scale) + ' ' + number(face->bbox.yMin * scale) + ' ' +
      number(face->bbox.xMax * scale) + ' ' + number(face->bbox.yMax * scale) +
      "] /ItalicAngle 0 /Ascent " + number(face->ascender * scale) + " /Descent " +
      number(face->descender * scale) + " /CapHeight " + number(face->ascender * scale) +
      " /StemV 80 /FontFile2 " + std::to_string(font_file) + " 0 R >>\nendobj\n");
  // Length1 is the size of the font file before compression, unlike the Length that put_stream()
  // writes.
  put_stream(font_file, file, " /Length1 " + std::to_string(file.size()));
  put_stream(unicode, to_unicode(characters));
  if (glyph_map) {
    // Two bytes a code: the glyph it draws, the code itself up to the extra ones.
    std::string map(2 * (used.codes.rbegin()->first + 1), '\0');
    // The map replaces /Identity for the whole font, so ordinary codes must be listed too, as
    // themselves. The high byte goes first: if code 3000 draws glyph 300, bytes 6000 and 6001 are
    // 01 and 2C.
    for (unsigned code = 0; code < map.size() / 2; ++code) {
      const auto extra = used.codes.find(code);
      const unsigned glyph = extra != used.codes.end() ? extra->second.glyph : code;
      map[2 * code] = static_cast<char>(glyph >> 8);
      map[2 * code + 1] = static_cast<char>(glyph & 0xFF);
    }
    put_stream(glyph_map, map);
  }
  return true;
}

// False means that a font could not be embedded; error_ then names it, and the output stops short
// of the page tree and the table.
bool PdfDocument::finish() {
  if (!first_font_glyphs_.empty()) {
    UsedFont& first = fonts_used_[0];
    // An element holds the character plus one, so that 0 can mean an unused glyph: 0x42 stands for
    // U+0041. These entries must join the codes before put_font() reads them.
    for (std::size_t index = 0; index < first_font_glyphs_.size(); ++index)
      if (first_font_glyphs_[index] != 0)
        first.codes.emplace(static_cast<unsigned>(index),
                            Code{static_cast<unsigned>(index),
                                 std::u32string(1, first_font_glyphs_[index] - 1), 1});
    first_font_glyphs_.clear();
  }
  for (const auto& [font, used] : fonts_used_)
    if (!put_font(font, used)) return false;
  std::string kids;
  for (int page : page_objects_) kids += std::to_string(page) + " 0 R ";
  begin_object(page_tree);
  put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_objects_.size()) +
      " >>\nendobj\n");
  begin_object(catalog);
  put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  begin_object(information);
  // A creation time of 0 leaves the date out.
  const std::string date = created_ ? " /CreationDate (" + pdf_date(created_) + ")" : "";
  put("<< /Title " + text_string(title_) + " /Creator (flipwise) /Producer (flipwise)" + date +
      " >>\nendobj\n");
  // Taken before the table is written, as startxref must give the place of its first byte.
  const std::uint64_t table = written_;
  std::string xref = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    // An entry must be exactly 20 bytes, the space before the line end included, because readers
    // find an object's entry by multiplying its number.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets_[i]));
    xref += entry;
  }
  put(xref);
  // Size is the highest object number plus one, which offsets_ gives by itself as it has a place
  // for entry 0.
  put("trailer\n<< /Size " + std::to_string(offsets_.size()) +
      " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
  return true;
}

}  // namespace flipwise
