// A row's characters laid out on the page: most in runs of text, one
// column after another; a letter with marks, and right-to-left text, as
// glyphs placed one by one where the font's own rules put them.
#include <algorithm>
#include <charconv>

#include "render/bidi.h"
#include "render/pdf_pages.h"
#include "render/shaping.h"

namespace flipwise {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Where a row's text stands in it: the baseline a little below its middle.
constexpr double baseline_share = 0.78;

void append_number(std::string& out, double value) {
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr);
}

// A glyph's two bytes in a string of the page: bytes, not hex digits, so
// that half as much is compressed. The string's own delimiters and the
// backslash are escaped, and so is CR, which a reader would take for LF.
void append_glyph(std::string& out, unsigned glyph) {
  for (const unsigned byte : {(glyph >> 8) & 0xFF, glyph & 0xFF}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      out.push_back('\\');
    } else if (byte == '\r') {
      out += "\\r";
      continue;
    }
    out.push_back(static_cast<char>(byte));
  }
}

// The text each glyph stands for: from the character it begins with to the
// next glyph's; of several glyphs that begin alike, the first that
// advances (the letter, not its marks) stands for it all.
std::vector<std::u32string> texts_of(const std::vector<ShapedGlyph>& glyphs,
                                     std::u32string_view text) {
  std::vector<unsigned> starts;
  for (const ShapedGlyph& glyph : glyphs) starts.push_back(glyph.character);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<std::size_t> holder(starts.size(), glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto n = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), glyphs[i].character) - starts.begin());
    const bool better =
        holder[n] == glyphs.size() || (glyphs[holder[n]].advance == 0 && glyphs[i].advance != 0);
    if (better) holder[n] = i;
  }
  std::vector<std::u32string> texts(glyphs.size());
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t end = n + 1 < starts.size() ? starts[n + 1] : text.size();
    texts[holder[n]] = std::u32string(text.substr(starts[n], end - starts[n]));
  }
  return texts;
}

// A mark's text given to its letter instead, in the order typed: a reader
// sees a mark drawn above the line as a line of its own.
void give_marks_to_letters(const std::vector<ShapedGlyph>& glyphs,
                           std::vector<std::u32string>& texts) {
  std::vector<std::size_t> order(glyphs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&glyphs](std::size_t a, std::size_t b) {
    return glyphs[a].character < glyphs[b].character;
  });
  std::size_t letter = glyphs.size();
  for (const std::size_t i : order) {
    if (glyphs[i].advance != 0) {
      letter = i;
    } else if (letter < glyphs.size()) {
      texts[letter] += texts[i];
      texts[i].clear();
    }
  }
}

}  // namespace

double PdfPages::baseline() const {
  return grid_.paper.height - grid_.top - (row_ + baseline_share) * grid_.row_pitch;
}

std::u32string PdfPages::text_of(const Cell& cell) const {
  std::u32string text(1, cell.code_point);
  text.append(row_marks_, cell.marks_from, cell.marks);
  return text;
}

void PdfPages::end_run() {
  if (run_.empty()) return;
  run_ += ")Tj\n";
  page_ += run_;
  run_.clear();
  run_font_ = -1;
}

// The row's characters, each stretch of them side by side at once (a
// carriage return or backspace starts another, struck over the first).
void PdfPages::flush_row() {
  std::size_t from = 0;
  for (std::size_t i = 1; i <= row_cells_.size(); ++i) {
    const Cell& before = row_cells_[i - 1];
    if (i == row_cells_.size() || row_cells_[i].column != before.column + before.columns) {
      lay_out(from, i);
      from = i;
    }
  }
  row_cells_.clear();
  row_marks_.clear();
  row_turns_ = false;
  end_run();
}

void PdfPages::lay_out(std::size_t from, std::size_t to) {
  if (row_turns_) {
    draw_turned(from, to);
    return;
  }
  for (std::size_t i = from; i < to; ++i) {
    const Cell& cell = row_cells_[i];
    // Most characters: a glyph of their own, next in the run.
    const FontSet::Glyph glyph = fonts_.find(cell.code_point);
    if (cell.marks == 0 && cell.columns != 0 && glyph.font >= 0) {
      const unsigned code =
          document_->use_glyph(glyph.font, glyph.index, cell.code_point, cell.columns);
      if (glyph.font == run_font_ && cell.column == run_end_) {
        append_glyph(run_, code);
        run_end_ += cell.columns;
      } else {
        place(glyph.font, code, cell.column, cell.columns);
      }
      continue;
    }
    draw_cell(cell);
  }
}

