#include "scheduler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "reaper.h"

namespace flipwise::testing {
namespace {

// Found where Debian puts them, whatever PATH says.
std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The backend. Its device URI is capture:DIR?OPTIONS: each job it finishes
// is DIR/jobN (the bytes, renamed into place once whole), with jobN.type,
// jobN.title and jobN.options beside it. A sheet is a form feed of a raw job or a page
// of a PDF; the options make a slow printer, one that runs out of paper
// for a second, or one that fails.
const char* const capture_backend = R"SH(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Flipwise capture"'; exit 0; fi
where=${DEVICE_URI#capture:}
dir=${where%%\?*}
options=
case $where in *\?*) options=${where#*\?} ;; esac
option() { printf '%s\n' "$options" | tr '&' '\n' | sed -n "s/^$1=//p"; }
tmp=$dir/.incoming$1
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$tmp"
echo "INFO: printing" >&2
if [ -n "$(option paper)" ]; then
  echo "STATE: +media-empty-error" >&2; echo "INFO: out of paper" >&2
  sleep 1
  echo "STATE: -media-empty-error" >&2; echo "INFO: printing" >&2
fi
slow=$(option slow)
if [ -n "$slow" ]; then
  case $CONTENT_TYPE in
    application/pdf) sheets=$(grep -a -c '/Type */Page[^s]' "$tmp") ;;
    *) sheets=$(tr -cd '\f' < "$tmp" | wc -c) ;;
  esac
  i=0
  while [ "$i" -lt "$sheets" ]; do i=$((i + 1)); sleep "$slow"; echo "PAGE: $i 1" >&2; done
fi
n=$(ls "$dir" | grep -c '^job[0-9]*$')
after=$(option after)
if [ -n "$(option fail)" ] || { [ -n "$after" ] && [ "$n" -ge "$after" ]; }; then
  echo "ERROR: the printer broke" >&2; rm -f "$tmp"; exit 1
fi
n=$((n + 1))
printf '%s\n' "$CONTENT_TYPE" > "$dir/job$n.type"
printf '%s\n' "$3" > "$dir/job$n.title"
printf '%s\n' "$5" > "$dir/job$n.options"
mv "$tmp" "$dir/job$n"
)SH";

// A printer description that takes the paper `sizes` alone (PPD names and
// their sizes in points), passing PDF and raw jobs on as they come.
std::string ppd_of_sizes(const std::vector<std::string>& sizes) {
  static const std::map<std::string, std::string> points = {
      {"Letter", "612 792"}, {"Legal", "612 1008"}, {"A4", "595 842"}, {"A5", "420 595"}};
  std::string ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"CAPTURE.PPD\"\n"
      "*Manufacturer: \"Flipwise\"\n*Product: \"(Capture)\"\n*ModelName: \"Capture\"\n"
      "*ShortNickName: \"Capture\"\n*NickName: \"Capture\"\n*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*cupsVersion: 2.4\n"
      "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n";
  for (const char* option : {"PageSize", "PageRegion"}) {
    ppd += std::string("*OpenUI *") + option + ": PickOne\n*OrderDependency: 10 AnySetup *" +
           option + "\n*Default" + option + ": " + sizes[0] + "\n";
    for (const std::string& size : sizes)
      ppd += std::string("*") + option + " " + size + ": \"<</PageSize[" + points.at(size) +
             "]>>setpagedevice\"\n";
    ppd += std::string("*CloseUI: *") + option + "\n";
  }
  ppd += "*DefaultImageableArea: " + sizes[0] + "\n*DefaultPaperDimension: " + sizes[0] + "\n";
  for (const std::string& size : sizes) {
    const std::string& wide_high = points.at(size);
    const std::string high = wide_high.substr(wide_high.find(' ') + 1);
    const std::string wide = wide_high.substr(0, wide_high.find(' '));
    ppd += "*ImageableArea " + size + ": \"18 18 " + std::to_string(std::stoi(wide) - 18) + " " +
           std::to_string(std::stoi(high) - 18) + "\"\n";
    ppd += "*PaperDimension " + size + ": \"" + wide_high + "\"\n";
  }
  return ppd;
}

