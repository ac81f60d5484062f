#include "job/passes.h"

#include <string>

#include "page/held_page.h"

namespace flipwise {
namespace {

// True when the page just written reached its sinks; otherwise says why.
bool page_written(Passes& p) {
  const Writer& w = p.writer;
  if (w.holding.failed()) {
    if (!w.lost_held_line.empty()) p.err << "*****ERROR writing tmp " << w.lost_held_line << '\n';
    p.err << "***** " << w.holding.failure() << '\n';
    return false;
  }
  if (!w.destination.failed()) return true;
  p.err << "***** " << w.destination.failure() << '\n';
  return false;
}

// What to say if a signal ends the job now. Only a destination that takes
// each part whole knows exactly what is on paper.
void tell_on_signal(Passes& p, std::string line) {
  if (p.tell_on_signal && p.writer.destination.all_or_nothing()) p.tell_on_signal(line);
}

bool print_fronts(Passes& p, bool unformatted) {
  if (!p.input.rewind()) {
    p.err << "***** cannot read " << p.input_name << " again: " << p.input.source().failure()
          << '\n';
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
  p.writer.holding.flush();
  if (!page_written(p) || input_failed(p.err, p.input_name, p.input.source())) return false;
  if (!p.input.source().changed()) return true;
  p.err << "***** " << p.input_name << " changed while it was printed\n";
  return false;
}

// Everything printed so far reaches the printer before the operator is asked
// to turn the sheets.
bool flip(Passes& p) {
  Sink& out = p.writer.destination;
  const std::string name(p.input_name);
  // A part being handed to the printer is submitted whole even if the
  // program is ended meanwhile.
  tell_on_signal(
      p, "***** the fronts of " + name + " were handed to the print spooler; the backs were not\n");
  if (!out.finish()) return page_written(p);
  p.fronts_printed = true;
  p.delivered_after_fronts = out.delivered();
  tell_on_signal(p, "***** the fronts of " + name + " were printed; the backs were not\n");
  const std::string pages = std::to_string(p.writer.position.page_number);
  if (!p.wait_for_flip) {
    p.err << "***** " << pages << " pages\n";
    return true;
  }
  ask(p.keys, p.err,
      "***** " + pages + " pages-OK switch printer & paper for other side - THEN press a key\n");
  p.keys.read_key(false);
  p.keys.answered();
  return true;
}

bool print_backs(Passes& p) {
  if (!p.held.rewind()) {
    p.err << "***** error reading tmp file: " << p.held.source().failure() << '\n';
    return false;
  }
  start_pass(p.reader.state);
  PagePosition& at = p.writer.position;
  at.page_number = 0;
  for (;;) {
    HeldPage held = read_held_page(p.held, p.reader.page, p.reader.state);
    if (held == HeldPage::end) return true;
    if (held == HeldPage::damaged) {
      p.err << "***** error reading tmp file: "
            << (p.held.source().failed() ? p.held.source().failure() : "damaged record") << '\n';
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

bool run_passes(Passes& p, bool unformatted) {
  const std::string name(p.input_name);
  tell_on_signal(p, "***** nothing of " + name + " was printed\n");
  p.writer.destination.set_title(name + " (fronts)");
  if (!print_fronts(p, unformatted)) return false;
  ++p.writer.position.pass;
  if (!flip(p)) return false;
  p.writer.destination.set_title(name + " (backs)");
  if (!print_backs(p)) return false;
  // The last pages reach the printer or file when the job ends.
  tell_on_signal(p, "***** the fronts of " + name +
                        " were printed; the backs were handed to the print spooler\n");
  if (!p.writer.destination.finish()) return page_written(p);
  tell_on_signal(p, "");
  return true;
}

}  // namespace flipwise
