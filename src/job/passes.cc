#include "job/passes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace flipwise {
namespace {

// What the first pass printed, and what it left for the backs.
struct Backs {
  int fronts = 0;                    // fronts printed
  int count = 0;                     // backs held
  std::vector<std::uint32_t> sizes;  // each held back's bytes, when they print reversed
  bool too_large = false;            // one of them did not fit its size
  std::uint64_t end = 0;             // where the last one ends
  int last_in_range = 0;             // the last page of the range that exists, either side
};

// Once blocks of a file or standard output are out, a signal leaves the
// file printed in part there; a printer's parts are told of as they go.
void note_output_in_part(Passes& p) {
  const Sink& out = p.writer.destination;
  if (p.told_in_part || !p.tell_on_signal || out.all_or_nothing() ||
      out.delivered() == p.delivered_at_start)
    return;
  p.told_in_part = true;
  p.tell_on_signal("***** " + std::string(p.input_name) + " was printed only in part to " +
                   out.name() + "\n");
}

// True when the page just written reached its sinks; otherwise says why.
bool page_written(Passes& p) {
  note_output_in_part(p);
  const Writer& w = p.writer;
  if (w.holding && w.holding->failed()) {
    if (!w.lost_held_line.empty()) p.err << "*****ERROR writing tmp " << w.lost_held_line << '\n';
    p.err << "***** " << w.holding->failure() << '\n';
    return false;
  }
  if (!w.destination.failed()) return true;
  p.err << "***** " << w.destination.failure() << '\n';
  return false;
}

// What to say if a signal ends the job now, for a destination that takes
// each part whole and so knows exactly what is on paper.
void tell_on_signal(Passes& p, std::string line) {
  if (p.tell_on_signal && p.writer.destination.all_or_nothing()) p.tell_on_signal(line);
}

// Prints or holds page `number`, as the plan says.
void take_page(Passes& p, const SidePlan& plan, Backs& backs) {
  const int number = p.writer.position.page_number;
  if (!in_range(plan, number)) return;
  backs.last_in_range = number;
  if (!prints_page(plan, number)) return;
  if (number % 2 != 0) {
    ++backs.fronts;
    print_page(p.writer, p.reader.page, p.reader.state);
    return;
  }
  ++backs.count;
  const std::uint64_t start = p.writer.holding->position();
  print_page(p.writer, p.reader.page, p.reader.state);
  // Sizes, not offsets: 4 bytes a back. One of 4 GiB or more is beyond any
  // printer, and refused.
  if (!plan.reverse) return;
  const std::uint64_t size = p.writer.holding->position() - start;
  backs.too_large = backs.too_large || size > UINT32_MAX;
  backs.sizes.push_back(static_cast<std::uint32_t>(size));
}

bool print_fronts(Passes& p, bool unformatted, const SidePlan& plan, Backs& backs) {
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
    if (more || p.reader.state.last_lines != 0) take_page(p, plan, backs);
    if (!page_written(p)) return false;
    if (!more) break;
  }
  if (p.writer.holding) {
    p.writer.holding->flush();
    backs.end = p.writer.holding->position();
  }
  return page_written(p) && !input_failed(p.err, p.input_name, p.input.source()) &&
         !input_changed(p.err, p.input_name, p.input.source(), "changed while it was printed");
}

// Everything printed so far reaches the printer before the operator is asked
// to turn the sheets. With one side only there is nothing to turn.
bool flip(Passes& p, const SidePlan& plan) {
  Sink& out = p.writer.destination;
  if (plan.fronts) {
    const std::string fronts = "***** the fronts of " + std::string(p.input_name);
    const char* backs = plan.backs ? "; the backs were not\n" : "\n";
    // A part being handed to the printer is submitted whole even if the
    // program is ended meanwhile.
    tell_on_signal(p, fronts + " were handed to the print spooler" + backs);
    if (!out.finish()) return page_written(p);
    p.fronts_printed = true;
    p.delivered_after_fronts = out.delivered();
    tell_on_signal(p, plan.backs ? fronts + " were printed" + backs : "");
  }
  const std::string pages = std::to_string(p.writer.position.page_number);
  if (!p.wait_for_flip) {
    p.err << "***** " << pages << " pages\n";
  } else if (plan.fronts && plan.backs) {
    ask(p.keys, p.err,
        "***** " + pages + " pages-OK switch printer & paper for other side - THEN press a key\n");
    const int key = p.keys.read_key(false);
    p.keys.answered();
    if (key == no_key) {
      say_keys_failed(p.keys, p.err);
      return false;
    }
  }
  return true;
}