// Puts the glyph of `code` in its columns: next to the last one it goes on
// the same run of text (in another font after a Tf), else a run starts
// there.
void PdfPages::place(int font, unsigned code, int column, int columns) {
  if (run_.empty() || column != run_end_) {
    end_run();
    run_ = "1 0 0 1 ";
    append_number(run_, x_of(column));
    run_ += ' ';
    append_number(run_, baseline());
    run_ += " Tm";
  }
  if (font != run_font_) {
    if (run_font_ >= 0) run_ += ")Tj";
    set_font(run_, font);
    run_ += " (";
    run_font_ = font;
  }
  append_glyph(run_, code);
  run_end_ = column + columns;
}

// Sets the page's text in `font`, unless it is set so already.
void PdfPages::set_font(std::string& out, int font) {
  if (font == page_font_) return;
  out += ' ';
  out += document_->font_name(font);
  out += ' ';
  append_number(out, grid_.font_size);
  out += " Tf";
  page_font_ = font;
}

// Puts a glyph at x, y on its own, `stretch` times as wide as it is.
void PdfPages::place_at(int font, unsigned code, double x, double y, double stretch) {
  end_run();
  append_number(page_, stretch);
  page_ += " 0 0 1 ";
  append_number(page_, x);
  page_ += ' ';
  append_number(page_, y);
  page_ += " Tm";
  set_font(page_, font);
  page_ += " (";
  append_glyph(page_, code);
  page_ += ")Tj\n";
}

void PdfPages::draw_cell(const Cell& cell) {
  if (cell.marks > 0 || cell.columns == 0) {
    draw_cluster(cell);
    return;
  }
  const FontSet::Glyph glyph = fonts_.find(cell.code_point);
  if (glyph.font < 0) {
    draw_missing(cell);
    return;
  }
  place(glyph.font, document_->use_glyph(glyph.font, glyph.index, cell.code_point, cell.columns),
        cell.column, cell.columns);
}

// A character no font has: a replacement mark in its columns, standing for
// it (and its marks) all the same.
void PdfPages::draw_missing(const Cell& cell) {
  ++characters_missing_;
  const FontSet::Glyph glyph = fonts_.find(replacement);
  if (glyph.font >= 0) {
    const int columns = std::max(cell.columns, 1);
    place(glyph.font, document_->use_code(glyph.font, glyph.index, text_of(cell), columns, false),
          cell.column, columns);
    return;
  }
  // Not even the replacement mark: a box stands for it.
  append_number(boxes_, x_of(cell.column) + 0.1 * grid_.column_width);
  boxes_ += ' ';
  append_number(boxes_, grid_.paper.height - grid_.top - (row_ + 0.85) * grid_.row_pitch);
  boxes_ += ' ';
  append_number(boxes_, 0.8 * grid_.column_width * std::max(cell.columns, 1));
  boxes_ += ' ';
  append_number(boxes_, 0.7 * grid_.row_pitch);
  boxes_ += " re S\n";
}

namespace {

// A glyph of a letter with marks: where it goes from the start of the
// letter's columns (shares of the size), and whether the font put it there.
struct ClusterGlyph {
  int font = 0;
  unsigned glyph = 0;
  double x = 0, y = 0;
  bool placed = true;  // a mark the font has no place for on this letter is not
  std::u32string text;
};

// The letter and its marks shaped in one font that has them all: the
// letter's own, else one that has a mark it lacks; none when no font does.
std::vector<ClusterGlyph> shaped_together(FontSet& fonts, int font, std::u32string_view text) {
  std::vector<int> tried = {font};
  for (const char32_t mark : text.substr(1))
    if (fonts.glyph_in(font, mark) == 0) tried.push_back(fonts.find(mark).font);
  for (const int candidate : tried) {
    if (candidate < 0 || fonts.glyph_in(candidate, text[0]) == 0) continue;
    const std::vector<ShapedGlyph> glyphs = shape(fonts, candidate, text, false);
    if (std::any_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.glyph == 0; }))
      continue;
    const std::vector<std::u32string> texts = texts_of(glyphs, text);
    std::vector<ClusterGlyph> cluster;
    double pen = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const ShapedGlyph& g = glyphs[i];
      const bool mark = i > 0 && g.advance == 0;
      cluster.push_back({candidate, g.glyph, pen + g.x_offset, g.y_offset,
                         !mark || g.x_offset != 0 || g.y_offset != 0, texts[i]});
      pen += g.advance;
    }
    return cluster;
  }
  return {};
}

