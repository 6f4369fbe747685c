#include "host/folder.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstddef>

#include "host/syscalls.h"

namespace host {

FolderReader::FolderReader(const std::string& folder)
    : fd_(sys::Open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY)) {
  if (fd_ >= 0) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
}

FolderReader::~FolderReader() {
  if (fd_ >= 0) sys::Close(fd_);
}

const char* FolderReader::Next() {
  if (fd_ < 0) return nullptr;
  if (at_ >= filled_) {
    const ssize_t n = sys::Getdents64(fd_, buffer_.get(), kBufferBytes);
    if (n <= 0) return nullptr;
    filled_ = static_cast<size_t>(n);
    at_ = 0;
  }
  // Records are whole, 8-byte aligned and each says its own length; one that does not fit
  // what was read ends the listing rather than being read past.
  if (filled_ - at_ < offsetof(dirent64, d_name) + 1) return nullptr;
  const auto* e = reinterpret_cast<const dirent64*>(buffer_.get() + at_);
  if (e->d_reclen == 0 || e->d_reclen > filled_ - at_) return nullptr;
  at_ += e->d_reclen;
  return e->d_name;
}

}  // namespace host
