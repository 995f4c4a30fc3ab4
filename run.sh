#!/usr/bin/env bash
# Sets up what is missing, builds, starts the local backend on a private PostgreSQL cluster
# in the user's data folder, and opens Zentu. A second start reuses the same data.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}

data=${ZENTU_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/zentu}
mkdir -p "$data"
chmod 755 "$data"
umask 077
mkdir -p "$data/backend"

if [ ! -s "$data/jwt_secret" ]; then
  head -c 48 /dev/urandom | base64 | tr -d '\n/+=' >"$data/jwt_secret"
  chmod 600 "$data/jwt_secret"
fi

# PostgreSQL will not run as root, and root's home is closed to other users: as root the
# cluster lives in /var/lib/zentu instead.
pgdir=$data/pg
[ "$(id -u)" -eq 0 ] && pgdir=${ZENTU_PG_DIR:-/var/lib/zentu/pg}
db_url=$(scripts/pg-cluster.sh start "$pgdir")
export ZENTU_DB_URL="$db_url"
export ZENTU_JWT_SECRET_FILE="$data/jwt_secret"
export ZENTU_DATA_DIR="$data/backend"
export ZENTU_PORT=${ZENTU_PORT:-54321}

BACKEND_PID=""
stop_all() {
  # The backend ends by our signal: its status must not cut this handler short under "set -e".
  [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null && { wait "$BACKEND_PID" 2>/dev/null || true; }
  scripts/pg-cluster.sh stop "$pgdir" || true
}
trap stop_all EXIT INT TERM

. scripts/backend-env.sh
start_backend "$build/backend/server/zentu-backend" "$data/backend.log" "$data/backend.ready"
echo "Backend listening on $BACKEND_URL"
echo "Local mailbox (sign-in codes): $ZENTU_DATA_DIR/mailbox"
echo "Backend log: $data/backend.log"

if [ -x "$build/host/Zentu" ]; then
  # The app follows the backend wherever it listens (ZENTU_PORT may move it).
  (cd "$build/host" && ZENTU_BACKEND_URL="$BACKEND_URL" ./Zentu "$@")
else
  echo "Press Ctrl+C to stop the backend."
  wait "$BACKEND_PID"
fi
