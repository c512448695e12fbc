#!/usr/bin/env bash
# The converter in a web page: installs Debian's emscripten, chromium, firefox-esr, Node.js and
# mandoc when they are missing and the pinned npm packages (web/package-lock.json: xterm.js,
# puppeteer-core), builds the page (preset web) and its zip, then runs the browser tests on the
# page unpacked from the zip, against the POSIX build in build/ (preset dev: what the tests need
# of it is built here): the conversions (web/tests/browser_test.mjs), then the page itself
# (web/tests/page_test.mjs: layouts, appearance, keyboard, labels and contrast), in chromium and
# in Firefox side by side. The screenshots land in build-web/test-artefacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(emscripten chromium firefox-esr nodejs mandoc zip)
# Debian's npm, unless Node.js came with its own.
command -v npm >/dev/null || packages+=(npm)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"

# From inside web/, not with --prefix web: --prefix also moves npm's global settings to
# web/etc/npmrc, and a machine whose npm finds its certificate authority there (cafile) then
# fails every fetch with SELF_SIGNED_CERT_IN_CHAIN.
(cd web && npm ci --no-audit --no-fund)
cmake --preset web >/dev/null
cmake --build --preset web --target all web_zip
# The tests open the page as it ships: from the zip, unpacked.
zip=$(ls build-web/qlmtovel-*-web.zip)
ls -l "$zip"
rm -rf build-web/unpacked && mkdir build-web/unpacked
(cd build-web/unpacked && cmake -E tar xf "../$(basename "$zip")")
export QLM_WEB_PAGE=$PWD/build-web/unpacked/$(basename "$zip" .zip)
# Beside the page, its own README and the manual page made HTML.
for file in README.txt qlmtovel.html; do
  [ -s "$QLM_WEB_PAGE/$file" ] || { echo "the web zip holds no $file" >&2; exit 1; }
done

cmake --preset dev >/dev/null
cmake --build --preset dev --target qlmtovel pty_replay make_userbase
rm -rf build-web/test-artefacts  # this run's screenshots alone
mkdir -p build-web/test-artefacts
# Each browser's tests in a process of its own, the two side by side; each report is shown
# whole once its browser is done, and either's failure fails the run.
browsers=(chromium firefox)
pids=()
for browser in "${browsers[@]}"; do
  (
    export QLM_BROWSER=$browser
    node web/tests/browser_test.mjs && node web/tests/page_test.mjs
  ) >"build-web/test-artefacts/$browser.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!browsers[@]}"; do
  wait "${pids[$i]}" || failed+=("${browsers[$i]}")
  echo "== ${browsers[$i]} =="
  cat "build-web/test-artefacts/${browsers[$i]}.log"
done
if ((${#failed[@]} > 0)); then
  echo "the page's tests failed in ${failed[*]} (build-web/test-artefacts/BROWSER.log)" >&2
  exit 1
fi
