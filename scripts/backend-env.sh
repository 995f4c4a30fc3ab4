#!/usr/bin/env bash
# Starts zentu-backend in the background and waits until it listens.
#   start_backend BINARY LOGFILE READYFILE  (settings come from ZENTU_* in the environment)
# Sets BACKEND_PID and BACKEND_URL.
start_backend() {
  local binary=$1 log=$2 ready=$3
  rm -f "$ready"
  ZENTU_READY_FILE="$ready" "$binary" serve >"$log" 2>&1 &
  BACKEND_PID=$!
  for _ in $(seq 1 300); do
    if [ -s "$ready" ]; then
      BACKEND_URL=$(head -n 1 "$ready")
      return 0
    fi
    if ! kill -0 "$BACKEND_PID" 2>/dev/null; then
      echo "zentu-backend did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "zentu-backend did not report ready in 30 s" >&2
  cat "$log" >&2
  return 1
}

# A throw-away PostgreSQL cluster and backend for tests and benchmarks.
#   start_throwaway_backend TAG BUILD_DIR
# Sets WORK (its temporary folder), DB_URL, BACKEND_PID, BACKEND_URL and exports the ZENTU_*
# settings the backend read. stop_throwaway_backend undoes it all; it never fails.
start_throwaway_backend() {
  local tag=$1 build=$2
  WORK=$(mktemp -d "/tmp/zentu-$tag.XXXXXX")
  DB_URL=$(scripts/pg-cluster.sh start "$WORK/pg")
  export ZENTU_DB_URL="$DB_URL"
  export ZENTU_JWT_SECRET=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
  export ZENTU_PUBLISHABLE_KEY="sb_publishable_${tag}_$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  export ZENTU_DATA_DIR="$WORK/data"
  export ZENTU_PORT=0
  mkdir -p "$ZENTU_DATA_DIR"
  start_backend "$build/backend/server/zentu-backend" "$WORK/backend.log" "$WORK/ready"
}

stop_throwaway_backend() {
  # The backend ends by our signal: its status must not cut the clean-up short under "set -e".
  [ -n "${BACKEND_PID:-}" ] && kill "$BACKEND_PID" 2>/dev/null && { wait "$BACKEND_PID" 2>/dev/null || true; }
  if [ -n "${WORK:-}" ]; then
    scripts/pg-cluster.sh stop "$WORK/pg" || true
    rm -rf "$WORK"
  fi
  return 0
}
