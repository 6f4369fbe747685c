// Door processes for the reliability tests: a realm laid out in a temporary directory with
// any number of players and accounts, one DOOR32.SYS caller per node, dmdoor started on
// pipes (--stdio) as a Linux BBS runs it, and a caller that answers the screens it reads.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/caller_walk.h"
#include "tests/support/exec_door.h"

namespace systest {

using Clock = std::chrono::steady_clock;

// The bound on a wait for what a working door is sure to do (a screen, an exit): far past
// anything a loaded machine takes, so only a door that hangs reaches it, and the test then
// says what it saw instead of being cut off by ctest.
constexpr int kHangMs = 240000;

inline int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

inline std::string BinaryDir() {
  const char* d = std::getenv("DM_BINARY_DIR");
  return d ? d : "";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <typename Record>
std::vector<Record> ReadRecords(const std::string& path, size_t* tail = nullptr) {
  const std::string bytes = ReadFile(path);
  std::vector<Record> out(bytes.size() / Record::Size);
  for (size_t i = 0; i < out.size(); ++i)
    std::copy_n(bytes.data() + i * Record::Size, Record::Size, reinterpret_cast<char*>(out[i].Bytes.data()));
  if (tail) *tail = bytes.size() % Record::Size;
  return out;
}

template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string s;
  for (const Record& r : records) s.append(reinterpret_cast<const char*>(r.Bytes.data()), Record::Size);
  return s;
}

// The text of a caller's output without its escape sequences.
inline std::string WithoutSequences(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

inline int Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_mday;
}
// Today's date as the door writes it in duskmoor.mnt.
inline std::string TodayText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Seconds until local midnight: a test that counts on the day not changing skips near it.
inline int SecondsToMidnight() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return 86400 - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// A realm: duskmoor.1 (prices, 5% interest, up to 1,000,000 gold an account, 9,999 entries a
// day), lord/PLAYER.DAT, duskmoor.dat, lord/LOGNOW.TXT, and a node directory per caller.
class Realm {
 public:
  Realm() {
    char tmpl[] = "/tmp/DmSystemTestXXXXXX";
    dir_ = mkdtemp(tmpl);
    dir_ += "/";
    std::filesystem::create_directories(dir_ + "lord");
    std::string cfg = "Reliability realm\nlord/\n";
    const long values[30] = {250, 60, 150, 2500, 3000, 400, 400, 120, 600, 15, 2000, 2000, 2000, 9999, 5,
                             1000000, 10, 10, 25, 5, 1000, 2, 2, 2, 10, 10, 3, 100, 200, 200};
    for (long v : values) cfg += std::to_string(v) + "\n";
    WriteFile(dir_ + "duskmoor.1", cfg);
    WriteFile(dir_ + "lord/LOGNOW.TXT", "");
  }
  ~Realm() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Realm(const Realm&) = delete;
  Realm& operator=(const Realm&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string PlayerFile() const { return dir_ + "lord/PLAYER.DAT"; }
  std::string DuskmoorFile() const { return dir_ + "duskmoor.dat"; }

  static PlayerRecord Player(const std::string& realName, int16_t gems) {
    PlayerRecord r;
    // Bytes the door does not name, so a record written back whole shows it kept them.
    for (size_t i = 0; i < PlayerRecord::Size; ++i) r.Bytes[i] = static_cast<uint8_t>(0xA0 + i % 31);
    r.SetName("Hero " + realName.substr(realName.size() - 2));
    r.SetRealName(realName);
    r.SetLevel(3);
    r.SetHitPoints(50);
    r.SetMaxHitPoints(50);
    r.SetExperience(1000);
    r.SetGold(5000);
    r.SetBankGold(0);
    r.SetGems(gems);
    r.SetForestFights(10);
    r.SetHumanFights(3);
    r.SetLifeState(0);
    r.SetHorse(0);
    r.SetWeaponName("Stick");
    r.SetArmourName("Coat");
    return r;
  }
  static DuskmoorRecord Account(const std::string& logonName, int32_t gold) {
    DuskmoorRecord r;
    r.SetLogonName(logonName);
    r.SetMoolaGold(gold);
    for (auto set : {&DuskmoorRecord::SetRobbedBankDay, &DuskmoorRecord::SetRobbedStoreDay,
                     &DuskmoorRecord::SetRobbedGymDay, &DuskmoorRecord::SetRobbedCasinoDay,
                     &DuskmoorRecord::SetRobbedUnderGroundDay, &DuskmoorRecord::SetLotteryDay,
                     &DuskmoorRecord::SetWellDay})
      (r.*set)(-1);
    r.SetVisitDay(-1);
    return r;
  }

  void WritePlayers(const std::vector<PlayerRecord>& p) const { WriteFile(PlayerFile(), Bytes(p)); }
  void WriteAccounts(const std::vector<DuskmoorRecord>& a) const { WriteFile(DuskmoorFile(), Bytes(a)); }
  // The day of the month the maintenance last ran.
  void WriteMaintenanceDay(int day) const { WriteFile(dir_ + "duskmoor.mnt", std::to_string(day) + "\r\n"); }

  // node<N>.cfg and node<N>/DOOR32.SYS for a local call on that node by that name.
  std::string AddCaller(int node, const std::string& name) const {
    const std::string n = std::to_string(node);
    std::filesystem::create_directories(dir_ + "node" + n);
    WriteFile(dir_ + "node" + n + "/DOOR32.SYS",
              "0\n0\n0\nReliability BBS\n1\n" + name + "\n" + name + "\n100\n60\n1\n" + n + "\n");
    WriteFile(dir_ + "node" + n + ".cfg", "DOOR32\nnode" + n + "/\nnot used\nnot used\n0\n");
    return "node" + n + ".cfg";
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "duskmoor.log");
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }

