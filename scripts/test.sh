#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#   scripts/test.sh             the plain build, in ./build
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in ./build-sanitize
# A failing test fails the run: there is no retry, so an intermittent fault shows.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
bench=ON
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

if [[ $sanitize == ON ]]; then
  export VELLOMAR_BUILD_DIR="${VELLOMAR_BUILD_DIR:-build-sanitize}"
  # Benchmarks measure the plain build; under the sanitizers their figures mean nothing, and
  # leaving them out keeps a cold CI build within its time.
  bench=OFF
  # The test binaries carry these defaults themselves; exporting them covers the programs
  # the tests start (the application in an automated run, for one).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-print_suppressions=0:suppressions=$PWD/cmake/lsan-suppressions.txt}"
fi

scripts/install-deps.sh
scripts/build.sh -DVELLOMAR_BUILD_TESTS=ON -DVELLOMAR_BUILD_BENCH="$bench" -DVELLOMAR_WERROR=ON \
  -DVELLOMAR_SANITIZE="$sanitize"
# The quick pass over the sources, then what the product's objects link (after the build).
scripts/check-file-effects.sh
scripts/check-file-effects.sh --objects "${VELLOMAR_BUILD_DIR:-build}"
cd "${VELLOMAR_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --no-tests=error -j "$(nproc)"
