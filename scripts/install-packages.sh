#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet, after
# saying which and why; with sudo when not root. Every package a script asks for is listed
# below with what it is for.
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

missing=()
for package in "$@"; do
  if [ -z "${purpose[$package]:-}" ]; then
    echo "install-packages.sh: $package has no purpose listed here; add it" >&2
    exit 1
  fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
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
echo "Installing ${#missing[@]} missing Debian packages with apt-get ($how):"
for package in "${missing[@]}"; do
  printf '  %-24s for %s\n' "$package" "${purpose[$package]}"
done
# Another apt-get (a second test run, the system's own updates) may hold dpkg's lock: wait for it
# rather than fail the run.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock_wait[@]}" update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y \
  --no-install-recommends "${missing[@]}"
