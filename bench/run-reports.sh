#!/usr/bin/env bash
# Runs bench_reports against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-reports.sh [runs] [items] [invoices] [the other shop's earlier invoices]
# Prints, for each report, min/median/max, pages and size; at the default sizes also the time
# from before the layout moved to a worker thread (stock 1.9 s, sales 6.1 s, quiet machine) with
# the ratio and the goal (stock <= 1 s, sales <= 2 s); the longest pause of the window's thread
# during the runs; and the two layouts alone on rows made in memory like the seeded ones (what is
# left once the reads are taken out); then the sales report's read alone, quiet and while 8 clients
# create invoices in another shop with books of its own, beside the goal (<= 3 s under that load).
# ZENTU_BENCH_KEEP=<folder> keeps the last PDFs to compare with pdftotext.
# Measured on a shared, loaded machine (medians of 3, two rounds, the builds alternating): before
# the table shaped each recurring cell text once, stock 1.83-1.99 s and sales 4.71-4.98 s; after,
# stock 1.38-1.48 s and sales 3.56-3.84 s, of which the layout alone is stock 0.91-0.96 s and
# sales 1.67-2.11 s; the rest is reading the rows page by page.
# On a quiet machine (load under 2, 5 runs): stock median 828 ms (min 762), sales median 1714 ms
# (min 1673); the layout alone stock 718 ms, sales 1458 ms; the window's longest pause 21 ms.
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