 private:
  std::string dir_;
};

// One dmdoor process with the caller on pipes.
class Door {
 public:
  Door() = default;
  ~Door() { Kill(); }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  bool Start(const std::string& realmDir, const std::vector<std::string>& args) {
    // A door started again begins with nothing seen: an "<Enter>" left in the last door's
    // output would otherwise be answered into the new door and put its keys out of step.
    seen_.clear();
    mark_ = 0;
    exit_code_ = -1;
    const std::string door = BinaryDir() + "/dmdoor";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      if (chdir(realmDir.c_str()) != 0) _exit(127);
      child::ExecDoor(door, {"--stdio"}, args);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    fcntl(from_, F_SETFL, O_NONBLOCK);
    return true;
  }

  pid_t Pid() const { return pid_; }
  const std::string& Seen() const { return seen_; }
  // Output read so far that Expect has not yet consumed.
  std::string Fresh() const { return seen_.substr(mark_); }

  bool Send(const std::string& bytes) {
    if (to_ < 0) return false;
    return write(to_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void CloseInput() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }
  void CloseOutput() {
    if (from_ >= 0) close(from_);
    from_ = -1;
  }

  // Reads whatever is there within ms; false on end of output.
  bool Pump(int ms) {
    if (from_ < 0) return false;
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[8192];
    ssize_t n = read(from_, buf, sizeof buf);
    if (n > 0) seen_.append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EAGAIN);
  }

  // Reads until one of the texts appears after the mark, answering every "<Enter>" on the
  // way with Enter and every "y/N?" with N. Returns the index of the text found (the mark
  // moves past it), or -1 after ms or at the end of the output.
  int Expect(const std::vector<std::string>& texts, int ms = kHangMs) {
    auto start = Clock::now();
    for (;;) {
      const caller_walk::Step step = caller_walk::Next(seen_, mark_, texts);
      mark_ = step.Mark;
      if (step.Found >= 0) return step.Found;
      if (!step.Keys.empty()) {
        Send(step.Keys);
        continue;
      }
      int left = ms - static_cast<int>(MsSince(start));
      if (left <= 0 || !Pump(left < 200 ? left : 200)) return -1;
    }
  }
  bool Expect(const std::string& text, int ms = kHangMs) { return Expect(std::vector<std::string>{text}, ms) == 0; }

  // True while the process runs; never waits (an exit is taken in as Wait takes it).
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ReadToTheEnd();
    return false;
  }

  // Waits up to ms for the exit; its exit code, or -1 (the process killed) on time-out or
  // death by a signal.
  int Wait(int ms) {
    if (pid_ <= 0) return exit_code_;
    auto start = Clock::now();
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ReadToTheEnd();  // what it wrote last may still be in the pipe
        return exit_code_;
      }
      if (MsSince(start) > ms) {
        Kill();
        return -1;
      }
      Pump(5);
      usleep(2000);
    }
  }
  // After the exit: everything still in the pipe, up to its end.
  void ReadToTheEnd() {
    if (from_ < 0) return;
    for (;;) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      char buf[8192];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n > 0) {
        seen_.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
  }
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    CloseInput();
    CloseOutput();
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string seen_;
  size_t mark_ = 0;
  int exit_code_ = -1;
};

}  // namespace systest
