#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all. Extra arguments go to Google
# Benchmark (e.g. --benchmark_filter=Visit).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDM_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target dm_bench
exec ./build-bench/dm_bench "$@"
