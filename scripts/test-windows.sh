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

packages=(g++-mingw-w64-x86-64-posix wine64 googletest mandoc zip unzip)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"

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

echo "== the Windows zip =="
# What a Windows sysop downloads: a Release build's cpack -G ZIP, unpacked and run as it is.
cmake -S . -B build-windows-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQLM_TESTS=OFF -DQLM_BENCH=OFF >/dev/null
cmake --build build-windows-release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows-release/CMakeCache.txt)
zip_name=qlmtovel-$version-windows-x86_64
(cd build-windows-release && cpack -G ZIP >/dev/null)
unpacked=$(mktemp -d)
unzip -q "build-windows-release/$zip_name.zip" -d "$unpacked"
zip_fail() {
  echo "Windows zip: $*" >&2
  exit 1
}
unzip -l "build-windows-release/$zip_name.zip"
listed=$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')
[ "$listed" = "./$zip_name/LICENSE.txt ./$zip_name/README.txt ./$zip_name/qlmtovel-completion.ps1 ./$zip_name/qlmtovel.exe ./$zip_name/qlmtovel.html ./$zip_name/users.qlm " ] ||
  zip_fail "it holds $listed"
zipped=$unpacked/$zip_name
# README.txt is the Windows zip's own README with every line ended by CR LF, LICENSE.txt the
# licence, qlmtovel.html the manual page made HTML, naming the files beside it.
sed "s/@PROJECT_VERSION@/$version/g; s/\$/\r/" doc/README-windows.txt.in | cmp - "$zipped/README.txt" ||
  zip_fail "README.txt is not doc/README-windows.txt.in in CR LF"
grep -q '<title>QLMTOVEL(1)</title>' "$zipped/qlmtovel.html" || zip_fail "qlmtovel.html is no manual page"
grep -q '<i>users.qlm</i>' "$zipped/qlmtovel.html" || zip_fail "qlmtovel.html does not name users.qlm"
sed 's/$/\r/' LICENSE | cmp - "$zipped/LICENSE.txt" || zip_fail "LICENSE.txt is not the licence in CR LF"
sed 's/$/\r/' doc/completion/qlmtovel-completion.ps1 | cmp - "$zipped/qlmtovel-completion.ps1" ||
  zip_fail "qlmtovel-completion.ps1 is not doc/completion/qlmtovel-completion.ps1 in CR LF"
cmp sample/users.qlm "$zipped/users.qlm" || zip_fail "users.qlm is not the sample"
# Stripped, and static: it needs no DLL but those of Windows itself.
objdump=x86_64-w64-mingw32-objdump
"$objdump" -h "$zipped/qlmtovel.exe" | grep -q '\.debug' && zip_fail "qlmtovel.exe has debug sections"
"$objdump" -t "$zipped/qlmtovel.exe" | grep -q '^\[' && zip_fail "qlmtovel.exe has a symbol table"
dlls=$("$objdump" -p "$zipped/qlmtovel.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
    *) zip_fail "qlmtovel.exe needs $dll" ;;
  esac
done
echo "qlmtovel.exe: $(stat -c %s "$zipped/qlmtovel.exe") bytes, stripped, needs only $(echo $dlls)"
# The sample converted under wine from the unpacked zip, with the keys from a pipe, is the
# POSIX build's USERS.DAT.
[ -x build/qlmtovel ] || { cmake --preset dev >/dev/null && cmake --build --preset dev --target qlmtovel; }
printf '\r\r ' | build/qlmtovel sample/users.qlm "$unpacked/posix.dat" >/dev/null
(cd "$zipped" && printf '\r\r ' | "$wine_dir/wine64" qlmtovel.exe users.qlm USERS.DAT >output.txt) ||
  zip_fail "the conversion under wine failed: $(cat "$zipped/output.txt")"
cmp "$unpacked/posix.dat" "$zipped/USERS.DAT" || zip_fail "USERS.DAT under wine differs from the POSIX build's"
echo "the zip's qlmtovel.exe under wine: the sample's USERS.DAT is the POSIX build's"
rm -rf "$unpacked"

echo "== Windows unit tests under wine =="
ctest --test-dir build-windows --output-on-failure

echo "== qlmtovel.exe end to end under wine =="
cmake -S . -B build -G Ninja -DQLM_WINDOWS_PROGRAM="$PWD/build-windows/qlmtovel.exe" >/dev/null
cmake --build build --target wine_runs_tests
ctest --test-dir build -L wine --output-on-failure -j "$(nproc)"
echo "Windows part took $(($(date +%s) - started)) s"
