#!/bin/bash
# Fails when product code makes a system call anywhere but host/syscalls.cpp: the code outside
# host/ goes through host/'s functions, and host/ through the table in syscalls.cpp, where
# EINTR is dealt with and tests can replace a call by name.
#   check.sh <source folder>
set -u
root=${1:?usage: check.sh SOURCE_FOLDER}


calls="open openat creat close read write pread pwrite readv writev recv send recvfrom sendto
  recvmsg sendmsg socket connect bind listen accept accept4 getsockopt setsockopt shutdown
  fcntl ioctl fstat fstatat lstat stat statx access faccessat ftruncate truncate fsync
  fdatasync fchown chown fchmod chmod rename renameat renameat2 unlink unlinkat mkdir mkdirat
  rmdir readlink readlinkat realpath chdir fchdir getcwd opendir fdopendir readdir closedir
  getdents getdents64 dup dup2
  dup3 pipe pipe2 poll ppoll select pselect epoll_wait tcgetattr tcsetattr tcflush tcdrain
  tcgetpgrp tcsetpgrp tcgetsid cfsetispeed cfsetospeed cfmakeraw isatty ttyname getsid
  setsid getpgrp getpid getppid getuid geteuid getgid getegid kill raise sigaction
  sigprocmask signal alarm setitimer nanosleep usleep sleep clock_gettime gettimeofday time
  mmap munmap fork vfork execv execve execvp waitpid _exit flock lockf lseek close_range
  setpgid ttyname_r"
# Inside host/ these are allowed: they only fill a termios struct, the system is not asked.
host_allowed="cfmakeraw cfsetispeed cfsetospeed"
# A name called as a free function (or with :: before it), not a member or another
# namespace's function of the same name.
pattern() { echo "(^|[^A-Za-z0-9_.>:])(::)?($(echo $* | tr ' ' '|'))[[:space:]]*\\("; }
# The standard library's own ways to the files and the system pass the table just the same.
library="std::filesystem::|std::(i|o)?fstream|(^|[^A-Za-z0-9_.>:])(::)?(fopen|freopen|popen|system)[[:space:]]*\\("
outside_call="$(pattern $calls)|$library"
host_call="$(pattern $(for c in $calls; do [[ " $host_allowed " == *" $c "* ]] || echo $c; done))|$library"

cd "$root" || exit 2
status=0
scanned=0
while IFS= read -r -d '' src; do
  src=${src#./}
  scanned=$((scanned + 1))
  case $src in
    host/syscalls.cpp) continue ;;  # the table itself
    host/*) call=$host_call ;;
    *) call=$outside_call ;;
  esac
  # What a comment or a string says is no call.
  hits=$(sed -E -e 's/"([^"\\]|\\.)*"/""/g' -e 's#/\*.*\*/##g' -e 's#//.*$##' "$src" | grep -nE "$call")
  if [[ -n $hits ]]; then
    status=1
    while IFS= read -r hit; do echo "$src:$hit"; done <<<"$hits"
  fi
done < <(find door game editor records host -name '*.cpp' -print0 -o -name '*.h' -print0 2>/dev/null)
if [[ $scanned -eq 0 ]]; then
  echo "no product sources under $root"
  exit 2
fi
if [[ $status -ne 0 ]]; then
  echo "System calls outside the table (outside host/ through a host function, inside it through host/syscalls.h)"
  exit 1
fi
echo "No system call outside the table in $scanned files"
