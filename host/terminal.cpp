#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "host/signals.h"

namespace host {

namespace {

// Unicode code points of code page 437, byte by byte.
constexpr uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// PC colour order (blue = 1, red = 4) to the ANSI order; the table is its own inverse.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string MoveTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// PC scan codes.
constexpr uint8_t kF1 = 0x3B, kF11 = 0x85, kF12 = 0x86;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;
// Shift, Ctrl and Alt with F1..F10 start here; F11/F12 have their own pairs.
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;

// Alt + letter gives the letter key's scan code.
uint8_t AltScan(uint8_t c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t first[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(first[r] + i);
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  return 0;
}

// F1..F12 (index 0..11) with an xterm modifier parameter (1 none, 2 Shift, 3 Alt, 5 Ctrl).
uint8_t FunctionScan(int index, int modifier) {
  if (index < 10) {
    switch (modifier) {
      case 2: return static_cast<uint8_t>(kShiftF1 + index);
      case 3: return static_cast<uint8_t>(kAltF1 + index);
      case 5: return static_cast<uint8_t>(kCtrlF1 + index);
      default: return static_cast<uint8_t>(kF1 + index);
    }
  }
  int base = index == 10 ? kF11 : kF12;
  switch (modifier) {
    case 2: return static_cast<uint8_t>(base + 2);  // Shift: 87h, 88h
    case 5: return static_cast<uint8_t>(base + 4);  // Ctrl: 89h, 8Ah
    case 3: return static_cast<uint8_t>(base + 6);  // Alt: 8Bh, 8Ch
    default: return static_cast<uint8_t>(base);
  }
}

uint8_t CursorKeyScan(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    default: return 0;
  }
}

// Reads the numbers of a CSI parameter text "n;m"; missing numbers are 0.
void Params(const std::string& p, int& n, int& m) {
  n = m = 0;
  size_t i = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') n = n * 10 + (p[i++] - '0');
  if (i < p.size() && p[i] == ';') {
    ++i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') m = m * 10 + (p[i++] - '0');
  }
}

size_t Utf8Length(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

const std::string& Cp437ToUtf8(uint8_t c) {
  static const auto table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = Utf8(kCp437[i]);
    return t;
  }();
  return table[c];
}

int UnicodeToCp437(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0x80; i < 0xFF; ++i)
    if (kCp437[i] == cp) return i;
  for (int i = 1; i < 0x20; ++i)
    if (kCp437[i] == cp) return i;
  if (cp == 0x2302) return 0x7F;
  if (cp == 0x00A0) return 0xFF;
  return -1;
}

std::string TerminalSgr(uint8_t a) {
  std::string s = "\x1b[0";
  if (a & 0x80) s += ";5";
  s += (a & 0x08) ? ";9" : ";3";
  s += std::to_string(kAnsiColour[a & 7]);
  s += ";4" + std::to_string(kAnsiColour[(a >> 4) & 7]);
  s += 'm';
  return s;
}

// ---------------------------------------------------------------------------------------
// Renderer

void ScreenRenderer::Invalidate() {
  valid_ = false;
  notice_shown_ = false;
  cursor_column_ = cursor_row_ = 0;
  attribute_ = -1;
}

void ScreenRenderer::SetTerminalSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

bool ScreenRenderer::TooSmall() const {
  return columns_ > 0 && rows_ > 0 && (columns_ < kScreenColumns || rows_ < kScreenRows);
}

std::string ScreenRenderer::Notice() const {
  std::string text = "Please enlarge this terminal to " + std::to_string(kScreenColumns) + "x" +
                     std::to_string(kScreenRows) + " (it is " + std::to_string(columns_) + "x" +
                     std::to_string(rows_) + ").";
  // One line: a narrower terminal would wrap it.
  if (text.size() > static_cast<size_t>(columns_)) text.resize(static_cast<size_t>(columns_));
  return text;
}

std::string ScreenRenderer::Update(const TextScreen& screen) {
  std::string out;
  // The local speaker: BELs went into the grid as a count, not as cells.
  if (screen.BellCount < bells_) bells_ = screen.BellCount;  // another screen than before
  out.append(static_cast<size_t>(screen.BellCount - bells_), '\a');
  bells_ = screen.BellCount;
  if (TooSmall()) {
    // The notice stays until the size changes; the screen is drawn whole once it fits.
    if (!notice_shown_) {
      out += "\x1b[0m\x1b[2J\x1b[H" + Notice() + "\x1b[?25h";
      notice_shown_ = true;
      valid_ = false;
      cursor_visible_ = true;
    }
    return out;
  }
  bool full = !valid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    cursor_column_ = cursor_row_ = 0;
    attribute_ = -1;
  }
  std::string cells;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      size_t i = static_cast<size_t>((r - 1) * kScreenColumns + (c - 1));
      const Cell& cell = screen.At(c, r);
      if (!full && shown_[i] == cell) continue;
      if (cursor_column_ != c || cursor_row_ != r) cells += MoveTo(c, r);
      if (attribute_ != cell.Attr) {
        cells += TerminalSgr(cell.Attr);
        attribute_ = cell.Attr;
      }
      cells += Cp437ToUtf8(cell.Char);
      shown_[i] = cell;
      // After the last column the terminal waits to wrap; its position is not to be trusted.
      cursor_row_ = r;
      cursor_column_ = c < kScreenColumns ? c + 1 : 0;
    }
  }
  // The cursor stays hidden while cells are drawn, so it does not run across the screen.
  if (!cells.empty() && (cursor_visible_ || full)) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  out += cells;
  if (screen.CursorColumn != cursor_column_ || screen.CursorRow != cursor_row_) {
    out += MoveTo(screen.CursorColumn, screen.CursorRow);
    cursor_column_ = screen.CursorColumn;
    cursor_row_ = screen.CursorRow;
  }
  if (full || screen.CursorVisible != cursor_visible_) {
    out += screen.CursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = screen.CursorVisible;
  }
  valid_ = true;
  return out;
}

