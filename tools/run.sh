#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./tools/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build/release --parallel "$(nproc)" --target QUIRN_Standalone QUIRN_VST3
exec build/release/QUIRN_artefacts/Release/Standalone/QUIRN "$@"
