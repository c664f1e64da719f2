#!/usr/bin/env bash
# Installs the Debian packages the program needs to build, run and test.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsodium-dev libsqlite3-dev libpq-dev libxlsxwriter-dev poppler-utils
  fonts-noto-cjk qt6-translations-l10n
  postgresql
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
