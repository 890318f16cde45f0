#!/usr/bin/env bash
# Rebuilds the asset program and redraws every generated file in resources/ (the typefaces come
# from tools/fonts/make-fonts.py instead). Usage: tools/assets/regenerate.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target quirn_assets
"$build/tools/assets/quirn_assets" "$root/resources"
