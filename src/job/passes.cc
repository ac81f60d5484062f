#include "job/passes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/info_line.h"
#include "job/report.h"
#include "job/size_list.h"

namespace flipwise {
namespace {

// What the first pass printed, and what it left for the backs.
struct Backs {
  int fronts = 0;          // fronts printed
  int count = 0;           // backs held
  SizeList sizes;          // each held back's bytes, when `sized`
  bool sized = false;      // they print reversed or in batches: one by one
  bool too_large = false;  // one of them did not fit its size
  std::uint64_t end = 0;   // where the last one ends
  int last_in_range = 0;   // the last page of the range that exists, either side
  bool holding = true;     // the first copy's pass keeps the backs; the others print fronts
  int sheets = -1;         // a copy's sheets, once the first copy is read
  int cursor_sheet = 0;    // the back whose offset was last asked for, and that offset
  std::uint64_t cursor_offset = 0;
  SizeList front_sizes;  // of the fronts kept for a second printing
};

// Where the reading of the text stands. A batch's reading stops at the
// first page of the next batch's first sheet, which stays in the reader's
// buffers (`pending`) until that batch takes it.
struct Reading {
  int limit = 0;         // the first pass's page limit
  int copy = 0;          // the copy being read, from 0
  bool started = false;  // its reading has begun
  bool pending = false;
  bool more = true;   // read_page's result for the page in the buffers
  int sheet = 0;      // the sheets of the copy begun so far
  bool done = false;  // every copy is read
};

// The sheets a batch printed the fronts of: runs of sheets of one copy
// each, with the first numbered in the whole stack (from 1).
struct Batch {
  struct Run {
    std::size_t doc = 0;  // the file of the stack
    int copy = 0;
    int first = 0;  // of the copy's sheets, from 0
    int count = 0;
  };
  std::vector<Run> runs;
  int first = 0;
  int sheets = 0;
  bool last = false;  // the job's last batch
};

// One file of the stack: its passes (text, reader, writer, holding file),
// the plan its settings ask for, what its first copy left, its reading.
struct Doc {
  Passes* p;
  SidePlan plan;
  Backs backs = {};
  Reading reading = {};
};

// The files printed with one flip (most often one): the sheets of each in
// turn, each file's copies together.
struct Stack {
  std::vector<Doc> docs;
  std::size_t reading = 0;  // the file being read
  SidePlan plan;            // the first file's: the sides, their order, the batches
  Batch batch = {};         // the one in progress
  Passes& lead() { return *docs.front().p; }
};

// Once blocks of a file or standard output are out, a signal leaves the
// file printed in part there; a printer's parts are told of as they go.
void note_output_in_part(Passes& p) {
  const Sink& out = p.writer.destination;
  if (p.told_in_part || !p.tell_on_signal || out.all_or_nothing() ||
      out.delivered() == p.delivered_at_start)
    return;
  p.told_in_part = true;
  p.tell_on_signal("***** " + std::string(stack_name(p)) + " was printed only in part to " +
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

// A signal came while a printer's job was waited for: the run's jobs not
// printed yet are cancelled, and the program ends as the signal asks.
void end_by_signal(Passes& p, const SidePlan& plan) {
  const int signal_number = p.signals->held();
  const std::vector<std::string> cancelled = p.printer->cancel_unfinished();
  for (const std::string& job : cancelled) p.err << "***** cancelled job " << job << '\n';
  // A part cancelled is not printed only when the scheduler says it never
  // began to print it: one cancelled while printing has an unknown fate.
  for (WatchedPart& part : p.parts)
    if (!part.completed &&
        std::find(cancelled.begin(), cancelled.end(), part.job.name) != cancelled.end()) {
      const JobLook after = p.printer->look(part.job);
      part.ended = after.failure.empty() && !after.ever_processed && !part.started;
    }
  say_what_was_printed(p, plan);
  if (p.tell_on_signal) p.tell_on_signal("");
  p.ended_by_signal = true;
  p.signals->end_by(signal_number);
}

// Waits for the printer to print what was handed to it. The fronts' wait
// may be ended by a key, and the flip comes then; at the `last` wait that
// leaves the job's fate open, a failure.
bool wait_for_printer(Passes& p, const SidePlan& plan, bool last) {
  Watch watch{*p.printer, p.keys, *p.signals, p.err, p.terminal_columns};
  watch.columns_now = p.columns_now;
  watch.cursor_control = p.cursor_control;
  const WaitEnd end = wait_until_printed(watch, p.parts);
  if (end == WaitEnd::signalled) {
    end_by_signal(p, plan);
    return false;
  }
  return end == WaitEnd::printed || (end == WaitEnd::given_up && !last);
}

// "sheets 151-300", or "sheet 7" alone.
std::string sheets_named(int first, int last) {
  return first == last ? "sheet " + std::to_string(first)
                       : "sheets " + std::to_string(first) + "-" + std::to_string(last);
}

// The words that name a batch in titles and messages: ", sheets 151-300"
// when the job is printed in more than one; none otherwise.
std::string batch_words(const Passes& p) {
  if (!p.batched) return {};
  return ", " + sheets_named(p.batch_first, p.batch_last);
}

// Hands the part written so far on to the destination. A printer queue
// takes it as a job, whole even if a signal comes meanwhile, and the job
// is waited for until it is printed.
bool hand_over(Passes& p, const SidePlan& plan, const char* side, int sheets, bool last,
               const std::string& which) {
  Sink& out = p.writer.destination;
  if (!p.printer) return out.finish() || page_written(p);
  p.signals->hold();
  bool done = out.finish();
  if (!done) page_written(p);
  p.waited_to_the_end = false;
  if (const std::optional<HandedOver> job = p.printer->last_handed_over()) {
    const std::string what =
        std::string("the ") + side + " of " + std::string(stack_name(p)) + which;
    p.parts.push_back({*job, what, sheets, side[0] == 'b'});
    if (done) {
      p.err << "***** " << what << " are job " << job->name << '\n';
      done = wait_for_printer(p, plan, last);
      if (p.ended_by_signal) return false;
      p.waited_to_the_end = done && p.parts.back().completed;
    }
  }
  // Past the wait a signal ends the program at once again, saying this.
  if (done)
    tell_on_signal(p, last ? "***** all of " + std::string(stack_name(p)) + " was printed\n"
                           : what_was_printed(p, plan) + "\n");
  p.signals->release();
  return done;
}

// Makes the destination ready (a file is emptied) and sends the
// initialisation string, once, before its first page; false when it cannot
// be made ready (said by page_written()).
bool begin_output(Passes& p) {
  if (p.output_begun) return true;
  p.output_begun = true;
  Sink& out = p.writer.destination;
  if (!out.start()) return false;
  send_init_string(out, p.init_string, p.err);
  return true;
}

// Lays the front just printed out again into the store of the fronts kept
// for a second printing, the same bytes; notes its size.
void keep_front(Passes& p, Backs& backs) {
  Writer keeper{p.writer.settings, p.writer.info, *p.kept_fronts, nullptr};
  keeper.position = p.writer.position;
  const std::uint64_t start = p.kept_fronts->position();
  print_page(keeper, p.reader.page, p.reader.state);
  const std::uint64_t size = p.kept_fronts->position() - start;
  backs.too_large = backs.too_large || size > UINT32_MAX;
  backs.front_sizes.push_back(static_cast<std::uint32_t>(size));
}

// Prints or holds page `number`, as the plan says.
void take_page(Passes& p, const SidePlan& plan, Backs& backs) {
  const int number = p.writer.position.page_number;
  if (!in_range(plan, number)) return;
  if (backs.sheets < 0) backs.last_in_range = number;  // the first copy's, as every copy's
  if (!prints_page(plan, number)) return;
  if (number % 2 != 0) {
    ++backs.fronts;
    if (begin_output(p)) print_page(p.writer, p.reader.page, p.reader.state);
    if (p.kept_fronts && backs.sheets < 0) keep_front(p, backs);
    return;
  }
  if (!backs.holding) return;
  ++backs.count;
  const std::uint64_t start = p.writer.holding->position();
  print_page(p.writer, p.reader.page, p.reader.state);
  // Sizes, not offsets: 4 bytes a back. One of 4 GiB or more is beyond any
  // printer, and refused.
  if (!backs.sized) return;
  const std::uint64_t size = p.writer.holding->position() - start;
  backs.too_large = backs.too_large || size > UINT32_MAX;
  backs.sizes.push_back(static_cast<std::uint32_t>(size));
}

// Begins the reading of copy `reading.copy`: the text from its start.
bool begin_copy(Passes& p, Reading& reading) {
  if (!p.input.rewind()) {
    p.err << "***** cannot read " << p.input_name << " again: " << p.input.source().failure()
          << '\n';
    return false;
  }
  start_pass(p.reader.state);
  p.writer.position.page_number = 0;
  reading.started = true;
  reading.sheet = 0;
  return true;
}

// Ends the reading of a copy, the text read whole and unchanged; the next
// one is begun by the next batch.
bool end_copy(Passes& p, const SidePlan& plan, Backs& backs, Reading& reading) {
  if (p.writer.holding && backs.holding) {
    p.writer.holding->flush();
    backs.end = p.writer.holding->position();
  }
  if (backs.sheets < 0) backs.sheets = p.sheets_a_copy = reading.sheet;
  backs.holding = false;  // the backs are held once; further copies print fronts
  reading.started = false;
  reading.done = ++reading.copy >= (plan.fronts ? p.settings.copies : 1);
  return page_written(p) && !input_failed(p.err, p.input_name, p.input.source()) &&
         !input_changed(p.err, p.input_name, p.input.source(), "changed while it was printed");
}

// The sheet of the copy that page `number` of the range is on, from 0.
// A sheet is an odd page and the even one after it, whatever the range.
int sheet_of(const SidePlan& plan, int number) {
  const int first = std::max(plan.first, 1);
  return (number - (first % 2 == 0 ? first - 1 : first)) / 2;
}

// Reads on in file `doc` of the stack, printing the fronts (holding the
// backs, in its first copy) of sheets while the batch has room for them
// (`most`, 0: no limit); false after a failure, said. The held backs are
// handed on to the holding file at the end.
bool read_doc(Doc& doc, std::size_t number, int most, Batch& batch) {
  Passes& p = *doc.p;
  const SidePlan& plan = doc.plan;
  Reading& reading = doc.reading;
  Backs& backs = doc.backs;
  while (!reading.done) {
    if (!reading.started && !begin_copy(p, reading)) return false;
    if (!reading.pending) {
      reading.more = read_page(p.reader, p.input, p.settings, reading.limit);
      ++p.writer.position.page_number;
    }
    const int page = p.writer.position.page_number;
    const bool exists = reading.more || p.reader.state.last_lines != 0;
    // A page of a sheet not begun yet begins one: in this batch while it
    // has room, else in the next.
    if (exists && in_range(plan, page) && sheet_of(plan, page) >= reading.sheet) {
      if (most > 0 && batch.sheets >= most) {
        reading.pending = true;
        break;
      }
      if (batch.runs.empty() || batch.runs.back().doc != number ||
          batch.runs.back().copy != reading.copy)
        batch.runs.push_back({number, reading.copy, reading.sheet, 0});
      ++batch.runs.back().count;
      ++batch.sheets;
      reading.sheet = sheet_of(plan, page) + 1;
    }
    reading.pending = false;
    if (exists) take_page(p, plan, backs);
    if (!page_written(p)) return false;
    if (!reading.more && !end_copy(p, plan, backs, reading)) return false;
  }
  if (p.writer.holding && backs.holding) p.writer.holding->flush();
  return page_written(p);
}

// Reads on through the stack's files for the batch, file after file.
bool read_batch(Stack& stack, int most, Batch& batch) {
  for (; stack.reading < stack.docs.size(); ++stack.reading) {
    Doc& doc = stack.docs[stack.reading];
    if (!read_doc(doc, stack.reading, most, batch)) return false;
    if (!doc.reading.done) break;  // the batch is full
  }
  batch.last = stack.reading >= stack.docs.size();
  return true;
}

// Once everything printed so far has reached the printer, and a printer
// queue has printed it, the operator is asked to turn the sheets (of the
// batch, when there are several). With one side only there is nothing to
// turn; a file is not turned either, and its pages are counted instead.
bool turn_the_sheets(Passes& p, const SidePlan& plan) {
  const std::string pages = std::to_string(p.writer.position.page_number);
  const std::string sheets = sheets_named(p.batch_first, p.batch_last);
  if (!p.wait_for_flip) {
    p.err << "***** " << (p.batched ? sheets : pages + " pages") << '\n';
  } else if (plan.fronts && plan.backs && p.at_the_flip) {
    if (!p.at_the_flip()) return false;
  } else if (plan.fronts && plan.backs) {
    // The flip of one batch of several says which sheets to turn.
    ask(p.keys, p.err,
        "***** " + (p.batched ? sheets + ": switch" : pages + " pages-OK switch") +
            " printer & paper for other side - THEN press a key\n" +
            stack_instruction(p.settings.stack, p.printer != nullptr));
    const int key = p.keys.read_key(false);
    p.keys.answered();
    if (key == no_key) {
      say_keys_failed(p.keys, p.err);
      return false;
    }
  }
  return true;
}

// Copies bytes [from, to) of a store of pages laid out already (the
// holding file, the fronts kept) to the destination.
bool copy_stored(Passes& p, LineSource& store, std::uint64_t from, std::uint64_t to) {
  if (!begin_output(p)) return page_written(p);
  bool read = store.seek(from, to);
  for (std::uint64_t left = to - from; read && left > 0;) {
    const std::string_view bytes = store.take(left);
    read = !bytes.empty();
    p.writer.destination.write(bytes);
    left -= bytes.size();
    if (!page_written(p)) return false;
  }
  if (read && !store.source().failed()) return true;
  p.err << "***** error reading tmp file: "
        << (store.source().failed() ? store.source().failure() : "it ended early") << '\n';
  return false;
}

bool copy_backs(Passes& p, std::uint64_t from, std::uint64_t to) {
  return copy_stored(p, *p.held, from, to);
}

// Where held back `sheet` (of a copy, from 0) begins in the holding file;
// the end of the backs held so far for `backs.count`. Backs one by one need
// their sizes, walked from the last one asked for.
std::uint64_t back_offset(const Passes& p, Backs& backs, int sheet) {
  if (sheet <= 0) return 0;
  if (sheet >= backs.count)
    return backs.holding && p.writer.holding ? p.writer.holding->position() : backs.end;
  if (sheet < backs.cursor_sheet) backs.cursor_sheet = 0, backs.cursor_offset = 0;
  while (backs.cursor_sheet < sheet)
    backs.cursor_offset += backs.sizes[static_cast<std::size_t>(backs.cursor_sheet++)];
  return backs.cursor_offset;
}

// False, with the cause said, once the sizes could not be kept or read.
bool sizes_at_hand(Passes& p, const SizeList& sizes) {
  if (!sizes.failed()) return true;
  p.err << "***** " << sizes.cause() << '\n';
  return false;
}

// The held backs of a run of sheets, in page order or last page first.
bool copy_run(Passes& p, Backs& backs, const Batch::Run& run, bool reverse) {
  const int end = std::min(run.first + run.count, backs.count);
  if (end <= run.first) return true;
  std::uint64_t to = back_offset(p, backs, end);
  if (!reverse) {
    const std::uint64_t from = back_offset(p, backs, run.first);
    return sizes_at_hand(p, backs.sizes) && copy_backs(p, from, to);
  }
  for (int sheet = end; sheet-- > run.first;) {
    const std::uint64_t from = to - backs.sizes[static_cast<std::size_t>(sheet)];
    if (!sizes_at_hand(p, backs.sizes) || !copy_backs(p, from, to)) return false;
    to = from;
  }
  return true;
}

void blank_back(Passes& p) {
  if (begin_output(p)) p.writer.destination.write("\r\f");
}

// The backs of a batch's sheets, in the order of the stack (reversed with
// -er); a blank back where a copy's last sheet has none and other backs
// follow it, so that they do not land a sheet early. Gives the sheets fed.
bool print_backs(Stack& stack, const Batch& batch, int& fed) {
  for (Doc& doc : stack.docs) {
    const bool in_batch =
        std::any_of(batch.runs.begin(), batch.runs.end(),
                    [&](const Batch::Run& run) { return &stack.docs[run.doc] == &doc; });
    if (!in_batch) continue;
    Passes& p = *doc.p;
    if (!p.held->rewind()) {
      p.err << "***** error reading tmp file: " << p.held->source().failure() << '\n';
      return false;
    }
    if (stack.plan.reverse && doc.backs.too_large) {
      p.err << "***** a back of " << p.input_name << " is too large to print in reverse order\n";
      return false;
    }
  }
  // In the order the backs print: runs of held backs, and the blank backs
  // of sheets that have none (a copy's last, or each of a file of one
  // page), which other backs must not take the place of.
  struct Piece {
    const Batch::Run* run;
    int held = 0;    // the run's sheets with a back
    int blanks = 0;  // and without
  };
  std::vector<Piece> pieces;
  for (const Batch::Run& run : batch.runs) {
    const int backs = stack.docs[run.doc].backs.count;
    const int held = std::max(0, std::min(run.first + run.count, backs) - run.first);
    pieces.push_back({&run, held, run.count - held});
  }
  if (stack.plan.reverse) std::reverse(pieces.begin(), pieces.end());
  // Blank backs after the job's last back would feed sheets for nothing:
  // they stay in the tray, as a last sheet with no back always has.
  std::size_t last_back = pieces.size();
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (pieces[k].held > 0) last_back = k;
  fed = 0;
  Passes& lead = stack.lead();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    Doc& doc = stack.docs[piece.run->doc];
    // Last page first, the sheets with no back come before the held ones.
    const bool before = stack.plan.reverse;
    const bool trailing =
        last_back == pieces.size() || k > last_back || (k == last_back && !before);
    const auto blanks = [&] {
      for (int b = 0; b < piece.blanks && !trailing; ++b) blank_back(lead), ++fed;
    };
    if (before) blanks();
    if (!copy_run(*doc.p, doc.backs, *piece.run, stack.plan.reverse)) return false;
    fed += piece.held;
    if (!before) blanks();
  }
  return true;
}

// No page to print (a range with none in it, a file of blank lines):
// nothing is printed, not even the initialisation string, the destination
// is left as it was, and there is nothing to turn.
bool nothing_to_print(Passes& p) {
  p.writer.destination.abandon();
  const Settings& s = p.settings;
  if (s.first_page > 1 || s.last_page)
    p.err << "***** no page of " << stack_name(p) << " is in the range " << s.first_page << '-'
          << (s.last_page ? std::to_string(*s.last_page) : "") << '\n';
  p.err << "***** nothing of " << stack_name(p) << " to print\n";
  tell_on_signal(p, "");
  return true;
}

// Ends the job's use of the destination once every part is handed on: a
// file is closed, where a network file system may say at last that a
// write failed.
bool end_output(Passes& p) {
  Sink& out = p.writer.destination;
  if (!out.finish()) return page_written(p);
  p.all_handed_on = true;
  return out.end() || page_written(p);
}

}  // namespace

namespace {

// What of the batch in progress is on paper, in words after what the
// earlier batches printed, then the command that prints the rest: from the
// first sheet of the batch, as the operator puts its sheets aside.
std::string what_of_the_batch(const Passes& p, OnPaper fronts, OnPaper backs,
                              const std::string& open_jobs) {
  const std::string name(stack_name(p));
  const std::string sheets = sheets_named(p.batch_first, p.batch_last);
  std::string said = p.sheets_printed > 0
                         ? "***** " + sheets_named(1, p.sheets_printed) + " of " + name +
                               (p.sheets_printed > 1 ? " were" : " was") + " printed"
                         : "";
  const bool one = p.batch_first == p.batch_last;
  std::string batch;
  if (!open_jobs.empty())
    batch = "what of " + sheets + " is printed is not known: lpstat -W all shows job " + open_jobs;
  else if (fronts == OnPaper::in_part)
    batch = sheets + (one ? " was" : " were") + " printed only in part";
  else if (fronts == OnPaper::whole && backs == OnPaper::none)
    batch =
        sheets + (one ? " was printed on its front only" : " were printed on their fronts only");
  else if (fronts == OnPaper::whole)
    batch = sheets + (one ? " was printed, its back only in part"
                          : " were printed, their backs only in part");
  if (said.empty())
    said = batch.empty() ? "***** nothing of " + name + " was printed" : "***** " + batch;
  else if (!batch.empty())
    said += "; " + batch;
  if (p.finish_command) {
    // The batch's first sheet, as a copy's sheet and page.
    const SidePlan plan = plan_sides(p.settings);
    const int sheets = p.sheets_a_copy > 0 ? p.sheets_a_copy : p.batch_first;
    const int copy = (p.batch_first - 1) / sheets, sheet = (p.batch_first - 1) % sheets;
    said +=
        "; to print the rest: " + p.finish_command(std::max(plan.first, 1) + 2 * sheet, plan.last,
                                                   std::max(p.settings.copies - copy - 1, 0));
  }
  return said;
}

}  // namespace

std::string what_was_printed(const Passes& p, const SidePlan& plan) {
  const Sink& out = p.writer.destination;
  if (p.all_handed_on && !p.printer)
    return "***** all of " + std::string(stack_name(p)) + " was written to " + out.name() +
           ", but closing it failed: what of it is there is not known";
  OnPaper fronts = OnPaper::none, backs = OnPaper::none;
  std::string open_jobs;
  if (p.printer) {
    // What the queue printed of each part of the batch in progress: none of
    // one never handed over.
    for (std::size_t k = p.batch_parts; k < p.parts.size(); ++k) {
      const WatchedPart& part = p.parts[k];
      const OnPaper fate = part.completed ? OnPaper::whole
                           : part.ended   ? (part.started ? OnPaper::in_part : OnPaper::none)
                                          : OnPaper::unknown;
      (part.backs ? backs : fronts) = fate;
      if (fate == OnPaper::unknown) open_jobs += (open_jobs.empty() ? "" : ", ") + part.job.name;
    }
  } else {
    // A file or device has whatever blocks it was given.
    const std::size_t now = out.delivered();
    const std::size_t from = p.fronts_printed ? p.delivered_after_fronts : p.delivered_at_start;
    const OnPaper last = now == from ? OnPaper::none : OnPaper::in_part;
    fronts = p.fronts_printed ? OnPaper::whole : plan.fronts ? last : OnPaper::none;
    backs = p.fronts_printed || !plan.fronts ? last : OnPaper::none;
  }
  if (p.batched) return what_of_the_batch(p, fronts, backs, open_jobs);
  const std::string name(stack_name(p));
  if (!open_jobs.empty())
    return "***** what of " + name + " is printed is not known: lpstat -W all shows job " +
           open_jobs;
  if (fronts == OnPaper::none && backs == OnPaper::none)
    return "***** nothing of " + name + " was printed";
  if (!plan.fronts) return "***** the backs of " + name + " were printed only in part";
  if (fronts == OnPaper::in_part)
    return "***** the fronts of " + name + " were printed only in part" +
           (plan.backs ? "; the backs were not" : "");
  return "***** the fronts of " + name + " were printed; the backs " +
         (backs == OnPaper::none ? "were not" : "only in part");
}

void say_what_was_printed(Passes& p, const SidePlan& plan) {
  p.writer.destination.abandon();
  p.err << what_was_printed(p, plan) << '\n';
}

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

std::string stack_instruction(const StackWay& stack, bool to_a_printer) {
  if (!stack.known)
    return to_a_printer ? "***** flipwise --calibrate finds out which way the stack goes back in\n"
                        : "";
  return std::string("***** put the stack back printed side ") +
         (stack.printed_side_up ? "up" : "down") + ", top edge " +
         (stack.top_edge_first ? "first" : "last") + " (as in the test)" +
         (stack.turned ? ", then turn it end for end" : "") + "\n";
}

int first_pass_limit(const Settings& settings, bool unformatted) {
  if (!unformatted) return settings.form_length;
  return settings.page_length - int{settings.info_on_top} - int{settings.info_on_bottom};
}

namespace {

// The sheets `first` to `last` of the batch in progress, as a batch of
// runs of their own.
Batch sheets_between(const Batch& batch, int first, int last) {
  Batch sheets;
  sheets.first = first;
  sheets.sheets = last - first + 1;
  sheets.last = true;    // nothing follows them: no blank back after the last
  int at = batch.first;  // the first sheet of each run, in the stack
  for (const Batch::Run& run : batch.runs) {
    const int from = std::max(first, at), to = std::min(last, at + run.count - 1);
    if (from <= to)
      sheets.runs.push_back({run.doc, run.copy, run.first + from - at, to - from + 1});
    at += run.count;
  }
  return sheets;
}

// Reads a line of keys up to Enter, with Backspace taking back the last
// one; false when the keys cannot be read.
bool read_line(Keyboard& keys, std::string& line) {
  for (int key = keys.read_key(true); key != enter_key; key = keys.read_key(true)) {
    if (key == no_key || keys.ended()) return false;
    if (key == 8 || key == 127) {
      if (!line.empty()) line.pop_back();
    } else if (key > 0 && line.size() < 40) {
      line.push_back(static_cast<char>(key));
    }
  }
  return true;
}

// Reads "4" or "4-6" into a range; false for anything else.
bool sheet_range(std::string text, int& first, int& last) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  std::size_t used = 0;
  const auto number = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - from < 7) ++end;
    used = end;
    return end > from ? std::stoi(text.substr(from, end - from)) : -1;
  };
  first = last = number(0);
  if (used < text.size() && text[used] == '-') last = number(used + 1);
  return first > 0 && last >= first && used == text.size();
}

