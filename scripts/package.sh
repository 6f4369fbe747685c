#!/usr/bin/env bash
# Builds the Debian package from the repository in one go:
#   bash scripts/package.sh      -> build-package/duskmoor_<version>_<arch>.deb
# Install it with apt-get install ./build-package/duskmoor_*.deb (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

cmake -S "$root" -B "$root/build-package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDM_TESTS=OFF
cmake --build "$root/build-package" -j "$(nproc)" --target dmdoor dmedit
rm -f "$root"/build-package/duskmoor_*.deb
(cd "$root/build-package" && cpack -G DEB)
ls "$root"/build-package/duskmoor_*.deb
