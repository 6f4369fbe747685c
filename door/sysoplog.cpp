#include "door/sysoplog.h"

#include <termios.h>
#include <unistd.h>

#include "host/fdio.h"
#include "host/textfile.h"
#include "host/visible.h"

namespace {

// The one writer of standard error.
void WriteStderr(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(2, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;  // nobody reads it any more: the line is dropped
    done += static_cast<size_t>(n);
  }
}

const char kMark[] = "\xe2\x96\xa0 ";  // the start-up mark, a small filled square, in UTF-8

}  // namespace

bool DoorLogLine(const std::string& line) { return host::AppendLine("duskmoor.log", host::VisibleText(line)); }

void DoorStderrLine(const std::string& text, bool endLine) {
  std::string line = kMark + host::VisibleText(text);
  if (endLine) {
    // A terminal on stderr in raw mode (the caller's, with --stdio) does not turn LF into CR LF.
    termios t{};
    bool raw = host::IsTerminal(2) && tcgetattr(2, &t) == 0 && !((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
    line += raw ? "\r\n" : "\n";
  }
  WriteStderr(line);
}

size_t DoorStderrEcho(uint8_t key) {
  const std::string shown = host::VisibleText(std::string(1, static_cast<char>(key)));
  WriteStderr(shown);
  return shown.size();
}

void DoorStderrErase(size_t columns) {
  std::string erase;
  for (size_t i = 0; i < columns; ++i) erase += "\b \b";
  WriteStderr(erase);
}

void DoorStderrEndLine() { WriteStderr("\r\n"); }
