#!/usr/bin/env bash
# Builds and runs bench_documents (a 100-line invoice PDF, built and written); it needs no backend.
#   bench/run-documents.sh [runs] [lines]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet bench_documents
build=${ZENTU_BUILD_DIR:-$root/build}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_documents" "$@"
