#!/usr/bin/env bash
# Runs bench_invoices against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-invoices.sh [count] [runs]
# Four cases, each [runs] times (default 3) on a fresh cluster, the median printed at the end:
#   one business, 8 clients            baseline 33-40/s, p99 ~700 ms; goal >= 200/s, p99 <= 50 ms
#   8 businesses, one client each      goal >= 800/s
#   both again with 100,000 earlier invoices in each business (written set-based first): the
#   goals are the same, the cost must not grow with the history.
# Every run ends with the consistency check (numbers, batches, balances, stock), which must
# read 0 everywhere. One business cannot go past the time one invoice holds its numbering row
# and balance rows: the gap-free number series and the running balances make the invoices of
# a business commit one after another.
# Measured with 0 earlier invoices, three runs each side alternating, medians (2000 invoices):
#   the change trigger reading the catalogue for every row:  one business 96.5/s (p99 261 ms),
#                                                             8 businesses 283/s
#   the columns and key kept per session:                    one business 145/s (p99 168 ms, 1.50x),
#                                                             8 businesses 342/s (1.21x)
#   for scale, the same without any NOTIFY (not a mode of the product): one business 174/s,
#   8 businesses 846/s. PostgreSQL serialises every committing transaction that notified, from
#   before its commit record until after its flush, so the announcements, however few per
#   transaction, keep the businesses' commits one after another.
#   bench/run-invoices.sh COUNT RUNS CLIENTS BUSINESSES HISTORY   one case only
# On a quiet machine (load under 4, one run each): one business 159/s (p99 167 ms); 8 businesses
# 579/s. Again after the access sets became PL/pgSQL: one business 159-163/s, 8 businesses 614/s. For scale, on that machine: announcing through logical messages instead of NOTIFY
# 706/s, without NOTIFY 730/s, with the change trigger doing nothing at all 814/s.
# With PostgreSQL's heap trimming raised (load 3-5, one run each): one business 177/s (p99 151 ms),
# 8 businesses 629/s. Invoice functions rewritten from SQL to PL/pgSQL measured alike (A/B, three
# pairs at one client: within the machine's noise), so they stayed SQL.
# Realtime reading the changes from the database's log instead of a trigger that NOTIFYed every
# row (load under 2, three runs each; the old figures from the same hour, the trigger switched
# back on): one business 156-189/s (p99 135-169 ms) -> 215-223/s (p50 28-31 ms, p99 122-133 ms,
# after the first second 101-118 ms); 8 businesses 530-585/s -> 648-710/s. The rate goal of one
# business is met, its p99 and the rate of 8 businesses are not. Taking the numbering in a fair
# queue (an advisory lock before the profile row) cut p99 by a third while the trigger ran, and changed
# nothing after: the p99 is the full machine's (8 clients, 8 database sessions, the server and the
# log's decoder on 8 cores), not the lock's order.
# Then the invoice functions kept their plans (PL/pgSQL where SQL functions were planned on every
# call; numbers looked up by static statements through the unique index of numbers), and a
# business's new invoices took their stock in a queue of their own. Six runs each over an hour
# (load 1-5): one business 196-260/s (median 222), p50 28-38 ms, p99 69-100 ms over the whole
# run and 37-61 ms (median 48) after the first second, once every session has planned its
# statements (a session's first invoice takes about 90 ms, its second 13 ms); 8 businesses
# 877-1062/s (median 930). With 100,000 earlier invoices (2 and 3 runs): one business 218-222/s
# (p99 after the first second 48-54 ms), 8 businesses 655-985/s, the spread the machine's.
# Then the run waits, before its clock starts, for a checkpoint and for the server's realtime to
# have read the seeding from the log (1-2 s after 100,000 invoices a business). 8 businesses with
# 100,000 earlier invoices, three runs (load under 2): 807-858/s, p99 32-42 ms.
# One business against a server that had already served a run (its sessions warm; load 2, three
# runs in a row on one server): 222/s with p99 86 ms over the first run, then 235-242/s with p99
# 44-45 ms over each whole later run. The whole-run p99 of a fresh server is its sessions' first
# invoices: a session's first call compiles and plans every statement (about 80 ms), and its next
# five are planned afresh each time (7-15 ms against 4), all inside the business's queue.
# Then the REST pool was opened whole and every session warmed (zentu_rest.warm_session) before the
# server says it is ready; each run prints its first second beside the rest. Three runs each side,
# alternating, one business, at load 33-49 (other builds on the machine, so every figure is slow):
#   before: first second p50 884-932 ms, slowest 1.46-1.61 s; whole run p99 376-748 ms (median 650)
#   after:  first second p50 135-188 ms, slowest 309-382 ms;  whole run p99 229-540 ms (median 309)
#   after the first second, both: p99 213-648 ms, the machine's spread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet zentu-backend bench_invoices
build=${ZENTU_BUILD_DIR:-$root/build}
count=${1:-2000}
runs=${2:-3}

. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM

run_case() {
  local clients=$1 businesses=$2 history=$3 figures=()
  for _ in $(seq 1 "$runs"); do
    start_throwaway_backend bench "$build"
    local log=$WORK/bench.log
    ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$DB_URL" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
      ZENTU_BENCH_JWT_SECRET="$ZENTU_JWT_SECRET" "$build/bench/bench_invoices" "$count" "$clients" "$businesses" \
      "$history" | tee "$log"
    figures+=("$(grep -m1 'invoices/s' "$log")")
    stop_throwaway_backend
    unset WORK BACKEND_PID
  done
  # The run with the median rate.
  printf '%s\n' "${figures[@]}" | sort -n -k1,1 | sed -n "$(( (${#figures[@]} + 1) / 2 ))p" \
    | sed "s/^/median of $runs, $clients clients into $businesses business(es), $history earlier: /" >>"$summary"
}

summary=$(mktemp /tmp/zentu-bench-invoices.XXXXXX)
if [ $# -ge 5 ]; then
  run_case "$3" "$4" "$5"
else
  for history in 0 100000; do
    run_case 8 1 "$history"
    run_case 8 8 "$history"
  done
fi
echo
echo "bench_invoices, medians (baseline one business 8 clients 33-40/s, p99 ~700 ms;"
echo "goals: one business 8 clients >= 200/s with p99 <= 50 ms, 8 businesses >= 800/s):"
cat "$summary"
rm -f "$summary"
