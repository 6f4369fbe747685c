// dm_procbench: the door as a whole process, driven the way a BBS runs it, each figure beside
// a baseline measured in the same run:
//   idle       CPU and system calls while waiting at the main menu, against `sleep`
//   screens    writes and bytes per main-menu draw, over a socket and a pseudo-terminal
//   start-up   time to the first byte on the wire, against /bin/echo; peak resident memory
//   hang-up    time from the caller's side closing the line to the door's exit
// System calls are counted with strace (attached to the running door); CPU comes from
// /proc/<pid>/schedstat, memory from /proc/<pid>/status.
//
//   dm_procbench --door PATH [--idle-seconds N] [--draws N] [--starts N] [--hangups N]
#include <arpa/inet.h>
#include <fcntl.h>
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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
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
      for (int fd = 4; fd < 1024; ++fd) close(fd);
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
      size_t at = seen_.find(text, mark_);
      size_t enter = seen_.find("<Enter>", mark_), yes = seen_.find("y/N?", mark_);
      if (at != std::string::npos && at <= enter && at <= yes) {
        mark_ = at + text.size();
        matched_ = arrived_;
        return true;
      }
      if (enter != std::string::npos && enter < yes) {
        Send("\r");
        mark_ = enter + 7;
        continue;
      }
      if (yes != std::string::npos) {
        Send("N");
        mark_ = yes + 4;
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
  static bool SocketPair(int* ours, int* theirs) {
    // A TCP connection over loopback, as a telnet BBS hands the door.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    *ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(*ours, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    *theirs = accept(listener, nullptr, nullptr);
    close(listener);
    return *theirs >= 0;
  }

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

void Report(const Row& r) {
  rows.push_back(r);
  std::printf("  %-44s %-16s %-16s %-8s %s\n", r.what.c_str(), r.figure.c_str(), r.baseline.c_str(),
              r.target.c_str(), !r.met ? "-" : *r.met ? "met" : "MISSED");
  std::fflush(stdout);
}

void Heading(const std::string& title) {
  std::printf("\n%s\n  %-44s %-16s %-16s %-8s %s\n", title.c_str(), "measure", "door", "baseline", "target",
              "verdict");
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---------------------------------------------------------------------------------------

struct Options {
  std::string door;
  int idleSeconds = 20, draws = 20, starts = 20, hangups = 5;
};

std::vector<std::string> DoorArgv(const Options& o, Line line) {
  if (line == Line::Socket) return {o.door, "--socket", "{fd}", "node1.cfg"};
  return {o.door, "--stdio", "node1.cfg"};
}

// A door at the main menu on the line.
bool StartAtMenu(Caller& c, const Options& o, const TempRealm& realm, Line line) {
  if (!c.Start(line, realm.Dir(), DoorArgv(o, line))) return false;
  return c.AtMenu();
}

void Idle(const Options& o, const TempRealm& realm, Tracer& tracer) {
  Heading("Idle at the main menu, " + std::to_string(o.idleSeconds) + " s windows (baseline: sleep, same windows)");
  const double seconds = o.idleSeconds;
  for (Line line : {Line::PtyWithHangup, Line::Socket}) {
    Caller door;
    if (!StartAtMenu(door, o, realm, line)) {
      std::printf("  %s: the door did not reach the main menu\n", LineName(line));
      continue;
    }
    // CPU and wake-ups untraced.
    auto before = ReadProcStat(door.Pid());
    for (auto t0 = Clock::now(); MsBetween(t0, Clock::now()) < seconds * 1000;) door.Pump(200);
    auto after = ReadProcStat(door.Pid());
    // System calls traced, another window of the same length.
    long calls = -1;
    std::map<std::string, long> byName;
    if (tracer.Available() && tracer.Attach(door.Pid(), true)) {
      for (auto t0 = Clock::now(); MsBetween(t0, Clock::now()) < seconds * 1000;) door.Pump(200);
      byName = Tracer::Calls(tracer.Detach());
      calls = byName.count("total") ? byName["total"] : 0;
    }

    // The baseline: a sleep that outlasts the windows, measured the same way over windows of
    // the same length.
    double sleepCpuPct = -1, sleepWakeupsPerS = -1, sleepCallsPerS = -1;
    Caller sleeper;
    if (sleeper.Start(Line::Socket, realm.Dir(), {FindInPath("sleep"), std::to_string(2 * o.idleSeconds + 10)})) {
      usleep(200000);
      auto a = ReadProcStat(sleeper.Pid());
      usleep(static_cast<useconds_t>(seconds * 1e6));
      auto b = ReadProcStat(sleeper.Pid());
      if (a && b) {
        sleepCpuPct = (b->cpuNs - a->cpuNs) / (seconds * 1e9) * 100;
        sleepWakeupsPerS = (b->wakeups - a->wakeups) / seconds;
      }
      if (tracer.Available() && tracer.Attach(sleeper.Pid(), true)) {
        usleep(static_cast<useconds_t>(seconds * 1e6));
        auto c = Tracer::Calls(tracer.Detach());
        sleepCallsPerS = (c.count("total") ? c["total"] : 0) / seconds;
      }
      sleeper.Kill();
    }

    std::string on = std::string(" (") + LineName(line) + ")";
    if (before && after) {
      double pct = (after->cpuNs - before->cpuNs) / (seconds * 1e9) * 100;
      Report({"CPU % of a core" + on, Fixed(pct, 4), Fixed(sleepCpuPct, 4), "< 0.1", pct < 0.1});
      Report({"wake-ups/s" + on, Fixed((after->wakeups - before->wakeups) / seconds, 2),
              Fixed(sleepWakeupsPerS, 2), "", std::nullopt});
    }
    if (calls >= 0) {
      double perS = calls / seconds;
      Report({"system calls/s" + on, Fixed(perS, 2), Fixed(sleepCallsPerS, 2), "<= 2", perS <= 2});
      std::string list;
      for (auto& [name, n] : byName)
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

void StartUp(const Options& o, const TempRealm& realm) {
  Heading("Start-up, " + std::to_string(o.starts) + " starts (baseline: /bin/echo on the same line)");
  const std::string echo = "/bin/echo";
  for (Line line : {Line::PtyWithHangup, Line::Socket}) {
    std::vector<double> doorFirst, echoFirst, toMenu, hwm;
    for (int i = 0; i < o.starts; ++i) {
      Caller door;
      if (!door.Start(line, realm.Dir(), DoorArgv(o, line))) break;
      while (!door.FirstByte() && door.Pump(1000) && MsBetween(door.Started(), Clock::now()) < 5000) {
      }
      if (door.FirstByte()) doorFirst.push_back(MsBetween(door.Started(), *door.FirstByte()));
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

      Caller base;
      if (!base.Start(line, realm.Dir(), {echo, "x"}, true)) break;
      while (!base.FirstByte() && base.Pump(1000) && MsBetween(base.Started(), Clock::now()) < 5000) {
      }
      if (base.FirstByte()) echoFirst.push_back(MsBetween(base.Started(), *base.FirstByte()));
      base.WaitExit(3000, Clock::now());
    }
    std::string on = std::string(" (") + LineName(line) + ")";
    if (doorFirst.empty()) {
      std::printf("  %s: no first byte\n", LineName(line));
      continue;
    }
    double med = Median(doorFirst);
    Report({"first byte ms, median" + on, Fixed(med, 2), Fixed(Median(echoFirst), 2), "< 10", med < 10});
    Report({"first byte ms, slowest" + on, Fixed(*std::max_element(doorFirst.begin(), doorFirst.end()), 2),
            Fixed(echoFirst.empty() ? 0 : *std::max_element(echoFirst.begin(), echoFirst.end()), 2), "", std::nullopt});
    if (!toMenu.empty())
      Report({"main menu ms, median" + on, Fixed(Median(toMenu), 2), "", "", std::nullopt});
    if (!hwm.empty()) {
      double peak = *std::max_element(hwm.begin(), hwm.end());
      // The baseline: a sleep's high-water mark.
      double sleepHwm = 0;
      Caller sleeper;
      if (sleeper.Start(Line::Socket, realm.Dir(), {FindInPath("sleep"), "2"})) {
        usleep(200000);
        if (auto s = ReadProcStat(sleeper.Pid())) sleepHwm = s->hwmKb;
        sleeper.WaitExit(5000, Clock::now());
      }
      Report({"VmHWM KiB, most" + on, Fixed(peak, 0), Fixed(sleepHwm, 0) + " (sleep)", "< 2048",
              peak < 2048});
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
  const Case cases[] = {
      {Line::PtyWithHangup, "pty closed, SIGHUP", 100},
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
    const std::string base = baseTimes.empty() ? "-" : Fixed(Median(baseTimes), 1) + " (" +
        Fixed(*std::max_element(baseTimes.begin(), baseTimes.end()), 1) + ")";
    if (lingered) {
      Report({std::string(c.what) + ": never exited", std::to_string(lingered) + " of " + std::to_string(o.hangups),
              base, "< " + Fixed(c.targetMs, 0), false});
      std::printf("    CPU while lingering: %.2f%% of a core\n", lingerCpuPct);
    }
    if (!times.empty()) {
      double worst = *std::max_element(times.begin(), times.end());
      Report({std::string(c.what) + ", median (slowest)", Fixed(Median(times), 1) + " (" + Fixed(worst, 1) + ")",
              base, "< " + Fixed(c.targetMs, 0), !lingered && worst < c.targetMs});
      if (badExit) std::printf("    %d exits with a code other than 0\n", badExit);
    }
  }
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
    else if (a == "--idle-seconds") o.idleSeconds = std::atoi(next().c_str());
    else if (a == "--draws") o.draws = std::atoi(next().c_str());
    else if (a == "--starts") o.starts = std::atoi(next().c_str());
    else if (a == "--hangups") o.hangups = std::atoi(next().c_str());
    else if (a == "--only") only.push_back(next());
    else {
      std::fprintf(stderr,
                   "usage: dm_procbench --door PATH [--idle-seconds N] [--draws N] [--starts N] [--hangups N]"
                   " [--only idle|screens|startup|hangup]...\n");
      return 2;
    }
  }
  if (o.door.empty() || access(o.door.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "dm_procbench: --door must name the dmdoor program\n");
    return 2;
  }
  o.door = std::filesystem::absolute(o.door).string();
  signal(SIGPIPE, SIG_IGN);
  auto wanted = [&](const char* part) { return only.empty() || std::find(only.begin(), only.end(), part) != only.end(); };

  std::printf("dm_procbench: %s\n", MachineLine().c_str());
  Tracer tracer(FindInPath("strace"));
  if (!tracer.Available()) std::printf("strace not found: system calls are not counted\n");
  TempRealm realm;
  if (wanted("startup")) StartUp(o, realm);
  if (wanted("screens")) Screens(o, realm, tracer);
  if (wanted("hangup")) HangUp(o, realm);
  if (wanted("idle")) Idle(o, realm, tracer);

  int missed = 0;
  for (const Row& r : rows)
    if (r.met && !*r.met) ++missed;
  std::printf("\n%d target%s missed\n", missed, missed == 1 ? "" : "s");
  return 0;
}