void write_file(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  // The mode is set explicitly so that the umask cannot change it; the scheduler goes by a
  // backend's mode when it picks the user to run it as.
  chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks `done` every 50 ms until it holds, for at most `seconds`.
template <typename Done>
bool within(int seconds, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is asked before the clock is looked at, so it gets at least one try even with 0
  // seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Starts a daemon in a process group of its own, which the reaper ends if
// the test does not; its output goes to `log`, `env` is added to its
// environment.
pid_t spawn(const std::vector<std::string>& words, const std::string& log,
            const std::vector<std::string>& env = {}) {
  const pid_t child = fork();
  if (child != 0) {
    if (child > 0) {
      setpgid(child, child);  // as the child does, so that either order holds
      reap_group(child);
    }
    return child;
  }
  setpgid(0, 0);
  if (FILE* out = std::fopen(log.c_str(), "w")) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
  }
  for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// True while `daemon` runs; once it has ended, -1.
bool alive(pid_t& daemon) {
  if (daemon <= 0) return false;
  if (waitpid(daemon, nullptr, WNOHANG) == 0) return true;
  forget_group(daemon);
  daemon = -1;
  return false;
}

// Ends `daemon` and its group; -1 then.
void end_daemon(pid_t& daemon) {
  if (daemon <= 0) return;
  kill(-daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
  kill(-daemon, SIGKILL);  // what it started and left behind
  forget_group(daemon);
  daemon = -1;
}

}  // namespace

PrivateScheduler::PrivateScheduler() {
  const std::string cupsd = find_program("cupsd"), lpadmin = find_program("lpadmin");
  if (cupsd.empty() || lpadmin.empty() || find_program("lpstat").empty()) {
    skip_reason = "cupsd, lpadmin or lpstat is not installed (packages cups-daemon cups-client)";
    return;
  }
  namespace fs = std::filesystem;
  const std::string root = dir_.path();
  for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "home", "bin/backend"})
    fs::create_directories(root + "/" + sub);
  for (const std::string& sub : {std::string(), std::string("/bin"), std::string("/bin/backend")})
    chmod((root + sub).c_str(), 0755);
  fs::create_symlink("/usr/lib/cups/daemon", root + "/bin/daemon");
  fs::create_symlink("/usr/lib/cups/notifier", root + "/bin/notifier");
  fs::create_symlink("/usr/lib/cups/filter", root + "/bin/filter");
  // Mode 0700: the scheduler runs it as the user it runs as.
  write_file(root + "/bin/backend/capture", capture_backend, 0700);
  // For a driverless printer, the real IPP backend (0755: run as lp by root).
  std::error_code ignored;
  fs::copy_file("/usr/lib/cups/backend/ipp", root + "/bin/backend/ipp", ignored);
  chmod((root + "/bin/backend/ipp").c_str(), 0755);
  // A printer found by DNS-SD is set up with an ipps: URI.
  fs::create_symlink("ipp", root + "/bin/backend/ipps", ignored);
  socket_ = root + "/cups.sock";
  write_file(root + "/cupsd.conf",
             "Listen " + socket_ +
                 "\nBrowsing No\nWebInterface No\nLogLevel debug2\nDefaultAuthType None\n"
                 // A driverless printer's backend finds it through the test's bus.
                 "PassEnv DBUS_SYSTEM_BUS_ADDRESS\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
             0644);
  // As root the scheduler runs backends of mode 0700 as root; as another
  // user it runs everything as that user, whose group then administers it.
  std::string files = "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nCacheDir " +
                      root + "/cache\nStateDir " + root + "/state\nTempDir " + root +
                      "/tmp\nServerBin " + root + "/bin\nAccessLog " + root +
                      "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " + root +
                      "/log/page_log\n";
  if (getuid() == 0) {
    files += "SystemGroup root\n";
  } else {
    const group* own_group = getgrgid(getgid());
    const passwd* own_user = getpwuid(getuid());
    const std::string group_name = own_group ? own_group->gr_name : std::to_string(getgid());
    const std::string user_name = own_user ? own_user->pw_name : std::to_string(getuid());
    files += "SystemGroup " + group_name + "\nUser " + user_name + "\nGroup " + group_name + "\n";
  }
  write_file(root + "/cups-files.conf", files, 0644);
  daemon_ = spawn({cupsd, "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"},
                  root + "/log/cupsd.log");
  const bool started = within(10, [&] {
    return !alive(daemon_) ||
           command("lpstat -r").find("scheduler is running") != std::string::npos;
  });
  if (started && daemon_ > 0) return;
  skip_reason = "the private scheduler did not start: " + read_file(root + "/log/cupsd.log") +
                read_file(root + "/log/error_log");
  stop();
}

PrivateScheduler::~PrivateScheduler() { stop(); }

void PrivateScheduler::stop() { end_daemon(daemon_); }

