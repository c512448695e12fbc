#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet, after
# saying which and why; with sudo when not root. Every package a script asks for is listed
# below with what it is for.
#
# Two runs at once (the release check's two clones, a second test run, the system's own
# updates) must not fail each other: a run takes a lock on one path that every clone shares,
# looks at what is missing only once it holds it (so that the second installs nothing the first
# has just installed), and waits for apt's own locks, those of dpkg and of the package lists.
# Where nothing is missing it takes no lock and ends at once.
# QLM_PACKAGES_LOCK: that path (default /run/lock/qlmtovel-packages.lock).
# QLM_APT_WAIT: how many seconds it waits for a lock (default 900).
set -euo pipefail

declare -A purpose=(
  [cmake]="the build (CMake)"
  [ninja-build]="the build (Ninja)"
  [g++]="the compiler"
  [clang-15]="the fuzz targets (libFuzzer) and the clang builds of the build matrix"
  [libclang-common-15-dev]="the fuzz targets (libFuzzer's runtime)"
  [clang-format]="checking that every C++ file is formatted as .clang-format says"
  [pkg-config]="finding libvterm"
  [libgtest-dev]="the test suite (GoogleTest)"
  [googletest]="GoogleTest's sources, built for the arm64 and Windows unit tests"
  [libvterm-dev]="the tests that render the terminal (libvterm)"
  [libbenchmark-dev]="the benchmarks of single records (Google Benchmark)"
  [mandoc]="checking the manual page (mandoc -T lint)"
  [groff-base]="checking the manual page (groff -man -ww)"
  [dpkg-dev]="the Debian package's dependencies (dpkg-shlibdeps, run by cpack)"
  [lintian]="checking the Debian package"
  [g++-aarch64-linux-gnu]="the static arm64 build (cross compiler)"
  [qemu-user]="running the arm64 programs here (qemu-aarch64)"
  [g++-mingw-w64-x86-64-posix]="the Windows build (mingw-w64 cross compiler, POSIX threads)"
  [wine64]="running the Windows build's tests here (wine)"
  [emscripten]="the web page's build (WebAssembly) and the build matrix's compile of the shared sources"
  [chromium]="the browser tests of the web page (headless)"
  [firefox-esr]="the browser tests of the web page in a second engine (headless Firefox, WebDriver BiDi)"
  [nodejs]="the browser tests and xterm.js (Node.js, npm packages)"
  [npm]="the pinned npm packages of the web page (xterm.js, puppeteer-core)"
  [libc++-15-dev]="the build matrix's build with clang and LLVM's C++ library (libc++)"
  [libc++abi-15-dev]="the build matrix's build with clang and LLVM's C++ library (libc++abi)"
  [locales]="the locale sources the tests make an ISO-8859-1 locale from (localedef)"
  [zsh]="checking the zsh completion"
  [unzip]="checking the Windows zip"
  [zip]="the Windows and web zips of the downloads (zip -X, scripts/release.sh)"
  [bindfs]="the test of a userbase seen through a mirror of its folder (a FUSE mount)"
  [fuse3]="mounting and unmounting that mirror (fusermount3)"
  [libfuse3-dev]="the tests' own FUSE mirrors (inode numbers of their own, whole-second times)"
  [strace]="the tests that deliver a signal at each system call of the target's opening (strace -e inject)"
)

for package in "$@"; do
  if [ -z "${purpose[$package]:-}" ]; then
    echo "install-packages.sh: $package has no purpose listed here; add it" >&2
    exit 1
  fi
done

missing=()
find_missing() {
  missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
}
find_missing "$@"
((${#missing[@]})) || exit 0

sudo=()
how="as root"
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing, and installing them takes root (there is no sudo):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
  how="with sudo"
fi

wait_seconds=${QLM_APT_WAIT:-900}
lock=${QLM_PACKAGES_LOCK:-/run/lock/qlmtovel-packages.lock}
# /run/lock takes files from everyone; a lock file is opened for reading only, so that a run as
# root and one with sudo share the one whichever of them made it.
[ -e "$lock" ] || (umask 022 && : >>"$lock") 2>/dev/null || "${sudo[@]}" sh -c 'umask 022; : >>"$1"' sh "$lock"
exec 9<"$lock"
if ! flock -n 9; then
  echo "install-packages.sh: another install of the project's packages runs; waiting for it ($lock)"
  flock -w "$wait_seconds" 9 || {
    echo "install-packages.sh: $lock still held after $wait_seconds s" >&2
    exit 1
  }
fi
# What the other run installed meanwhile is not missing any more.
find_missing "$@"
((${#missing[@]})) || exit 0

echo "Installing ${#missing[@]} missing Debian packages with apt-get ($how):"
for package in "${missing[@]}"; do
  printf '  %-24s for %s\n' "$package" "${purpose[$package]}"
done

# Who holds a lock file: the processes fuser names, with their command lines.
lock_holder() {
  local pids pid
  pids=$(fuser "$1" 2>/dev/null | tr -s ' ' || true)
  [ -n "$pids" ] || pids=$(pgrep -x 'apt-get|apt|dpkg|unattended-upgr' | tr '\n' ' ' || true)
  for pid in $pids; do
    printf '%s (%s) ' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)"
  done
}

# apt-get update takes the lock of the package lists, for which apt has no timeout of its own
# (DPkg::Lock::Timeout waits for dpkg's lock only): while it says that lock is held, try again.
update_log=$(mktemp)
trap 'rm -f "$update_log"' EXIT
waited=0
until "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$wait_seconds" update >"$update_log" 2>&1; do
  if ! grep -q 'Could not get lock\|Unable to lock' "$update_log"; then
    cat "$update_log" >&2
    exit 1
  fi
  if ((waited >= wait_seconds)); then
    cat "$update_log" >&2
    echo "install-packages.sh: the package lists are still locked after $waited s" >&2
    exit 1
  fi
  ((waited % 30)) ||
    echo "install-packages.sh: the package lists are locked, held by $(lock_holder /var/lib/apt/lists/lock)-- waiting"
  sleep 2
  waited=$((waited + 2))
done
tail -n 1 "$update_log"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$wait_seconds" \
  install -y --no-install-recommends "${missing[@]}"
