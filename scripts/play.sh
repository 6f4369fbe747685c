#!/usr/bin/env bash
# Builds the door and plays it in this terminal on the demo realm in demo/realm/.
#
#   bash scripts/play.sh           play as the demo realm's sysop (a local call from DOOR.SYS)
#   bash scripts/play.sh --logon   local logon: type the name of any demo player (no host
#                                  game info file then: it would name the demo sysop)
#   bash scripts/play.sh --stdio   the terminal is the caller's line, as a Linux BBS runs
#                                  the door (DOOR32.SYS, no sysop console)
#   bash scripts/play.sh --new     start the demo realm over (players, bank, logs); needed
#                                  after three visits in a day, when the town turns you away
#
# The realm is kept between runs, so each visit on the same day counts towards the three.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=local
fresh=()
for arg in "$@"; do
  case "$arg" in
    --new) fresh=(--fresh) ;;
    --logon) mode=logon ;;
    --stdio) mode=stdio ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "play.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

# Only what building and playing need; the tests' tools come with scripts/test.sh.
bash scripts/setup.sh play

build=$root/build-play
mkdir -p "$build"
log="$build/play-configure.log"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
# DM_JOBS sets the build jobs; the machine's processors by default.
cmake --build "$build" -j "${DM_JOBS:-$(nproc)}" --target dmdoor dmedit mkrealm

# The host game's info file names the caller it hands over, and its names win over the one
# typed at a local logon: that logon gets none.
info=(--info)
if [ "$mode" = logon ]; then info=(); rm -f demo/realm/lord/info.1; fi
"$build/mkrealm" "${fresh[@]}" "${info[@]}" demo/realm

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "play.sh: the door plays in a terminal; run this from one" >&2
  exit 1
fi

cd demo/realm
case "$mode" in
  local) exec "$build/dmdoor" door.cfg ;;
  logon) exec "$build/dmdoor" door.cfg /L ;;
  stdio) exec "$build/dmdoor" --stdio door32.cfg ;;
esac
