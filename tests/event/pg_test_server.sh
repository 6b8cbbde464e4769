#!/usr/bin/env bash
# A PostgreSQL server of its own for a test, in a temporary folder.
#
#   pg_test_server.sh start DIR [tcp]   initdb into DIR/data (first time), start the server
#                                       with its socket in DIR (and on 127.0.0.1 at a free
#                                       port with "tcp"), create the database "event"; the
#                                       URL to it is written to DIR/url and printed
#   pg_test_server.sh stop DIR          stop it (fast: connections are closed)
#
# Run as root, the server runs as the user "nobody" (PostgreSQL refuses to run as root);
# DIR is handed to that user. Exits 77 (a skip) with a message when Debian's postgresql
# package is not installed.
set -euo pipefail
command=${1:?usage: pg_test_server.sh start|stop DIR [tcp]}
dir=${2:?usage: pg_test_server.sh start|stop DIR [tcp]}
mode=${3:-socket}

bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "SKIPPED: PostgreSQL is not installed (Debian package postgresql: apt-get install postgresql)" >&2
  exit 77
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "$command" in
  start)
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
      chown nobody: "$dir"
      chmod 755 "$dir"
    fi
    if [ ! -d "$dir/data" ]; then
      as_owner "$bin/initdb" -N -D "$dir/data" -U ln40 --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    if [ ! -f "$dir/port" ]; then
      if [ "$mode" = tcp ]; then
        python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' >"$dir/port"
      else
        echo 5432 >"$dir/port"  # only the socket's name: the folder is the test's own
      fi
    fi
    port=$(cat "$dir/port")
    if as_owner "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      cat "$dir/url"
      exit 0
    fi
    listen="''"
    [ "$mode" = tcp ] && listen=127.0.0.1
    # No fsync: a test's server is stopped cleanly or thrown away with its folder.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-k $dir -p $port -c listen_addresses=$listen -c fsync=off -c max_connections=60" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    if [ ! -f "$dir/url" ]; then
      "$bin/createdb" -h "$dir" -p "$port" -U ln40 event
      if [ "$mode" = tcp ]; then
        echo "postgresql://ln40@127.0.0.1:$port/event" >"$dir/url"
      else
        echo "postgresql://ln40@/event?host=$dir&port=$port" >"$dir/url"
      fi
    fi
    cat "$dir/url"
    ;;
  stop)
    [ -f "$dir/data/postmaster.pid" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  *)
    echo "usage: pg_test_server.sh start|stop DIR [tcp]" >&2
    exit 2
    ;;
esac
