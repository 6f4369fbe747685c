#!/usr/bin/env bash
# Builds the benchmarks and runs them all: the Google Benchmark programs in the process, then
# the door as whole processes on a pseudo-terminal and a socket. Arguments after `--process`
# go to dm_procbench (e.g. --idle-seconds 5); the others go to Google Benchmark (e.g.
# --benchmark_filter=Visit). Built as the door ships (RelWithDebInfo: -O2). A whole run took
# six minutes on a busy machine (realms of a million players are built and read). Needs only what
# building the door needs (scripts/setup.sh play), Google Benchmark and strace; the tests
# are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
missing=()
for p in libbenchmark-dev strace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: installing ${missing[*]}" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
gbench=() process=()
while [ $# -gt 0 ]; do
  if [ "$1" = --process ]; then
    shift
    process=("$@")
    break
  fi
  gbench+=("$1")
  shift
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_BENCH=ON -DDM_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target dm_bench dm_procbench dm_static_baseline dm_read_floor dmdoor \
  dm_door_static_pie dm_door_registered_frames dm_door_no_settle
echo "tree: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!bench/RESULTS.md' || echo ' with changes not committed')"
echo "load average before: $(cat /proc/loadavg)"
echo "CPUs this run may use: $(taskset -pc $$ 2>/dev/null | sed 's/.*: //' || nproc)"
./build-bench/dm_bench "${gbench[@]}"
./build-bench/dm_procbench --door build-bench/dmdoor --baseline build-bench/dm_static_baseline \
  --floor build-bench/dm_read_floor --entry-door build-bench/dm_door_no_settle "${process[@]}"
if [ ${#process[@]} -eq 0 ]; then
  echo
  echo "=== the same door linked static-pie: start-up, hang-up and the crowd ==="
  ./build-bench/dm_procbench --door build-bench/dm_door_static_pie --baseline build-bench/dm_static_baseline \
    --only startup --only hangup --only crowd --crowd 200 --no-verdicts
  echo
  echo "=== the same door linked plain static with its unwind tables registered at start: hang-up only ==="
  ./build-bench/dm_procbench --door build-bench/dm_door_registered_frames --baseline build-bench/dm_static_baseline \
    --only hangup --no-verdicts
fi
echo "run.sh took ${SECONDS} s"
