#!/usr/bin/env bash
# Builds the converter and its benchmarks in build/ and runs them: the whole converter against
# the I/O floor, on a terminal and redirected, with its peak memory (bench/whole_run.cpp), then
# against the block copy of the userbase and the list against the conversion, on tmpfs and on
# the disk (bench/block_floor.cpp), then the bytes sent to a terminal and a run over a slow link
# (bench/slow_link.cpp), the conversion of single records (bench/convert_user_bench.cpp, Google
# Benchmark), and the page against the release build (bench/web_page.mjs) where the page is
# built (scripts/test-web.sh).
# Arguments go to whole_run: [RECORDS [ROUNDS]], default 100000 records and 7 rounds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libvterm-dev)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"
cmake --preset dev >/dev/null
cmake --build --preset dev

echo "== whole runs (load average: $(cut -d' ' -f1-3 /proc/loadavg)) =="
build/bench/whole_run "$@"

# The floor on tmpfs and on the disk the build lies on: the disk's figures hold the flush.
disk=build/bench-disk
mkdir -p "$disk"
echo "== against a block copy, on tmpfs =="
if [ -d /dev/shm ]; then
  TMPDIR=/dev/shm build/bench/block_floor
else
  echo "no /dev/shm: no tmpfs to run it on"
fi
echo "== against a block copy, on the disk ($disk) =="
TMPDIR=$PWD/$disk build/bench/block_floor
rmdir "$disk" 2>/dev/null || true

echo "== the terminal over a slow link =="
build/bench/slow_link

echo "== one record =="
if [ -x build/bench/convert_user_bench ]; then
  build/bench/convert_user_bench
else
  echo "convert_user_bench was not built: Google Benchmark (Debian libbenchmark-dev) is missing"
fi

echo "== the page against the release build =="
if [ -f build-web/page/index.html ] && [ -d web/node_modules ] && command -v node >/dev/null; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target qlmtovel
  node bench/web_page.mjs
else
  echo "the page is not built: scripts/test-web.sh builds it (and what its benchmark needs)"
fi