enum class Again { none, sheets, failed };

// Asks, once, whether every sheet of the side just printed came out right,
// or which of the batch's to print again (Enter: none); asks again for an
// answer that names none of them. Fails (said) when the keys cannot be read.
Again ask_again(Passes& p, int& first, int& last) {
  for (;;) {
    ask(p.keys, p.err,
        "***** all sheets out right? (Enter) or the sheets to print again (e.g. 4 or 4-6):");
    std::string reply;
    const bool read = read_line(p.keys, reply);
    p.keys.answered();
    p.err << '\n';
    if (!read) {
      say_keys_failed(p.keys, p.err);
      return Again::failed;
    }
    if (reply.find_first_not_of(' ') == std::string::npos) return Again::none;
    if (sheet_range(reply, first, last) && first >= p.batch_first && last <= p.batch_last)
      return Again::sheets;
    p.err << "***** the sheets printed are " << sheets_named(p.batch_first, p.batch_last)
          << ": name one (" << p.batch_first << ") or several (" << p.batch_first << "-"
          << p.batch_last << "), or press Enter\n";
  }
}

// The fronts of `sheets` as they were printed, from the fronts kept.
bool copy_kept_fronts(Stack& stack, const Batch& sheets) {
  for (const Batch::Run& run : sheets.runs) {
    Passes& p = *stack.docs[run.doc].p;
    SizeList& sizes = stack.docs[run.doc].backs.front_sizes;
    if (!p.kept_fronts->flush()) return page_written(p);
    std::uint64_t from = 0;
    for (int k = 0; k < run.first; ++k) from += sizes[static_cast<std::size_t>(k)];
    std::uint64_t to = from;
    for (int k = run.first; k < run.first + run.count; ++k)
      to += sizes[static_cast<std::size_t>(k)];
    if (!sizes_at_hand(p, sizes) || !copy_stored(p, *p.kept_source, from, to)) return false;
  }
  return true;
}

