#!/usr/bin/env bash
# Builds the converter and its benchmarks in build/ and runs them: the whole converter against
# the I/O floor, on a terminal and redirected, with its peak memory (bench/whole_run.cpp), then
# against a block copy of the userbase (bench/block_floor.cpp), then the bytes sent to a
# terminal and a run over a slow link (bench/slow_link.cpp), then the conversion of single
# records (bench/convert_user_bench.cpp, Google Benchmark).
# Arguments go to whole_run: [RECORDS [ROUNDS]], default 100000 records and 7 rounds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"
cmake --preset dev >/dev/null
cmake --build --preset dev

echo "== whole runs =="
build/bench/whole_run "$@"

echo "== against a block copy, in ${TMPDIR:-/tmp} =="
build/bench/block_floor

echo "== the terminal over a slow link =="
build/bench/slow_link

echo "== one record =="
if [ -x build/bench/convert_user_bench ]; then
  build/bench/convert_user_bench
else
  echo "convert_user_bench was not built: Google Benchmark (Debian libbenchmark-dev) is missing"
fi
