#!/usr/bin/env bash
# Builds and runs the whole test suite: plain, then under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every libFuzzer target for a fixed number of runs from
# its small corpus. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

jobs=$(nproc)
fuzz_runs=${DM_FUZZ_RUNS:-20000}

step() { printf '\n=== %s ===\n' "$*"; }

run_suite() {
  local dir=$1; shift
  step "configure $dir $*"
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@"
  step "build $dir"
  cmake --build "$root/$dir" -j "$jobs"
  step "test $dir"
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 300 --no-tests=error
}

# The benchmarks are built (so they keep compiling) but never run here.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_BENCH=ON

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_SANITIZE=ON

step "fuzz targets"
fuzz_srcs=(fuzz/*.cpp)
if [ ! -e "${fuzz_srcs[0]}" ]; then
  echo "no fuzz targets"
else
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDM_FUZZ=ON
  targets=()
  for src in "${fuzz_srcs[@]}"; do
    targets+=("$(basename "$src" .cpp)")
  done
  cmake --build "$root/build-fuzz" -j "$jobs" --target "${targets[@]}"
  failed=0
  for t in "${targets[@]}"; do
    # New inputs go to a scratch directory first on the list, so the committed corpus
    # is only read.
    work="$root/build-fuzz/work/$t"
    rm -rf "$work"; mkdir -p "$work" "$root/build-fuzz/artifacts"
    corpus=()
    [ -d "$root/fuzz/corpus/$t" ] && corpus=("$root/fuzz/corpus/$t")
    step "fuzz $t ($fuzz_runs runs)"
    if "$root/build-fuzz/$t" -runs="$fuzz_runs" -seed=1 -timeout=10 -rss_limit_mb=2048 \
         -max_len=4096 -print_final_stats=1 \
         -artifact_prefix="$root/build-fuzz/artifacts/$t-" "$work" "${corpus[@]}" \
         >"$root/build-fuzz/$t.log" 2>&1; then
      tail -n 12 "$root/build-fuzz/$t.log"
      echo "fuzz $t: passed"
    else
      tail -n 60 "$root/build-fuzz/$t.log"
      echo "fuzz $t: FAILED"
      failed=$((failed + 1))
    fi
  done
  echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
  [ "$failed" -eq 0 ]
fi

step "all suites passed"