// After a side's job has printed at a terminal: the sheets named to print
// again, their fronts as one job; after the backs, then the flip for just
// them and their backs, as they were printed the first time.
bool answer_after(Stack& stack, const std::string& name, bool after_backs) {
  Passes& p = stack.lead();
  if (!p.kept_fronts || !p.waited_to_the_end) return true;
  int first = 0, last = 0;
  const Again again = ask_again(p, first, last);
  if (again != Again::sheets) return again == Again::none;
  const Batch sheets = sheets_between(stack.batch, first, last);
  const std::string which = ", " + sheets_named(first, last) + " again";
  p.writer.destination.set_part(name + " (fronts" + which + ")", false);
  if (!copy_kept_fronts(stack, sheets) ||
      !hand_over(p, stack.plan, "fronts", sheets.sheets, false, which))
    return false;
  if (!after_backs) return true;
  // The flip says the sheets to turn: these alone.
  const int batch_first = p.batch_first, batch_last = p.batch_last;
  const bool batched = p.batched;
  p.batch_first = first, p.batch_last = last, p.batched = true;
  bool done = turn_the_sheets(p, stack.plan);
  p.batch_first = batch_first, p.batch_last = batch_last, p.batched = batched;
  int fed = 0;
  p.writer.destination.set_part(name + " (backs" + which + ")", true);
  done = done && print_backs(stack, sheets, fed) &&
         hand_over(p, stack.plan, "backs", fed, false, which);
  return done;
}

