#!/usr/bin/env bash
# ./tools/run.sh as a user starts it, over the programs built here: it serves
# until Ctrl+C, and then nothing it started is left running; when the server
# cannot start, it stops the catalogue, says so and fails; with a display
# (Xvfb) its client window connects and saves its settings when stopped.
#   run_script_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 root=$2
# A display only where the test gives one.
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# start NAME DATA ARGS...: run.sh in a session of its own, with SIGINT as a
# terminal gives it (a background job would ignore it), on $display if set;
# output in $work/NAME.out. Its pid, also its session and process group,
# goes to $started.
start() {
  local name=$1 data=$2
  shift 2
  VINYLO_RUN_SKIP_BUILD=1 VINYLO_BUILD_DIR=$build VINYLO_DATA_DIR=$data VINYLO_CATALOG_PORT=0 \
    VINYLO_WEB_PORT=0 VINYLO_LAN_ADDRESS=127.0.0.1 DISPLAY=${display:-} \
    setsid env --default-signal=INT "$root/tools/run.sh" "$@" \
    >"$work/$name.out" 2>&1 </dev/null &
  started=$!
}

# wait_line NAME PID PATTERN: waits (two minutes at most) for a line of its output.
wait_line() {
  local name=$1 pid=$2 pattern=$3
  for _ in $(seq 1200); do
    grep -qE "$pattern" "$work/$name.out" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qE "$pattern" "$work/$name.out"
}

# The programs still running in a session.
in_session() { ps -e -o sid=,comm= | awk -v sid="$1" '$1 == sid { print $2 }'; }

start first "$work/data" --headless --port 0
first=$started
if ! wait_line first "$first" 'Press Ctrl\+C'; then
  cat "$work/first.out"
  echo "FAILED: run.sh never came up"
  exit 1
fi
running=$(in_session "$first" | sort | tr '\n' ' ')
[[ $running == *vinylo_catalog* && $running == *vinylo_server* ]] ||
  fail "the catalogue and the server should run, found: $running"
grep -q 'made the sample library' "$work/first.out" || fail "no sample library made"
port=$(sed -n 's/.*Clients on the LAN connect to [0-9.]* port \([0-9]*\);.*/\1/p' "$work/first.out")
[ -n "$port" ] || fail "no port printed"
# The web room is off here, so no phone address is offered.
grep -q 'The web room is off' "$work/first.out" || fail "run.sh did not say the web room is off"
! grep -q 'Guests with a phone open' "$work/first.out" ||
  fail "a phone address was offered with the web room off"

# A second jukebox on the same port: its server cannot listen.
mkdir -p "$work/empty"
start second "$work/data-second" --headless --port "$port" --library "$work/empty"
second=$started
code=0
wait "$second" || code=$?
[ "$code" = 1 ] || fail "a server that cannot listen should end run.sh with 1, not $code"
grep -q 'vinylo_server did not start' "$work/second.out" || fail "the second run.sh said nothing"
grep -q 'stopping vinylo_catalog' "$work/second.out" || fail "the second catalogue was not stopped"
left=$(in_session "$second")
[ -z "$left" ] || fail "left running after the failed start: $left"

# Ctrl+C at the terminal: SIGINT to the foreground process group.
kill -INT -- "-$first"
code=0
wait "$first" || code=$?
[ "$code" = 130 ] || fail "Ctrl+C should end run.sh with 130, not $code"
grep -q 'stopping vinylo_server' "$work/first.out" || fail "the server was not stopped"
left=$(in_session "$first")
[ -z "$left" ] || fail "left running after Ctrl+C: $left"

# A server that dies (killed, or its display gone) takes the rest down with
# it: run.sh says so, stops the catalogue and ends with 1.
start crashed "$work/data-crashed" --headless --port 0 --library "$work/empty"
crashed=$started
if wait_line crashed "$crashed" 'Press Ctrl\+C'; then
  server=$(ps -e -o sid=,pid=,comm= | awk -v sid="$crashed" '$1 == sid && $3 == "vinylo_server" { print $2 }')
  kill -KILL $server
  code=0
  wait "$crashed" || code=$?
  [ "$code" = 1 ] || fail "run.sh should end with 1 when the server dies, not $code"
  grep -q 'vinylo_server ended' "$work/crashed.out" || fail "run.sh did not say the server ended"
  left=$(in_session "$crashed")
  [ -z "$left" ] || fail "left running after the server died: $left"
