#!/usr/bin/env bash
# Installs what is missing, builds both deliverables and runs the test suite twice:
# a Release build, then a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./tools/install-deps.sh

jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build_and_test() {
  local dir="$1"; shift
  local label_filter="$1"; shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir" --parallel "$jobs"
  ./tools/with-display.sh ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 $label_filter
}

build_and_test build/release "" -DCMAKE_BUILD_TYPE=Release

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
# The real-host checks load the bundle into other programs and run in the Release build only.
# -O1 -g1 keeps the sanitizer build quick to compile while its reports still name lines.
build_and_test build/asan "-LE release-only" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRN_SANITIZERS=ON -DQUIRN_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
