#!/usr/bin/env bash
# A throwaway PostgreSQL server for the ODBC tests, in a folder of its own.
#
#   pg_server.sh start DIR [DATA.sql]   make a cluster in DIR, start it, load the data
#   pg_server.sh stop DIR               stop it by its process id
#   pg_server.sh fixture-start DIR [DATA.sql]
#                                       ctest's setup (cmake/PikTestServer.cmake):
#                                       a server left in DIR by an earlier run
#                                       stopped and its files removed, then start;
#                                       with PIK_PG_SKIP=1 nothing is started
#
# The server listens on 127.0.0.1 only, on a free port, with its socket in
# DIR. Its superuser logs in through that socket only (peer); the test role
# logs in over TCP with a password made for this run, kept in DIR/password
# (mode 600) and never printed; a superuser role for the tests that show
# what such a role is refused logs in the same way, its password in
# DIR/admin_password; roles that the tests make with passwords of their
# own log in the same way, to the test database and to pik_evil (which
# DATA.sql may make). `start` writes DIR/env, lines of NAME=VALUE that the
# tests read:
#   PIK_PG_HOST PIK_PG_PORT PIK_PG_DATABASE PIK_PG_USER PIK_PG_PASSWORD_FILE PIK_PG_PID
#   PIK_PG_ADMIN_USER PIK_PG_ADMIN_PASSWORD_FILE
#   PIK_PG_LOG (the server's log, with every statement of the test role)
# Start-up is bounded; a failure prints the server's log and stops it.
set -euo pipefail

readonly kStartSeconds=20     # pg_ctl's wait for the server to accept connections
readonly kStopSeconds=10      # wait for the postmaster to end after SIGINT
readonly kPortAttempts=8      # free ports tried before giving up
readonly kPortLow=20000 kPortSpan=40000
readonly kSkippedStatus=77   # fixture-start with PIK_PG_SKIP=1: ctest shows the setup skipped
readonly kDatabase=pik_test kRole=pik_test kAdmin=pik_admin kShadowDatabase=pik_evil

die() { echo "pg_server.sh: $*" >&2; exit 1; }

pg_bin() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$d" ] && [ -x "$d/initdb" ] || die "no PostgreSQL server binaries under /usr/lib/postgresql"
  echo "$d"
}

# The server refuses to run as root: then it runs as the postgres user.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

postmaster_pid() { [ -f "$1/data/postmaster.pid" ] && head -n 1 "$1/data/postmaster.pid"; }

