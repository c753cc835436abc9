#!/usr/bin/env bash
# Installs what is missing, builds and starts Vellomar.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVELLOMAR_BUILD_TESTS=OFF -DVELLOMAR_BUILD_BENCH=OFF
exec "${VELLOMAR_BUILD_DIR:-build}/src/app/vellomar" "$@"
