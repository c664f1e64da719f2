#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: all of them on
# SQLite, and the database tests again on a private PostgreSQL server; then
# the whole suite once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer (QELMAR_SANITIZE=0 leaves that run out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QELMAR_BUILD_DIR:-$root/build}"
sanitized="${QELMAR_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
"$root/scripts/build.sh"
if [ "${QELMAR_SANITIZE:-1}" != 0 ]; then
  cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELMAR_SANITIZE=ON >/dev/null
  cmake --build "$sanitized" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
fi

pgdir="$(mktemp -d /tmp/qelmar-pg.XXXXXX)"
port=$(( 40000 + RANDOM % 20000 ))
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
export QELMAR_TEST_PG="$("$root/scripts/pg-test-server.sh" start "$pgdir" "$port")"
export QT_QPA_PLATFORM=offscreen

(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

if [ "${QELMAR_SANITIZE:-1}" != 0 ]; then
  echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
  # Leak reports would be about the platform's font and plugin caches.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (cd "$sanitized" && ctest --output-on-failure -j "$(nproc)" --timeout 900)
fi
