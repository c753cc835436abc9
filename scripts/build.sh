#!/usr/bin/env bash
# Configures and builds Vellomar into ./build (or $VELLOMAR_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${VELLOMAR_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir"