std::vector<std::string> PrivateScheduler::env() const {
  // LPDEST and PRINTER stand without "=", which run_flipwise takes as a removal, so that a default
  // printer of the user's does not choose the queue.
  return {"CUPS_SERVER=" + socket_, "HOME=" + dir_.file("home"), "LPDEST", "PRINTER",
          "PATH=/usr/bin:/bin"};
}

std::string PrivateScheduler::command(const std::string& line, int* status) const {
  // Variables set in front of a command hold for that command alone, and the redirection for the
  // last one, so `line` should be a single simple command.
  const std::string shell = "CUPS_SERVER='" + socket_ + "' HOME='" + dir_.file("home") +
                            "' PATH=/usr/sbin:/usr/bin:/sbin:/bin " + line + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(shell.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, got);
    const int ended = pclose(pipe);
    // A command ended by a signal gives -1. If the shell cannot be started, `status` is left as it
    // was, so callers set it to a failure beforehand.
    if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  }
  return output;
}

void PrivateScheduler::add_queue(const Printer& printer, bool default_queue) {
  const std::string jobs = dir_.file("jobs-" + printer.name);
  std::filesystem::create_directories(jobs);
  chmod(jobs.c_str(), 0777);
  std::string options;
  auto add = [&options](const std::string& option) {
    options += (options.empty() ? "?" : "&") + option;
  };
  if (printer.seconds_a_sheet > 0) add("slow=" + std::to_string(printer.seconds_a_sheet));
  if (printer.runs_out_of_paper) add("paper=1");
  if (printer.fails) add("fail=1");
  if (printer.fails_after > 0) add("after=" + std::to_string(printer.fails_after));
  std::string ppd;
  if (!printer.sizes.empty()) {
    ppd = dir_.file(printer.name + ".ppd");
    write_file(ppd, ppd_of_sizes(printer.sizes), 0644);
  }
  command("lpadmin -p " + printer.name + " -E -v 'capture:" + jobs + options +
          "' -o printer-error-policy=" + printer.error_policy +
          (printer.media.empty() ? "" : " -o media-default=" + printer.media) +
          (ppd.empty() ? "" : " -P " + ppd));
  if (default_queue) command("lpadmin -d " + printer.name);
}

bool PrivateScheduler::add_driverless_queue(const std::string& name, const std::string& uri) {
  int status = -1;
  command("lpadmin -p " + name + " -E -v " + uri + " -m everywhere", &status);
  if (status != 0) return false;
  // On a busy machine the queue can still answer as a raw one for a moment
  // after lpadmin returns: wait until it names the printer's model.
  return within(30, [&] {
    const std::string options = command("lpoptions -p " + name);
    return options.find("printer-make-and-model=") != std::string::npos &&
           options.find("Local Raw Printer") == std::string::npos;
  });
}

std::vector<PrivateScheduler::Captured> PrivateScheduler::captured(const std::string& queue) const {
  std::vector<Captured> jobs;
  const std::string dir = dir_.file("jobs-" + queue);
  for (int n = 1;; ++n) {
    const std::string job = dir + "/job" + std::to_string(n);
    if (access(job.c_str(), F_OK) != 0) break;
    std::string type = read_file(job + ".type"), title = read_file(job + ".title"),
                options = read_file(job + ".options");
    for (std::string* line : {&type, &title, &options})
      if (!line->empty()) line->pop_back();
    jobs.push_back({read_file(job), type, title, options});
  }
  return jobs;
}

std::size_t PrivateScheduler::begun(const std::string& queue) const {
  // The backend takes a job into a file of its own before it prints it.
  std::size_t count = captured(queue).size();
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("jobs-" + queue)))
    count += entry.path().filename().string().starts_with(".incoming");
  return count;
}

bool PrivateScheduler::wait_for_jobs(const std::string& queue, std::size_t count,
                                     int seconds) const {
  // `count` is the total for the queue, so jobs captured before the call count too.
  return within(seconds, [&] { return captured(queue).size() >= count; });
}

