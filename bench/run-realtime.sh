#!/usr/bin/env bash
# Runs bench_realtime (fan-out latency of table changes) against a throw-away PostgreSQL
# cluster and zentu-backend, then stops both.
#   bench/run-realtime.sh [subscribers] [changes] [interval-ms] [members|service] [reader-threads]
# The subscribers are read by several client threads (4 unless told), so the figures are the
# server's own; besides p50/p99 from commit it prints how long after the commit the first
# subscriber heard of a change and how long the last took after the first. 200 and 1,000
# members of one business, 250 changes at 50 changes/s (interval 20 ms), every change judged
# by the row policy for each member; medians of 3 runs on the shared 8-core machine (load 14):
#   baseline (one reading thread):    200 members p50 39 ms, p99 83-108 ms;
#                                     1,000 members 16 % lost, p50 2.6 s
#   one change per call, 4 threads:   200 members p50 64 ms, p99 171 ms (one run, load 15);
#                                     1,000 members all delivered, p50 13.5 s, p99 26.7 s
#   bursts judged together:           200 members all delivered, p50 97 ms, p99 181 ms;
#                                     1,000 members all delivered, p50 2.8 s, p99 4.3 s
#                                     (4.8x and 6.2x the one-change figures)
#   goal:                             1,000 members, all delivered, p99 <= 50 ms from commit
# At 1,000 members the server's one thread that writes to the sockets and the database's test
# of each member (about 0.2 ms a member under that load) are what is left.
# On a quiet machine (load under 3): 1,000 members, 50 changes/s: all delivered, p50 271 ms, p99
# 534 ms, commit -> first subscriber p50 248 ms; one change every 200 ms: p50 85 ms, p99 114 ms.
# The database's test of one member costs about 0.15 ms (the policy's member_business_ids()
# alone about 0.06 ms), so 1,000 members are about 150 ms of database time for every burst.
# Then, each step measured on its own (one judge call for 1,000 members, single session):
#   the access sets in PL/pgSQL (planned once a session): 250 -> 74 ms;
#   eligibility asked per distinct role and filter list: 74 -> about 55 ms;
#   each role's members tested by a function the session makes, not an EXECUTE each: -> about 45 ms;
# and in the server: Qt's event loop instead of GLib's, subscriptions kept between bursts, the
# sockets on four threads of their own, frames made on four more. Load 4-6, three runs:
#   1,000 members, 50 changes/s: all delivered, p50 23-30 ms, p99 99-163 ms over all changes;
#   after the first second: p50 23-29 ms, p99 40-43 ms (goal met). The first second's changes meet
#   database sessions that have yet to make and plan their tests (about 36 ms a session).
#   Half an hour later, the same code, nothing else running: p50 37-39 ms, p99 139-150 ms; after the
#   first second p99 55-59 ms. The machine's speed moves these figures by a third.
#   200 members: p50 9 ms; after the first second p99 13 ms.
# Then PostgreSQL with glibc's heap trimming raised (a judge call had spent most of its time giving
# memory back to the kernel and taking it again), the realtime judge's publication and column
# questions planned once a session, the judging sessions readied when a table's first subscriber
# joins, and judging on eight connections of its own. Load 3-5, three runs:
#   1,000 members, 50 changes/s: all delivered, p50 21-27 ms, p99 58-72 ms over all changes;
#   after the first second p99 39-44 ms (goal met). 200 members: p50 8 ms, p99 15 ms.
#   The first second is still the slowest: the first change collects and splits the thousand
#   subscriptions (about 11 ms), and the judge calls (8 of 125 members, 15-25 ms each while the
#   machine is full) fall behind the changes for the first few bursts.
# Then the changes read from the database's log (a replication slot of the server's own) instead
# of a trigger's NOTIFY, shaped by one call for all those that arrived together, and each burst's
# rows read into the table's row type once per judge call. Two runs each, the same day (not side
# by side: the machine's load was 4-5 before and under 1 after, so no worse is what they show):
#   before: p50 30-32 ms, p99 97-99 ms over all changes, after the first second p99 42-51 ms;
#   after:  p50 25-28 ms, p99 73-80 ms over all changes, after the first second p99 40-43 ms.
#   Four more runs later (load 4-5): p99 104-140 ms over all changes: the session that shapes the
#   changes met the table for the first time with the first change (25 ms, later ones 1 ms). Readied
#   when a table's first channel joins, three runs: p50 25 ms, p99 67-75 ms over all changes (max
#   105 ms), after the first second p99 40-45 ms.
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
