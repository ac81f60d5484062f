#include "cli/options.h"

#include <algorithm>
#include <cctype>

#include "cli/help.h"
#include "platform/code_page.h"

namespace flipwise {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// -i, -ib, -it: the flags, then the text after the marker letter (if any).
void parse_info(Settings& settings, std::string_view rest) {
  settings.info_on_top = true;
  char marker = rest.empty() ? '\0' : lower(rest.front());
  if (marker == 'b') {
    settings.info_on_bottom = true;
    settings.info_on_top = false;
    rest.remove_prefix(1);
  } else if (marker == 't') {
    rest.remove_prefix(1);
  }
  settings.info_text = rest;
}

// -sf<name>, -sp, -ss. Choosing the printer or standard output also drops an
// earlier -sf name, or the later jobs would still go to that file.
void parse_send(Settings& settings, std::string_view rest, std::ostream& err) {
  char how = rest.empty() ? '\0' : lower(rest.front());
  switch (how) {
    case 'f':
      settings.output_name = rest.substr(1);
      settings.output_name_missing = settings.output_name.empty();
      break;
    case 'p':
      settings.destination = Destination::printer;
      settings.output_name.clear();
      settings.output_name_missing = false;
      settings.printer_queue = rest.substr(1);
      break;
    case 's':
      settings.destination = Destination::standard_output;
      settings.output_name.clear();
      settings.output_name_missing = false;
      break;
    default:
      // The character is written as it stands, a zero byte for a bare -s.
      err << " ***** Unknown send output indication->" << (rest.empty() ? '\0' : rest.front())
          << '\n';
      break;
  }
}

// A decimal number as the options read it: leading white space, a sign,
// digits up to the first non-digit (none give 0), accumulated in 32 bits
// without an overflow test. `used` is how many characters it took.
struct Number {
  uint32_t value;
  std::size_t used;
  bool digits;  // false when there was no digit at all
};

Number parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  const std::size_t first_digit = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return {value, i, i > first_digit};
}

// -e<letters>: f fronts, b backs (both or neither: both sides), r backs in
// reverse order, u backs turned upside down. Each letter it does not know
// is reported once.
void parse_sides(Settings& settings, std::string_view letters, std::ostream& err) {
  bool fronts = false, backs = false, reverse = false, turn = false;
  std::string unknown;
  for (char letter : letters) {
    switch (lower(letter)) {
      case 'f': fronts = true; break;
      case 'b': backs = true; break;
      case 'r': reverse = true; break;
      case 'u': turn = true; break;
      default:
        if (unknown.find(letter) == std::string::npos) {
          unknown.push_back(letter);
          err << "***** -e takes the letters f, b, r and u, not " << letter << '\n';
        }
        break;
    }
  }
  settings.print_fronts = fronts || !backs;
  settings.print_backs = backs || !fronts;
  settings.reverse_backs = reverse;
  settings.turn_backs = turn;
}

std::string folded(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lower(c);
  return lowered;
}

// -m<form>: raw (or nothing) the byte stream, pdf rendered pages; an
// unknown form is said and changes nothing.
void parse_form(Settings& settings, std::string_view name, std::ostream& err) {
  const std::string form = folded(name);
  if (form.empty() || form == "raw")
    settings.form = OutputForm::raw;
  else if (form == "pdf")
    settings.form = OutputForm::pdf;
  else
    err << "***** -m takes raw or pdf, not " << name << '\n';
}

// -z<size>[l]: the paper for -mpdf, turned on its side with l (a bare -zl
// turns the printer's own); an unknown size is said and changes nothing; a
// bare -z is the printer's own again.
void parse_paper(Settings& settings, std::string_view name, std::ostream& err) {
  const auto known = [](const std::string& size) {
    return size.empty() || size == "a4" || size == "letter" || size == "legal" || size == "a5";
  };
  std::string size = folded(name);
  bool turned = false;
  if (!known(size) && size.ends_with('l') && known(size.substr(0, size.size() - 1))) {
    size.pop_back();
    turned = true;
  }
  if (!known(size)) {
    err << "***** -z takes a4, letter, legal or a5, and l for landscape, not " << name << '\n';
    return;
  }
  settings.paper_size = size;
  settings.paper_turned = turned;
}

// -a<first>[-<last>]: the page range; a bare -a prints every page, and a
// dash with no number after it prints to the end.
void parse_pages(Settings& settings, std::string_view rest) {
  const Number first = parse_number(rest);
  settings.first_page = static_cast<int32_t>(first.value);
  settings.last_page.reset();
  rest.remove_prefix(first.used);
  if (rest.empty() || rest.front() != '-') return;
  const Number last = parse_number(rest.substr(1));
  if (last.digits) settings.last_page = static_cast<int32_t>(last.value);
}

