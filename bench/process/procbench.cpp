// dm_procbench: the door as a whole process, driven the way a BBS runs it, each figure beside
// a baseline measured in the same run:
//   startup    time to the first byte on the wire and peak resident memory, against a static
//              program of our own that writes one byte (and /bin/echo, sleep)
//   screens    writes and bytes per main-menu draw, over a socket and a pseudo-terminal
//   hangup     time from the caller's side closing the line to the door's exit, against cat
//   idle       CPU and system calls while waiting at the main menu, against sleep
//   realm      fork to the main menu on realms of 10,000, 100,000 and 1,000,000 players, the
//              files in the page cache and dropped from it, against a static program that
//              reads both record files in 256 KiB reads (dm_read_floor). The door waits a
//              fixed 300 ms for the caller's line to settle before the menu; that wait is no
//              work, so entry is timed on the same door built without it (--entry-door), and
//              the shipped door is timed beside it to show the two differ by the wait alone
//   maintenance  the daily interest pass on 1,000,000 accounts (start with it minus start
//              without), against dd reading and writing duskmoor.dat once in place
//   crowd      200 and 500 doors at the main menu of one realm: their Pss (summed and a door)
//              and idle CPU, against as many of the static one-byte programs
// System calls are counted with strace; CPU comes from /proc/<pid>/schedstat, memory from
// /proc/<pid>/status and smaps_rollup. Each realm's day of maintenance is written before every
// start, and a run that crossed midnight into the maintenance anyway is left out.
//
//   dm_procbench --door PATH [--baseline PATH] [--idle-seconds N] [--draws N] [--starts N]
//                [--hangups N] [--reps N] [--crowd N,N] [--realm-sizes N,N] [--floor PATH]
//                [--entry-door PATH] [--maintenance-accounts N] [--no-verdicts] [--only PART]...
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/caller_walk.h"
#include "tests/support/loopback.h"
#include "tests/system/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

using systest::ReadFile;
using systest::WriteFile;

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::string p = d + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// The realm: one caller with a character and a bank account, the maintenance already done
// today, and node 1's DOOR32.SYS naming a local call (the command line gives the line).

const char* const kCallerName = "BENCH CALLER";

class TempRealm {
 public:
  TempRealm() {
    PlayerRecord p = systest::Realm::Player(kCallerName, 20);
    p.SetName("Bench Hero");
    realm_.WritePlayers({p});
    realm_.WriteAccounts({systest::Realm::Account(kCallerName, 700)});
    realm_.WriteMaintenanceDay(systest::Today());
    realm_.AddCaller(1, kCallerName);
  }
  const std::string& Dir() const { return realm_.Dir(); }
  // Today's day as the maintenance day, so a start never runs the maintenance.
  void FixDay() const { realm_.WriteMaintenanceDay(systest::Today()); }

 private:
  systest::Realm realm_;
};

// ---------------------------------------------------------------------------------------
// A process on the caller's line, seen from the caller's side.

enum class Line { PtyWithHangup, PtyWithoutHangup, Socket };

const char* LineName(Line l) {
  switch (l) {
    case Line::PtyWithHangup: return "pseudo-terminal";
    case Line::PtyWithoutHangup: return "pseudo-terminal, no SIGHUP";
    case Line::Socket: return "socket";
  }
  return "";
}

struct ProcStat {
  uint64_t cpuNs = 0;           // time on a CPU (schedstat)
  uint64_t wakeups = 0;         // voluntary context switches
  uint64_t hwmKb = 0, rssKb = 0;
};

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  ProcStat s;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  if (!(sched >> s.cpuNs)) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(status, l);) {
    auto field = [&](const char* name, uint64_t* v) {
      size_t n = std::strlen(name);
      if (l.compare(0, n, name) == 0) *v = std::strtoull(l.c_str() + n, nullptr, 10);
    };
    field("VmHWM:", &s.hwmKb);
    field("VmRSS:", &s.rssKb);
    field("voluntary_ctxt_switches:", &s.wakeups);
  }
  return s;
}

