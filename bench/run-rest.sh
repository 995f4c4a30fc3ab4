#!/usr/bin/env bash
# Runs bench_rest against a throw-away PostgreSQL cluster and zentu-backend, then stops both.
#   bench/run-rest.sh [requests] [concurrency]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}

work=$(mktemp -d /tmp/zentu-bench.XXXXXX)
chmod 755 "$work"
BACKEND_PID=""
cleanup() {
  [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null && { wait "$BACKEND_PID" 2>/dev/null || true; }
  scripts/pg-cluster.sh stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

db_url=$(scripts/pg-cluster.sh start "$work/pg")
export ZENTU_DB_URL="$db_url"
export ZENTU_JWT_SECRET=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
export ZENTU_PUBLISHABLE_KEY="sb_publishable_bench_$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"
export ZENTU_DATA_DIR="$work/data"
export ZENTU_PORT=0
mkdir -p "$ZENTU_DATA_DIR"

. scripts/backend-env.sh
start_backend "$build/backend/server/zentu-backend" "$work/backend.log" "$work/ready"

ZENTU_BENCH_URL="$BACKEND_URL" ZENTU_BENCH_DB_URL="$db_url" ZENTU_BENCH_KEY="$ZENTU_PUBLISHABLE_KEY" \
  "$build/bench/bench_rest" "$@"
