#!/usr/bin/env bash
# Builds the Debian package from the repository in one go, for this machine or for a
# Raspberry Pi's arm64 or armhf:
#   bash scripts/package.sh [amd64|arm64|armhf]  -> build-package-<arch>/duskmoor_<version>_<arch>.deb
# Install it with apt-get install ./build-package-<arch>/duskmoor_*.deb (as root). The
# Maintainer field is DEBFULLNAME <DEBEMAIL> as set now (else git's user.name and user.email,
# else a placeholder that lintian accepts; cmake/PackageMaintainer.cmake).
#   DM_JOBS  build jobs (default: the machine's processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

native=$(dpkg --print-architecture)
arch=${1:-$native}
toolchain=()
case "$arch" in
  "$native") ;;
  arm64) toolchain=(--toolchain "$root/cmake/aarch64-linux-gnu.cmake") ;;
  armhf) toolchain=(--toolchain "$root/cmake/arm-linux-gnueabihf.cmake") ;;
  *) echo "package.sh: architecture amd64, arm64 or armhf, not $arch" >&2; exit 2 ;;
esac

# The cross compilers and the arm libraries dpkg-shlibdeps looks up come with the test set-up.
if [ ${#toolchain[@]} -eq 0 ]; then
  bash scripts/setup.sh package
else
  bash scripts/setup.sh test
fi

dir=$root/build-package-$arch
mkdir -p "$dir"
# Progress to the logs; cmake's warnings and every error still reach the terminal.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDM_TESTS=OFF "${toolchain[@]}" >"$dir/configure.log" ||
  { cat "$dir/configure.log" >&2; exit 1; }
cmake --build "$dir" -j "${DM_JOBS:-$(nproc)}" --target dmdoor dmedit dm_docs >"$dir/build.log" ||
  { grep -v '^\[[0-9]*/[0-9]*\] ' "$dir/build.log" | tail -n 200 >&2; exit 1; }
rm -f "$dir"/duskmoor_*.deb
(cd "$dir" && cpack -G DEB >"$dir/cpack.log") || { cat "$dir/cpack.log" >&2; exit 1; }
deb=$(ls "$dir"/duskmoor_*_"$arch".deb)
echo "$deb"
echo "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
case "$(dpkg-deb -f "$deb" Maintainer)" in
  *@build.invalid\>) echo "(no DEBEMAIL nor git identity here: set DEBFULLNAME and DEBEMAIL to name yourself)" ;;
esac