// The fronts printed so far, in every file of the stack.
int fronts_printed(const Stack& stack) {
  int fronts = 0;
  for (const Doc& doc : stack.docs) fronts += doc.backs.fronts;
  return fronts;
}

// Prints one batch: its fronts, read on from the text, as one part, then
// the flip for its sheets, then their backs as another. False after a
// failure, said; or when there is nothing at all to print, said too, with
// `nothing` set.
bool print_batch(Stack& stack, const std::string& name, bool& nothing) {
  Passes& p = stack.lead();
  const SidePlan& plan = stack.plan;
  Batch& batch = stack.batch;
  batch = {};
  batch.first = p.sheets_printed + 1;
  // What the failure of this batch would leave is this batch's parts'.
  p.batch_parts = p.parts.size();
  p.fronts_printed = false;
  p.delivered_at_start = p.writer.destination.delivered();
  const int most = plan.fronts && plan.backs ? std::max(0, int{p.settings.batch_sheets}) : 0;
  if (p.batched)
    p.writer.destination.set_part(name + " (fronts, sheets " + std::to_string(batch.first) + "-)",
                                  false);
  const int fronts_before = fronts_printed(stack);
  if (!read_batch(stack, most, batch)) return false;
  const bool none = std::all_of(stack.docs.begin(), stack.docs.end(), [](const Doc& doc) {
    return doc.backs.fronts == 0 && doc.backs.count == 0;
  });
  if (none && batch.last) {
    nothing = true;
    return nothing_to_print(p);
  }
  p.batched = p.batched || !batch.last;
  p.batch_first = batch.first;
  p.batch_last = batch.first + batch.sheets - 1;
  if (p.batched) p.writer.destination.set_part(name + " (fronts" + batch_words(p) + ")", false);
  if (plan.fronts) {
    if (!hand_over(p, plan, "fronts", fronts_printed(stack) - fronts_before,
                   !plan.backs && batch.last, batch_words(p)))
      return false;
    p.fronts_printed = true;
    p.delivered_after_fronts = p.writer.destination.delivered();
    if (plan.backs && !answer_after(stack, name, false)) return false;
  }
  if (!turn_the_sheets(p, plan)) return false;
  if (plan.backs) {
    p.writer.destination.set_part(name + " (backs" + batch_words(p) + ")", true);
    int fed = 0;
    if (!print_backs(stack, batch, fed)) return false;
    if (!hand_over(p, plan, "backs", fed, batch.last, batch_words(p))) return false;
    if (!answer_after(stack, name, true)) return false;
  }
  p.sheets_printed = p.batch_last;
  return true;
}

}  // namespace

