#!/usr/bin/env bash
# Makes a voice set from an invented Indian shop with synthetic voices (bench/voice/make_set.py:
# flite, Festival and espeak-ng; clean, pink noise at a measured 15 dB, five other talkers at a
# measured 15 dB), runs bench_voice on every list and prints each figure beside its goal:
# decisions right per condition and voice, wrong values taken without asking, phrases outside
# the step refused, the time from the end of speech to the answer, the peak RSS and the
# real-time factor, with the machine's load.
#
# Thresholds are chosen on the "tune" voices (shown with --thresholds) and judged on the
# "report" voices, which played no part in choosing them.
#   bench/run-voice.sh [folder for the set] [--tune] [--jobs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
set_dir=""
tune=0
jobs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --tune) tune=1 ;;
    --jobs) jobs=$2; shift ;;
    *) set_dir=$1 ;;
  esac
  shift
done
set_dir=${set_dir:-$(mktemp -d)}
# Festival and its voices only make the set; nothing of the app uses them.
for tool in flite sox espeak-ng text2wave; do
  command -v "$tool" >/dev/null || { echo "run-voice: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
scripts/build.sh --quiet bench_voice
build=${ZENTU_BUILD_DIR:-$root/build}
[ -f "$set_dir/truth.json" ] || python3 bench/voice/make_set.py "$set_dir"

parts=(report)
[ "$tune" = 1 ] && parts=(tune report)
echo "machine: $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for part in "${parts[@]}"; do
  outputs=()
  for list in "$set_dir/$part"-*.list; do
    outputs+=("${list%.list}.out")
  done
  printf '%s\n' "$set_dir/$part"-*.list \
    | xargs -P "$jobs" -I{} sh -c 'list={}; "$0" "$1/catalogue.json" "$list" > "${list%.list}.out"' \
        "$build/bench/bench_voice" "$set_dir"
  echo "load after $part: $(cut -d' ' -f1-3 /proc/loadavg) ($jobs lists decoded at once)"
  extra=()
  [ "$part" = tune ] && extra=(--thresholds)
  python3 bench/voice/score.py "$set_dir/truth.json" "$part" "${outputs[@]}" "${extra[@]}"
done
