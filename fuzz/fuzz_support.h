// Helpers the fuzz targets share: a scratch directory per fuzzing process, whole-file
// writes, and a caller whose bytes are the fuzz input and who hangs up when they run out.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/console.h"
#include "door/exit.h"

namespace fuzz {

// Made once per fuzzing process and removed when it exits.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/dmfuzz.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string made;
    made = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return made + "/";
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.flush();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller types the given bytes, then hangs up.
class ScriptLink : public SerialLink {
 public:
  ScriptLink(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void SendByte(uint8_t) override { ++sent_; }
  bool ByteReady() override { return pos_ < size_; }
  int16_t ReadByte() override { return pos_ < size_ ? data_[pos_++] : -1; }
  bool CarrierPresent() override { return pos_ < size_; }
  bool Exhausted() const { return pos_ >= size_; }
  size_t Sent() const { return sent_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t sent_ = 0;
};

// Ends the run once the caller has hung up, as the real guard does on lost carrier.
class HangUpGuard : public WaitGuard {
 public:
  explicit HangUpGuard(ScriptLink& link) : link_(link) {}
  void BeginWait() override { Check(); }
  void IdleTick() override { Check(); }

 private:
  void Check() {
    if (!link_.CarrierPresent()) EndProgram();
  }
  ScriptLink& link_;
};

}  // namespace fuzz
