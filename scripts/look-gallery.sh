#!/usr/bin/env bash
# Pictures of every section, editor and detail page as the application's theme draws them, made
# offscreen against a throw-away backend: scripts/look-gallery.sh <folder> [<folder to compare with>]
# With a second folder, prints how many pixels each page differs by and writes <page>-diff.png
# beside the new picture where they differ (ImageMagick's compare).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(realpath -m "${1:?usage: scripts/look-gallery.sh <folder> [<folder to compare with>]}")
before=${2:+$(realpath -m "$2")}
build=${ZENTU_BUILD_DIR:-$root/build}

scripts/build.sh --quiet zentu-backend app_look_tests
. scripts/backend-env.sh
trap stop_throwaway_backend EXIT INT TERM
export ZENTU_PG_FSYNC=off
start_throwaway_backend look "$build"
export ZENTU_TEST_URL="$BACKEND_URL" ZENTU_TEST_PUBLISHABLE_KEY="$ZENTU_PUBLISHABLE_KEY"
export ZENTU_TEST_JWT_SECRET="$ZENTU_JWT_SECRET" ZENTU_TEST_DB_URL="$DB_URL"
export ZENTU_TEST_MAILBOX="$ZENTU_DATA_DIR/mailbox" ZENTU_TEST_DATA_DIR="$ZENTU_DATA_DIR"
export QT_QPA_PLATFORM=offscreen ZENTU_LOOK_GALLERY="$out"
rm -rf "$out" && mkdir -p "$out"
# The test also lists the widgets that still carry a style sheet of their own; the pictures are
# made whatever it finds.
"$build/tests/app/app_look_tests" || true

[ -n "$before" ] || exit 0
for picture in "$out"/*.png; do
  page=$(basename "$picture" .png)
  if [ ! -f "$before/$page.png" ]; then echo "$page: new"; continue; fi
  differing=$(compare -metric AE "$before/$page.png" "$picture" "$out/$page-diff.png" 2>&1 || true)
  [ "${differing%%.*}" = 0 ] && rm -f "$out/$page-diff.png"
  echo "$page: $differing pixels differ"
done