// Copies bytes [from, to) of the holding file, backs laid out already, to
// the destination.
bool copy_backs(Passes& p, std::uint64_t from, std::uint64_t to) {
  bool read = p.held->seek(from, to);
  for (std::uint64_t left = to - from; read && left > 0;) {
    const std::string_view bytes = p.held->take(left);
    read = !bytes.empty();
    p.writer.destination.write(bytes);
    left -= bytes.size();
    if (!page_written(p)) return false;
  }
  if (read && !p.held->source().failed()) return true;
  p.err << "***** error reading tmp file: "
        << (p.held->source().failed() ? p.held->source().failure() : "it ended early") << '\n';
  return false;
}

bool print_backs(Passes& p, const SidePlan& plan, const Backs& backs) {
  if (!p.held->rewind()) {
    p.err << "***** error reading tmp file: " << p.held->source().failure() << '\n';
    return false;
  }
  if (!plan.reverse) return copy_backs(p, 0, backs.end);
  if (backs.too_large) {
    p.err << "***** a back of " << p.input_name << " is too large to print in reverse order\n";
    return false;
  }
  // Reversed, a last sheet with a front alone needs a blank back first, or
  // every back would land on the sheet before its own.
  if (backs.count > 0 && backs.last_in_range % 2 != 0) p.writer.destination.write("\r\f");
  std::uint64_t end = backs.end;
  for (std::size_t k = backs.sizes.size(); k-- > 0; end -= backs.sizes[k])
    if (!copy_backs(p, end - backs.sizes[k], end)) return false;
  return true;
}

// A range with no page in it: nothing is printed, not even the
// initialisation string, and there is nothing to turn.
bool no_page_in_range(Passes& p) {
  p.writer.destination.abandon();
  const Settings& s = p.settings;
  p.err << "***** no page of " << p.input_name << " is in the range " << s.first_page << '-'
        << (s.last_page ? std::to_string(*s.last_page) : "") << '\n';
  tell_on_signal(p, "");
  return true;
}

}  // namespace

bool input_failed(std::ostream& err, std::string_view input_name, const ByteSource& input) {
  if (!input.failed()) return false;
  err << "***** error reading " << input_name << ": " << input.failure() << '\n';
  return true;
}

bool input_changed(std::ostream& err, std::string_view input_name, const ByteSource& input,
                   std::string_view how) {
  if (!input.changed()) return false;
  const std::string cause = input.look_failure();
  if (cause.empty())
    err << "***** " << input_name << ' ' << how << '\n';
  else
    err << "***** cannot look at " << input_name << ": " << cause << '\n';
  return true;
}

int first_pass_limit(const Settings& settings, bool unformatted) {
  if (!unformatted) return settings.form_length;
  return settings.page_length - int{settings.info_on_top} - int{settings.info_on_bottom};
}

bool run_passes(Passes& p, bool unformatted) {
  const std::string name(p.input_name);
  const SidePlan plan = plan_sides(p.settings);
  Backs backs;
  p.delivered_at_start = p.writer.destination.delivered();
  p.writer.destination.set_title(name + (plan.fronts ? " (fronts)" : " (backs)"));
  if (!print_fronts(p, unformatted, plan, backs)) return false;
  const bool range_given = p.settings.first_page > 1 || p.settings.last_page;
  if (range_given && backs.fronts == 0 && backs.count == 0) return no_page_in_range(p);
  ++p.writer.position.pass;
  if (!flip(p, plan)) return false;
  if (!plan.backs) return p.writer.destination.end() || page_written(p);
  p.writer.destination.set_title(name + " (backs)");
  if (!print_backs(p, plan, backs)) return false;
  // The last pages reach the printer or file when the job ends.
  tell_on_signal(p, (plan.fronts ? "***** the fronts of " + name + " were printed; the backs"
                                 : "***** the backs of " + name) +
                        " were handed to the print spooler\n");
  if (!p.writer.destination.end()) return page_written(p);
  tell_on_signal(p, "");
  return true;
}

}  // namespace flipwise
