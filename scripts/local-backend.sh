#!/usr/bin/env bash
# The local backend of ./run.sh: data in the user's data folder, a private PostgreSQL cluster
# made on first start and reused later, a random token secret kept beside it.
#   start_local_backend BUILD_DIR   sets DATA, PGDIR, BACKEND_PID, BACKEND_URL
#   stop_local_backend              stops the backend, and the cluster when nothing else uses it;
#                                   never fails
# Needs scripts/backend-env.sh sourced first, and the repository root as working folder.
start_local_backend() {
  local build=$1
  DATA=${ZENTU_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/zentu}
  # PostgreSQL will not run as root, and root's home is closed to other users: as root the
  # cluster lives in /var/lib/zentu instead.
  PGDIR=$DATA/pg
  if [ "$(id -u)" -eq 0 ]; then PGDIR=${ZENTU_PG_DIR:-/var/lib/zentu/pg}; fi

  mkdir -p "$DATA"
  chmod 755 "$DATA"
  # The cluster folder is made by pg-cluster.sh, which sets its own modes; everything else
  # here (secret, mailbox, files) is for the user alone.
  local db_url
  db_url=$(scripts/pg-cluster.sh start "$PGDIR")
  (
    umask 077
    mkdir -p "$DATA/backend"
    if [ ! -s "$DATA/jwt_secret" ]; then
      head -c 48 /dev/urandom | base64 | tr -d '\n/+=' >"$DATA/jwt_secret"
    fi
  )
  chmod 600 "$DATA/jwt_secret"

  export ZENTU_DB_URL="$db_url"
  export ZENTU_JWT_SECRET_FILE="$DATA/jwt_secret"
  export ZENTU_DATA_DIR="$DATA/backend"
  export ZENTU_PORT=${ZENTU_PORT:-54321}
  BACKEND_PID=""
  local mask status=0
  mask=$(umask)
  umask 077
  start_backend "$build/backend/server/zentu-backend" "$DATA/backend.log" "$DATA/backend.ready" || status=$?
  umask "$mask"
  return $status
}

stop_local_backend() {
  # Requests the app sent before it closed finish their database work first.
  if [ -n "${PGDIR:-}" ] && [ -n "${BACKEND_PID:-}" ]; then scripts/pg-cluster.sh wait-idle "$PGDIR" 10 || true; fi
  # The backend ends by our signal: its status must not cut this short under "set -e".
  if [ -n "${BACKEND_PID:-}" ] && kill "$BACKEND_PID" 2>/dev/null; then
    while kill -0 "$BACKEND_PID" 2>/dev/null; do sleep 0.1; done
  fi
  BACKEND_PID=""
  if [ -n "${PGDIR:-}" ]; then scripts/pg-cluster.sh stop-unused "$PGDIR" || true; fi
  return 0
}