class Caller {
 public:
  Caller() = default;
  ~Caller() { Kill(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Starts argv on the line; "{fd}" in argv becomes the door's end of a socket, which is
  // also standard input and output with stdioOnLine (a baseline program). The process starts
  // in dir.
  bool Start(Line line, const std::string& dir, std::vector<std::string> argv, bool stdioOnLine = false) {
    line_ = line;
    int doorEnd = -1;
    if (line == Line::Socket) {
      if (!SocketPair(&ours_, &doorEnd)) return false;
    } else {
      winsize ws{25, 80, 0, 0};
      if (openpty(&ours_, &doorEnd, nullptr, nullptr, &ws) != 0) return false;
    }
    for (std::string& a : argv)
      if (a == "{fd}") a = "3";
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      int devnull = open("/dev/null", O_RDWR);
      if (line == Line::Socket) {
        dup2(doorEnd, 3);
        dup2(stdioOnLine ? 3 : devnull, 0);
        dup2(stdioOnLine ? 3 : devnull, 1);
      } else {
        // The door's controlling terminal, or (without) no controlling terminal at all,
        // so closing the other side cannot send it a SIGHUP.
        if (line == Line::PtyWithHangup) ioctl(doorEnd, TIOCSCTTY, 0);
        dup2(doorEnd, 0);
        dup2(doorEnd, 1);
      }
      dup2(devnull, 2);
      close_range(4, ~0U, 0);
      if (line != Line::Socket) close(3);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(doorEnd);
    fcntl(ours_, F_SETFL, O_NONBLOCK);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    return true;
  }

  pid_t Pid() const { return pid_; }
  Clock::time_point Started() const { return started_; }
  std::optional<Clock::time_point> FirstByte() const { return first_byte_; }
  // When the bytes holding the last text Expect found arrived.
  Clock::time_point Matched() const { return matched_; }
  const std::string& Seen() const { return seen_; }
  size_t Mark() const { return mark_; }

  void Send(const std::string& bytes) {
    if (ours_ >= 0 && write(ours_, bytes.data(), bytes.size()) < 0) {
    }
  }

  // Reads what is there within ms; false once the line gives nothing more.
  bool Pump(int ms) {
    if (ours_ < 0) return false;
    pollfd p{ours_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[16384];
    ssize_t n = read(ours_, buf, sizeof buf);
    if (n > 0) {
      arrived_ = Clock::now();
      if (!first_byte_) first_byte_ = arrived_;
      seen_.append(buf, static_cast<size_t>(n));
      return true;
    }
    return n < 0 && errno == EAGAIN;
  }

  // Reads until text shows after the mark, answering "<Enter>" with Enter and "y/N?" with
  // N on the way; the mark moves past it.
  bool Expect(const std::string& text, int ms = 10000) {
    auto start = Clock::now();
    for (;;) {
      const caller_walk::Step step = caller_walk::Next(seen_, mark_, {text});
      mark_ = step.Mark;
      if (step.Found == 0) {
        matched_ = arrived_;
        return true;
      }
      if (!step.Keys.empty()) {
        Send(step.Keys);
        continue;
      }
      double left = ms - MsBetween(start, Clock::now());
      if (left <= 0 || !Pump(static_cast<int>(std::min(left, 100.0)) + 1)) return false;
    }
  }

  // The main menu's prompt, then quiet on the line: the door is waiting for a key.
  bool AtMenu(int ms = 10000) {
    if (!Expect("Your Choice ", ms) || !Expect(" :", ms)) return false;
    Settle();
    return true;
  }
  void Settle() {
    for (auto quietSince = Clock::now(); MsBetween(quietSince, Clock::now()) < 150;) {
      size_t before = seen_.size();
      Pump(20);
      if (seen_.size() != before) quietSince = Clock::now();
    }
  }

  void CloseLine() {
    if (ours_ >= 0) close(ours_);
    ours_ = -1;
  }

  // Waits up to ms for the exit; the time from since to the exit, or nothing.
  std::optional<double> WaitExit(int ms, Clock::time_point since) {
    if (pid_ <= 0) return std::nullopt;
    pollfd p{pidfd_, POLLIN, 0};
    for (auto start = Clock::now(); MsBetween(start, Clock::now()) < ms;) {
      if (pidfd_ >= 0) {
        if (poll(&p, 1, 10) <= 0) continue;
      } else {
        usleep(1000);
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        auto end = Clock::now();
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        pid_ = -1;
        return MsBetween(since, end);
      }
    }
    return std::nullopt;
  }
  int ExitCode() const { return exit_code_; }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = -1;
    CloseLine();
  }

 private:
  // A TCP connection over loopback, as a telnet BBS hands the door.
  static bool SocketPair(int* ours, int* theirs) { return LoopbackPair(theirs, ours, 0, SOCK_CLOEXEC); }

  Line line_ = Line::Socket;
  pid_t pid_ = -1;
  int pidfd_ = -1, ours_ = -1, exit_code_ = 0;
  Clock::time_point started_, arrived_, matched_;
  std::optional<Clock::time_point> first_byte_;
  std::string seen_;
  size_t mark_ = 0;
};

// ---------------------------------------------------------------------------------------
// strace attached to a running process.

class Tracer {
 public:
  explicit Tracer(std::string strace) : strace_(std::move(strace)) {}
  bool Available() const { return !strace_.empty(); }

  // Attaches to pid; summary gives strace -c's table, else a log of the traced calls.
  bool Attach(pid_t pid, bool summary, const std::string& calls = "") {
    char tmpl[] = "/tmp/dmprocbench-strace.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    out_ = tmpl;
    std::vector<std::string> argv{strace_, "-f", "-qq", "-o", out_, "-p", std::to_string(pid)};
    if (summary) argv.insert(argv.begin() + 1, "-c");
    if (!calls.empty()) argv.insert(argv.begin() + 1, {"-s", "0", "-e", "trace=" + calls});
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0), dup2(devnull, 1), dup2(devnull, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    // Attached once the traced process shows a tracer.
    for (int i = 0; i < 500; ++i) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string l; std::getline(status, l);)
        if (l.rfind("TracerPid:", 0) == 0 && std::atoi(l.c_str() + 10) != 0) return true;
      usleep(2000);
    }
    return false;
  }

  // Detaches and returns strace's output.
  std::string Detach() {
    if (pid_ <= 0) return "";
    kill(pid_, SIGINT);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::string text = ReadFile(out_);
    unlink(out_.c_str());
    return text;
  }

  // strace -c's table: calls by name, and the total.
  static std::map<std::string, long> Calls(const std::string& summary) {
    std::map<std::string, long> calls;
    std::stringstream in(summary);
    for (std::string l; std::getline(in, l);) {
      std::stringstream words(l);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) continue;
      calls[w.back()] = std::atol(w[3].c_str());
    }
    return calls;
  }

 private:
  std::string strace_, out_;
  pid_t pid_ = -1;
};

// One traced write: the descriptor and the bytes it took.
struct TracedWrite {
  std::string call;
  int fd = -1;
  long bytes = 0;
};

