#!/usr/bin/env bash
# Runs bench_startup (Zentu start to first frame, signed out and signed in) against a throw-away
# PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-startup.sh [runs]
# The program opens on the X display in DISPLAY (e.g. an Xvfb one), or offscreen without one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench-startup "$build"

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

# A user with a password for the signed-in runs.
email="startup.bench@example.test"
password=$(head -c 24 /dev/urandom | base64 | tr -d '\n/+=')
printf '%s\n' "$password" | "$build/backend/server/zentu-backend" user set-password "$email" >/dev/null

ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
  ZENTU_BENCH_EMAIL="$email" ZENTU_BENCH_PASSWORD="$password" \
  "$build/bench/bench_startup" "$@"
