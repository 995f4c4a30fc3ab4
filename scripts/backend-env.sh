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
