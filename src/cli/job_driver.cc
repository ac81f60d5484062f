#include "cli/job_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "cli/options.h"
#include "cli/rendering.h"
#include "cli/settings_file.h"
#include "job/info_line.h"
#include "job/plan_words.h"
#include "job/print_job.h"
#include "job/signals.h"
#include "page/utf8.h"
#include "platform/code_page.h"
#include "platform/holding_file.h"
#include "platform/media.h"
#include "platform/paper.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "platform/terminal.h"
#include "platform/text_input.h"
#include "platform/unnamed_file.h"

namespace flipwise {
namespace {

// The keys when there is no terminal to read them from: every read fails.
class NoKeyboard : public Keyboard {
 public:
  int read_key(bool) override { return no_key; }
  std::string failure() const override { return "there is no terminal to read them from"; }
};

// The ending signals, held while a job waits for its printer.
class ProcessSignals : public SignalGate {
 public:
  void hold() override { hold_ending_signals(); }
  int held() const override { return held_ending_signal(); }
  void end_by(int signal_number) override { end_by_signal(signal_number); }
  void release() override { release_ending_signals(); }
};

// The line a signal says while it is in scope; none once it is left.
struct SignalLine {
  explicit SignalLine(const std::string& line) { say_on_signal(line); }
  ~SignalLine() { say_on_signal(""); }
  SignalLine(const SignalLine&) = delete;
  SignalLine& operator=(const SignalLine&) = delete;
};

// True when rendered pages make one PDF, fronts then backs, with no flip:
// in a file or on standard output (a pipe, a file or a terminal), where a
// second document would only follow the first and damage it. A printer
// queue or a device gets a document for each side.
bool one_pdf(const Settings& settings) {
  const bool to_standard_output = settings.output_name.empty() && !output_is_printer(settings);
  return to_standard_output || !output_waits_for_flip(settings);
}

// With the text on standard input the keys come from the terminal; a job
// that would need one with no terminal there is refused before the text
// is read. True when it can go on.
bool keys_at_hand(Run& run, const std::string& name) {
  if (!run.text_on_standard_input) return true;
  run_keyboard(run);
  if (run.keyboard) return true;
  const Settings& s = run.settings;
  const bool flip = s.print_fronts && s.print_backs && output_waits_for_flip(s) &&
                    !(s.form == OutputForm::pdf && one_pdf(s));
  if (s.skip_dialogue && !flip) return true;
  run.err << "***** " << name << " is not printed: with the text on standard input the keys "
          << "come from the terminal, and there is none (-c and -sf<file> need no keys)\n";
  return false;
}

Opened<HoldingStore> create_holding_file() {
  Opened<HoldingFile> made = HoldingFile::create();
  return {std::move(made.value), std::move(made.cause)};
}

Opened<TextFile> open_input(const std::string& argument, const std::string& name) {
  if (argument.empty()) return {nullptr, "an empty argument names no file"};
  Opened<TextFile> file =
      argument == "-" ? TextFile::open_standard_input() : TextFile::open(argument);
  if (!file) file.cause = name + ": " + file.cause;
  return file;
}

// The info line as the pages show it: the file name and the -i text
// converted like the file (when it is), as they come from the same UTF-8
// terminal. The letters were reported already, when the line was composed
// for the report.
InfoTemplate printed_info_line(const Run& run, const Settings& settings, std::string_view name,
                               CodePageConverter* converter) {
  Settings converted = settings;
  std::string shown_name = controls_shown(name);
  if (converter) {
    converted.info_text.clear();
    converter->convert(settings.info_text, true, converted.info_text);
    std::string converted_name;
    converter->convert(shown_name, true, converted_name);
    shown_name = converted_name;
  }
  InfoTemplate info;
  std::ostringstream said_already;
  compose_info_line(info, converted, shown_name, run.run_time, said_already);
  if (converter) converter->reset_count();
  return info;
}

// What the report says of the text after the analysis: its characters, and
// where a Ctrl-Z ended it early.
std::string about_the_text(const Settings& settings, std::string_view name, const TextFile& file,
                           const CodePageConverter* converter, const Utf8Watcher* watcher) {
  std::string said;
  if (converter && converter->unconvertible() > 0)
    said = "***** " + std::to_string(converter->unconvertible()) + " characters have no form in " +
           settings.code_page + " and print as ?\n";
  else if (watcher && watcher->utf8_text())
    said =
        "***** this file is UTF-8 text: -x<code page> converts it for the printer, e.g. "
        "-xcp437\n";
  // A DOS file ends with one; a stray one in the middle cuts the text short.
  const auto ctrl_z = file.ctrl_z();
  if (ctrl_z && ctrl_z->after > 0)
    said += "***** " + std::string(name) + " ends at a Ctrl-Z at byte " +
            std::to_string(ctrl_z->at) + ": the " + std::to_string(ctrl_z->after) +
            " bytes after it are not printed\n";
  return said;
}

// True when `file` is UTF-8 text, read to its end once to see; it is
// rewound for the analysis.
bool is_utf8_text(TextFile& file) {
  Utf8Watcher watcher(file);
  char block[64 * 1024];
  while (watcher.read(block, sizeof block) > 0) {
  }
  const bool utf8 = watcher.utf8_text();
  file.rewind();
  return utf8;
}

// The paper of rendered pages: -z, else the printer queue's own, else the
// system's, else A4; turned on its side by -z...l. `note` says when the
// system names a paper not known here.
PaperSize paper_for(Run& run, const Settings& settings, const std::string& queue,
                    std::string& note) {
  std::optional<PaperSize> paper;
  if (!settings.paper_size.empty()) paper = paper_of_name(settings.paper_size);
  if (!paper && !queue.empty() && run.outputs.scheduler) {
    paper = queue_media(*run.outputs.scheduler, queue);
    if (paper) paper->name += ", the paper of printer " + queue;
  }
  if (!paper) paper = system_paper(&note);
  if (!note.empty()) note = "***** " + note + ", a paper not known here: A4 is used\n";
  if (!paper) paper = paper_of_name("a4");
  // Two pages a side go side by side on the sheet turned; turned pages,
  // one above the other on the sheet upright.
  return settings.paper_turned != (settings.pages_a_side > 1) ? turned(*paper) : *paper;
}

RenderingSetup rendering_setup(Run& run, const Settings& settings, std::string_view name,
                               Output& output, const std::string& queue) {
  std::string note;
  const PaperSize paper = paper_for(run, settings, queue, note);
  RenderingSetup setup{*output.sink, settings, std::string(name), one_pdf(settings),
                       paper,        note,     run.started};
  setup.pages_a_side = settings.pages_a_side;
  setup.one_above_the_other = settings.pages_a_side > 1 && settings.paper_turned;
  if (!settings.code_page.empty()) {
    setup.coding = RenderingSetup::Coding::code_page;
    setup.characters = code_page_characters(settings.code_page);
  } else if (settings.count_characters) {
    setup.coding = RenderingSetup::Coding::utf8;
  }
  return setup;
}

// True when the queue's printer takes the paper the pages are drawn for;
// else says what it takes.
bool printer_takes(Run& run, const std::string& queue, const PaperSize& paper) {
  const MediaCheck check = queue_takes(*run.outputs.scheduler, queue, paper.pwg);
  if (check.takes) return true;
  std::string sizes;
  for (const std::string& size : check.sizes) sizes += (sizes.empty() ? "" : ", ") + size;
  run.err << "***** printer " << queue << " takes no " << check.asked << " paper: it takes "
          << sizes << " (-z names the paper)\n";
  return false;
}

// The settings of a job to `queue`: the settings files' options, their
// lines for the queue, then the command line's options so far, which win.
void apply_printer_settings(Run& run, const std::string& queue, Settings& settings) {
  const auto lines =
      std::find_if(run.printer_settings.begin(), run.printer_settings.end(),
                   [&queue](const auto& line) { return same_queue(line.first, queue); });
  if (lines == run.printer_settings.end()) return;
  Settings rebuilt = run.file_settings;
  std::ostringstream said_already;
  for (const std::string& option : lines->second)
    parse_option(rebuilt, std::string_view(option).substr(1), said_already);
  for (const std::string& option : run.options_given) parse_option(rebuilt, option, said_already);
  settings = rebuilt;
}

// Whether to say that the queue may print no plain text: asked once a run.
bool hint_needed(Run& run, const std::string& queue) {
  auto known = run.plain_text_hints.find(queue);
  if (known == run.plain_text_hints.end())
    known =
        run.plain_text_hints.emplace(queue, may_print_no_text(*run.outputs.scheduler, queue)).first;
  return known->second;
}

// A page or form length below 1 puts every line on a sheet of its own, and
// fewer than one copy prints nothing. Says why each cannot be printed;
// true when all can.
bool counts_printable(const Settings& s, std::ostream& err) {
  const std::string batch_range = "-k takes the sheets a tray holds, from 1 to " +
                                  std::to_string(most_batch_sheets) + " (a bare -k: no batches)";
  const auto refuse = [&err](const char* what, int16_t length, char letter) {
    err << "***** " << what << " length " << length << " cannot be printed: -" << letter
        << " takes a number of lines from 1\n";
  };
  if (s.page_length < 1) {
    refuse("page", s.page_length, 'p');
    // -Pqueue chooses the printer in other tools.
    const std::string& text = s.page_length_text;
    const bool number = !text.empty() &&
                        std::string_view("0123456789+- \t").find(text[0]) != std::string_view::npos;
    if (!number && is_print_queue(text)) err << "***** to choose the printer, use -sp<queue>\n";
  }
  if (s.form_length < 1) refuse("form", s.form_length, 'f');
  if (s.copies < 1)
    err << "***** " << s.copies
        << " copies cannot be printed: -n takes a number of copies from 1\n";
  if (!s.batch_refused.empty())
    err << "***** -k" << s.batch_refused << " cannot be printed: " << batch_range << '\n';
  return s.page_length >= 1 && s.form_length >= 1 && s.copies >= 1 && s.batch_refused.empty();
}

}  // namespace

Keyboard& run_keyboard(Run& run) {
  static NoKeyboard none;
  if (!run.keyboard_opened) run.keyboard = open_keyboard(run.text_on_standard_input);
  run.keyboard_opened = true;
  return run.keyboard ? *run.keyboard : none;
}

std::string printer_queue(Run& run) {
  const std::string& wanted = run.settings.printer_queue;
  auto known = run.queues.find(wanted);
  if (known == run.queues.end()) {
    // Looked up once a run: a scheduler that cannot be reached refuses
    // every job of it alike, rather than some of its files printing.
    if (!run.outputs.scheduler && run.outputs.scheduler_failure.empty()) {
      if (const std::string problem = Scheduler::timeout_problem(); !problem.empty())
        run.err << "***** " << problem << '\n';
      Opened<Scheduler> scheduler = Scheduler::connect();
      run.outputs.scheduler = std::move(scheduler.value);
      run.outputs.scheduler_failure = scheduler.cause;
    }
    known =
        run.queues
            .emplace(wanted, run.outputs.scheduler ? look_up_queue(*run.outputs.scheduler, wanted)
                                                   : QueueLookup{{}, run.outputs.scheduler_failure})
            .first;
  }
  if (!known->second) {
    run.err << "***** " << known->second.refusal << '\n';
    // A newcomer may have no scheduler at all: what prints without one.
    if (!run.outputs.scheduler && !run.scheduler_hint_said &&
        known->second.refusal.starts_with("the print scheduler cannot be reached")) {
      run.scheduler_hint_said = true;
      run.err << "***** without one, -ss prints to standard output and -sf<file> into a file;\n"
                 "***** to print on paper, install CUPS (the Debian package cups)\n";
    }
  }
  return known->second.name;
}

Settings settings_for_queue(Run& run, const std::string& queue) {
  Settings settings = run.settings;
  apply_printer_settings(run, queue, settings);
  return settings;
}

void apply_settings_files(const SettingsFiles& files, Run& run) {
  std::ostringstream checked_already;
  for (const std::string& option : files.options)
    parse_option(run.settings, std::string_view(option).substr(1), checked_already);
  for (const std::string& path : files.read)
    run.settings.settings_read += (run.settings.settings_read.empty() ? "" : ", ") + path;
  run.file_settings = run.settings;
  run.printer_settings = files.printers;
}

// Everything one file's job works with, kept together: a file to print
// with one flip waits in the run, prepared, until the last of them is.
struct FileJob {
  std::string name;
  Settings settings;
  std::string queue;
  Opened<CodePageConverter> converter;
  Opened<TextFile> input;
  InfoTemplate info, printed_info;
  Opened<Output> output;  // none when it shares another job's
  std::optional<StagedSink> staged;
  Opened<Rendering> rendering;
  Sink* destination = nullptr;  // where the job writes: the output, or the rendering
  std::optional<CodePageSource> converted;
  std::optional<Utf8Watcher> watched;
  std::unique_ptr<JobStreams> streams;
  std::unique_ptr<PreparedJob> prepared;
};

Run::Run(std::ostream& messages, std::string time_text, std::time_t start)
    : run_time(std::move(time_text)), started(start), err(messages) {}
Run::~Run() = default;

namespace {

// True when two jobs print to the same place: the same queue, file or
// device, or both to standard output.
bool same_destination(const FileJob& a, const FileJob& b) {
  const bool printer = output_is_printer(a.settings);
  if (printer != output_is_printer(b.settings)) return false;
  if (printer) return same_queue(a.queue, b.queue);
  return a.settings.output_name == b.settings.output_name &&
         (!a.settings.output_name.empty() || a.settings.destination == b.settings.destination);
}

// Opens the job's output, and its rendering with -mpdf; says why when it
// cannot, and nothing is printed.
bool open_destination(Run& run, FileJob& job) {
  const std::string& name = job.name;
  const Settings& settings = job.settings;
  job.output = open_output(settings, job.input.value->identity(), run.outputs, job.queue);
  if (!job.output) {
    if (!settings.output_name.empty())
      run.err << " ***** error opening output file-> " << settings.output_name << '\n';
    run.err << "***** " << job.output.cause << '\n';
    return false;
  }
  Output& output = *job.output.value;
  if (settings.form == OutputForm::raw && !job.queue.empty() && hint_needed(run, job.queue))
    run.err << "***** printer " << job.queue
            << " may print no plain text: -mpdf renders the pages for it\n";
  if (settings.form == OutputForm::pdf && output.earlier_job_wrote) {
    run.err << "***** " << settings.output_name << " holds the PDF of an earlier file of this run: "
            << "one PDF a file (name another with -sf)\n";
    return false;
  }
  // A document in one piece, or none: a file or standard output is given
  // the PDF only once it is whole.
  if (settings.form == OutputForm::pdf && one_pdf(settings))
    output.sink = &job.staged.emplace(*output.sink);
  job.destination = output.sink;
  if (settings.form != OutputForm::pdf) return true;
  const RenderingSetup setup = rendering_setup(run, settings, name, output, job.queue);
  if (output.spooler) {
    if (!printer_takes(run, job.queue, setup.paper)) return false;
    output.spooler->set_media(setup.paper.pwg);
  }
  job.rendering = open_rendering(setup);
  if (!job.rendering) {
    run.err << "***** " << name << " is not printed: " << job.rendering.cause << '\n';
    return false;
  }
  job.destination = &job.rendering.value->sink();
  return true;
}

// Opens what a file's job works with, into `job`: its text, its output (or,
// when `shared` names one, that one), the rendering, the streams. False,
// said, when the job cannot be printed.
bool open_file_job(Run& run, std::string_view argument, FileJob& job, const FileJob* shared) {
  const std::string& name = job.name;
  Settings& settings = job.settings;
  if (argument == "-" && was_closed_at_start(STDIN_FILENO)) {
    run.err << "***** standard input is closed: not printed\n";
    return false;
  }
  if (!keys_at_hand(run, name)) return false;
  if (settings.turn_backs && settings.form == OutputForm::raw) {
    run.err << "***** -eu needs -mpdf: a text stream cannot be turned\n";
    return false;
  }
  if (settings.pages_a_side > 1 && settings.form == OutputForm::raw) {
    run.err << "***** " << (settings.booklet ? "--booklet" : "--two-up")
            << " needs -mpdf: a line printer prints one page a side\n";
    return false;
  }
  if (!settings.booklet_refused.empty()) {
    run.err << "***** --booklet=" << settings.booklet_refused
            << " cannot be printed: --booklet takes the sheets of a signature, from 1 to "
            << most_batch_sheets << " (a bare --booklet: one signature)\n";
    return false;
  }
  // "-sf out.pdf", with a blank: the name would be taken for a file to print.
  if (settings.output_name_missing) {
    run.err << "***** -sf needs its name attached: -sfout.pdf\n";
    return false;
  }
  std::string& queue = job.queue;
  if (output_is_printer(settings) && (queue = printer_queue(run)).empty()) return false;
  // A job of the program's own has its settings in full already.
  if (!queue.empty() && run.shown_name.empty()) apply_printer_settings(run, queue, settings);
  if (!counts_printable(settings, run.err)) return false;
  if (shared && !same_destination(*shared, job)) {
    run.err << "***** " << name << " goes elsewhere than the files before it: it is left out of "
            << "their stack (--one-flip)\n";
    return false;
  }
  // Unconverted bytes would waste paper: no job prints without its code page.
  if (!settings.code_page.empty()) {
    job.converter = CodePageConverter::open(settings.code_page);
    if (!job.converter) {
      run.err << "***** " << name << " is not printed: " << job.converter.cause << '\n';
      return false;
    }
  }
  job.input = open_input(std::string(argument), name);
  if (!job.input) {
    run.err << " ***** error opening " << name << "\n***** " << job.input.cause << '\n';
    return false;
  }
  // Rendered, UTF-8 text prints as its characters.
  if (settings.form == OutputForm::pdf && !job.converter)
    settings.count_characters = is_utf8_text(*job.input.value);
  compose_info_line(job.info, settings, name, run.run_time, run.err);
  job.printed_info = printed_info_line(run, settings, name, job.converter.value.get());
  Sink* destination = shared ? shared->destination : nullptr;
  if (!shared && !open_destination(run, job)) return false;
  if (!shared) destination = job.destination;
  std::optional<CodePageSource>& converted = job.converted;
  std::optional<Utf8Watcher>& watched = job.watched;
  ByteSource& text =
      job.converter
          ? static_cast<ByteSource&>(converted.emplace(*job.input.value, *job.converter.value))
          : watched.emplace(*job.input.value);
  const CodePageConverter* counting = job.converter.value.get();
  const Utf8Watcher* watching = watched && !job.rendering ? &*watched : nullptr;
  const Output& output = shared ? *shared->output.value : *job.output.value;
  // With -mpdf a file or standard output gets one PDF, and no flip.
  const bool one_document = job.rendering && one_pdf(settings);
  job.streams = std::make_unique<JobStreams>(JobStreams{
      text, *destination, output.wait_for_flip && !one_document, run_keyboard(run), run.err,
      create_holding_file, say_on_signal, run.name_each_file,
      [&job, counting, watching](const FileStatistics& stats, int pages) {
        return about_the_text(job.settings, job.name, *job.input.value, counting, watching) +
               (job.rendering ? job.rendering.value->lay_out(
                                    stats, SheetPlan(plan_input_of(job.settings, pages)))
                              : std::string());
      }});
  JobStreams& streams = *job.streams;
  if (job.rendering) streams.after_printing = [&job] { return job.rendering.value->printed(); };
  static ProcessSignals signals;
  streams.at_the_flip = run.at_the_flip;
  streams.printer = output.printer;
  streams.signals = &signals;
  // A job of the program's own is no file of the user's to print again.
  if (run.shown_name.empty()) streams.typed = TypedFile{std::string(argument), run.options_given};
  streams.terminal_columns = terminal_columns(STDERR_FILENO);
  streams.columns_now = [] { return terminal_columns(STDERR_FILENO); };
  const char* terminal = std::getenv("TERM");
  streams.cursor_control = !terminal || std::string_view(terminal) != "dumb";
  streams.temporary_room = []() -> std::optional<TemporaryRoom> {
    const std::string folder = temporary_directory();
    const std::optional<std::uint64_t> free = free_bytes(folder);
    if (!free) return std::nullopt;
    return TemporaryRoom{folder, *free};
  };
  return true;
}

// The name a stack of files is given in the messages and job titles.
std::string stack_name_of(const std::vector<std::unique_ptr<FileJob>>& jobs) {
  std::string names;
  for (std::size_t k = 0; k < jobs.size(); ++k)
    names += (k == 0 ? "" : k + 1 == jobs.size() ? " and " : ", ") + jobs[k]->name;
  if (names.size() <= 60) return names;
  return jobs.front()->name + " and " + std::to_string(jobs.size() - 1) + " more files";
}

// Prints the files waiting to print with one flip, as one stack; a file
// with no page in its range is left out of it, said.
JobResult print_waiting_stack(Run& run) {
  std::vector<std::unique_ptr<FileJob>> waiting = std::move(run.one_flip);
  run.one_flip.clear();
  if (waiting.empty()) return JobResult::printed;
  std::vector<std::unique_ptr<FileJob>> jobs;
  std::vector<PreparedJob*> prepared;
  long sheets = 0;
  for (auto& job : waiting) {
    const long its = SheetPlan(plan_input_of(job->settings, job->prepared->pages)).sheets();
    if (its == 0 && waiting.size() > 1) {
      run.err << "***** no page of " << job->name << " is in the range " << job->settings.first_page
              << '-' << (job->settings.last_page ? std::to_string(*job->settings.last_page) : "")
              << ": it is left out of the stack\n";
      continue;
    }
    sheets += its;
    prepared.push_back(job->prepared.get());
    jobs.push_back(std::move(job));
  }
  if (jobs.empty()) return JobResult::printed;
  const std::string name = stack_name_of(jobs);
  if (jobs.size() > 1)
    run.err << "***** " << jobs.size() << " files, " << sheets
            << " sheets: " << (jobs.front()->settings.print_backs ? "fronts, then backs" : "fronts")
            << '\n';
  return print_prepared(prepared, name);
}

}  // namespace

JobResult run_job(Run& run, std::string_view argument) {
  auto job = std::make_unique<FileJob>();
  // "-" is standard input, shown under a name of its own.
  job->name = !run.shown_name.empty() ? run.shown_name
              : argument == "-"       ? standard_input_name
                                      : std::string(argument);
  // From the start (a queue to look up, a FIFO's writer to wait for) a
  // signal says that nothing was printed; print_job() takes over the line.
  const SignalLine nothing_yet("***** nothing of " + job->name + " was printed\n");
  // This job's settings: what the file turns out to be is kept in them.
  job->settings = run.settings;
  if (run.shown_name.empty()) ++run.files_seen;  // a job of the program's own is none of them
  const bool last_file = run.files_seen >= run.files_named;
  // Several files may print with one flip: each is asked about, then all
  // print as one stack, after the last.
  const bool stacked =
      job->settings.one_flip && run.files_named >= 2 && job->settings.form == OutputForm::raw;
  // Whatever stops a file before its pages, the last word is that none
  // printed.
  const auto not_opened = [&run, &job] {
    run.err << "***** nothing of " << job->name << " was printed\n";
    return JobResult::failed;
  };
  if (!stacked) {
    const JobResult earlier = print_waiting_stack(run);
    if (!open_file_job(run, argument, *job, nullptr)) return not_opened();
    const JobResult result =
        print_job(*job->streams, job->settings, job->name, job->info, job->printed_info);
    return earlier == JobResult::failed ? JobResult::failed : result;
  }
  const FileJob* shared = run.one_flip.empty() ? nullptr : run.one_flip.front().get();
  JobResult result = JobResult::printed;
  if (!open_file_job(run, argument, *job, shared)) {
    result = not_opened();
  } else {
    JobResult ended = JobResult::failed;
    job->prepared =
        prepare_job(*job->streams, job->settings, job->name, job->info, job->printed_info, ended);
    if (ended == JobResult::declined) return ended;
    if (job->prepared)
      run.one_flip.push_back(std::move(job));
    else
      result = JobResult::failed;
  }
  if (!last_file) return result;
  const JobResult stack = print_waiting_stack(run);
  return result == JobResult::failed ? result : stack;
}

}  // namespace flipwise
