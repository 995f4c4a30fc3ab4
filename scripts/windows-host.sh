#!/usr/bin/env bash
# The Windows host, cross-built with mingw-w64 into <build>/windows and tested under Wine.
#   scripts/windows-host.sh build <build>   configure (once) and build
#   scripts/windows-host.sh test <build>    build, then run its tests under Wine inside Xvfb
# Without the cross compiler, Wine or Xvfb it says so and exits with 77 (ctest: skipped).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:?build or test}
build=${2:?build folder}
cross=$build/windows

missing=()
for tool in x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-windres wine wineserver Xvfb xvfb-run; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: the Windows host is not built or tested here: ${missing[*]} missing (scripts/packages.txt lists their packages)"
  exit 77
fi

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$cross/build.ninja" ]; then
  cmake -S "$root/host/windows" -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
fi
# Ninja's progress lines are left out; warnings and errors show.
set +e
cmake --build "$cross" -- ${ZENTU_NINJA_ARGS:-} 2>&1 | grep -v -e '^\[' -e '^ninja: no work to do'
built=${PIPESTATUS[0]}
set -e
[ "$built" -eq 0 ] || exit 1
[ "$action" = build ] && exit 0

# A Wine prefix of the build's own, made once (about 20 s).
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.zentu-ready" ]; then
  echo "Making the Wine prefix for the Windows host tests..."
  # Making a prefix now and then fails on a busy machine: one more try on a clean prefix, and its
  # output shown if that fails too.
  made=0
  for _ in 1 2; do
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    if wineboot -i >"$cross/wineboot.log" 2>&1; then made=1; break; fi
  done
  if [ "$made" -ne 1 ]; then
    echo "wineboot could not make the Wine prefix:" >&2
    tail -n 40 "$cross/wineboot.log" >&2
    exit 1
  fi
  # Without a window manager, closing a managed window stalls for 2 s.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zentu-ready"
fi

# One wineserver for all the tests, ended inside the X server's lifetime. Wine's own services
# start before the tests, with their output discarded: started by a test, they would hold its
# output open and ctest would wait for them. The screen is large enough for 2240 x 1260 windows.
xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  wineserver -p
  wine wineboot >/dev/null 2>&1
  ctest --test-dir "$0" --output-on-failure -j1
  status=$?
  wineserver -k
  exit $status' "$cross"