stop_server() {
  local dir=$1 pid i
  pid=$(postmaster_pid "$dir" || true)
  [ -n "${pid:-}" ] || { [ -f "$dir/pid" ] && pid=$(cat "$dir/pid"); } || true
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -INT "$pid" 2>/dev/null || true   # fast shutdown: ends the sessions
    for ((i = 0; i < kStopSeconds * 10; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
  # No test finds a server that is gone.
  rm -f "$dir/env"
}

# What start makes in DIR, and nothing else of it, so that a DIR given by
# mistake loses nothing of its own.
clear_dir() {
  local dir=$1
  [ -d "$dir" ] || return 0
  rm -rf "${dir:?}/data"
  rm -f "$dir/env" "$dir/pid" "$dir/password" "$dir/admin_password" "$dir/initdb.log" "$dir/server.log"
}

fixture_start() {
  local dir=$1
  stop_server "$dir"
  clear_dir "$dir"
  if [ "${PIK_PG_SKIP:-0}" = 1 ]; then
    echo "pg_server.sh: PIK_PG_SKIP=1: no PostgreSQL test server; the tests that need one are SKIPPED"
    exit "$kSkippedStatus"
  fi
  start "$@"
  echo "pg_server.sh: PostgreSQL test server on 127.0.0.1:$(grep '^PIK_PG_PORT=' "$dir/env" | cut -d= -f2), env in $dir/env"
}

start() {
  local dir=$1 data_sql=${2:-} bin su port pw admin_pw attempt started=0
  bin=$(pg_bin)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ ! -e "$dir/data" ] || die "$dir already holds a cluster"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || die "no postgres user to run the server as"
    chown postgres: "$dir"
    su=postgres
  else
    su=$(id -un)
  fi
  chmod 700 "$dir"

  # The server's own files are the owner's; the password stays with us.
  as_owner "$bin/initdb" -D "$dir/data" -U "$su" --auth-local=peer --auth-host=reject \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
  {
    echo "local all $su peer"
    # Over TCP, only a role with a password logs in: the two below and the
    # ones the tests make for themselves. The second database is the one
    # that DATA.sql may make (pg_data.sql's, with a hostile owner).
    echo "host $kDatabase,$kShadowDatabase all 127.0.0.1/32 scram-sha-256"
  } | as_owner tee "$dir/data/pg_hba.conf" >/dev/null

  for ((attempt = 0; attempt < kPortAttempts; attempt++)); do
    port=$((kPortLow + RANDOM % kPortSpan))
    if command -v ss >/dev/null && ss -ltnH "sport = :$port" | grep -q .; then continue; fi
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t "$kStartSeconds" \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c full_page_writes=off" \
      start >/dev/null 2>&1; then
      started=1
      break
    fi
    # A port taken between the check and the start: try another.
    grep -q "could not bind\|could not create any TCP/IP sockets" "$dir/server.log" 2>/dev/null \
      || break
  done
  if [ "$started" -ne 1 ]; then
    cat "$dir/server.log" >&2 2>/dev/null || true
    stop_server "$dir"
    die "the server did not start"
  fi
  postmaster_pid "$dir" >"$dir/pid"

  umask 077
  pw=$(od -An -tx1 -N24 /dev/urandom | tr -d ' \n')
  printf '%s' "$pw" >"$dir/password"
  admin_pw=$(od -An -tx1 -N24 /dev/urandom | tr -d ' \n')
  printf '%s' "$admin_pw" >"$dir/admin_password"
  local psql=(as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U "$su")
  # The password goes in on standard input, never on a command line. The
  # server logs every statement of the test role (which cannot turn that
  # off), so that the tests can see what reached it; of no other role,
  # whose statements may carry passwords.
  "${psql[@]}" -d postgres >/dev/null <<SQL || { stop_server "$dir"; die "setting up the test role failed"; }
CREATE ROLE $kRole LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;
\\set pw '$pw'
ALTER ROLE $kRole PASSWORD :'pw';
ALTER ROLE $kRole SET log_statement = 'all';
CREATE ROLE $kAdmin LOGIN SUPERUSER;
\\set admin_pw '$admin_pw'
ALTER ROLE $kAdmin PASSWORD :'admin_pw';
CREATE DATABASE $kDatabase OWNER $su;
REVOKE ALL ON DATABASE $kDatabase FROM PUBLIC;
GRANT CONNECT ON DATABASE $kDatabase TO $kRole;
GRANT CONNECT ON DATABASE $kDatabase TO $kAdmin;
SQL
  if [ -n "$data_sql" ]; then
    {
      echo "REVOKE ALL ON SCHEMA public FROM PUBLIC;"
      echo "GRANT USAGE ON SCHEMA public TO $kRole;"
      cat "$data_sql"
      echo "GRANT SELECT ON ALL TABLES IN SCHEMA public TO $kRole;"
    } | "${psql[@]}" -d "$kDatabase" >/dev/null \
      || { stop_server "$dir"; die "loading $data_sql failed"; }
  fi

  cat >"$dir/env" <<ENV
PIK_PG_HOST=127.0.0.1
PIK_PG_PORT=$port
PIK_PG_DATABASE=$kDatabase
PIK_PG_USER=$kRole
PIK_PG_PASSWORD_FILE=$dir/password
PIK_PG_PID=$(cat "$dir/pid")
PIK_PG_ADMIN_USER=$kAdmin
PIK_PG_ADMIN_PASSWORD_FILE=$dir/admin_password
PIK_PG_LOG=$dir/server.log
ENV
}

case "${1:-}" in
  start) [ $# -ge 2 ] || die "usage: pg_server.sh start DIR [DATA.sql]"; start "$2" "${3:-}" ;;
  stop) [ $# -eq 2 ] || die "usage: pg_server.sh stop DIR"; stop_server "$2" ;;
  fixture-start)
    [ $# -ge 2 ] || die "usage: pg_server.sh fixture-start DIR [DATA.sql]"
    fixture_start "$2" "${3:-}"
    ;;
  *) die "usage: pg_server.sh start DIR [DATA.sql] | stop DIR | fixture-start DIR [DATA.sql]" ;;
esac
