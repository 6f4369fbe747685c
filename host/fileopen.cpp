#include "host/fileopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/syscalls.h"

namespace host {

namespace {

OpenFailure FailureOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return OpenFailure::NotFound;
    case ELOOP:    // a symbolic link where none may be
    case ENXIO:    // a FIFO with no reader, a device with no driver
    case ENODEV:
    case EISDIR:
    case EOPNOTSUPP:  // a socket
      return OpenFailure::NotAFile;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
      return OpenFailure::Denied;
    default:
      return OpenFailure::Failed;
  }
}

bool Acceptable(const struct stat& st, NameRule rule) {
  return S_ISREG(st.st_mode) && (rule == NameRule::MayBeLink || st.st_nlink == 1);
}

int Fail(OpenFailure why, OpenFailure* failure, int err) {
  if (failure) *failure = why;
  errno = err;
  return -1;
}

// What AcceptOpened checks, with the status flags the descriptor was opened with known, so
// they need not be asked for; *st gets what fstat said.
bool AcceptOpenedWith(int fd, NameRule rule, int statusFlags, struct stat* st) {
  // The name may have changed between a look and the open: what counts is what was opened.
  if (sys::Fstat(fd, st) != 0 || !Acceptable(*st, rule)) {
    errno = EINVAL;
    return false;
  }
  if (sys::Fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    errno = EINVAL;
    return false;
  }
  return true;
}

// One open(2) and the checks on what it gave; *st gets the opened file's status.
// NothingElseAt, answered from `looked` (an lstat of the name just taken) where that is what
// it would look at: the name itself, or a name that is no link.
bool NothingElseAtLooked(const std::string& path, NameRule rule, bool creating, const struct stat* looked) {
  const bool own = rule == NameRule::OwnNameOnly || creating;
  if (!looked || (!own && S_ISLNK(looked->st_mode))) return NothingElseAt(path, rule, creating);
  return Acceptable(*looked, rule) || (rule == NameRule::MayBeLink && S_ISLNK(looked->st_mode));
}

int OpenOnce(const std::string& path, int flags, mode_t mode, NameRule rule, OpenFailure* failure, struct stat* st,
             const struct stat* looked = nullptr) {
  const bool create = (flags & O_CREAT) != 0;
  if (!NothingElseAtLooked(path, rule, create, looked)) return Fail(OpenFailure::NotAFile, failure, EINVAL);
  int oflags = flags | kOpenByNameFlags;
  if (rule == NameRule::OwnNameOnly || create) oflags |= O_NOFOLLOW;
  int fd = sys::Open(path.c_str(), oflags, mode);
  if (fd < 0) return Fail(FailureOf(errno), failure, errno);
  // F_SETFL changes only the status flags (O_APPEND, O_NONBLOCK, ...) and ignores the
  // access mode and the open-time flags, so the flags just given are what F_GETFL would say.
  if (!AcceptOpenedWith(fd, rule, oflags, st)) {
    sys::Close(fd);
    return Fail(OpenFailure::NotAFile, failure, EINVAL);
  }
  if (failure) *failure = OpenFailure::None;
  return fd;
}

}  // namespace

bool NothingElseAt(const std::string& path, NameRule rule, bool creating) {
  struct stat st{};
  // A creating open never follows a link, so it looks at the name itself.
  const bool own = rule == NameRule::OwnNameOnly || creating;
  if ((own ? sys::Lstat(path.c_str(), &st) : sys::Stat(path.c_str(), &st)) != 0) return true;
  return Acceptable(st, rule) || (rule == NameRule::MayBeLink && S_ISLNK(st.st_mode));
}

bool AcceptOpened(int fd, NameRule rule) {
  int fl = sys::Fcntl(fd, F_GETFL);
  if (fl == -1) {
    errno = EINVAL;
    return false;
  }
  struct stat st{};
  return AcceptOpenedWith(fd, rule, fl, &st);
}

namespace {

int OpenFileStat(const std::string& path, int flags, mode_t mode, NameRule rule, OpenFailure* failure, struct stat* st,
                 const struct stat* looked = nullptr) {
  const bool truncate = (flags & O_TRUNC) != 0;
  flags &= ~O_TRUNC;
  int fd = -1;
  if (!(flags & O_CREAT)) {
    fd = OpenOnce(path, flags, mode, rule, failure, st, looked);
  } else if (flags & O_EXCL) {
    fd = OpenOnce(path, flags, mode, rule, failure, st, looked);
  } else {
    // An existing file is opened by the rule; a missing one is made exclusively, never
    // through a link. Another process may make it in between: then it is opened after all.
    for (int tries = 0; tries < 2 && fd < 0; ++tries) {
      OpenFailure why = OpenFailure::None;
      fd = OpenOnce(path, flags & ~O_CREAT, mode, rule, &why, st, tries == 0 ? looked : nullptr);
      if (fd >= 0 || why != OpenFailure::NotFound) {
        if (failure) *failure = why;
        break;
      }
      fd = OpenOnce(path, flags | O_EXCL, mode, rule, &why, st);
      if (failure) *failure = why;
      if (fd < 0 && errno != EEXIST) break;
    }
    // Still there but not openable: a dangling link, or a name taken and dropped again.
    if (fd < 0 && errno == EEXIST) return Fail(OpenFailure::NotAFile, failure, EEXIST);
  }
  if (fd < 0) return -1;
  if (truncate) {
    if (sys::Ftruncate(fd, 0) != 0) {
      int err = errno;
      sys::Close(fd);
      return Fail(OpenFailure::Failed, failure, err);
    }
  }
  return fd;
}

}  // namespace

