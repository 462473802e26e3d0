#!/usr/bin/env bash
# Starts a whole Vinylo jukebox on this machine: installs what is needed,
# builds (into build-run/, without tests and benchmarks), and starts
# vinylo_catalog on its default port, 8080 (over the music folder given, or a sample
# library made at first use), vinylo_server, and a vinylo_client window
# connected to it when a display exists. Ctrl+C stops everything it started.
#
#   ./tools/run.sh [--library DIR] [--port N] [--headless] [--rooms]
#   ./tools/run.sh --demo [--screenshot FILE.png]
#
#   --library DIR   the music folder to serve (default: the sample library)
#   --port N        the server's port (default 800 wherever the server can
#                   listen there, see vinylo_server --check-port; else 8000)
#   --headless      no windows, also where there is a display
#   --rooms         the music in every room: the server plays into snapserver
#                   (Snapcast), started here with a configuration made at first
#                   use, and a snapclient plays it on this machine; every
#                   machine on the LAN that runs `snapclient -h THIS-MACHINE`
#                   plays it too, in sync
#   --demo          a scripted session instead: catalogue, server and two
#                   clients on the offscreen platform, on free ports; prints what
#                   each side saw and exits 0 only when everything arrived
#   --screenshot F  with --demo: a PNG of both client windows at the end
#
# The server runs with the party rules on: vote-to-skip at 0.5, fair share,
# no repeats among the last 20 songs, and its queue kept across restarts
# (vinylo_server --vote-skip 0.5 --fair-queue --no-repeat 20 --keep-queue).
#
# Everything it keeps is in $VINYLO_DATA_DIR (default $XDG_DATA_HOME/vinylo,
# that is ~/.local/share/vinylo): sample-library/, catalog/ (the shared
# pictures), client/ (the window's e.ini and gq.ini), logs/.
# For the tests: VINYLO_RUN_SKIP_BUILD=1 runs the programs already built in
# $VINYLO_BUILD_DIR; VINYLO_CATALOG_PORT moves the catalogue (0: any free
# port; clients find it at its default port only, so leave it there
# otherwise);
# VINYLO_LAN_ADDRESS is the address announced (default: this machine's LAN
# address); VINYLO_WEB_PORT is the server's web room (default 8081; 0 turns
# it off); VINYLO_SNAPCAST_PORTS="STREAM CONTROL HTTP" moves snapserver's ports
# (default "1704 1705 1780", where snapclients look); VINYLO_SNAPCLIENT_OPTS
# are given to the local snapclient (e.g. "--player file:filename=null").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VINYLO_BUILD_DIR:-$root/build-run}
data=${VINYLO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vinylo}
web_port=${VINYLO_WEB_PORT:-8081}

say() { printf 'run.sh: %s\n' "$*"; }
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

