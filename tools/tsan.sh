#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer (everything, JUCE included, in build/tsan) and
# runs them: the loop engine's audio, pitch-cache render and message threads on one engine,
# state saves on two threads beside captures and the render thread's encoding, the editor's
# timers and lifetime beside a processing audio thread, and the tour's real-time demo rig
# rendering beside its demo editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

jobs="${JOBS:-6}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build/tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRN_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build build/tsan --parallel "$jobs" --target quirn_freeze_thread_tests quirn_state_thread_tests quirn_editor_thread_tests \
  quirn_tour_thread_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
./tools/with-display.sh build/tsan/tests/loop/quirn_freeze_thread_tests "$@"
./tools/with-display.sh build/tsan/tests/storage/quirn_state_thread_tests "$@"
./tools/with-display.sh build/tsan/tests/editor/quirn_editor_thread_tests "$@"
./tools/with-display.sh build/tsan/tests/tour/quirn_tour_thread_tests "$@"
