#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for one job:
#   setup.sh play   build the programs and play the demo (the compiler, CMake, Ninja)
#   setup.sh package the above and what cpack's Debian package needs (dpkg-shlibdeps, file)
#   setup.sh test   build and run every test: the above, GoogleTest, libvterm, clang for the
#                   fuzzers, the arm64 and armhf cross compilers with their libraries, qemu-user
#                   to run them, and what the install test checks a package with
# Quick when everything is already there: apt is only asked when a package is missing.
set -euo pipefail
job=${1:-test}

play=(build-essential cmake ninja-build)
test=(
  "${play[@]}" pkgconf
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev tmux
  clang libclang-rt-dev
  util-linux procps strace
  # the arm builds, run under user-mode emulation
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static binfmt-support
  libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 libstdc++6:arm64
  libgtest-dev:armhf libgmock-dev:armhf libvterm-dev:armhf libstdc++6:armhf
  # the install test: man pages, cpack -G DEB (dpkg-shlibdeps, file), lintian
  man-db groff-base mandoc dpkg-dev file lintian
)
case "$job" in
  play) packages=("${play[@]}") ;;
  package) packages=("${play[@]}" dpkg-dev file) ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: setup.sh play|package|test" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  as_root=(false)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if [ "${as_root[*]}" = false ]; then
    echo "setup: missing packages (${missing[*]}) and not root; run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The arm libraries come from Debian's own archive for those architectures.
  if [ "$job" = test ]; then
    for arch in arm64 armhf; do
      dpkg --print-foreign-architectures | grep -qx "$arch" || "${as_root[@]}" dpkg --add-architecture "$arch"
    done
  fi
  echo "setup: reading Debian's package lists" >&2
  "${as_root[@]}" apt-get update -qq
  # What apt fetches and how much, a line a package, then one line as it unpacks and sets
  # them up; all it said is shown when it fails.
  log=$(mktemp)
  if ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" 2>&1 | tee "$log" | awk '
    function say(s) { print "setup: " s > "/dev/stderr"; fflush("/dev/stderr") }
    / newly installed, / { total = $3 }
    /^Need to get / || /^After this operation, / || /^Fetched / { say($0) }
    /^Get:[0-9]+ / {
      size = substr($0, index($0, "["))
      say(sprintf("fetching %d/%d %s %s %s", substr($1, 5), total, $6 == "all" ? $5 : $5 ":" $6, $7, size))
    }
    /^Unpacking / && !unpacking++ { say("unpacking the packages") }
    /^Setting up / && !setting++ { say("setting them up") }
    /^[EW]: / { say($0) }'; then
    echo "setup: apt-get install failed:" >&2
    tail -n 40 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# The arm test programs run through qemu-user, found by the kernel's binfmt_misc.
if [ "$job" = test ]; then
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" ||
      { echo "setup: cannot mount $binfmt; the arm suites need it" >&2; exit 1; }
  fi
  for emulator in qemu-aarch64 qemu-arm; do
    if ! grep -qx enabled "$binfmt/$emulator" 2>/dev/null; then
      "${as_root[@]}" update-binfmts --enable "$emulator" >/dev/null ||
        { echo "setup: cannot register $emulator with binfmt_misc" >&2; exit 1; }
    fi
  done
fi