int OpenFile(const std::string& path, int flags, mode_t mode, NameRule rule, OpenFailure* failure,
             struct stat* opened) {
  struct stat st{};
  return OpenFileStat(path, flags, mode, rule, failure, opened ? opened : &st);
}

int OpenFileLooked(const std::string& path, int flags, mode_t mode, NameRule rule, const struct stat& looked,
                   OpenFailure* failure, struct stat* opened) {
  struct stat st{};
  return OpenFileStat(path, flags, mode, rule, failure, opened ? opened : &st, &looked);
}

namespace {

ReadResult ResultOf(OpenFailure f) {
  switch (f) {
    case OpenFailure::NotFound: return ReadResult::NotFound;
    case OpenFailure::NotAFile: return ReadResult::NotAFile;
    case OpenFailure::Denied: return ReadResult::Denied;
    default: return ReadResult::Failed;
  }
}

bool WithinLines(const std::string& data, const TextLimits& limits) {
  size_t lines = 0, run = 0;
  for (char c : data) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else if (++run > limits.MaxLineBytes) {
      return false;
    }
  }
  if (run > 0) ++lines;
  return lines <= limits.MaxLines;
}

}  // namespace

namespace {

ReadResult ReadText(const std::string& path, NameRule rule, const TextLimits& limits, std::string* data,
                    const struct stat* looked) {
  data->clear();
  OpenFailure why = OpenFailure::None;
  struct stat st{};
  int fd = OpenFileStat(path, O_RDONLY, 0, rule, &why, &st, looked);
  if (fd < 0) return ResultOf(why);
  ReadResult result = ReadResult::Ok;
  if (static_cast<uint64_t>(st.st_size) > limits.MaxBytes) {
    result = ReadResult::TooLarge;  // not a byte of it is read
  } else {
    // The size is only a hint (the file may be growing): the bound holds whatever it said.
    // Read straight into the string, one byte past the hint so that the end shows in the next
    // read; a file that grew goes on in 4 KiB steps. No buffer on the stack, and no copy.
    const size_t hint = static_cast<size_t>(st.st_size) + 1;
    while (data->size() <= limits.MaxBytes) {
      const size_t have = data->size();
      const size_t room = limits.MaxBytes + 1 - have;
      const size_t want = std::min(room, have < hint ? hint - have : size_t{4096});
      data->resize(have + want);
      ssize_t n = sys::Read(fd, data->data() + have, want);
      data->resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
      if (n < 0) {
        result = ReadResult::ReadFailed;
        break;
      }
      if (n == 0) break;
    }
    if (result == ReadResult::Ok && (data->size() > limits.MaxBytes || !WithinLines(*data, limits)))
      result = ReadResult::TooLarge;
  }
  sys::Close(fd);
  if (result != ReadResult::Ok) {
    data->clear();
    data->shrink_to_fit();
  }
  return result;
}

}  // namespace

ReadResult ReadTextFile(const std::string& path, NameRule rule, const TextLimits& limits, std::string* data) {
  return ReadText(path, rule, limits, data, nullptr);
}

ReadResult ReadTextFileLooked(const std::string& path, NameRule rule, const TextLimits& limits,
                              const struct stat& looked, std::string* data) {
  return ReadText(path, rule, limits, data, &looked);
}

ReadResult ReadFilePart(const std::string& path, NameRule rule, int64_t offset, size_t length, std::string* data) {
  data->clear();
  OpenFailure why = OpenFailure::None;
  int fd = OpenFile(path, O_RDONLY, 0, rule, &why);
  if (fd < 0) return ResultOf(why);
  ReadResult result = ReadResult::Ok;
  if (offset < 0) {
    result = ReadResult::ReadFailed;
  } else {
    data->resize(length);
    size_t done = 0;
    while (done < length) {
      ssize_t n = sys::Pread(fd, data->data() + done, length - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done < length) result = ReadResult::ReadFailed;
  }
  sys::Close(fd);
  if (result != ReadResult::Ok) data->clear();
  return result;
}

}  // namespace host
