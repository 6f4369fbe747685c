#include "door/sysoplog.h"

#include "host/fdio.h"
#include "host/textfile.h"
#include "host/visible.h"

namespace {

// The start-up mark in plain ASCII: BBSes copy standard error into their logs and even into
// the caller's stream, where neither UTF-8 nor code page 437 reads the same everywhere.
const char kMark[] = "* ";

// What VisibleText leaves of text, with every byte above 7Eh shown as \xNN too.
std::string PlainAscii(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : host::VisibleText(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

bool DoorLogLine(const std::string& line) {
  return host::AppendLineKeptOpen("duskmoor.log", host::VisibleText(line));
}

void DoorLogClose() { host::CloseKeptLineFile(); }

void DoorStderrLine(const std::string& text, bool endLine) {
  std::string line = kMark + PlainAscii(text);
  if (endLine) {
    // A terminal in cooked mode turns LF into CR LF itself. Anything else gets CR LF: a
    // terminal in raw mode (the caller's, with --stdio) and a BBS that copies standard error
    // into the caller's stream need the CR, and a log still reads one line.
    line += host::TerminalOutputOf(2) == host::TerminalOutput::AddsCarriageReturn ? "\n" : "\r\n";
  }
  host::WriteStderr(line);
}

size_t DoorStderrEcho(uint8_t key) {
  const std::string shown = PlainAscii(std::string(1, static_cast<char>(key)));
  host::WriteStderr(shown);
  return shown.size();
}

void DoorStderrErase(size_t columns) {
  std::string erase;
  for (size_t i = 0; i < columns; ++i) erase += "\b \b";
  host::WriteStderr(erase);
}

void DoorStderrEndLine() { host::WriteStderr("\r\n"); }
