#!/usr/bin/env bash
# Installs every Debian 12 package that building, running, testing, fuzzing and
# benchmarking Vinylo needs. Quiet and quick when everything is already there;
# runs `apt-get update` only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # libraries the programs link
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev  # whether an X compositing manager runs (the window shadow)
  libmpv-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  # vinylo_server: the web room's WebSockets
  qt6-websockets-dev
  # vinylo_catalog: HTTP server, tags and covers, the Mandarin readings of Unihan
  libcpp-httplib-dev libtag1-dev unicode-data libbz2-dev
  # the sample library: tones, and the titles spoken (a Mandarin voice too)
  sox libsox-fmt-base espeak-ng
  # run.sh: the LAN address (ip); its test: connections (ss)
  iproute2
  # a CJK font, so Chinese captions render on a bare machine
  fonts-wqy-microhei fontconfig
  # locale sources: the player test builds zh_CN.UTF-8 from them
  locales
  # tests, fuzzing and benchmarks
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  nginx-light wrk  # vinylo_catalog_load measures the catalogue beside nginx
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  ncat openssl procps
  desktop-file-utils  # checks the installed desktop entries
  libcap2-bin  # setcap: `cmake --install` gives vinylo_port800 its capability
  dbus-daemon  # a private session bus for the tray's notification tests
  xvfb xdotool  # the client program driven on a virtual display
  imagemagick xcompmgr  # the screen's pixels, with and without a compositing manager
  libssl-dev zlib1g-dev  # the loopback TLS server and gzip answers of the tests
  # the web room: QR codes (the server window, the catalogue, run.sh), and the
  # page's tests in the system's Chromium with zbarimg reading the codes back
  libqrencode-dev qrencode
  nodejs chromium zbar-tools
  # the music in every room (run.sh --rooms) and its tests: Snapcast
  snapserver snapclient
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
# Debian's npm, unless the node installed brings its own.
command -v npm >/dev/null || missing+=(npm)

# The page's tests drive the browser with playwright-core and stand in for
# the room with ws, both from npm at the versions of the lock file. Only when
# the lock file changed since the last install.
web_tests=$(cd "$(dirname "$0")/../tests/web" && pwd)
npm_packages() {
  if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.package-lock.json.installed"; then
    echo "install-deps: installing the page tests' npm packages"
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$web_tests/package-lock.json" "$web_tests/node_modules/.package-lock.json.installed"
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root (or with sudo) to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Debian starts Snapcast as system services (ports 1704, 1705, 1780); run.sh
# --rooms runs a snapserver and a snapclient of its own there. Only when they
# came just now: a Snapcast set up before stays as it was.
if [[ " ${missing[*]} " == *" snapserver "* ]] && [ -d /run/systemd/system ]; then
  systemctl disable --now snapserver snapclient >/dev/null 2>&1 || true
  echo "install-deps: the snapserver and snapclient services Debian started are stopped and" \
    "disabled, for run.sh --rooms (systemctl enable --now snapserver brings them back)"
fi
npm_packages
echo "install-deps: done"