// The letter in its font, each mark in the first font that has it, none
// placed by a font; the letter stands for them all.
std::vector<ClusterGlyph> drawn_apart(FontSet& fonts, FontSet::Glyph base, std::u32string_view text,
                                      std::size_t& missing) {
  std::vector<ClusterGlyph> cluster = {{base.font, base.index, 0, 0, true, std::u32string(text)}};
  for (const char32_t mark : text.substr(1)) {
    const FontSet::Glyph glyph = fonts.find(mark);
    if (glyph.font < 0)
      ++missing;
    else
      cluster.push_back({glyph.font, glyph.index, 0, 0, false, {}});
  }
  return cluster;
}

// Marks a font did not place are put as a font without rules for them
// would: centred over the letter, and above it by as much as it is taller
// than an x, for those drawn above the baseline. A mark above another, by
// the font or not, is kept clear of it.
void place_marks(FontSet& fonts, std::vector<ClusterGlyph>& cluster) {
  const Ink letter = glyph_ink(fonts, cluster[0].font, cluster[0].glyph);
  const double centre = cluster[0].x + (letter.left + letter.right) / 2;
  double top = letter.top;  // of what is drawn above the baseline so far
  bool stacked = false;     // a mark is above the letter already
  for (std::size_t i = 1; i < cluster.size(); ++i) {
    ClusterGlyph& mark = cluster[i];
    const Ink ink = glyph_ink(fonts, mark.font, mark.glyph);
    if (ink.empty()) continue;
    if (!mark.placed) mark.x = centre - (ink.left + ink.right) / 2;
    if (mark.y + ink.bottom < 0) continue;  // below the letter: where the font draws it
    if (!mark.placed) {
      const Ink x = glyph_ink(fonts, mark.font, fonts.glyph_in(mark.font, 'x'));
      const double gap = std::max(ink.bottom - x.top, 0.0);
      mark.y = std::max(0.0, top + gap - ink.bottom);
    } else if (stacked && mark.y + ink.bottom < top) {
      mark.y = top + 0.05 - ink.bottom;
    }
    top = mark.y + ink.top;
    stacked = true;
  }
}

}  // namespace

// A letter and its marks, shaped together in a font that has them all, so
// that each mark sits where the font puts it on that letter; the letter in
// its columns, marks the font has no place for centred over it.
void PdfPages::draw_cluster(const Cell& cell) {
  const FontSet::Glyph base = fonts_.find(cell.code_point);
  if (base.font < 0) {
    draw_missing(cell);
    return;
  }
  const std::u32string text = text_of(cell);
  std::vector<ClusterGlyph> cluster = shaped_together(fonts_, base.font, text);
  if (cluster.empty()) cluster = drawn_apart(fonts_, base, text, characters_missing_);
  place_marks(fonts_, cluster);
  // Its text given whole: a reader that takes each glyph's own finds the
  // marks out of line with the letter, where they are drawn.
  end_run();
  page_ += "/Span << /ActualText " + pdf_text_string(text) + " >> BDC\n";
  const double size = grid_.font_size, left = x_of(cell.column);
  for (std::size_t i = 0; i < cluster.size(); ++i) {
    const ClusterGlyph& g = cluster[i];
    const bool own = g.text.size() == 1 && fonts_.glyph_in(g.font, g.text[0]) == g.glyph;
    const unsigned code =
        document_->use_code(g.font, g.glyph, g.text, i == 0 ? cell.columns : 0, own);
    place_at(g.font, code, left + g.x * size, baseline() + g.y * size);
  }
  // A reader takes the text to end where the last glyph does: a blank of no
  // width at the end of the columns, so that it reads on into the next one.
  const FontSet::Glyph blank = fonts_.find(' ');
  if (blank.font >= 0)
    place_at(blank.font, document_->use_code(blank.font, blank.index, U"", 0, false),
             left + cell.columns * grid_.column_width, baseline());
  page_ += "EMC\n";
}

