#!/usr/bin/env bash
# Installs what is missing, builds once with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test there: all of them on
# SQLite, and the database tests again on a private PostgreSQL server.
# QELMAR_SANITIZE=0 builds and tests the plain tree (build/) instead.
# One build, not a plain one and a sanitized one: the sanitized run covers
# every test the plain run did, and the second build doubled the time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ "${QELMAR_SANITIZE:-1}" != 0 ]; then
  build="${QELMAR_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  "$root/scripts/deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELMAR_SANITIZE=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  # Leak reports would be about the platform's font and plugin caches.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  timeout=900
else
  build="${QELMAR_BUILD_DIR:-$root/build}"
  "$root/scripts/build.sh"
  timeout=600
fi

pgdir="$(mktemp -d /tmp/qelmar-pg.XXXXXX)"
port=$(( 40000 + RANDOM % 20000 ))
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
export QELMAR_TEST_PG="$("$root/scripts/pg-test-server.sh" start "$pgdir" "$port")"
export QT_QPA_PLATFORM=offscreen

(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout "$timeout")
