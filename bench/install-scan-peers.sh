#!/usr/bin/env bash
# Installs the duplicate finder that vellomar_bench_scan measures the scan against: jdupes.
# Only that benchmark needs it; the application and its tests do not.
set -euo pipefail
exec "$(dirname "$0")/../scripts/install-packages.sh" jdupes
