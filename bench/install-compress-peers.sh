#!/usr/bin/env bash
# Installs the command-line tools that vellomar_bench_compress measures the engine against:
# djpeg and cjpeg, heif-enc and ffmpeg. Only that benchmark needs them; the application and
# its tests do not.
set -euo pipefail
exec "$(dirname "$0")/../scripts/install-packages.sh" libjpeg-turbo-progs libheif-examples ffmpeg
