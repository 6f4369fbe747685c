// The names in a folder, read one at a time.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace host {

// Reads through a small buffer of its own: the C library's folder stream takes 32 KiB of
// heap for every folder it opens, and each such block leaves a written page behind.
class FolderReader {
 public:
  explicit FolderReader(const std::string& folder);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // The next name ("." and ".." too, as the system gives them), or nullptr at the end or
  // when the folder cannot be read further. Valid until the next call.
  const char* Next();

 private:
  static constexpr size_t kBufferBytes = 2048;  // a node folder in one read
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0, filled_ = 0;
};

}  // namespace host
