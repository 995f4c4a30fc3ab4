#!/usr/bin/env bash
# Makes a voice set with synthetic voices from an invented shop (bench/voice/make_set.py), then
# runs bench_voice on it clean and at 15 dB of noise and prints the accuracy, the share of
# everyday phrases answered "not understood", the real-time factor, the time from the end of
# speech to the final result and the recogniser's peak memory.
#   bench/run-voice.sh [folder for the set]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh --quiet bench_voice
build=${ZENTU_BUILD_DIR:-$root/build}
set_dir=${1:-$(mktemp -d)}
[ -f "$set_dir/truth.json" ] || python3 bench/voice/make_set.py "$set_dir"
for set in clean noisy; do
  "$build/bench/bench_voice" "$set_dir/catalogue.json" "$set_dir/$set.list" \
    | python3 bench/voice/score.py "$set_dir/truth.json" "$set"
done
