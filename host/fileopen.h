// Opening files by name. Every such name is outside input: anyone who can write a realm's
// folder can leave a symbolic link, a hard link, a FIFO or a device there, or a file that
// never ends. So every open by name goes through here: it never blocks (a FIFO or a device
// is refused before it is opened, and checked again on the open descriptor), it accepts
// only a regular file, it never follows a link where the caller says the name must be the
// file's own, and it reads no more than the caller's bound.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class NameRule {
  // A link at the name is followed: the record files (one realm linked into several node
  // folders) and the files that are only read.
  MayBeLink,
  // The name must be the file's only one: no symbolic link at the last component and no
  // second hard link. For every file that is created, appended to, truncated or rewritten,
  // so that a planted link can never turn a write against another file.
  OwnNameOnly,
};

enum class OpenFailure {
  None,
  NotFound,  // nothing at the name (or a directory on the way is missing)
  NotAFile,  // something is there, but no regular file of its own: a FIFO, a device, a
             // directory, a symbolic or hard link where OwnNameOnly forbids one
  Denied,    // permissions, or the file is busy
  Failed,    // anything else
};

// open(2) with `flags` (access mode, O_CREAT, O_EXCL, O_APPEND, O_TRUNC) on exactly `path`.
// Returns the descriptor, blocking and close-on-exec, or -1 with *failure (when given) set
// and errno as the failing call left it; *opened (when given) gets what was opened, as fstat
// said. O_TRUNC is applied only once the checks passed.
// With O_CREAT a missing file is created without following a link, whatever the rule: a
// dangling link is never a way to make a file somewhere else.
int OpenFile(const std::string& path, int flags, mode_t mode, NameRule rule, OpenFailure* failure = nullptr,
             struct stat* opened = nullptr);

// OpenFile for a name the caller has just looked at with lstat(2): `looked` stands in for the
// look taken before the open (a link under MayBeLink is still followed and looked at). What
// was opened is checked as always.
int OpenFileLooked(const std::string& path, int flags, mode_t mode, NameRule rule, const struct stat& looked,
                   OpenFailure* failure = nullptr, struct stat* opened = nullptr);

// For code that must make the open(2) call itself (the editor's, through its seam for
// faults): the flags OpenFile adds to every open, and the check it makes on what was
// opened. AcceptOpened is true for a regular file (with one name only under OwnNameOnly)
// and then makes the descriptor blocking again; on false, errno is EINVAL and fd is still
// open, for the caller to close.
inline constexpr int kOpenByNameFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
bool AcceptOpened(int fd, NameRule rule);
// The look OpenFile takes before it opens: false when something the rule refuses is at the
// name (a FIFO, a device, a directory; under OwnNameOnly a link too), which is then not
// opened at all. Opening a device can itself do something: a serial line raises DTR, and
// drops it again on close.
bool NothingElseAt(const std::string& path, NameRule rule, bool creating = false);

// A bound on a text file, as its format allows. The file is refused whole when it goes
// beyond any of them.
struct TextLimits {
  size_t MaxBytes;
  size_t MaxLines;      // line feeds (a last line without one counts too)
  size_t MaxLineBytes;  // bytes between two line feeds
};
// Drop files, duskmoor.1, duskmoor.mnt, the info file, the door configuration: a few dozen
// short lines each. These bounds are far beyond anything a real writer makes.
inline constexpr TextLimits kSmallTextLimits{64 * 1024, 400, 4096};

enum class ReadResult { Ok, NotFound, NotAFile, Denied, Failed, TooLarge, ReadFailed };
// Opens like OpenFile (read-only) and reads the whole file into *data. TooLarge when the
// file goes beyond `limits`: then at most MaxBytes + 1 bytes were read.
ReadResult ReadTextFile(const std::string& path, NameRule rule, const TextLimits& limits, std::string* data);
// ReadTextFile with the look before the open taken from `looked`, as OpenFileLooked.
ReadResult ReadTextFileLooked(const std::string& path, NameRule rule, const TextLimits& limits,
                              const struct stat& looked, std::string* data);
// Reads `length` bytes at `offset` of a regular file; ReadFailed when fewer are there.
ReadResult ReadFilePart(const std::string& path, NameRule rule, int64_t offset, size_t length, std::string* data);
// True for the results that mean the file could not be opened (rather than read).
inline bool IsOpenFailure(ReadResult r) {
  return r == ReadResult::NotFound || r == ReadResult::NotAFile || r == ReadResult::Denied || r == ReadResult::Failed;
}

}  // namespace host
