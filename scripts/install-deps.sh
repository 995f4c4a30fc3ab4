#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing. Lines marked
# "optional" may fail to install; what needs them skips itself and says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t lines < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
missing=()
optional=()
for line in "${lines[@]}"; do
  read -r first second <<<"$line"
  pkg=$first
  [ "$first" = optional ] && pkg=$second
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] && continue
  if [ "$first" = optional ]; then optional+=("$pkg"); else missing+=("$pkg"); fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
apt=($sudo apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq || [ ${#missing[@]} -eq 0 ]
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#optional[@]} -gt 0 ]; then
  echo "Installing (optional): ${optional[*]}"
  "${apt[@]}" install -y -qq --no-install-recommends "${optional[@]}" ||
    echo "Could not install ${optional[*]}: what needs them is skipped"
fi
