#!/usr/bin/env bash
# The check before a commit: every C++ file as Debian's clang-format writes it, the normal build
# (preset dev, in build/) and its whole suite. No fuzzing, no sanitizers, no other platform:
# those are in the whole gate, scripts/test.sh, which runs this first. Installs what it needs
# when it is missing. Says its time at the end.
# CHECK_JOBS: parallel tests (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# locales: the sources localedef makes the ISO-8859-1 locale of the tests from. bindfs and
# fuse3: a mirror of a folder (FUSE), through which the userbase must still be known;
# libfuse3-dev: the tests' own mirrors; strace: a signal delivered at one system call.
packages=(cmake ninja-build g++ clang-format pkg-config libgtest-dev libbenchmark-dev libvterm-dev
          locales bindfs fuse3 libfuse3-dev strace)
# --packages: print the Debian packages this script needs, and stop (scripts/test.sh installs
# every part's at once, before any of them runs).
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }
bash scripts/install-packages.sh "${packages[@]}"

echo "== format of every C++ file =="
# With the repository's .clang-format; a file that it would change is named with the change.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "every C++ file as clang-format writes it"

echo "== normal build (preset dev) and its whole suite =="
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "${CHECK_JOBS:-$(nproc)}"

echo "scripts/check.sh: format, build and suite passed in $((SECONDS - started)) s"
