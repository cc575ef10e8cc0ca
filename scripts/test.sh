#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Then, unless TKM_SANITIZER_RUN=0, builds
# again into build-asan (or $SANITIZER_BUILD_DIR) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test there too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(
    cd "${BUILD_DIR:-$root/build}"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
)

[ "${TKM_SANITIZER_RUN:-1}" = 0 ] && exit 0
asan=${SANITIZER_BUILD_DIR:-$root/build-asan}
echo "Sanitizer run in $asan (TKM_SANITIZER_RUN=0 skips it)"
BUILD_DIR=$asan "$root/scripts/build.sh" -DTKM_SANITIZE=ON -DTKM_BENCH=OFF
cd "$asan"
# The first report ends the program, so the test that caused it fails; leaks count too. The
# programs the tests start (armctl, onewire-emu) run under the same options.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