bool run_stack(const std::vector<Passes*>& files) {
  Stack stack;
  for (Passes* file : files) {
    Doc doc{file, plan_sides(file->settings)};
    // Backs printed one by one (reversed, in batches, or some again) need
    // each one's size.
    doc.backs.sized = doc.plan.reverse || file->kept_fronts ||
                      (doc.plan.fronts && doc.plan.backs && file->settings.batch_sheets > 0);
    doc.backs.sizes.spill_to(file->create_store);
    doc.backs.front_sizes.spill_to(file->create_store);
    doc.reading.limit = first_pass_limit(file->settings, file->unformatted);
    stack.docs.push_back(std::move(doc));
  }
  Passes& p = stack.lead();
  stack.plan = stack.docs.front().plan;
  // As the job's title: a control character would make the scheduler
  // call it "Untitled".
  const std::string name = controls_shown(stack_name(p));
  p.delivered_at_start = p.writer.destination.delivered();
  p.writer.destination.set_part(name + (stack.plan.fronts ? " (fronts)" : " (backs)"),
                                !stack.plan.fronts);
  bool nothing = false;
  do {
    if (!print_batch(stack, name, nothing)) return false;
    if (nothing) return true;
  } while (stack.reading < stack.docs.size());
  return end_output(p);
}

bool run_passes(Passes& p, bool unformatted) {
  p.unformatted = unformatted;
  return run_stack({&p});
}

}  // namespace flipwise
