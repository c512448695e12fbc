#!/usr/bin/env bash
# The Windows build and its tests, run from scripts/test.sh after the POSIX build in build/.
# Installs what it needs when it is missing: the mingw-w64 cross compiler (POSIX threads
# variant, for std::thread and friends), wine64 to run the results, and the GoogleTest source
# (Debian googletest), built here for mingw since Debian has no mingw GoogleTest. Then it
# cross-builds build-windows/qlmtovel.exe with its unit tests, runs those under wine, and runs
# the end-to-end tests of qlmtovel.exe under wine from build/ (its pseudo-terminal harness).
# Wine keeps its state in a temporary WINEPREFIX, removed at the end; its messages are off.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh g++-mingw-w64-x86-64-posix wine64 googletest

wine_dir=/usr/lib/wine
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
stop_wine() {
  "$wine_dir/wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  # build/ runs no wine tests of its own: they need the prefix made here.
  cmake -S . -B build -DQLM_WINDOWS_PROGRAM= >/dev/null 2>&1 || true
}
trap stop_wine EXIT

started=$(date +%s)
echo "== Windows build (mingw-w64) =="
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLM_TESTS=ON -DQLM_WERROR=ON >/dev/null
cmake --build build-windows

echo "== wine =="
# The prefix is made before the first test, and wholly: wineboot returns while the rest of the
# set-up goes on, and a run started meanwhile waits for it and shows wine's own message on the
# screen under test. Then one server stays for every run of the tests, with wine's services
# started beside it here: started by the first test instead, they would keep that test's output
# pipes open for as long as they run.
boot_started=$(date +%s)
"$wine_dir/wine64" wineboot -i >/dev/null 2>&1
"$wine_dir/wineserver" -w
"$wine_dir/wineserver" -p
"$wine_dir/wine64" wineboot >/dev/null 2>&1
echo "wine prefix made in $(($(date +%s) - boot_started)) s"

echo "== Windows unit tests under wine =="
ctest --test-dir build-windows --output-on-failure

echo "== qlmtovel.exe end to end under wine =="
cmake -S . -B build -G Ninja -DQLM_WINDOWS_PROGRAM="$PWD/build-windows/qlmtovel.exe" >/dev/null
cmake --build build --target wine_runs_tests
ctest --test-dir build -L wine --output-on-failure -j "$(nproc)"
echo "Windows part took $(($(date +%s) - started)) s"
