#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the tests, listening
# only on a Unix socket in its own folder and on a private loopback port.
#   pg-test-server.sh start DIR PORT   prints the server part of a connect string
#   pg-test-server.sh stop DIR
#   pg-test-server.sh resume DIR PORT  starts a stopped one again, its data kept
set -euo pipefail
cmd="$1"; dir="$2"
bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

run_server() {
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir -p $1 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null
}

case "$cmd" in
start)
  port="$3"
  rm -rf "$dir"; mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  run_server "$port"
  echo "Host=$dir;Port=$port;User=postgres"
  ;;
resume)
  run_server "$3"
  ;;
stop)
  [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  ;;
esac
