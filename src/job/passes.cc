#include "job/passes.h"

#include "page/held_page.h"

namespace flipwise {
namespace {

// True when the page just written reached its sinks; otherwise says why.
bool page_written(Passes& p) {
  Sink* broken = p.writer.destination.failed() ? &p.writer.destination
                 : p.writer.holding.failed()   ? &p.writer.holding
                                               : nullptr;
  if (!broken) return true;
  p.err << "***** " << broken->failure() << '\n';
  return false;
}

bool print_fronts(Passes& p, bool unformatted) {
  if (!p.input.rewind()) {
    p.err << "***** cannot read " << p.input_name << " again: " << p.input.source().failure() << '\n';
    return false;
  }
  start_pass(p.reader.state);
  const int limit = first_pass_limit(p.settings, unformatted);
  PagePosition& at = p.writer.position;
  for (;;) {
    bool more = read_page(p.reader, p.input, p.settings, limit);
    ++at.page_number;
    if (more || p.reader.state.last_lines != 0) print_page(p.writer, p.reader.page, p.reader.state);
    if (!page_written(p)) return false;
    if (!more) break;
  }
  return !input_failed(p.err, p.input_name, p.input.source()) && p.writer.holding.flush() && page_written(p);
}

// Everything printed so far reaches the printer before the operator is asked
// to turn the sheets.
bool flip(Passes& p) {
  const int pages = p.writer.position.page_number;
  if (!p.wait_for_flip) {
    p.err << "***** " << pages << " pages\n";
    return true;
  }
  if (!p.writer.destination.finish()) return page_written(p);
  p.keys.get_ready();
  p.err << "***** " << pages << " pages-OK switch printer & paper for other side - THEN press a key\n"
        << std::flush;
  read_keystroke(p.keys, false);
  return true;
}

bool print_backs(Passes& p) {
  if (!p.held.rewind()) {
    p.err << "***** error reading tmp file: " << p.held.source().failure() << '\n';
    return false;
  }
  start_pass(p.reader.state);
  p.reader.stats.over_width = 0;
  PagePosition& at = p.writer.position;
  at.page_number = 0;
  for (;;) {
    HeldPage held = read_held_page(p.held, p.reader.page, p.reader.state);
    if (held == HeldPage::end) return true;
    if (held == HeldPage::damaged) {
      p.err << "***** error reading tmp file: " << (p.held.source().failed() ? p.held.source().failure() : "damaged record") << '\n';
      return false;
    }
    at.page_number += 2;
    print_page(p.writer, p.reader.page, p.reader.state);
    if (!page_written(p)) return false;
  }
}

}  // namespace

bool input_failed(std::ostream& err, std::string_view input_name, const ByteSource& input) {
  if (!input.failed()) return false;
  err << "***** error reading " << input_name << ": " << input.failure() << '\n';
  return true;
}

int first_pass_limit(const Settings& settings, bool unformatted) {
  if (!unformatted) return settings.form_length;
  return settings.page_length - int{settings.info_on_top} - int{settings.info_on_bottom};
}

bool run_passes(Passes& passes, bool unformatted) {
  if (!print_fronts(passes, unformatted)) return false;
  ++passes.writer.position.pass;
  return flip(passes) && print_backs(passes);
}

}  // namespace flipwise
