#!/usr/bin/env bash
# Configures (once) and builds into ${ZENTU_BUILD_DIR:-build}.
#   scripts/build.sh                 everything, with the compiler's output as it comes
#   scripts/build.sh --quiet T...    only the targets T, one progress line, the log kept in
#                                    build/build.log and shown only when the build fails
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTU_BUILD_DIR:-$root/build}
quiet=0
if [ "${1:-}" = "--quiet" ]; then quiet=1; shift; fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done

if [ $quiet -eq 0 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja ${ZENTU_CMAKE_ARGS:-}
  fi
  cmake --build "$build" "${targets[@]}" -- ${ZENTU_NINJA_ARGS:-}
  exit 0
fi

mkdir -p "$build"
log=$build/build.log
: >"$log"
fail() {
  printf '\n%s failed; the last lines of %s:\n' "$1" "$log" >&2
  grep -E -B2 -A6 'error|FAILED' "$log" | tail -n 60 >&2 || tail -n 60 "$log" >&2
  exit 1
}
if [ ! -f "$build/build.ninja" ]; then
  printf 'Configuring the build...'
  cmake -S "$root" -B "$build" -G Ninja ${ZENTU_CMAKE_ARGS:-} >>"$log" 2>&1 || fail "Configuring"
  printf ' done\n'
fi
# Ninja prints "[done/total]" before each step; only that count reaches the terminal.
show_progress() {
  local line progress last=""
  while IFS= read -r line; do
    [[ "$line" =~ ^@@\[([0-9]+)/([0-9]+)\] ]] || continue
    progress="${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
    if [ -t 1 ]; then
      printf '\rBuilding Zentu: %s steps' "$progress"
    elif [ -z "$last" ] || [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
      printf 'Building Zentu: %s steps\n' "$progress"
    fi
    last=$progress
  done
  if [ -t 1 ] && [ -n "$last" ]; then printf '\n'; fi
  return 0
}
set +e
NINJA_STATUS='@@[%f/%t] ' cmake --build "$build" "${targets[@]}" -- ${ZENTU_NINJA_ARGS:-} 2>&1 | tee -a "$log" | show_progress
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail "Building"
echo "Build finished (log: $log)"
