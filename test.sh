#!/usr/bin/env bash
# Builds everything and runs every test against a throw-away PostgreSQL cluster and backend.
# Extra arguments go to ctest (for example: ./test.sh -R Rest).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh
build=${ZENTU_BUILD_DIR:-$root/build}
# The Windows host, cross-built beside the rest (its tests run under Wine, in ctest); where
# the cross compiler or Wine is missing it prints why it is skipped.
windows_status=0
scripts/windows-host.sh build "$build" || windows_status=$?
[ $windows_status -eq 0 ] || [ $windows_status -eq 77 ]

. scripts/backend-env.sh
cleanup() {
  status=$?
  if [ $status -ne 0 ] && [ -f "${WORK:-}/backend.log" ]; then
    echo "--- last lines of the backend log ---"; tail -n 40 "$WORK/backend.log"
  fi
  stop_throwaway_backend
  exit $status
}
trap cleanup EXIT INT TERM

export ZENTU_PG_FSYNC=off
export ZENTU_OTP_RESEND_SECONDS=${ZENTU_OTP_RESEND_SECONDS:-60}
# A client dropped for reading too slowly is given long enough to read its close frame that a
# loaded machine never cuts it first.
export ZENTU_REALTIME_CLOSE_GRACE_MS=${ZENTU_REALTIME_CLOSE_GRACE_MS:-300000}
# Every test signs in from this machine: the code limits would stop the suite. The tests of
# the limits start their own backend with low ones.
export ZENTU_OTP_RATE_PER_ADDRESS=${ZENTU_OTP_RATE_PER_ADDRESS:-1000000}
export ZENTU_MAIL_RATE_LIMIT=${ZENTU_MAIL_RATE_LIMIT:-1000000}
start_throwaway_backend test "$build"

export ZENTU_TEST_URL="$BACKEND_URL"
export ZENTU_TEST_PUBLISHABLE_KEY="$ZENTU_PUBLISHABLE_KEY"
export ZENTU_TEST_JWT_SECRET="$ZENTU_JWT_SECRET"
export ZENTU_TEST_DB_URL="$DB_URL"
export ZENTU_TEST_MAILBOX="$ZENTU_DATA_DIR/mailbox"
export ZENTU_TEST_DATA_DIR="$ZENTU_DATA_DIR"
export QT_QPA_PLATFORM=offscreen

# The JavaScript conformance tests use the hosted backend's official client from npm.
if [ -f tests/js/package.json ] && [ ! -d tests/js/node_modules ]; then
  (cd tests/js && npm install --no-audit --no-fund --loglevel=error)
fi

echo "Backend for the tests: $BACKEND_URL"
ctest --test-dir "$build" --output-on-failure -j "${ZENTU_TEST_JOBS:-4}" "$@"
