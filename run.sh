#!/usr/bin/env bash
# Sets up what is missing, builds what running needs, starts the local backend on a private
# PostgreSQL cluster in the user's data folder, and opens Zentu. A second start reuses the same
# data. Closing the window stops the backend and the cluster this script started.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-deps.sh
# Only the program, the application library (its plugins are linked in) and the backend: the
# tests and benchmarks are built by ./test.sh.
scripts/build.sh --quiet Zentu app zentu-backend
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
. scripts/local-backend.sh
trap stop_local_backend EXIT INT TERM
start_local_backend "$build"
echo "Backend listening on $BACKEND_URL"
echo "Local mailbox (sign-in codes): $ZENTU_DATA_DIR/mailbox"
echo "Backend log: $DATA/backend.log"

# The app follows the backend wherever it listens (ZENTU_PORT may move it).
(cd "$build/host" && ZENTU_BACKEND_URL="$BACKEND_URL" ./Zentu "$@")
