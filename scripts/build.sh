#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug info).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
# Paths relative to the checkout, so that a fresh clone (as CI makes) finds
# the compiler cache of an earlier one.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
