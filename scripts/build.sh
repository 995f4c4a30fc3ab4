#!/usr/bin/env bash
# Configures (once) and builds everything into ${ZENTU_BUILD_DIR:-build}.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTU_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja ${ZENTU_CMAKE_ARGS:-}
fi
cmake --build "$build" -- ${ZENTU_NINJA_ARGS:-}
