#!/usr/bin/env bash
# Runs bench_reports against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-reports.sh [runs] [items] [invoices]
# Prints, for each report, min/median/max, pages and size; at the default sizes also the time
# from before the layout moved to a worker thread (stock 1.9 s, sales 6.1 s, quiet machine) with
# the ratio and the goal (stock <= 1 s, sales <= 2 s); and the longest pause of the window's
# thread during the runs. ZENTU_BENCH_KEEP=<folder> keeps the last PDFs to compare with pdftotext.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet bench_reports zentu-backend
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
start_throwaway_backend bench "$build"

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" \
  ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" "$build/bench/bench_reports" "$@"
