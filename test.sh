#!/usr/bin/env bash
# Builds everything and runs every test against a throw-away PostgreSQL cluster and backend.
# Extra arguments go to ctest (for example: ./test.sh -R Rest).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}

work=$(mktemp -d /tmp/zentu-test.XXXXXX)
chmod 755 "$work"
BACKEND_PID=""
cleanup() {
  status=$?
  # The backend ends by our signal: its status must not end this handler under "set -e".
  [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null && { wait "$BACKEND_PID" 2>/dev/null || true; }
  scripts/pg-cluster.sh stop "$work/pg" || true
  if [ $status -ne 0 ] && [ -f "$work/backend.log" ]; then
    echo "--- last lines of the backend log ---"; tail -n 40 "$work/backend.log"
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT INT TERM

ZENTU_PG_FSYNC=off
export ZENTU_PG_FSYNC
db_url=$(scripts/pg-cluster.sh start "$work/pg")

export ZENTU_DB_URL="$db_url"
export ZENTU_JWT_SECRET=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')
export ZENTU_PUBLISHABLE_KEY="sb_publishable_test_$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"
export ZENTU_DATA_DIR="$work/data"
export ZENTU_PORT=0
export ZENTU_OTP_RESEND_SECONDS=${ZENTU_OTP_RESEND_SECONDS:-60}
mkdir -p "$ZENTU_DATA_DIR"

. scripts/backend-env.sh
start_backend "$build/backend/server/zentu-backend" "$work/backend.log" "$work/ready"

export ZENTU_TEST_URL="$BACKEND_URL"
export ZENTU_TEST_PUBLISHABLE_KEY="$ZENTU_PUBLISHABLE_KEY"
export ZENTU_TEST_JWT_SECRET="$ZENTU_JWT_SECRET"
export ZENTU_TEST_DB_URL="$db_url"
export ZENTU_TEST_MAILBOX="$ZENTU_DATA_DIR/mailbox"
export ZENTU_TEST_DATA_DIR="$ZENTU_DATA_DIR"
export QT_QPA_PLATFORM=offscreen

# The JavaScript conformance tests use the hosted backend's official client from npm.
if [ -f tests/js/package.json ] && [ ! -d tests/js/node_modules ]; then
  (cd tests/js && npm install --no-audit --no-fund --loglevel=error)
fi

echo "Backend for the tests: $BACKEND_URL"
ctest --test-dir "$build" --output-on-failure -j "${ZENTU_TEST_JOBS:-4}" "$@"
