#!/usr/bin/env bash
# Builds the converter and starts it on the bundled sample userbase. The USERS.DAT it writes
# goes to build/, where it harms nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake ninja-build g++

cmake --preset dev -DQLM_TESTS=OFF >/dev/null
cmake --build --preset dev --target qlmtovel make_userbase
exec build/qlmtovel sample/users.qlm build/USERS.DAT