std::string ScreenRenderer::Release() { return "\x1b[0m\x1b[?25h"; }

// ---------------------------------------------------------------------------------------
// Key decoder

void KeyDecoder::Extended(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(scan);
}

uint8_t KeyDecoder::TakeKey() {
  if (keys_.empty()) return 0;
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Timeout() {
  if (pending_ == "\x1b") keys_.push_back(27);
  pending_.clear();
}

void KeyDecoder::Finish(const std::string& seq) {
  // seq is ESC, the introducer ('[' or 'O'), parameters, final byte.
  char final = seq.back();
  if (seq[1] == 'O') {
    if (final >= 'P' && final <= 'S') Extended(FunctionScan(final - 'P', 1));
    else if (uint8_t s = CursorKeyScan(final)) Extended(s);
    return;
  }
  if (seq.size() == 4 && seq[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (final >= 'A' && final <= 'E') Extended(FunctionScan(final - 'A', 1));
    return;
  }
  int n, m;
  Params(seq.substr(2, seq.size() - 3), n, m);
  if (final == '~') {
    static const struct { int code; uint8_t scan; } editing[] = {
        {1, kHome}, {2, kInsert}, {3, kDelete}, {4, kEnd}, {5, kPageUp}, {6, kPageDown}, {7, kHome}, {8, kEnd},
    };
    for (const auto& e : editing)
      if (e.code == n) return Extended(e.scan);
    static const int fkeys[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
      if (fkeys[i] == n) return Extended(FunctionScan(i, m));
    return;
  }
  if (final >= 'P' && final <= 'S') return Extended(FunctionScan(final - 'P', m));  // ESC [ 1 ; m P
  if (uint8_t s = CursorKeyScan(final)) Extended(s);
}

void KeyDecoder::Feed(uint8_t b) {
  // A NUL from the terminal (Ctrl-Space, Ctrl-@) is no key at all: a 0 that the door reads
  // must only ever come from an extended key decoded here, or NUL then "C" would act as F9.
  if (b == 0) return;
  if (pending_.empty()) {
    if (b == 27) {
      pending_.assign(1, '\x1b');
    } else if (b == 127) {
      keys_.push_back(8);  // the terminal's Backspace; the PC key gave BS
    } else if (b >= 0x80) {
      if (Utf8Length(b)) pending_.assign(1, static_cast<char>(b));
      // a stray continuation byte is dropped
    } else {
      keys_.push_back(b);
    }
    return;
  }
  auto lead = static_cast<uint8_t>(pending_[0]);
  if (lead != 27) {  // collecting a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      pending_.clear();
      Feed(b);
      return;
    }
    pending_ += static_cast<char>(b);
    size_t need = Utf8Length(lead);
    if (pending_.size() < need) return;
    uint32_t cp = lead & (0x7F >> need);
    for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
    pending_.clear();
    int pc = UnicodeToCp437(cp);
    if (pc > 0) keys_.push_back(static_cast<uint8_t>(pc));
    return;
  }
  if (pending_.size() == 1) {
    if (b == '[' || b == 'O') {
      pending_ += static_cast<char>(b);
    } else if (b == 27) {
      keys_.push_back(27);  // the first ESC stood alone
    } else if (uint8_t s = AltScan(b)) {
      Extended(s);
      pending_.clear();
    } else {
      keys_.push_back(27);
      pending_.clear();
      Feed(b);
    }
    return;
  }
  if (pending_[1] == 'O') {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  if (pending_.size() == 2 && b == '[') {
    pending_ += '[';
    return;
  }
  if (pending_.size() == 3 && pending_[2] == '[') {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {  // parameter and intermediate bytes
    if (pending_.size() < 32) pending_ += static_cast<char>(b);
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  // A control byte inside a sequence: the sequence is broken and dropped.
  pending_.clear();
  if (b == 27) pending_.assign(1, '\x1b');
}

// ---------------------------------------------------------------------------------------
// Terminal keyboard

namespace {
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;  // a signal counts as nothing ready
}
}  // namespace

void TerminalKeyboard::Pump() {
  if (fd_ < 0) return;
  uint8_t buf[256];
  // At most a few rounds: each one is either data or the short escape pause.
  for (int round = 0; round < 8; ++round) {
    bool open = decoder_.SequenceOpen();
    if (!Readable(fd_, open ? kEscapePauseMs : 0)) {
      if (open) decoder_.Timeout();
      return;
    }
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The terminal is gone (hung up, closed): no more keys, and nothing left to poll on.
      decoder_.Timeout();
      fd_ = -1;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
    if (!decoder_.SequenceOpen()) return;
  }
}

bool TerminalKeyboard::KeyWaiting() {
  if (!decoder_.KeyWaiting()) Pump();
  return decoder_.KeyWaiting();
}

uint8_t TerminalKeyboard::ReadKey() {
  if (!decoder_.KeyWaiting()) Pump();
  return decoder_.TakeKey();
}

void TerminalKeyboard::Discard() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  decoder_ = KeyDecoder{};
}

// ---------------------------------------------------------------------------------------
// Raw mode

bool RawMode::Enter(int fd) {
  Leave();
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &saved_) != 0) return false;
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  active_ = true;
  return true;
}

void RawMode::Leave() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  active_ = false;
}

