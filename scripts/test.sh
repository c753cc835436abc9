#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVELLOMAR_BUILD_TESTS=ON -DVELLOMAR_BUILD_BENCH=ON
cd "${VELLOMAR_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --no-tests=error -j "$(nproc)"
