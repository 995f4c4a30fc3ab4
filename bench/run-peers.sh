#!/usr/bin/env bash
# Runs bench_peers against a throw-away PostgreSQL cluster and three zentu-backend processes
# serving it, then stops them all. It prints, for a small payload and for one too large for a
# notification (kept in a table row, its id sent), the broadcast latency p50/p99 from send to
# delivery for listeners on the sender's own process and on the other two (passed on through
# PostgreSQL with NOTIFY), and how many deliveries arrived. No baseline: before, broadcasts
# never left their process (the other processes' listeners got nothing).
# Measured (50 listeners per process, 200 messages 20 ms apart, median of three runs on a shared
# 8-core machine): 100 bytes, same process p50 2.5 ms p99 11 ms, other processes p50 5.8 ms
# p99 19 ms; 20,000 bytes, same process p50 6.0 ms p99 22 ms, other processes p50 15.7 ms
# p99 50 ms; every delivery arrived.
#   bench/run-peers.sh [listeners-per-process] [messages] [interval-ms]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet zentu-backend bench_peers
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
  stop_throwaway_backend
}
trap cleanup EXIT INT TERM
start_throwaway_backend bench-peers "$build"
urls=$BACKEND_URL
first_pid=$BACKEND_PID
for n in 2 3; do
  ZENTU_DATA_DIR="$WORK/data" start_backend "$build/backend/server/zentu-backend" "$WORK/backend-$n.log" "$WORK/ready-$n"
  pids+=("$BACKEND_PID")
  urls="$urls,$BACKEND_URL"
done
BACKEND_PID=$first_pid

ZENTU_BENCH_URLS="$urls" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" "$build/bench/bench_peers" "$@"