// ---------------------------------------------------------------------------------------
// Local terminal

bool LocalTerminal::Open(int inFd, int outFd, bool ownsFds) {
  if (open_) Close();
  if (!raw_.Enter(inFd)) return false;
  in_fd_ = inFd;
  out_fd_ = outFd;
  owns_ = ownsFds;
  keyboard_ = std::make_unique<TerminalKeyboard>(inFd);
  InstallResizeSignal();
  ReadSize();
  renderer_.SetTerminalSize(columns_, rows_);
  renderer_.Invalidate();
  open_ = true;
  return true;
}

void LocalTerminal::Send(const std::string& bytes) {
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t w = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      stalls = 0;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && stalls++ < 20) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return;  // a terminal that takes nothing is left behind; the door goes on
  }
}

namespace {
// Columns and rows of the terminal on fd; 0 and 0 when it does not say.
std::pair<int, int> SizeOf(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}
}  // namespace

bool LocalTerminal::ReadSize() {
  auto [columns, rows] = SizeOf(out_fd_);
  unsigned signals = ResizeSignals();
  bool changed = columns != columns_ || rows != rows_ || signals != resize_signals_;
  columns_ = columns;
  rows_ = rows;
  resize_signals_ = signals;
  return changed;
}

bool LocalTerminal::Resized() {
  if (!open_) return false;
  auto [columns, rows] = SizeOf(out_fd_);
  return columns != columns_ || rows != rows_ || ResizeSignals() != resize_signals_;
}

void LocalTerminal::Draw(const TextScreen& screen) {
  if (!open_) return;
  // Shrunk and grown back between two draws, the terminal still lost what it showed.
  if (ReadSize()) {
    renderer_.SetTerminalSize(columns_, rows_);
    renderer_.Invalidate();
  }
  Send(renderer_.Update(screen));
}

void LocalTerminal::Release() {
  if (!open_) return;
  Send(ScreenRenderer::Release());
  raw_.Leave();
}

void LocalTerminal::Reclaim() {
  if (!open_) return;
  raw_.Enter(in_fd_);
  keyboard_->Discard();
  renderer_.Invalidate();
}

