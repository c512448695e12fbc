#!/usr/bin/env bash
# Installs what the tests need when it is missing, then builds and runs the whole suite three
# ways: the fuzz targets for a bounded time, an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and a normal build; then the Windows build and its tests under wine
# (scripts/test-windows.sh). The fuzz targets take clang 15: clang 14 lacks std::source_location.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang-15 libclang-common-15-dev pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev)
bash scripts/install-packages.sh "${packages[@]}"

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== fuzz targets (${fuzz_seconds} s each) =="
CXX=clang++-15 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQLM_FUZZ=ON -DQLM_TESTS=OFF -DQLM_BENCH=OFF >/dev/null
cmake --build build-fuzz
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  corpus=$(mktemp -d)
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done

echo "== sanitizer build =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQLM_SANITIZE=ON -DQLM_TESTS=ON -DQLM_BENCH=OFF >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== normal build =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLM_TESTS=ON -DQLM_BENCH=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/test-windows.sh