// A stretch of a row with right-to-left text in it: each run of that text
// is turned within the columns it takes; what is left to right stays in
// its own columns.
void PdfPages::draw_turned(std::size_t from, std::size_t to) {
  std::u32string text;
  std::vector<std::size_t> first_of;  // each cell's first character in `text`
  for (std::size_t i = from; i < to; ++i) {
    first_of.push_back(text.size());
    text += text_of(row_cells_[i]);
  }
  const std::vector<unsigned char> levels = embedding_levels(text);
  std::vector<unsigned char> cell_levels;
  for (const std::size_t first : first_of) cell_levels.push_back(levels[first]);
  for (std::size_t i = from; i < to;) {
    if (cell_levels[i - from] == 0) {
      draw_cell(row_cells_[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < to && cell_levels[end - from] > 0) ++end;
    draw_island(i, end,
                std::vector<unsigned char>(cell_levels.begin() + (i - from),
                                           cell_levels.begin() + (end - from)));
    i = end;
  }
}

namespace {

// Characters of one level in one font, shaped as one.
struct Piece {
  int font = -1;  // -1: no font has them
  unsigned char level = 0;
  std::u32string text;
  std::vector<ShapedGlyph> glyphs;
  std::vector<std::u32string> texts;
};

// The pieces in the order they are seen, left to right: each sequence of
// them at a level or above turned, from the highest level down.
void order_as_seen(std::vector<Piece>& pieces) {
  unsigned char highest = 0;
  for (const Piece& piece : pieces) highest = std::max(highest, piece.level);
  for (unsigned char level = highest; level >= 1; --level) {
    for (auto at = pieces.begin(); at != pieces.end();) {
      if (at->level < level) {
        ++at;
        continue;
      }
      auto end = at;
      while (end != pieces.end() && end->level >= level) ++end;
      std::reverse(at, end);
      at = end;
    }
  }
}

}  // namespace

// A run of right-to-left text (with any numbers in it): split into pieces
// of one level and font, shaped, put in the order they are seen, and set
// against the right of the columns its characters take, squeezed to fit
// them if it is wider. Each glyph stands for its own characters, in the
// order they were typed.
void PdfPages::draw_island(std::size_t from, std::size_t to,
                           const std::vector<unsigned char>& levels) {
  // The font of a level's first letter sets its spaces and marks too, where
  // it has them, so that they join the letters.
  std::vector<Piece> pieces;
  int letters_font = -1;
  for (std::size_t i = from; i < to; ++i) {
    const Cell& cell = row_cells_[i];
    const unsigned char level = levels[i - from];
    const bool new_level = i == from || level != levels[i - from - 1];
    const FontSet::Glyph glyph = fonts_.find(cell.code_point);
    if (new_level) letters_font = -1;
    if (letters_font < 0 && glyph.font >= 0 && right_to_left(cell.code_point))
      letters_font = glyph.font;
    const std::u32string text = text_of(cell);
    bool in_letters_font = letters_font >= 0;
    for (const char32_t c : text)
      in_letters_font = in_letters_font && fonts_.glyph_in(letters_font, c) != 0;
    const int font = in_letters_font ? letters_font : glyph.font;
    if (pieces.empty() || new_level || pieces.back().font != font || font < 0)
      pieces.push_back({font, level, {}, {}, {}});
    pieces.back().text += text;
  }
  const double size = grid_.font_size;
  double wide = 0;
  for (Piece& piece : pieces) {
    if (piece.font >= 0) {
      piece.glyphs = shape(fonts_, piece.font, piece.text, piece.level % 2 == 1);
      piece.texts = texts_of(piece.glyphs, piece.text);
      give_marks_to_letters(piece.glyphs, piece.texts);
    } else {
      ++characters_missing_;
      const FontSet::Glyph mark = fonts_.find(replacement);
      if (mark.font < 0) continue;
      piece.font = mark.font;
      piece.glyphs = {{mark.index, 0, fonts_.advance(mark.font, mark.index), 0, 0}};
      piece.texts = {piece.text};
    }
    // A reader turns what it reads of right-to-left glyphs, each glyph's
    // characters too: they are given as seen, so that they come back typed.
    if (piece.level % 2 == 1)
      for (std::u32string& text : piece.texts) std::reverse(text.begin(), text.end());
    for (const ShapedGlyph& g : piece.glyphs) wide += g.advance * size;
  }
  order_as_seen(pieces);
  const Cell& last = row_cells_[to - 1];
  const double room = (last.column + last.columns - row_cells_[from].column) * grid_.column_width;
  const double stretch = wide > room ? room / wide : 1;
  double pen = x_of(row_cells_[from].column) + room - wide * stretch;
  for (const Piece& piece : pieces) {
    for (std::size_t i = 0; i < piece.glyphs.size(); ++i) {
      const ShapedGlyph& g = piece.glyphs[i];
      const unsigned code =
          document_->use_code(piece.font, g.glyph, piece.texts[i], PdfDocument::natural, false);
      place_at(piece.font, code, pen + g.x_offset * size * stretch, baseline() + g.y_offset * size,
               stretch);
      pen += g.advance * size * stretch;
    }
  }
}

}  // namespace flipwise