std::vector<TracedWrite> ParseWrites(const std::string& log) {
  std::vector<TracedWrite> out;
  std::stringstream in(log);
  for (std::string l; std::getline(in, l);) {
    size_t open = l.find('(');
    size_t eq = l.rfind(" = ");
    if (open == std::string::npos || eq == std::string::npos) continue;
    size_t nameStart = l.rfind(' ', open);
    TracedWrite w;
    w.call = l.substr(nameStart == std::string::npos ? 0 : nameStart + 1, open - (nameStart == std::string::npos ? 0 : nameStart + 1));
    w.fd = std::atoi(l.c_str() + open + 1);
    w.bytes = std::atol(l.c_str() + eq + 3);
    out.push_back(w);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Reporting.

struct Row {
  std::string what, figure, baseline, target;
  std::optional<bool> met;
};
std::vector<Row> rows;

std::string Fixed(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// Off for a door that is only compared (a build the targets are not meant for).
bool verdicts = true;

void Report(Row r) {
  if (!verdicts) r.met.reset();
  rows.push_back(r);
  std::printf("  %-44s %-22s %-24s %-11s %s\n", r.what.c_str(), r.figure.c_str(), r.baseline.c_str(),
              r.target.c_str(), !r.met ? "-" : *r.met ? "met" : "MISSED");
  std::fflush(stdout);
}

void Heading(const std::string& title) {
  std::printf("\n%s\n  load average: %s  %-44s %-22s %-24s %-11s %s\n", title.c_str(), ReadFile("/proc/loadavg").c_str(), "measure", "door", "baseline", "target",
              "verdict");
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string MedianSpread(const std::vector<double>& v, int places) {
  if (v.empty()) return "-";
  return Fixed(Median(v), places) + " (" + Fixed(*std::min_element(v.begin(), v.end()), places) + "-" +
         Fixed(*std::max_element(v.begin(), v.end()), places) + ")";
}

// ---------------------------------------------------------------------------------------

struct Options {
  std::string door, baseline, floor;
  // The door timed for realm entry and the maintenance: without the settle of the line.
  std::string entryDoor;
  int idleSeconds = 10, draws = 20, starts = 20, hangups = 9, reps = 11;
  std::vector<int> crowds{200, 500}, realmSizes{10000, 100000, 1000000};
  int maintenanceAccounts = 1000000;
};

std::vector<std::string> DoorArgv(const Options& o, Line line) {
  if (line == Line::Socket) return {o.door, "--socket", "{fd}", "node1.cfg"};
  return {o.door, "--stdio", "node1.cfg"};
}

// A door at the main menu on the line.
bool StartAtMenu(Caller& c, const Options& o, const TempRealm& realm, Line line) {
  realm.FixDay();
  if (!c.Start(line, realm.Dir(), DoorArgv(o, line))) return false;
  return c.AtMenu();
}

// CPU % of a core, wake-ups a second and system calls a second of a process over two windows
// of `seconds` (the second one traced); pump keeps the caller's side read meanwhile.
struct IdleFigures {
  double cpuPct = -1, wakeupsPerS = -1, callsPerS = -1;
  std::map<std::string, long> calls;
};

template <typename Pump>
IdleFigures MeasureIdle(pid_t pid, double seconds, Tracer& tracer, Pump pump) {
  IdleFigures f;
  auto before = ReadProcStat(pid);
  for (auto t0 = Clock::now(); MsBetween(t0, Clock::now()) < seconds * 1000;) pump();
  auto after = ReadProcStat(pid);
  if (before && after) {
    f.cpuPct = (after->cpuNs - before->cpuNs) / (seconds * 1e9) * 100;
    f.wakeupsPerS = (after->wakeups - before->wakeups) / seconds;
  }
  if (tracer.Available() && tracer.Attach(pid, true)) {
    for (auto t0 = Clock::now(); MsBetween(t0, Clock::now()) < seconds * 1000;) pump();
    f.calls = Tracer::Calls(tracer.Detach());
    f.callsPerS = (f.calls.count("total") ? f.calls["total"] : 0) / seconds;
  }
  return f;
}

void Idle(const Options& o, const TempRealm& realm, Tracer& tracer) {
  Heading("Idle at the main menu, " + std::to_string(o.idleSeconds) + " s windows (baseline: sleep, same windows)");
  const double seconds = o.idleSeconds;
  // The baseline once: a sleep that outlasts both windows, measured the same way.
  IdleFigures sleeping;
  {
    Caller sleeper;
    if (sleeper.Start(Line::Socket, realm.Dir(), {FindInPath("sleep"), std::to_string(2 * o.idleSeconds + 10)})) {
      usleep(200000);
      sleeping = MeasureIdle(sleeper.Pid(), seconds, tracer, [] { usleep(200000); });
      sleeper.Kill();
    }
  }
  for (Line line : {Line::PtyWithHangup, Line::Socket}) {
    Caller door;
    if (!StartAtMenu(door, o, realm, line)) {
      std::printf("  %s: the door did not reach the main menu\n", LineName(line));
      continue;
    }
    IdleFigures f = MeasureIdle(door.Pid(), seconds, tracer, [&] { door.Pump(200); });
    std::string on = std::string(" (") + LineName(line) + ")";
    if (f.cpuPct >= 0) {
      Report({"CPU % of a core" + on, Fixed(f.cpuPct, 4), Fixed(sleeping.cpuPct, 4), "< 0.1", f.cpuPct < 0.1});
      Report({"wake-ups/s" + on, Fixed(f.wakeupsPerS, 2), Fixed(sleeping.wakeupsPerS, 2), "", std::nullopt});
    }
    if (f.callsPerS >= 0) {
      Report({"system calls/s" + on, Fixed(f.callsPerS, 2), Fixed(sleeping.callsPerS, 2), "<= 2", f.callsPerS <= 2});
      std::string list;
      for (auto& [name, n] : f.calls)
        if (name != "total") list += " " + name + "=" + std::to_string(n);
      std::printf("    calls in %d s:%s\n", o.idleSeconds, list.c_str());
    } else {
      Report({"system calls/s" + on, "not measured (no strace)", "", "<= 2", std::nullopt});
    }
  }
}

void Screens(const Options& o, const TempRealm& realm, Tracer& tracer) {
  Heading("Main-menu draws, " + std::to_string(o.draws) + " of them (baseline: cat of the same bytes)");
  if (!tracer.Available()) {
    std::printf("  not measured: strace is missing\n");
    return;
  }
  for (Line line : {Line::Socket, Line::PtyWithHangup}) {
    Caller door;
    if (!StartAtMenu(door, o, realm, line)) {
      std::printf("  %s: the door did not reach the main menu\n", LineName(line));
      continue;
    }
    int drawn = 0;
    std::vector<double> writesPer, bytesPer;
    std::string lastDraw;
    for (int i = 0; i < o.draws; ++i) {
      if (!tracer.Attach(door.Pid(), false, "write,writev,pwrite64,pwritev,send,sendto,sendmsg")) break;
      const size_t from = door.Seen().size();
      // Any key the menu does not know draws it again.
      door.Send("Z");
      bool ok = door.AtMenu();
      const std::string log = tracer.Detach();
      if (std::getenv("DM_PROCBENCH_DEBUG")) std::fprintf(stderr, "%s", log.c_str());
      auto writes = ParseWrites(log);
      std::string drawnText = door.Seen().substr(from);
      // A lost-and-found bag on the way is another screen: not counted.
      if (!ok || drawnText.find("LOST & FOUND") != std::string::npos) continue;
      lastDraw = drawnText;
      long n = 0, bytes = 0;
      for (const TracedWrite& w : writes)
        if (w.fd == (line == Line::Socket ? 3 : 1)) ++n, bytes += w.bytes;
      writesPer.push_back(n);
      bytesPer.push_back(bytes);
      ++drawn;
    }
    if (writesPer.empty()) {
      std::printf("  %s: no draw measured\n", LineName(line));
      continue;
    }
    // The baseline: cat sending the bytes of the last draw on the same kind of line.
    std::string baseWrites = "-", baseBytes = "-";
    {
      const std::string file = realm.Dir() + "draw.bin", log = realm.Dir() + "cat.strace";
      WriteFile(file, lastDraw);
      Caller cat;
      if (cat.Start(line, realm.Dir(),
                    {FindInPath("strace"), "-f", "-qq", "-s", "0", "-o", log, "-e",
                     "trace=write,writev,sendto,sendmsg", FindInPath("cat"), file},
                    true)) {
        while (cat.Seen().size() < lastDraw.size() && cat.Pump(1000)) {
        }
        cat.WaitExit(5000, Clock::now());
        long n = 0, bytes = 0;
        for (const TracedWrite& w : ParseWrites(ReadFile(log)))
          if (w.fd == 1) ++n, bytes += w.bytes;
        baseWrites = std::to_string(n), baseBytes = std::to_string(bytes);
      }
    }
    std::string on = std::string(" (") + LineName(line) + ")";
    double worst = *std::max_element(writesPer.begin(), writesPer.end());
    Report({"writes/draw, median (most)" + on, Fixed(Median(writesPer), 1) + " (" + Fixed(worst, 0) + ")",
            baseWrites + " (cat)", "<= 2", worst <= 2});
    Report({"bytes/draw, median" + on, Fixed(Median(bytesPer), 0), baseBytes + " (cat)", "", std::nullopt});
    std::printf("    %d draws measured\n", drawn);
  }
}

// Milliseconds from fork to the first byte on the line for argv (a program that writes to its
// standard output, which is the line), or nothing.
std::optional<double> FirstByteMs(Caller& c, Line line, const std::string& dir, const std::vector<std::string>& argv,
                                  bool stdioOnLine) {
  if (!c.Start(line, dir, argv, stdioOnLine)) return std::nullopt;
  while (!c.FirstByte() && c.Pump(1000) && MsBetween(c.Started(), Clock::now()) < 5000) {
  }
  if (!c.FirstByte()) return std::nullopt;
  return MsBetween(c.Started(), *c.FirstByte());
}

void StartUp(const Options& o, const TempRealm& realm) {
  Heading("Start-up, " + std::to_string(o.starts) +
          " starts (baseline: our static one-byte program on the same line; /bin/echo beside it)");
  for (Line line : {Line::PtyWithHangup, Line::Socket}) {
    std::vector<double> doorFirst, staticFirst, echoFirst, toMenu, hwm, staticHwm;
    for (int i = 0; i < o.starts; ++i) {
      Caller door;
      realm.FixDay();
      if (auto t = FirstByteMs(door, line, realm.Dir(), DoorArgv(o, line), false)) doorFirst.push_back(*t);
      if (door.AtMenu()) {
        toMenu.push_back(MsBetween(door.Started(), door.Matched()));
        // A bank visit and the status screen, then the high-water mark.
        door.Send("B");
        bool ok = door.Expect("M o o l a") && door.Expect(" :");
        door.Settle();
        door.Send("Q");
        ok = ok && door.AtMenu();
        door.Send("V");
        ok = ok && door.AtMenu();
        auto s = ReadProcStat(door.Pid());
        if (ok && s) hwm.push_back(s->hwmKb);
        else if (std::getenv("DM_PROCBENCH_DEBUG"))
          std::fprintf(stderr, "no high-water mark: %s\n", door.Seen().substr(door.Mark()).c_str());
      }
      door.Send("X");
      door.WaitExit(3000, Clock::now());

      // The static baseline writes its byte, then waits for the line to close.
      if (!o.baseline.empty()) {
        Caller base;
        if (auto t = FirstByteMs(base, line, realm.Dir(), {o.baseline}, true)) {
          staticFirst.push_back(*t);
          if (auto s = ReadProcStat(base.Pid())) staticHwm.push_back(s->hwmKb);
        }
        base.CloseLine();
        base.WaitExit(3000, Clock::now());
      }
      Caller echo;
      if (auto t = FirstByteMs(echo, line, realm.Dir(), {"/bin/echo", "x"}, true)) echoFirst.push_back(*t);
      echo.WaitExit(3000, Clock::now());
    }
    std::string on = std::string(" (") + LineName(line) + ")";
    if (doorFirst.empty()) {
      std::printf("  %s: no first byte\n", LineName(line));
      continue;
    }
    auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    double med = Median(doorFirst);
    Report({"first byte ms, median" + on, Fixed(med, 2), Fixed(Median(staticFirst), 2) + " (static)", "< 10",
            med < 10});
    if (!staticFirst.empty() && Median(staticFirst) > 0) {
      const double ratio = med / Median(staticFirst);
      // Against the one-byte program on the pseudo-terminal, the line a BBS hands a door.
      const bool judged = line == Line::PtyWithHangup;
      Report({"first byte, door / one-byte program" + on, Fixed(ratio, 2), MedianSpread(staticFirst, 2) + " static",
              judged ? "<= 1.3" : "", judged ? std::optional<bool>(ratio <= 1.3) : std::nullopt});
    }
    Report({"first byte ms, slowest" + on, Fixed(most(doorFirst), 2), Fixed(most(staticFirst), 2) + " (static)", "",
            std::nullopt});
    Report({"  beside /bin/echo (dynamic), median" + on, "", Fixed(Median(echoFirst), 2), "", std::nullopt});
    if (!toMenu.empty()) Report({"main menu ms, median" + on, Fixed(Median(toMenu), 2), "", "", std::nullopt});
    if (!hwm.empty()) {
      double peak = most(hwm);
      // Beside it, a sleep's high-water mark (a dynamically linked program).
      double sleepHwm = 0;
      Caller sleeper;
      if (sleeper.Start(Line::Socket, realm.Dir(), {FindInPath("sleep"), "2"})) {
        usleep(200000);
        if (auto s = ReadProcStat(sleeper.Pid())) sleepHwm = s->hwmKb;
        sleeper.WaitExit(5000, Clock::now());
      }
      Report({"VmHWM KiB, most" + on, Fixed(peak, 0), Fixed(most(staticHwm), 0) + " (static)", "< 2048",
              peak < 2048});
      Report({"  beside sleep (dynamic)" + on, "", Fixed(sleepHwm, 0), "", std::nullopt});
    }
  }
}

void HangUp(const Options& o, const TempRealm& realm) {
  Heading("Hang-up at the main menu, " + std::to_string(o.hangups) +
          " each: ms from the caller's side closing to the exit (baseline: cat reading the line)");
  struct Case {
    Line line;
    const char* what;
    double targetMs;
  };
  // A target of 0 means: at most cat's median on the same line plus 0.05 ms.
  const Case cases[] = {
      {Line::PtyWithHangup, "pty closed, SIGHUP", 0},
      {Line::PtyWithoutHangup, "pty closed, no SIGHUP", 2000},
      {Line::Socket, "socket closed", 2000},
  };
  for (const Case& c : cases) {
    std::vector<double> times, baseTimes;
    int lingered = 0, badExit = 0;
    double lingerCpuPct = 0;
    for (int i = 0; i < o.hangups; ++i) {
      Caller door;
      if (!StartAtMenu(door, o, realm, c.line)) {
        std::printf("  %s: the door did not reach the main menu\n", c.what);
        break;
      }
      auto closed = Clock::now();
      door.CloseLine();
      auto t = door.WaitExit(10000, closed);
      if (t) {
        times.push_back(*t);
        if (door.ExitCode() != 0) ++badExit;
      } else {
        // Still there 10 s on: how hard does it work meanwhile?
        ++lingered;
        auto a = ReadProcStat(door.Pid());
        usleep(2000000);
        auto b = ReadProcStat(door.Pid());
        if (a && b) lingerCpuPct = std::max(lingerCpuPct, (b->cpuNs - a->cpuNs) / 2e9 * 100);
      }

      Caller cat;
      if (cat.Start(c.line, realm.Dir(), {FindInPath("cat")}, true)) {
        usleep(50000);  // cat is waiting in its read
        auto catClosed = Clock::now();
        cat.CloseLine();
        if (auto ct = cat.WaitExit(10000, catClosed)) baseTimes.push_back(*ct);
      }
    }
    const std::string base = baseTimes.empty() ? "-" : MedianSpread(baseTimes, 3) + " cat";
    const bool againstCat = c.targetMs == 0;
    const double limit = againstCat ? (baseTimes.empty() ? 0 : Median(baseTimes) + 0.05) : c.targetMs;
    const std::string target = againstCat ? "<= cat+0.05" : "< " + Fixed(c.targetMs, 0);
    if (lingered) {
      Report({std::string(c.what) + ": never exited", std::to_string(lingered) + " of " + std::to_string(o.hangups),
              base, target, false});
      std::printf("    CPU while lingering: %.2f%% of a core\n", lingerCpuPct);
    }
    if (!times.empty()) {
      double worst = *std::max_element(times.begin(), times.end());
      // Against cat the medians are compared; a fixed limit holds for the slowest exit.
      bool met = !lingered && (againstCat ? Median(times) <= limit : worst < limit);
      Report({std::string(c.what) + ", median (min-max)", MedianSpread(times, 3), base, target, met});
      if (badExit) std::printf("    %d exits with a code other than 0\n", badExit);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Large realms: entry, maintenance, and many doors at once.


// A realm of `players` players and `accounts` accounts named "PLAYER 0" and on, with the
// bench caller last in both files (the slowest to find) or, with callerFirst, first; a
// caller on nodes 1 to `nodes`, each a player of its own ("PLAYER <node - 1>") apart from
// node 1, the bench caller.
class SizedRealm {
 public:
  SizedRealm(int players, int accounts, bool callerFirst, int nodes = 1) {
    auto name = [&](int i, int count) {
      const int callerAt = callerFirst ? 0 : count - 1;
      if (i == callerAt) return std::string(kCallerName);
      return "PLAYER " + std::to_string(callerFirst ? i - 1 : i);
    };
    std::vector<PlayerRecord> p;
    for (int i = 0; i < players; ++i) p.push_back(systest::Realm::Player(name(i, players), 20));
    std::vector<DuskmoorRecord> a;
    for (int i = 0; i < accounts; ++i) a.push_back(systest::Realm::Account(name(i, accounts), 1000));
    realm_.WritePlayers(p);
    realm_.WriteAccounts(a);
    realm_.AddCaller(1, kCallerName);
    for (int node = 2; node <= nodes; ++node) realm_.AddCaller(node, "PLAYER " + std::to_string(node - 2));
    ReleaseFreeMemory();
  }
  // The heap keeps the megabytes these files were built in; every start forks this process,
  // and a fork copies the page tables of all it holds.
  static void ReleaseFreeMemory() { malloc_trim(0); }
  const std::string& Dir() const { return realm_.Dir(); }
  std::string PlayerFile() const { return realm_.PlayerFile(); }
  std::string DuskmoorFile() const { return realm_.DuskmoorFile(); }
  // The maintenance day: today (no maintenance at the next start), or another day.
  void SetDay(bool maintenanceDue) const {
    const int today = systest::Today();
    realm_.WriteMaintenanceDay(maintenanceDue ? (today == 1 ? 2 : today - 1) : today);
  }
  int MaintenanceLines() const {
    int n = 0;
    for (const std::string& l : realm_.LogLines())
      if (l.find("Daily Maintenance Was Done") != std::string::npos) ++n;
    return n;
  }

 private:
  systest::Realm realm_;
};

std::vector<std::string> SocketDoor(const std::string& door, int node) {
  return {door, "--socket", "{fd}", "node" + std::to_string(node) + ".cfg"};
}
std::vector<std::string> SocketDoor(const Options& o, int node) { return SocketDoor(o.door, node); }

// One start of the bench caller's door to the main menu's prompt, then a hang-up: the
// milliseconds from fork to the prompt's arrival. Nothing when the menu was not reached, or
// when the maintenance ran (or did not) other than asked: the run crossed midnight.
// hwmKb, when given, gets the door's peak resident memory at the menu.
std::optional<double> DoorToMenuMs(const std::string& door, const SizedRealm& realm, bool maintenance, int* crossed,
                                   double* hwmKb = nullptr) {
  realm.SetDay(maintenance);
  const int before = realm.MaintenanceLines();
  Caller c;
  if (!c.Start(Line::Socket, realm.Dir(), SocketDoor(door, 1))) return std::nullopt;
  bool ok = c.Expect("Your Choice ", 30000) && c.Expect(" :", 30000);
  double ms = MsBetween(c.Started(), c.Matched());
  if (auto s = ReadProcStat(c.Pid()); hwmKb && s) *hwmKb = std::max(*hwmKb, static_cast<double>(s->hwmKb));
  c.CloseLine();
  c.WaitExit(10000, Clock::now());
  if (!ok) return std::nullopt;
  if ((realm.MaintenanceLines() > before) != maintenance) {
    ++*crossed;
    return std::nullopt;
  }
  return ms;
}

// duskmoor.dat put back from a copy, in place and on disk before the next run: a file
// rewritten from empty is flushed by the file system at once, and a run writing it meanwhile
// would wait for that flush. The copy stays on disk, not in this process: every start forks
// this process, and a fork copies its page tables.
void PutBack(const std::string& path, const std::string& copy) {
  int from = open(copy.c_str(), O_RDONLY), to = open(path.c_str(), O_WRONLY);
  static char buf[1 << 20];
  ssize_t got;
  off_t at = 0;
  while (from >= 0 && to >= 0 && (got = pread(from, buf, sizeof buf, at)) > 0) {
    if (pwrite(to, buf, static_cast<size_t>(got), at) != got) break;
    at += got;
  }
  if (to >= 0) fsync(to), close(to);
  if (from >= 0) close(from);
  // The file system goes on with its journal for a while after the sync; a start within it
  // took 5 to 7 ms longer in every run (measured), the same with the maintenance or without.
  usleep(100000);
}

// A program run to its end in dir with nothing on its standard input, output and error.
std::optional<double> RunMs(const std::vector<std::string>& argv, const std::string& dir) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0), dup2(devnull, 1), dup2(devnull, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return MsBetween(start, end);
}

// System calls of one start to the main menu and the hang-up after it, from strace -c -f
// around the whole door; -1 when not counted.
long CallsToMenu(const Options& o, const SizedRealm& realm, bool maintenance) {
  const std::string strace = FindInPath("strace");
  if (strace.empty()) return -1;
  const std::string log = realm.Dir() + "calls.strace";
  realm.SetDay(maintenance);
  std::vector<std::string> argv{strace, "-f", "-c", "-qq", "-o", log};
  for (const std::string& a : SocketDoor(o.entryDoor, 1)) argv.push_back(a);
  Caller c;
  if (!c.Start(Line::Socket, realm.Dir(), argv)) return -1;
  bool ok = c.Expect("Your Choice ", 60000) && c.Expect(" :", 60000);
  c.CloseLine();
  c.WaitExit(20000, Clock::now());
  auto calls = Tracer::Calls(ReadFile(log));
  unlink(log.c_str());
  return ok && calls.count("total") ? calls["total"] : -1;
}

// Drops a file's pages from the page cache (written back first), so the next read comes
// from the disk: the cold start of a realm nobody entered for a while. Only these files are
// dropped, not the whole machine's cache.
bool DropFromCache(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  close(fd);
  return ok;
}

// "1.23 (0.90-1.80)": a ratio of medians, with the spread of the paired ratios of the rounds.
std::string RatioSpread(const std::vector<double>& door, const std::vector<double>& base) {
  std::vector<double> paired;
  for (size_t i = 0; i < std::min(door.size(), base.size()); ++i)
    if (base[i] > 0) paired.push_back(door[i] / base[i]);
  if (paired.empty() || Median(base) <= 0) return "-";
  return Fixed(Median(door) / Median(base), 2) + " (" + Fixed(*std::min_element(paired.begin(), paired.end()), 2) +
         "-" + Fixed(*std::max_element(paired.begin(), paired.end()), 2) + ")";
}

void RealmEntry(const Options& o) {
  Heading("Realm entry, " + std::to_string(o.reps) +
          " starts a size each way: ms from fork to the main menu, caller last in both files, median (min-max)"
          " (floor: our static program reading both record files in 256 KiB reads, in turn with the door;"
          " ratio of medians, spread of the paired ratios)");
  std::printf("  the door timed: %s%s\n", o.entryDoor.c_str(),
              o.entryDoor == o.door ? " (the door itself: its settle of the line is in every figure)"
                                    : " (the door built without the settle of the line)");
  if (o.floor.empty()) {
    std::printf("  not measured: no floor program (--floor)\n");
    return;
  }
  struct Result {
    int players;
    std::vector<double> warm, warmFloor, cold, coldFloor;
    long calls = -1;
    double hwmKb = 0;
  };
  std::vector<Result> results;
  std::vector<std::unique_ptr<SizedRealm>> realms;
  for (int n : o.realmSizes) {
    realms.push_back(std::make_unique<SizedRealm>(n, n, false));
    results.push_back(Result{n, {}, {}, {}, {}, -1, 0});
  }
  int crossed = 0, notDropped = 0;
  std::vector<double> shipped;
  // Round by round through all sizes, door and floor in turn, so a change in the machine's
  // load meets both alike; the first round only brings the files into the page cache.
  for (int i = -1; i < o.reps; ++i) {
    for (size_t k = 0; k < realms.size(); ++k) {
      const SizedRealm& realm = *realms[k];
      Result& r = results[k];
      const std::vector<std::string> floorArgv{o.floor, realm.PlayerFile(), realm.DuskmoorFile()};
      auto d = DoorToMenuMs(o.entryDoor, realm, false, &crossed, &r.hwmKb);
      // The door as it ships, on the smallest realm: the settle's wait on top of the same work.
      if (k == 0 && i >= 0 && o.entryDoor != o.door)
        if (auto s = DoorToMenuMs(o.door, realm, false, &crossed)) shipped.push_back(*s);
      auto f = RunMs(floorArgv, realm.Dir());
      if (i >= 0 && d && f) r.warm.push_back(*d), r.warmFloor.push_back(*f);
      if (i < 0) continue;
      auto cold = [&](auto run) -> std::optional<double> {
        if (!DropFromCache(realm.PlayerFile()) || !DropFromCache(realm.DuskmoorFile())) {
          ++notDropped;
          return std::nullopt;
        }
        return run();
      };
      auto cd = cold([&] { return DoorToMenuMs(o.entryDoor, realm, false, &crossed); });
      auto cf = cold([&] { return RunMs(floorArgv, realm.Dir()); });
      if (cd && cf) r.cold.push_back(*cd), r.coldFloor.push_back(*cf);
      // Back into the cache for the next warm pair.
      RunMs(floorArgv, realm.Dir());
    }
  }
  for (size_t k = 0; k < realms.size(); ++k) results[k].calls = CallsToMenu(o, *realms[k], false);
  for (Result& r : results) {
    const std::string name = std::to_string(r.players) + " players";
    if (r.warm.empty()) {
      Report({name + ": never reached the menu", "", "", "", false});
      continue;
    }
    Report({name + ", warm: to the menu ms", MedianSpread(r.warm, 2), MedianSpread(r.warmFloor, 2) + " floor", "",
            std::nullopt});
    Report({name + ", warm: door / floor", RatioSpread(r.warm, r.warmFloor), "", "<= 1.2",
            Median(r.warm) <= 1.2 * Median(r.warmFloor)});
    if (r.cold.empty()) {
      Report({name + ", cold: not measured", "", "", "<= 1.1", false});
      continue;
    }
    Report({name + ", cold: to the menu ms", MedianSpread(r.cold, 2), MedianSpread(r.coldFloor, 2) + " floor", "",
            std::nullopt});
    Report({name + ", cold: door / floor", RatioSpread(r.cold, r.coldFloor), "", "<= 1.1",
            Median(r.cold) <= 1.1 * Median(r.coldFloor)});
  }
  if (!shipped.empty() && !results.empty() && !results[0].warm.empty()) {
    const std::string name = std::to_string(results[0].players) + " players, warm, the door as it ships";
    Report({name + ": to the menu ms", MedianSpread(shipped, 2), "", "", std::nullopt});
    Report({name + ": over the timed door, ms", Fixed(Median(shipped) - Median(results[0].warm), 2),
            "300 (the settle)", "", std::nullopt});
  }
  // Memory stays flat with players: the search's block is mapped for the search alone, so
  // the peak is reached during it.
  for (const Result& r : results)
    Report({std::to_string(r.players) + " players: VmHWM KiB at the menu, most", Fixed(r.hwmKb, 0), "", "",
            std::nullopt});
  for (const Result& r : results)
    if (r.calls >= 0)
      Report({std::to_string(r.players) + " players: system calls to the menu", std::to_string(r.calls), "", "",
              std::nullopt});
  if (crossed) std::printf("    %d starts left out: the day changed under them\n", crossed);
  if (notDropped) std::printf("    %d cold starts left out: the files could not be dropped from the cache\n", notDropped);
}

void Maintenance(const Options& o) {
  const int kAccounts = o.maintenanceAccounts;
  Heading("Daily maintenance of " + std::to_string(kAccounts) + " accounts, " + std::to_string(o.reps) +
          " starts each way: ms from fork to the main menu, median (min-max) (baseline: dd reading and writing"
          " duskmoor.dat once in place)");
  // The caller first in both files, so the entry itself costs next to nothing.
  SizedRealm realm(1, kAccounts, true);
  const std::string original = realm.Dir() + "duskmoor.orig";
  WriteFile(original, ReadFile(realm.DuskmoorFile()));
  SizedRealm::ReleaseFreeMemory();
  std::vector<double> with, without, dd;
  int crossed = 0, unpaid = 0;
  const std::vector<std::string> ddArgv{FindInPath("dd"), "if=duskmoor.dat", "of=duskmoor.dat", "bs=1M",
                                        "conv=notrunc", "status=none"};
  for (int i = -1; i < o.reps; ++i) {  // the first round warms the page cache
    PutBack(realm.DuskmoorFile(), original);
    auto m = DoorToMenuMs(o.entryDoor, realm, true, &crossed);
    // Interest paid (5%) on an account other than the caller's: the pass really ran.
    DuskmoorRecord second;
    {
      int fd = open(realm.DuskmoorFile().c_str(), O_RDONLY);
      if (fd < 0 || pread(fd, second.Bytes.data(), DuskmoorRecord::Size, DuskmoorRecord::Size) != DuskmoorRecord::Size ||
          second.MoolaGold() != 1050)
        ++unpaid;
      if (fd >= 0) close(fd);
    }
    PutBack(realm.DuskmoorFile(), original);
    auto w = DoorToMenuMs(o.entryDoor, realm, false, &crossed);
    PutBack(realm.DuskmoorFile(), original);
    auto d = RunMs(ddArgv, realm.Dir());
    if (i < 0) continue;
    if (m) with.push_back(*m);
    if (w) without.push_back(*w);
    if (d) dd.push_back(*d);
  }
  if (with.empty() || without.empty() || dd.empty()) {
    std::printf("  not measured: %zu, %zu and %zu runs\n", with.size(), without.size(), dd.size());
    return;
  }
  Report({"entry with the maintenance, ms", MedianSpread(with, 2), "", "", std::nullopt});
  Report({"entry on a day already done, ms", MedianSpread(without, 2), "", "", std::nullopt});
  const double pass = Median(with) - Median(without), base = Median(dd);
  Report({"the maintenance (the difference), ms", Fixed(pass, 2), MedianSpread(dd, 2) + " dd", "", std::nullopt});
  Report({"the maintenance / dd", base > 0 ? Fixed(pass / base, 2) : "-", "", "<= 1.2", base > 0 && pass <= 1.2 * base});
  PutBack(realm.DuskmoorFile(), original);
  const long callsWith = CallsToMenu(o, realm, true);
  PutBack(realm.DuskmoorFile(), original);
  const long callsWithout = CallsToMenu(o, realm, false);
  if (callsWith >= 0 && callsWithout >= 0)
    Report({"system calls an account (strace -c)", Fixed(static_cast<double>(callsWith - callsWithout) / kAccounts, 4),
            std::to_string(callsWith) + " vs " + std::to_string(callsWithout), "", std::nullopt});
  if (unpaid) std::printf("    %d maintenance runs paid no interest\n", unpaid);
  if (crossed) std::printf("    %d starts left out: the day changed under them\n", crossed);
}

uint64_t PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("Pss:", 0) == 0) return std::strtoull(l.c_str() + 4, nullptr, 10);
  return 0;
}

// Summed Pss (KiB) and CPU % of a core over `seconds` of a set of idle processes.
std::pair<double, double> PssAndCpu(const std::vector<pid_t>& pids, double seconds) {
  double pss = 0;
  for (pid_t p : pids) pss += static_cast<double>(PssKb(p));
  std::vector<uint64_t> before;
  for (pid_t p : pids) before.push_back(ReadProcStat(p) ? ReadProcStat(p)->cpuNs : 0);
  usleep(static_cast<useconds_t>(seconds * 1e6));
  double ns = 0;
  for (size_t i = 0; i < pids.size(); ++i)
    if (auto s = ReadProcStat(pids[i])) ns += static_cast<double>(s->cpuNs - before[i]);
  return {pss, ns / (seconds * 1e9) * 100};
}

void Crowd(const Options& o, int k) {
  Heading(std::to_string(k) + " doors at once on one realm, idle at the main menu for " +
          std::to_string(o.idleSeconds) + " s (baseline: as many of our static one-byte programs)");
  SizedRealm realm(k, k, true, k);
  realm.SetDay(false);
  std::vector<std::unique_ptr<Caller>> doors;
  for (int node = 1; node <= k; ++node) {
    doors.push_back(std::make_unique<Caller>());
    if (!doors.back()->Start(Line::Socket, realm.Dir(), SocketDoor(o, node))) doors.pop_back();
  }
  std::vector<pid_t> atMenu;
  for (auto& d : doors)
    if (d->Expect("Your Choice ", 60000) && d->Expect(" :", 60000)) atMenu.push_back(d->Pid());
  usleep(500000);
  for (auto& d : doors) d->Pump(0);
  Report({"doors at the main menu", std::to_string(atMenu.size()) + " of " + std::to_string(k), "", "all",
          static_cast<int>(atMenu.size()) == k});
  auto [pss, cpu] = PssAndCpu(atMenu, o.idleSeconds);
  for (auto& d : doors) d->CloseLine();
  for (auto& d : doors) d->WaitExit(10000, Clock::now());
  doors.clear();

  std::string basePss = "-", basePssEach = "-", baseCpu = "-";
  if (!o.baseline.empty()) {
    std::vector<std::unique_ptr<Caller>> bases;
    std::vector<pid_t> pids;
    for (int i = 0; i < k; ++i) {
      bases.push_back(std::make_unique<Caller>());
      if (!bases.back()->Start(Line::Socket, realm.Dir(), {o.baseline}, true)) {
        bases.pop_back();
        continue;
      }
      while (!bases.back()->FirstByte() && bases.back()->Pump(1000)) {
      }
      pids.push_back(bases.back()->Pid());
    }
    auto [bp, bc] = PssAndCpu(pids, o.idleSeconds);
    basePss = Fixed(bp / 1024, 1) + " (" + std::to_string(pids.size()) + ")";
    if (!pids.empty()) basePssEach = Fixed(bp / static_cast<double>(pids.size()), 0) + " (static)";
    baseCpu = Fixed(bc, 4);
    for (auto& b : bases) b->CloseLine();
    for (auto& b : bases) b->WaitExit(10000, Clock::now());
  }
  Report({"summed Pss MiB", Fixed(pss / 1024, 1), basePss, "", std::nullopt});
  // Each door's own pages plus its share of the pages the doors have in common.
  constexpr double kPssTargetKiB = 80;
  const double pssEach = atMenu.empty() ? 0 : pss / static_cast<double>(atMenu.size());
  Report({"Pss KiB a door", atMenu.empty() ? "-" : Fixed(pssEach, 0), basePssEach, "<= " + Fixed(kPssTargetKiB, 0),
          !atMenu.empty() && pssEach <= kPssTargetKiB});
  Report({"idle CPU % of a core, all together", Fixed(cpu, 4), baseCpu, "", std::nullopt});
}

// "200,500" as numbers.
std::vector<int> Sizes(const std::string& list) {
  std::vector<int> v;
  std::stringstream in(list);
  for (std::string x; std::getline(in, x, ',');)
    if (std::atoi(x.c_str()) > 0) v.push_back(std::atoi(x.c_str()));
  return v;
}

std::string MachineLine() {
  std::string model;
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string l; std::getline(cpu, l);)
    if (l.rfind("model name", 0) == 0) {
      model = l.substr(l.find(':') + 2);
      break;
    }
  std::string kernel = ReadFile("/proc/sys/kernel/osrelease");
  if (!kernel.empty() && kernel.back() == '\n') kernel.pop_back();
  return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + model + ", Linux " + kernel;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--door") o.door = next();
    else if (a == "--baseline") o.baseline = next();
    else if (a == "--reps") o.reps = std::atoi(next().c_str());
    else if (a == "--crowd") o.crowds = Sizes(next());
    else if (a == "--realm-sizes") o.realmSizes = Sizes(next());
    else if (a == "--maintenance-accounts") o.maintenanceAccounts = std::atoi(next().c_str());
    else if (a == "--floor") o.floor = next();
    else if (a == "--entry-door") o.entryDoor = next();
    else if (a == "--no-verdicts") verdicts = false;
    else if (a == "--idle-seconds") o.idleSeconds = std::atoi(next().c_str());
    else if (a == "--draws") o.draws = std::atoi(next().c_str());
    else if (a == "--starts") o.starts = std::atoi(next().c_str());
    else if (a == "--hangups") o.hangups = std::atoi(next().c_str());
    else if (a == "--only") only.push_back(next());
    else {
      std::fprintf(stderr,
                   "usage: dm_procbench --door PATH [--baseline PATH] [--idle-seconds N] [--draws N] [--starts N]"
                   " [--hangups N] [--reps N] [--crowd N,N] [--realm-sizes N,N] [--maintenance-accounts N] [--floor PATH]"
                   " [--entry-door PATH] [--no-verdicts]"
                   " [--only startup|screens|hangup|idle|realm|maintenance|crowd]...\n");
      return 2;
    }
  }
  if (o.door.empty() || access(o.door.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "dm_procbench: --door must name the dmdoor program\n");
    return 2;
  }
  o.door = std::filesystem::absolute(o.door).string();
  if (o.baseline.empty()) {
    // Built beside this program.
    std::error_code ec;
    auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "dm_static_baseline";
    if (!ec && access(beside.c_str(), X_OK) == 0) o.baseline = beside.string();
  }
  if (!o.baseline.empty()) o.baseline = std::filesystem::absolute(o.baseline).string();
  if (o.floor.empty()) {
    std::error_code ec;
    auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "dm_read_floor";
    if (!ec && access(beside.c_str(), X_OK) == 0) o.floor = beside.string();
  }
  if (!o.floor.empty()) o.floor = std::filesystem::absolute(o.floor).string();
  if (o.entryDoor.empty()) {
    std::error_code ec;
    auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "dm_door_no_settle";
    if (!ec && access(beside.c_str(), X_OK) == 0) o.entryDoor = beside.string();
  }
  o.entryDoor = o.entryDoor.empty() ? o.door : std::filesystem::absolute(o.entryDoor).string();
  // Hundreds of doors at once: two descriptors each on our side.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  signal(SIGPIPE, SIG_IGN);
  auto wanted = [&](const char* part) { return only.empty() || std::find(only.begin(), only.end(), part) != only.end(); };

  std::printf("dm_procbench: %s\n", MachineLine().c_str());
  std::printf("load average at the start: %s", ReadFile("/proc/loadavg").c_str());
  if (o.baseline.empty()) std::printf("no static baseline program (--baseline): its rows are empty\n");
  Tracer tracer(FindInPath("strace"));
  if (!tracer.Available()) std::printf("strace not found: system calls are not counted\n");
  TempRealm realm;
  if (wanted("startup")) StartUp(o, realm);
  if (wanted("screens")) Screens(o, realm, tracer);
  if (wanted("hangup")) HangUp(o, realm);
  if (wanted("idle")) Idle(o, realm, tracer);
  if (wanted("realm")) RealmEntry(o);
  if (wanted("maintenance")) Maintenance(o);
  if (wanted("crowd"))
    for (int k : o.crowds) Crowd(o, k);

  int missed = 0;
  for (const Row& r : rows)
    if (r.met && !*r.met) ++missed;
  std::printf("\nload average at the end: %s", ReadFile("/proc/loadavg").c_str());
  std::printf("%d target%s missed\n", missed, missed == 1 ? "" : "s");
  return 0;
}
