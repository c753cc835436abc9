#!/usr/bin/env bash
# Installs the near-duplicate finder that vellomar_bench_near measures Review's grouping
# against: findimagedupes. Only that benchmark needs it; the application and its tests do not.
set -euo pipefail
exec "$(dirname "$0")/../scripts/install-packages.sh" findimagedupes
