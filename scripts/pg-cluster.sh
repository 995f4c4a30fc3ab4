#!/usr/bin/env bash
# A private PostgreSQL cluster in a folder of our own: Unix socket only, no TCP port,
# so it never clashes with a system server.
#   pg-cluster.sh start DIR   creates the cluster on first use, starts it, prints the libpq address
#   pg-cluster.sh wait-idle DIR [SECONDS]   waits until no session is busy
#   pg-cluster.sh stop DIR
#   pg-cluster.sh stop-unused DIR   stops it unless another program still has a session open
# PostgreSQL refuses to run as root; as root the cluster belongs to the "postgres" user.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?cluster folder}
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
# glibc gives memory back to the kernel as soon as 128 kB lie free at the top of a process's heap,
# and a backend takes it again for its next statement: each round costs page faults and, on a
# virtual machine, a flush of every core's address cache. A realtime change judged for each member
# runs statements that cross that line every time, and judged 2.5 times slower for it. Each backend
# keeps up to 32 MB free instead.
malloc_tunables="glibc.malloc.trim_threshold=33554432"
# Each server process reads the table changes from the log through a replication slot of its own.
log_settings="-c wal_level=logical -c max_wal_senders=64 -c max_replication_slots=64"
# Makes the cluster folder, whatever umask the caller runs under. As root the folder belongs to
# "postgres", which must be able to pass through its parent: a parent made here, or left closed
# by an earlier start (a root-only /var/lib/zentu), is opened for passing through (not listing).
make_cluster_folder() {
  local parent
  parent=$(dirname "$dir")
  (umask 022 && mkdir -p "$parent")
  if [ "$(id -u)" -eq 0 ]; then
    if ! runuser -u postgres -- test -x "$parent" 2>/dev/null; then
      [ "$(stat -c %u "$parent")" -eq 0 ] && chmod o+x "$parent"
    fi
    if ! runuser -u postgres -- test -x "$parent" 2>/dev/null; then
      echo "PostgreSQL runs as the postgres user, which cannot reach $parent:" \
        "open its folders for passing through (chmod o+x) or choose another folder." >&2
      exit 1
    fi
  fi
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  chmod 700 "$dir"
}

case "$cmd" in
  start)
    make_cluster_folder
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      as_owner "$pgbin/initdb" -D "$dir/data" -U zentu --auth-local=trust --auth-host=reject \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    as_owner mkdir -p "$dir/socket"
    if ! as_owner "$pgbin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      as_owner env GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}$malloc_tunables" \
        "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 start \
        -o "-c listen_addresses='' -k $dir/socket -c max_connections=200 -c fsync=${ZENTU_PG_FSYNC:-on} $log_settings" >/dev/null
    fi
    if ! as_owner "$pgbin/psql" -h "$dir/socket" -U zentu -d postgres -Atqc "select 1 from pg_database where datname='zentu'" | grep -q 1; then
      as_owner "$pgbin/createdb" -h "$dir/socket" -U zentu zentu
    fi
    echo "host=$dir/socket user=zentu dbname=zentu"
    ;;
  wait-idle)
    # Waits (up to ${3:-10} seconds) until no other session of the cluster is inside a
    # statement or a transaction, so stopping the backend cuts no work short.
    for _ in $(seq 1 $(( ${3:-10} * 10 ))); do
      busy=$(as_owner "$pgbin/psql" -h "$dir/socket" -U zentu -d postgres -Atqc \
        "select count(*) from pg_stat_activity where backend_type = 'client backend'
           and pid <> pg_backend_pid() and state not in ('idle')" 2>/dev/null || echo 0)
      [ "$busy" = "0" ] && exit 0
      sleep 0.1
    done
    ;;
  stop-unused)
    # Stops the cluster unless another program still has a session open in it: as root every
    # local backend shares one cluster, and closing one app must not pull it from the others.
    others=$(as_owner "$pgbin/psql" -h "$dir/socket" -U zentu -d postgres -Atqc \
      "select count(*) from pg_stat_activity where backend_type = 'client backend'
         and pid <> pg_backend_pid()" 2>/dev/null || echo 0)
    if [ "$others" = "0" ] && [ -f "$dir/data/PG_VERSION" ]; then
      as_owner "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  stop)
    if [ -f "$dir/data/PG_VERSION" ]; then
      as_owner "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
