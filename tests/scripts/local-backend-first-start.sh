#!/usr/bin/env bash
# ./run.sh's local backend on a machine where it never ran: the cluster folder's parent does
# not exist yet and the caller's umask is 077 (as root, the cluster must still be reachable by
# the postgres user). Then a second start that reuses everything, and a start after an earlier
# one left the parent folder closed to other users.
#   local-backend-first-start.sh BUILD_DIR   (run from the repository root)
set -euo pipefail
build=${1:?build folder}
# Only what ./run.sh would see: not the settings of the test run around this script.
for name in $(compgen -e | grep '^ZENTU_' | grep -v '^ZENTU_PG_FSYNC$'); do unset "$name"; done
. scripts/backend-env.sh
. scripts/local-backend.sh

base=$(mktemp -d /tmp/zentu-first-start.XXXXXX)
chmod 755 "$base" # stands for /var/lib
cleanup() {
  stop_local_backend
  rm -rf "$base"
}
trap cleanup EXIT

check() {
  if ! eval "$1"; then
    echo "FAILED: $2 ($1)" >&2
    [ -f "${DATA:-}/backend.log" ] && tail -n 20 "$DATA/backend.log" >&2
    exit 1
  fi
}

answers() {
  local code
  code=$(curl -s -o /dev/null -w '%{http_code}' "$BACKEND_URL/auth/v1/user?apikey=sb_publishable_zentu_local")
  [ "$code" = "401" ]
}

umask 077
export ZENTU_PORT=0
export ZENTU_HOME=$base/home/.local/share/zentu
export ZENTU_PG_DIR=$base/lib/zentu/pg

# First start: everything is made.
start_local_backend "$build"
check answers "the backend answers after the first start"
check '[ "$(stat -c %a "$DATA/jwt_secret")" = 600 ]' "the token secret is the user's alone"
check '[ "$(stat -c %a "$PGDIR")" = 700 ]' "the cluster folder is closed to others"
if [ "$(id -u)" -eq 0 ]; then
  check '[ "$(stat -c %U "$PGDIR")" = postgres ]' "the cluster belongs to postgres"
fi
secret=$(cat "$DATA/jwt_secret")
stop_local_backend

# Second start: the same cluster and secret.
start_local_backend "$build"
check answers "the backend answers after a second start"
check '[ "$(cat "$DATA/jwt_secret")" = "$secret" ]' "the token secret is kept"
check 'grep -q "database system is ready" "$PGDIR/postgres.log"' "the cluster was reused"
stop_local_backend

# A parent folder left closed by an earlier failed start.
export ZENTU_HOME=$base/home2/zentu
export ZENTU_PG_DIR=$base/lib2/zentu/pg
mkdir -m 755 "$base/lib2"
mkdir -m 700 "$base/lib2/zentu"
start_local_backend "$build"
check answers "the backend answers once the closed parent was opened"
stop_local_backend

# Two apps on one cluster (as root every user's cluster is the same folder): closing one
# leaves the cluster to the other, closing the last stops it.
export ZENTU_HOME=$base/home3/zentu
start_local_backend "$build"
first_pid=$BACKEND_PID first_url=$BACKEND_URL
export ZENTU_HOME=$base/home4/zentu
start_local_backend "$build"
stop_local_backend
check '[ "$(curl -s -o /dev/null -w "%{http_code}" "$first_url/auth/v1/user?apikey=sb_publishable_zentu_local")" = 401 ]' \
  "the other app's backend still answers after one app closed"
check '[ -f "$PGDIR/data/postmaster.pid" ]' "the cluster keeps running for the other app"
BACKEND_PID=$first_pid
stop_local_backend
check '[ ! -f "$PGDIR/data/postmaster.pid" ]' "the cluster stops with the last app"
echo "first start, second start, repaired start and shared cluster: ok"