void LocalTerminal::Close() {
  if (!open_) return;
  Send(ScreenRenderer::Release());
  raw_.Leave();
  if (owns_) {
    close(in_fd_);
    if (out_fd_ != in_fd_) close(out_fd_);
  }
  open_ = false;
  in_fd_ = out_fd_ = -1;
}

// ---------------------------------------------------------------------------------------
// Child program on the terminal

namespace {
void NoteChild(int) {}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

int RunInteractive(const std::string& program, int inFd, int outFd) {
  if (program.empty()) return -1;
  int report[2], go[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  if (pipe2(go, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }

  // A hang-up or termination while the child runs must be seen at once, not when it exits:
  // these stay blocked except inside the wait below, so none slips past between its looks.
  struct sigaction noteChild{}, oldChld{}, ignore{}, oldInt{}, oldQuit{};
  noteChild.sa_handler = NoteChild;
  sigemptyset(&noteChild.sa_mask);
  sigaction(SIGCHLD, &noteChild, &oldChld);
  sigset_t watched, unblocked;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&watched, sig);
  sigprocmask(SIG_BLOCK, &watched, &unblocked);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  const pid_t ourGroup = getpgrp();
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so a hang-up can be passed to the child and whatever it starts.
    setpgid(0, 0);
    char how = 'o';
    while (read(go[0], &how, 1) < 0 && errno == EINTR) {
    }
    if (how == 'j') setpgid(0, ourGroup);  // the terminal could not be handed over
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    // Move the chosen descriptors out of the way first, so 0-2 can be filled in any order.
    int in = fcntl(inFd >= 0 ? inFd : null, F_DUPFD, 10);
    int out = fcntl(outFd >= 0 ? outFd : null, F_DUPFD, 10);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    // Nothing else of ours (the caller's line above all) reaches the child.
    int w = report[1];
    if (w > 3) close_range(3, static_cast<unsigned>(w - 1), 0);
    close_range(static_cast<unsigned>(w + 1), ~0U, 0);
    const char* argv[] = {program.c_str(), nullptr};
    execvp(program.c_str(), const_cast<char* const*>(argv));
    int e = errno;
    ssize_t ignored = write(w, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  close(go[0]);
  close(report[1]);
  bool ownGroup = pid > 0;
  if (pid > 0) {
    setpgid(pid, pid);
    // The child's group takes the terminal, so its interrupt and quit keys reach it alone.
    if (inFd >= 0 && isatty(inFd) && tcgetpgrp(inFd) == ourGroup) {
      struct sigaction oldTtou{};
      sigaction(SIGTTOU, &ignore, &oldTtou);
      ownGroup = tcsetpgrp(inFd, pid) == 0;
      sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    // Else it stays in ours, and like system() we ignore those keys while it runs.
    if (!ownGroup) {
      sigaction(SIGINT, &ignore, &oldInt);
      sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ssize_t said = write(go[1], ownGroup ? "o" : "j", 1);
    (void)said;
  }
  close(go[1]);

  int status = -1;
  if (pid > 0) {
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    int ws = 0;
    bool reaped = false, passedOn = false;
    int64_t giveUpAt = 0;
    for (;;) {
      pid_t r = waitpid(pid, &ws, WNOHANG);
      if (r == pid) {
        reaped = true;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      if (!passedOn && (HangupSignalled() || TerminateSignalled())) {
        // The line or the door is going: the child hears the hang-up and has a moment.
        const pid_t target = ownGroup ? -pid : pid;
        kill(target, SIGHUP);
        kill(target, SIGCONT);
        passedOn = true;
        giveUpAt = NowMs() + kHangUpMomentMs;
      }
      timespec moment{}, *timeout = nullptr;
      if (passedOn) {
        int64_t left = giveUpAt - NowMs();
        if (left <= 0) break;  // the run ends without it
        moment = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        timeout = &moment;
      }
      ppoll(nullptr, 0, timeout, &unblocked);
    }
    if (!reaped) status = -1;
    else if (n > 0) status = -1;
    else if (WIFEXITED(ws)) status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws)) status = 128 + WTERMSIG(ws);
  }
  close(report[0]);
  // A job-control shell may leave its own process group in front; take the terminal back.
  if (inFd >= 0 && isatty(inFd)) {
    struct sigaction oldTtou{};
    sigaction(SIGTTOU, &ignore, &oldTtou);
    tcsetpgrp(inFd, getpgrp());
    sigaction(SIGTTOU, &oldTtou, nullptr);
  }
  if (!ownGroup && pid > 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  sigaction(SIGCHLD, &oldChld, nullptr);
  return status;
}

}  // namespace host
