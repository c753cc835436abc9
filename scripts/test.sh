#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVELLOMAR_BUILD_TESTS=ON -DVELLOMAR_BUILD_BENCH=ON
scripts/check-file-effects.sh
cd "${VELLOMAR_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# A test whose timing a loaded machine upset gets one more try; a real fault fails twice.
ctest --output-on-failure --no-tests=error --repeat until-pass:2 -j "$(nproc)"
