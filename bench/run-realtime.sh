#!/usr/bin/env bash
# Runs bench_realtime (fan-out latency of table changes) against a throw-away PostgreSQL
# cluster and zentu-backend, then stops both.
#   bench/run-realtime.sh [subscribers] [changes] [interval-ms] [members|service] [reader-threads]
# The subscribers are read by several client threads (4 unless told), so the figures are the
# server's own. Measured with 200 and 1,000 members of one business at 50 changes/s
# (interval 20 ms), every change judged by the row policy for each member:
#   before (one reading thread):  200 members p50 39 ms, p99 83-108 ms;
#                                 1,000 members 16 % lost, p50 2.6 s
#   goal:                         1,000 members, all delivered, p99 <= 50 ms from commit
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet zentu-backend bench_realtime
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench-realtime "$build"

ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
  ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" \
  "$build/bench/bench_realtime" "$@"