// -x<code page>: said at once when unknown; a bare -x converts nothing.
void parse_code_page(Settings& settings, std::string_view name, std::ostream& err) {
  settings.code_page = name;
  if (name.empty() || known_code_page(name)) return;
  err << "***** unknown code page " << name << " (known:";
  for (std::string_view known : code_page_names) err << ' ' << known;
  err << ")\n";
}

// -k<sheets>: a number from 1 to the most a batch can be, all of the text
// (a bare -k is no batches); any other refuses the jobs after it.
void parse_batch(Settings& settings, std::string_view text) {
  settings.batch_sheets = 0;
  settings.batch_refused.clear();
  if (text.empty()) return;
  std::size_t digits = text.front() == '+' ? 1 : 0;
  long long sheets = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9' &&
         sheets <= most_batch_sheets;
       ++digits)
    sheets = sheets * 10 + (text[digits] - '0');
  if (digits == text.size() && sheets >= 1 && sheets <= most_batch_sheets)
    settings.batch_sheets = static_cast<int16_t>(sheets);
  else
    settings.batch_refused = text;
}

// --stack=SIDE,EDGE[,turned]: up or down, first or last.
void parse_stack(Settings& settings, std::string_view way, std::ostream& err) {
  StackWay stack;
  stack.known = true;
  std::size_t words = 0;
  bool understood = true;
  while (!way.empty()) {
    const std::size_t comma = way.find(',');
    const std::string word = folded(way.substr(0, comma));
    way.remove_prefix(comma == std::string_view::npos ? way.size() : comma + 1);
    ++words;
    if (words == 1 && (word == "up" || word == "down"))
      stack.printed_side_up = word == "up";
    else if (words == 2 && (word == "first" || word == "last"))
      stack.top_edge_first = word == "first";
    else if (words == 3 && word == "turned")
      stack.turned = true;
    else
      understood = false;
  }
  if (understood && words >= 2)
    settings.stack = stack;
  else
    err << "***** --stack takes up or down, then first or last, and perhaps turned: "
           "--stack=down,first\n";
}

// --booklet[=SHEETS]: two pages a side, imposed; SHEETS to a signature.
void parse_booklet(Settings& settings, std::string_view option) {
  settings.booklet = true;
  settings.pages_a_side = 2;
  settings.signature_sheets = 0;
  settings.booklet_refused.clear();
  if (option == "booklet") return;
  const std::string_view text = option.substr(std::string_view("booklet=").size());
  long sheets = 0;
  bool digits = !text.empty() && text.size() <= 5;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) sheets = sheets * 10 + (c - '0');
  }
  if (digits && sheets >= 1 && sheets <= most_batch_sheets)
    settings.signature_sheets = static_cast<int16_t>(sheets);
  else
    settings.booklet_refused = std::string(text);
}

// --name=value: the options that are words.
bool parse_long_option(Settings& settings, std::string_view option, std::ostream& err) {
  if (option.starts_with("stack=")) {
    parse_stack(settings, option.substr(6), err);
    return true;
  }
  if (option == "one-flip") {
    settings.one_flip = true;
    return true;
  }
  if (option == "two-up") {
    settings.pages_a_side = 2;
    return true;
  }
  if (option == "booklet" || option.starts_with("booklet=")) {
    parse_booklet(settings, option);
    return true;
  }
  return false;
}

}  // namespace

int16_t read_number(std::string_view text) {
  return static_cast<int16_t>(static_cast<uint16_t>(parse_number(text).value));
}

void parse_option(Settings& settings, std::string_view option, std::ostream& err) {
  if (option.empty()) return;
  std::string_view rest = option.substr(1);
  if (option.front() == '-' && parse_long_option(settings, rest, err)) return;
  switch (lower(option.front())) {
    case '?': print_help(err); break;
    case 'a': parse_pages(settings, rest); break;
    case 'b': settings.bottom_margin = read_number(rest); break;
    case 'c': settings.skip_dialogue = true; break;
    case 'd': settings.info_definition = rest; break;
    case 'e': parse_sides(settings, rest, err); break;
    case 'f': settings.form_length = read_number(rest); break;
    case 'i': parse_info(settings, rest); break;
    case 'k': parse_batch(settings, rest); break;
    case 'l': settings.odd_left_margin = read_number(rest); break;
    case 'm': parse_form(settings, rest, err); break;
    case 'n': settings.copies = read_number(rest); break;
    case 'o': settings.top_margin = read_number(rest); break;
    case 'p':
      settings.page_length = read_number(rest);
      settings.page_length_text = rest;
      break;
    case 'r': settings.even_left_margin = read_number(rest); break;
    case 's': parse_send(settings, rest, err); break;
    case 't': {
      int16_t stop = read_number(rest);
      settings.tab_stop = stop == 0 ? int16_t{8} : stop;
      break;
    }
    case 'w': settings.page_width = read_number(rest); break;
    case 'x': parse_code_page(settings, rest, err); break;
    case 'z': parse_paper(settings, rest, err); break;
    default:
      err << " Invalid Option at " << option << '\n';
      print_help(err);
      break;
  }
}

}  // namespace flipwise
