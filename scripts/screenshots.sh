#!/usr/bin/env bash
# Makes the README's screenshots, docs/screenshots/*.png, from the real Zentu window: a
# throw-away PostgreSQL cluster and backend, a small shop filled through the backend's
# interfaces (scripts/screenshot-shop.py), a stored sign-in, and the program on its own X
# display (Xvfb) at 1280x720. Stops everything it started.
#   scripts/screenshots.sh [output folder]
# Needs Xvfb, xdotool and ImageMagick; they are for the documentation only, so they are not in
# scripts/packages.txt: apt-get install xvfb xdotool imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-$root/docs/screenshots}

missing=()
for tool in Xvfb xdotool import compare python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing: ${missing[*]}. Install them with: apt-get install xvfb xdotool imagemagick python3" >&2
  exit 1
fi

scripts/build.sh --quiet Zentu app zentu-backend
build=${ZENTU_BUILD_DIR:-$root/build}

. scripts/backend-env.sh
home=$(mktemp -d /tmp/zentu-screenshots.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && { wait "$app_pid" 2>/dev/null || true; }
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && { wait "$xvfb_pid" 2>/dev/null || true; }
  stop_throwaway_backend
  rm -rf "$home"
}
trap cleanup EXIT INT TERM
start_throwaway_backend screenshots "$build"

email="owner@sharma-store.example"
password=$(head -c 24 /dev/urandom | base64 | tr -d '\n/+=')
printf '%s\n' "$password" | "$build/backend/server/zentu-backend" user set-password "$email" >/dev/null
mkdir -p "$home/config/Zentu" "$home/share" "$home/cache"
python3 scripts/screenshot-shop.py "$BACKEND_URL" "$ZENTU_PUBLISHABLE_KEY" "$email" "$password" \
  "$home/config/Zentu/Zentu.conf"

# A screen a little larger than the window, which the program places at 10,10 (96 DPI: no scaling).
Xvfb -displayfd 3 -screen 0 1300x740x24 -dpi 96 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "Xvfb did not start:" >&2; cat "$home/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$home/display")

(cd "$build/host" && exec env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/share" \
  XDG_CACHE_HOME="$home/cache" ZENTU_BACKEND_URL="$BACKEND_URL" ZENTU_PUBLISHABLE_KEY="$ZENTU_PUBLISHABLE_KEY" \
  QT_LOGGING_RULES="zentu.host.info=true" ./Zentu) >"$home/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 1 300); do grep -q "first frame:" "$home/app.log" && break; sleep 0.1; done
grep -q "first frame:" "$home/app.log" || { echo "Zentu showed no window:" >&2; cat "$home/app.log" >&2; exit 1; }
window=$(xdotool search --sync --onlyvisible --name "Zentu" | head -n 1)

# Waits until the window has stopped changing: two pictures 0.7 s apart that differ in no more
# than a text caret's pixels (answers from the backend and their redraws are over).
settle() {
  local previous=$home/previous.png current=$home/current.png differing
  sleep 1.5
  import -window "$window" "$previous"
  for _ in $(seq 1 40); do
    sleep 0.7
    import -window "$window" "$current"
    differing=$(compare -metric AE "$previous" "$current" null: 2>&1 || true)
    [ "${differing%%.*}" -le 100 ] 2>/dev/null && return 0
    mv "$current" "$previous"
  done
  echo "The window kept changing" >&2
  return 1
}
capture() {
  settle
  mkdir -p "$out"
  convert "$home/current.png" -strip "$1"
  echo "Wrote $1"
}

# Pointer events through XTEST, which the program takes as real ones, at window coordinates.
eval "$(xdotool getwindowgeometry --shell "$window")"
press() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# The dashboard with its figures shown: the eye button beside Refresh (where it sits at 1280x720).
settle
press 1194 100
capture "$out/dashboard.png"
# The Billing section (Ctrl+B), the pointer resting on the sidebar's foot.
xdotool mousemove $((X + 5)) $((Y + 700))
xdotool key ctrl+b
capture "$out/billing.png"