else
  fail "run.sh never came up for the crash"
fi

# --rooms: snapserver and a snapclient too (on free ports, the snapclient
# playing into nothing), the server playing into snapserver's FIFO; Ctrl+C
# stops them with the rest.
if command -v snapserver >/dev/null && command -v snapclient >/dev/null; then
  # free_port: a TCP port nobody listens on now.
  free_port() {
    local p
    while :; do
      p=$((20000 + RANDOM % 40000))
      ss -Htln "( sport = :$p )" | grep -q . || { echo "$p"; return; }
    done
  }
  VINYLO_SNAPCAST_PORTS="$(free_port) $(free_port) $(free_port)" \
    VINYLO_SNAPCLIENT_OPTS="--player file:filename=null" \
    start rooms "$work/data-rooms" --headless --port 0 --library "$work/empty" --rooms
  rooms=$started
  if wait_line rooms "$rooms" 'Press Ctrl\+C'; then
    running=$(in_session "$rooms" | sort | tr '\n' ' ')
    [[ $running == *snapserver* && $running == *snapclient* ]] ||
      fail "--rooms should run snapserver and a snapclient, found: $running"
    grep -q '^source = pipe://.*?name=Vinylo' "$work/data-rooms/snapcast/snapserver.conf" ||
      fail "snapserver's settings name no pipe source called Vinylo"
    wait_line rooms "$rooms" 'snapserver reads .*/snapfifo' ||
      fail "the server does not play into snapserver's FIFO"
    wait_line rooms "$rooms" 'snapcast: 1 snapclient listening' ||
      fail "the server does not see the snapclient"
    grep -q 'then snapclient --host 127.0.0.1 --port' "$work/rooms.out" ||
      fail "run.sh does not say how another speaker joins"
  else
    fail "run.sh --rooms never came up"
  fi
  kill -INT -- "-$rooms"
  wait "$rooms" || true
  left=$(in_session "$rooms")
  [ -z "$left" ] || fail "left running after Ctrl+C with --rooms: $left"
  echo "== run.sh --rooms"; cat "$work/rooms.out"
fi

# With a display: a client window too, connected at start, which saves its
# settings when it is stopped.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(cat "$work/display")
  start windowed "$work/data" --port 0 --library "$work/empty"
  windowed=$started
  display=
  wait_line windowed "$windowed" 'Press Ctrl\+C' || fail "run.sh with a display never came up"
  port=$(sed -n 's/.*connect to [0-9.]* port \([0-9]*\);.*/\1/p' "$work/windowed.out")
  settings=$work/data/client/e.ini
  grep -q "^IP=127.0.0.1" "$settings" || fail "the window's e.ini does not name the server"
  connected=
  for _ in $(seq 300); do
    ss -Htnp state established "( dport = :$port )" | grep -q vinylo_client && connected=1 && break
    sleep 0.1
  done
  [ -n "$connected" ] || fail "the client window did not connect to the server"
  kill -INT -- "-$windowed"
  code=0
  wait "$windowed" || code=$?
  [ "$code" = 130 ] || fail "Ctrl+C should end run.sh with 130, not $code"
  left=$(in_session "$windowed")
  [ -z "$left" ] || fail "left running after Ctrl+C: $left"
  iconv -f GBK -t UTF-8 "$settings" | grep -q '^昵称是否显示=真' ||
    fail "the client did not save its settings when stopped"
  kill "$xvfb"
  wait "$xvfb" || true
  echo "== run.sh with a display"; cat "$work/windowed.out"
fi

echo "== first run.sh"; cat "$work/first.out"
echo "== second run.sh"; cat "$work/second.out"
[ "$failures" = 0 ]
