#!/usr/bin/env bash
# A private PostgreSQL cluster in a folder of our own: Unix socket only, no TCP port,
# so it never clashes with a system server.
#   pg-cluster.sh start DIR   creates the cluster on first use, starts it, prints the libpq address
#   pg-cluster.sh stop DIR
# PostgreSQL refuses to run as root; as root the cluster belongs to the "postgres" user.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?cluster folder}
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
    chmod 700 "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      as_owner "$pgbin/initdb" -D "$dir/data" -U zentu --auth-local=trust --auth-host=reject \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    as_owner mkdir -p "$dir/socket"
    if ! as_owner "$pgbin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      as_owner "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 start \
        -o "-c listen_addresses='' -k $dir/socket -c max_connections=200 -c fsync=${ZENTU_PG_FSYNC:-on}" >/dev/null
    fi
    if ! as_owner "$pgbin/psql" -h "$dir/socket" -U zentu -d postgres -Atqc "select 1 from pg_database where datname='zentu'" | grep -q 1; then
      as_owner "$pgbin/createdb" -h "$dir/socket" -U zentu zentu
    fi
    echo "host=$dir/socket user=zentu dbname=zentu"
    ;;
  stop)
    if [ -f "$dir/data/PG_VERSION" ]; then
      as_owner "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
