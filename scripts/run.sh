#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo account on first use
# and opens the program on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QELMAR_BUILD_DIR:-$root/build}"
# Only the program: the tests and benchmarks are the test command's.
"$root/scripts/build.sh" qelmar qelmar-admin tavik

data="${XDG_DATA_HOME:-$HOME/.local/share}/qelmar"
mkdir -p "$data"
# Made on first use; a demo account of an earlier build is brought up to date.
"$build/app/admin/qelmar-admin" demo --system "Driver=SQLite;System=$data/system.db" --folder "$data"

# Without a display, run in a virtual one so the program can still be tried.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$build/app/shell/qelmar" --system "Driver=SQLite;System=$data/system.db" "$@"
fi
exec "$build/app/shell/qelmar" --system "Driver=SQLite;System=$data/system.db" "$@"
