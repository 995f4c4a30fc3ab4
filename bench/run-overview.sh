#!/usr/bin/env bash
# Runs bench_overview against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-overview.sh [runs] [invoices] [bills] [expenses]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet bench_overview zentu-backend
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench "$build"

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" \
  ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" "$build/bench/bench_overview" "$@"