library= port= headless= demo= screenshot= rooms=
while [ $# -gt 0 ]; do
  case $1 in
    --library) library=${2:?--library needs a folder}; shift 2 ;;
    --library=*) library=${1#*=}; shift ;;
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#*=}; shift ;;
    --headless) headless=1; shift ;;
    --rooms) rooms=1; shift ;;
    --demo) demo=1; shift ;;
    --screenshot) screenshot=${2:?--screenshot needs a file}; shift 2 ;;
    --screenshot=*) screenshot=${1#*=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -n "$screenshot" ] && [ -z "$demo" ]; then
  echo "run.sh: --screenshot goes with --demo" >&2; exit 2
fi
if [ -n "$library" ]; then
  [ -d "$library" ] || { echo "run.sh: $library is not a folder" >&2; exit 2; }
  library=$(cd "$library" && pwd)
fi

if [ -z "${VINYLO_RUN_SKIP_BUILD:-}" ]; then
  "$root/tools/install-deps.sh"
  if [ -d "$build" ]; then
    say "bringing $build up to date"
  else
    say "building into $build (the first build takes a few minutes)"
  fi
  VINYLO_BUILD_DIR=$build "$root/tools/build.sh" -DVINYLO_BUILD_TESTS=OFF -DVINYLO_BUILD_BENCH=OFF
fi
catalog_bin=$build/catalog/vinylo_catalog
server_bin=$build/server/vinylo_server
client_bin=$build/client/vinylo_client
# Where clients find the catalogue, and its port here unless
# VINYLO_CATALOG_PORT moves it.
catalog_port=${VINYLO_CATALOG_PORT:-$("$build/protocol/vinylo_catalog_api" port)}

mkdir -p "$data/logs"
sample=$data/sample-library
if [ -z "$library" ] || [ -n "$demo" ]; then
  "$build/tools/jukebox/vinylo_sample_library" "$sample" | sed 's/^/run.sh: /'
fi

if [ -n "$demo" ]; then
  args=(--library "$sample" --catalog "$catalog_bin" --server "$server_bin")
  [ -n "$screenshot" ] && args+=(--screenshot "$screenshot")
  exec "$build/tools/jukebox/vinylo_demo" "${args[@]}"
fi

# The address LAN clients use: the first IPv4 address that is not loopback,
# as the server itself chooses for the catalogue's address.
lan_ip=${VINYLO_LAN_ADDRESS:-$(ip -4 -o addr show scope global 2>/dev/null |
  awk '{ sub("/.*", "", $4); print $4; exit }')}
lan_ip=${lan_ip:-127.0.0.1}
if [ -z "$port" ]; then
  # 800, the port clients ask for, whenever the server can listen there: as
  # root, where the system lets everyone, or through an installed
  # vinylo_port800 with its capability (the server says so itself).
  if "$server_bin" --check-port --port 800 >/dev/null 2>&1; then port=800; else port=8000; fi
fi
display=
if [ -z "$headless" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  display=1
fi

pids=() tees=() names=()
stopping=
stop_all() {
  [ -n "$stopping" ] && return
  stopping=1
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    if kill -0 "${pids[i]}" 2>/dev/null; then
      say "stopping ${names[i]}"
      kill -TERM "${pids[i]}" 2>/dev/null || true
      # Ten seconds to end, then it is killed.
      gone "${pids[i]}" 100 || kill -KILL "${pids[i]}" 2>/dev/null || true
    fi
    wait "${pids[i]}" 2>/dev/null || true
    # The tee of its output ends with the output; whatever else the program
    # left in its group goes now.
    gone "${tees[i]}" 10 || true
    kill -KILL -- "-${pids[i]}" 2>/dev/null || true
    wait "${tees[i]}" 2>/dev/null || true
  done
}
# gone PID TENTHS: whether PID (a child) has ended within TENTHS tenths of a
# second.
gone() {
  local t
  for ((t = 0; t < $2; t++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}
trap 'stop_all' EXIT
trap 'echo; stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM
trap 'stop_all; exit 129' HUP

# start NAME LOG PROGRAM ARGS...: the output goes to the terminal and LOG.
# Each program runs in a process group of its own (job control for that
# moment), with the tee of its output, so a Ctrl+C at the terminal reaches
# only this script, which then stops them in turn.
start() {
  local name=$1 log=$2
  shift 2
  : >"$log"
  set -m
  "$@" 2>&1 | tee -a "$log" &
  tees+=($!)
  pids+=("$(jobs -p %%)")
  set +m
  names+=("$name")
}

# wait_for LOG PATTERN: the first line of LOG that matches, once written;
# fails when the last program started ends first or a minute goes by.
wait_for() {
  local log=$1 pattern=$2 line tries=0
  while :; do
    line=$(grep -m1 -E "$pattern" "$log" || true)
    if [ -n "$line" ]; then
      printf '%s\n' "$line"
      return 0
    fi
    if ! kill -0 "${pids[-1]}" 2>/dev/null || [ $tries -ge 600 ]; then
      return 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
}

catalog_data=$data/catalog
catalog_args=(--library "${library:-$sample}" --port "$catalog_port" --data-dir "$catalog_data")
# The addresses in its answers name the LAN address, also for a client on
# this machine: the server passes covers on to everyone.
[ "$catalog_port" != 0 ] && catalog_args+=(--public-url "http://$lan_ip:$catalog_port")
# Its page leads phones into the server's web room.
catalog_args+=(--room "ws://$lan_ip:$web_port/")
start vinylo_catalog "$data/logs/catalog.log" "$catalog_bin" "${catalog_args[@]}"
if ! line=$(wait_for "$data/logs/catalog.log" '^vinylo_catalog: serving '); then
  say "vinylo_catalog did not start (see above; is port $catalog_port taken?)"
  exit 1
fi
if [ "$catalog_port" = 0 ]; then
  catalog_port=$(printf '%s\n' "$line" | sed 's|^vinylo_catalog: serving http://[^:]*:\([0-9]*\).*|\1|')
fi
catalog_url=http://$lan_ip:$catalog_port

# --rooms: snapserver reads the FIFO the server plays into, a snapclient
# plays it here.
if [ -n "$rooms" ]; then
  snapdir=$data/snapcast
  snapconf=$snapdir/snapserver.conf
  read -r stream_port control_port http_port <<<"${VINYLO_SNAPCAST_PORTS:-1704 1705 1780}"
  mkdir -p "$snapdir"
  if [ ! -f "$snapconf" ]; then
    cat >"$snapconf" <<CONF
# snapserver's settings for ./tools/run.sh --rooms, made at its first use and
# kept (edit them as you like). The server plays into the FIFO of the pipe
# source; snapclients on the LAN connect to port 1704.
[server]
datadir = $snapdir
[stream]
source = pipe://$snapdir/snapfifo?name=Vinylo&mode=create
sampleformat = 48000:16:2
codec = flac
buffer = 1000
[logging]
filter = *:notice
CONF
    say "made snapserver's settings: $snapconf"
  fi
  fifo=$(sed -n 's|^ *source *= *pipe://\([^?]*\).*|\1|p' "$snapconf" | head -n1)
  if [ -z "$fifo" ]; then
    say "$snapconf names no pipe source (source = pipe:///PATH?name=Vinylo)"
    exit 1
  fi
  start snapserver "$data/logs/snapserver.log" snapserver -c "$snapconf" \
    --stream.port="$stream_port" --tcp.port="$control_port" --http.port="$http_port"
  tries=0
  until (exec 3<>"/dev/tcp/127.0.0.1/$control_port") 2>/dev/null; do
    if ! kill -0 "${pids[-1]}" 2>/dev/null || [ $tries -ge 100 ]; then
      say "snapserver did not start (see above; are ports $stream_port, $control_port and" \
        "$http_port taken? A snapserver of the system may run: sudo systemctl disable --now snapserver)"
      exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
  # shellcheck disable=SC2086 # the options are words
  start snapclient "$data/logs/snapclient.log" \
    snapclient --host 127.0.0.1 --port "$stream_port" --logfilter '*:notice' ${VINYLO_SNAPCLIENT_OPTS:-}
fi

# The party rules a jukebox for friends wants (the server alone has them off).
server_args=(--port "$port" --web-port "$web_port" --catalog-url "$catalog_url"
             --vote-skip 0.5 --fair-queue --no-repeat 20 --keep-queue)
[ -n "$rooms" ] && server_args+=(--snapcast "$fifo" --snapcast-control "$control_port")
[ -z "$display" ] && server_args+=(--headless)
start vinylo_server "$data/logs/server.log" "$server_bin" "${server_args[@]}"
if ! line=$(wait_for "$data/logs/server.log" '^vinylo_server: listening on port [0-9]+'); then
  say "vinylo_server did not start (see above)"
  exit 1
fi
port=$(printf '%s\n' "$line" | sed 's/.*listening on port \([0-9]*\).*/\1/')

if [ -n "$display" ]; then
  client_dir=$data/client
  # The window names this server, connects at start and shows the
  # catalogue's default avatar unless another was chosen; a first start also
  # takes the login name and turns the notices on. The user's other settings
  # stay.
  first=()
  [ -f "$client_dir/e.ini" ] || first=(--nickname "$(id -un)" --popup yes)
  if ! "$client_bin" --config-dir "$client_dir" --write-settings "${first[@]}" \
    --server "$lan_ip:$port" --connect-at-start yes; then
    say "could not write the window's settings in $client_dir"
    exit 1
  fi
  start vinylo_client "$data/logs/client.log" "$client_bin" --config-dir "$client_dir"
fi

say "Vinylo is up. Clients on the LAN connect to $lan_ip port $port;"
say "the song catalogue answers at $catalog_url (clients find it there by themselves)."
if [ "$port" != 800 ]; then
  say "In each client's settings (设置), the port (端口) is $port."
fi
# What to give the guests with a phone: the page's address, and as a QR code
# (only while the web room is on).
if [ "$web_port" != 0 ]; then
  page_url=$catalog_url/
  say "Guests with a phone open $page_url (or scan this code):"
  if command -v qrencode >/dev/null; then
    qrencode -t UTF8 -m 2 "$page_url" || true
  fi
else
  say "The web room is off (VINYLO_WEB_PORT=0): guests join with vinylo_client only."
fi
say "Party rules: 切歌 is a vote (half of those present, at least 2; the operator's 切歌"
say "cuts at once), requesters take turns, and a song waiting or among the last 20"
say "played is refused. The queue survives a restart (--keep-queue; see vinylo_server --help)."
if [ -n "$rooms" ]; then
  say "The music goes to Snapcast and plays here. Another speaker joins from its own"
  joining="snapclient --host $lan_ip"
  [ "$stream_port" != 1704 ] && joining+=" --port $stream_port"
  say "machine on the LAN: sudo apt install snapclient, then $joining"
fi
say "Press Ctrl+C to stop everything."

# Until Ctrl+C, or until the catalogue or the server ends. Looked at twice a
# second rather than with `wait -n`: bash may have reported a program's job
# (a pipeline with its tee) already, and `wait -n` then waits on without it.
while sleep 0.5; do
  for i in "${!pids[@]}"; do
    kill -0 "${pids[i]}" 2>/dev/null && continue
    code=0
    wait "${pids[i]}" 2>/dev/null || code=$?
    if [ "${names[i]}" = vinylo_client ] || [ "${names[i]}" = snapclient ]; then
      if [ "${names[i]}" = snapclient ]; then
        say "the snapclient here ended (see $data/logs/snapclient.log); the rest goes on until Ctrl+C"
      else
        say "the client window closed; the catalogue and the server go on until Ctrl+C"
      fi
      wait "${tees[i]}" 2>/dev/null || true
      unset 'pids[i]' 'tees[i]' 'names[i]'
      pids=("${pids[@]}") tees=("${tees[@]}") names=("${names[@]}")
      continue 2
    fi
    # 127: bash had reported the job already, with its exit code.
    if [ "$code" = 127 ]; then
      say "${names[i]} ended; stopping the rest"
    else
      say "${names[i]} ended (exit code $code); stopping the rest"
    fi
    exit 1
  done
done
