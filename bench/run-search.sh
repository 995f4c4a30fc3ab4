#!/usr/bin/env bash
# Runs bench_search (item search latency and plans) against a throw-away PostgreSQL cluster and
# zentu-backend, then stops both.
#   bench/run-search.sh [runs] [sizes...]      e.g. bench/run-search.sh 200 10000 100000
# At 100,000 items it prints the p50/p99 of the query mix and of the one-letter search "s" beside
# the baseline (mix p99 90 ms, one letter 74 ms, when every match was read twice to count and
# sort) and the goal (p99 <= 30 ms for both); a count stopped at its bound shows as "> N".
# Then a shop of 100,000 items of twenty brands, each in 3,300 to 22,000 of them, searched by brand:
# the mix's p99 beside the walk of the name order that served such pages before, and the goal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench-search "$build"

ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
  ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" \
  "$build/bench/bench_search" "$@"
