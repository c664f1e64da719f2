#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: all of them on
# SQLite, and the database tests again on a private PostgreSQL server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"

pgdir="$(mktemp -d /tmp/qelmar-pg.XXXXXX)"
port=$(( 40000 + RANDOM % 20000 ))
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
export QELMAR_TEST_PG="$("$root/scripts/pg-test-server.sh" start "$pgdir" "$port")"
export QT_QPA_PLATFORM=offscreen

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