namespace {

// True when something answers on the socket file `path`.
bool answers(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // Only a connection proves that something is there: the socket file stays behind when its server
  // is gone.
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// A port nothing listens on, from the kernel.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The address has port 0, which lets the kernel pick a free one; getsockname then tells which.
  // The result is 0 if either call fails.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A system bus of the test's own: any client may talk on it.
const char* const private_bus_config = R"XML(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)XML";

// DNS-SD on the loopback interface alone, announcing nothing of the
// machine: no packet of it leaves the machine.
const char* const loopback_avahi_config =
    "[server]\nallow-interfaces=lo\nuse-ipv6=no\n"
    "[wide-area]\nenable-wide-area=no\n"
    "[publish]\npublish-hinfo=no\npublish-workstation=no\npublish-addresses=yes\n"
    "[reflector]\nenable-reflector=no\n";

}  // namespace

DriverlessPrinter::DriverlessPrinter(const std::string& formats) {
  // One at a time on this machine, across test processes: two DNS-SD
  // daemons on the loopback interface would each see the other's printer.
  lock_ = open("/tmp/flipwise-tests-dns-sd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ >= 0) flock(lock_, LOCK_EX);
  const std::string emulator = find_program("ippeveprinter"), avahi = find_program("avahi-daemon"),
                    bus = find_program("dbus-daemon");
  if (emulator.empty() || avahi.empty() || bus.empty()) {
    skip_reason =
        "ippeveprinter, avahi-daemon or dbus-daemon is not installed (packages "
        "cups-ipp-utils avahi-daemon dbus)";
    return;
  }
  // The emulator announces itself through DNS-SD, over a system bus: both
  // of the test's own, whoever runs it.
  const std::string socket = dir_.file("system.sock");
  std::string config = private_bus_config;
  config.replace(config.find("@SOCKET@"), 8, socket);
  write_file(dir_.file("system.conf"), config, 0644);
  bus_address_ = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket;
  bus_ = spawn({bus, "--config-file=" + dir_.file("system.conf"), "--nofork", "--nopidfile"},
               dir_.file("dbus.log"));
  if (!within(5, [&] { return !alive(bus_) || answers(socket); }) || bus_ < 0) {
    skip_reason = "the test's D-Bus did not start: " + read_file(dir_.file("dbus.log"));
    return;
  }
  write_file(dir_.file("avahi.conf"), loopback_avahi_config, 0644);
  std::filesystem::create_directories(dir_.file("run"));
  avahi_ = spawn(
      {avahi, "-f", dir_.file("avahi.conf"), "--no-drop-root", "--no-chroot", "--no-rlimits"},
      dir_.file("avahi.log"),
      {bus_address_, "LD_PRELOAD=" FLIPWISE_RUN_DIR_SHIM, "FLIPWISE_RUN_DIR=" + dir_.file("run")});
  const auto avahi_up = [&] {
    return read_file(dir_.file("avahi.log")).find("Server startup complete") != std::string::npos;
  };
  if (!within(10, [&] { return !alive(avahi_) || avahi_up(); }) || avahi_ < 0) {
    skip_reason = "avahi-daemon did not start: " + read_file(dir_.file("avahi.log"));
    return;
  }
  port_ = free_port();
  std::filesystem::create_directories(dir_.file("spool"));
  // -c: a command to "print" each job with, at once, instead of taking a
  // printer's time over it.
  printer_ = spawn(
      {emulator, "-n", "localhost", "-p", std::to_string(port_), "-f", formats, "-d",
       dir_.file("spool"), "-k", "-c", "/bin/true", "flipwise-eve-" + std::to_string(getpid())},
      dir_.file("printer.log"), {bus_address_});
  const std::string look = "ipptool -T 1 " + uri() + " get-printer-attributes.test >/dev/null 2>&1";
  if (within(10, [&] { return !alive(printer_) || std::system(look.c_str()) == 0; }) &&
      printer_ > 0) {
    // What the test runs from now on (the scheduler's tools, the program)
    // finds the printer through this bus.
    putenv(bus_address_.data());
    return;
  }
  skip_reason = "ippeveprinter did not start: " + read_file(dir_.file("printer.log"));
}

DriverlessPrinter::~DriverlessPrinter() {
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  end_daemon(printer_);
  end_daemon(avahi_);
  end_daemon(bus_);
  if (lock_ >= 0) close(lock_);  // the lock goes with it
}

std::vector<std::string> DriverlessPrinter::printed_files() const {
  std::vector<std::string> files;
  // The option -k makes the emulator keep the job files in this directory; other kinds of file
  // there are passed over.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("spool")))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  // A directory is listed in no particular order, so sorting gives the same result from call to
  // call.
  std::sort(files.begin(), files.end());
  return files;
}

bool DriverlessPrinter::wait_for_files(std::size_t count, int seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The files of earlier jobs count too, so `count` is the total since this printer was started.
  while (printed_files().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace flipwise::testing
