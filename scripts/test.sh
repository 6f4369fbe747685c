#!/usr/bin/env bash
# Builds and runs every test: the suite plainly, under AddressSanitizer and
# UndefinedBehaviorSanitizer, cross-built for arm64 and armhf and run under qemu-user, and
# every libFuzzer target for a fixed number of runs from its small corpus.
# The builds take turns (they need the processors); each suite's tests run while the next
# one builds, and the suites' tests take turns too: each runs -j the processors, so two at
# once would leave every test half a processor. Prints one line per suite and per fuzz
# target, and a failure in full; the whole logs stay in build-logs/. Exits non-zero when
# anything failed.
#   DM_JOBS      build and test jobs (default: the machine's processors)
#   DM_FUZZ_RUNS inputs per fuzz target (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh test

jobs=${DM_JOBS:-$(nproc)}
fuzz_runs=${DM_FUZZ_RUNS:-20000}
logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

say() { printf '%-8s %s\n' "$1" "$2"; }
since() { local s=$(($SECONDS - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# A build's log without ninja's progress lines: the commands that failed and their errors.
show_build_failure() { grep -v '^\[[0-9]*/[0-9]*\] ' "$1" | tail -n 200; }

# ctest's report of the failed tests (each with its whole output) and its summary.
show_test_failures() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { show = ($0 ~ /\*\*\*|Not Run/) }
    /^ *Start +[0-9]+:/ { show = 0 }
    /tests passed, / { show = 1 }
    show' "$1"
}

build_suite() {  # name dir cmake-args...: configures and builds; false (with the log) on failure
  local name=$1 dir=$2; shift 2
  local t=$SECONDS log=$logs/$name.build.log
  if cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >"$log" 2>&1 &&
     cmake --build "$root/$dir" -j "$jobs" >>"$log" 2>&1; then
    say "$name" "built in $(since "$t")"
  else
    say "$name" "BUILD FAILED (log: ${log#"$root"/})"
    show_build_failure "$log"
    return 1
  fi
}

# Runs a built suite's tests in the background; its result line goes to $logs/<name>.result.
test_suite() {  # name dir
  local name=$1 dir=$2
  # The build folder is closed to other users, as a clone in root's home (mode 0700) is: a
  # test that runs a program as another user must first put it where that user can run it.
  chmod 0700 "$root/$dir"
  (
    exec 9>"$logs/.tests-running"
    flock 9  # until the suite before has finished its tests
    t=$SECONDS log=$logs/$name.test.log status=0
    ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 600 --no-tests=error >"$log" 2>&1 || status=$?
    counts=$(grep -o '[0-9]* tests failed out of [0-9]*' "$log" | awk '{print $1 " of " $NF}')
    skipped=$(grep -c '\*\*\*Skipped' "$log" || true)
    {
      if [ "$status" -eq 0 ]; then
        echo "passed: ${counts#* of } tests ($skipped skipped) in $(since "$t")"
      else
        echo "FAILED: ${counts:-?} tests failed ($skipped skipped) in $(since "$t") (log: ${log#"$root"/})"
      fi
      # Each skipped test and its reason.
      grep -A1 -h ': Skipped$' "$root/$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
        grep -v -e ': Skipped$' -e '^--$' | sort -u | sed 's/^/         skipped: /' || true
    } >"$logs/$name.result"
    exit "$status"
  ) &
  pids+=($!)
  names+=("$name")
}

pids=() names=() failed=()

# The benchmarks are built (so they keep compiling) but never run here.
build_suite plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_BENCH=ON && test_suite plain build || failed+=(plain)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build_suite asan build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_SANITIZE=ON && test_suite asan build-asan ||
  failed+=(asan)

for target in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
  arch=${target%%:*}
  build_suite "$arch" "build-$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo --toolchain "$root/cmake/${target#*:}.cmake" &&
    test_suite "$arch" "build-$arch" || failed+=("$arch")
done

fuzz_srcs=(fuzz/*.cpp)
if [ ! -e "${fuzz_srcs[0]}" ]; then
  say fuzz "no fuzz targets"
else
  targets=()
  for src in "${fuzz_srcs[@]}"; do targets+=("$(basename "$src" .cpp)"); done
  if build_suite fuzz build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_FUZZ=ON \
       -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
    for t in "${targets[@]}"; do
      # New inputs go to a scratch directory first on the list, so the committed corpus
      # is only read.
      work="$root/build-fuzz/work/$t" log=$logs/fuzz-$t.log
      rm -rf "$work"; mkdir -p "$work" "$root/build-fuzz/artifacts"
      corpus=()
      [ -d "$root/fuzz/corpus/$t" ] && corpus=("$root/fuzz/corpus/$t")
      if "$root/build-fuzz/$t" -runs="$fuzz_runs" -seed=1 -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
           -artifact_prefix="$root/build-fuzz/artifacts/$t-" "$work" "${corpus[@]}" >"$log" 2>&1; then
        say fuzz "$t: passed, $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n1 | cut -c6-)"
      else
        say fuzz "$t: FAILED (log: ${log#"$root"/})"
        # The fault and its stack, not the dictionary or the coverage lines before it.
        grep -v -e '^#[0-9]' -e '^###' -e '^"' -e '^INFO:' -e '^MERGE' "$log" | tail -n 80
        failed+=("fuzz $t")
      fi
    done
  else
    failed+=(fuzz)
  fi
fi

for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    say "$name" "$(cat "$logs/$name.result")"
  else
    say "$name" "$(cat "$logs/$name.result" 2>/dev/null || echo FAILED)"
    show_test_failures "$logs/$name.test.log"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]} ($(since "$started"))"
  exit 1
fi
echo "all suites passed ($(since "$started"))"
