#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows (mingw-w64) presets and runs every test:
# natively, and the Windows binaries under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# One persistent wineserver for all Windows tests: each test binary then starts in a fraction of a second.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wineprefix}"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -k >/dev/null 2>&1 || true  # a server left over from an earlier run would refuse -p
wineserver -p
wine cmd /c ver >/dev/null

cmake --preset windows
cmake --build --preset windows
ctest --preset windows
