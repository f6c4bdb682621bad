#!/usr/bin/env bash
# Runs the product: installs what is missing, builds the dev preset and starts Corvane with the given
# arguments ("bash scripts/run.sh --headless", "bash scripts/run.sh <subcommand> ...").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset dev >/dev/null
cmake --build --preset dev

exec build/dev/bin/corvane "$@"
