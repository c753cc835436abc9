#!/usr/bin/env bash
# Configures and builds Vellomar into ./build (or $VELLOMAR_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${VELLOMAR_BUILD_DIR:-build}"
launcher=()
# A compiler cache makes rebuilds after a branch switch or a fresh clone on the same machine cheap.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build "$build_dir"
