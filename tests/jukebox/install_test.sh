#!/usr/bin/env bash
# What `cmake --install` puts in place, staged under a temporary DESTDIR: the
# three programs and the port 800 helper (with its capability when installed
# by root, so an ordinary user's server listens on 800), the desktop entries
# (valid, with their Chinese names) and their icons, the systemd user units
# and their environment file.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$stage$prefix
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
has() { grep -qxF "$2" "$1" || fail "$1 lacks the line: $2"; }

for program in vinylo_client vinylo_server vinylo_catalog vinylo_port800; do
  [ -x "$root/bin/$program" ] || fail "$program is not installed"
done

# Port 800 for an ordinary user: the helper alone carries the capability.
# Checked as the user nobody in a network namespace of its own, so the port
# is nobody else's.
if [ "$(id -u)" -eq 0 ]; then
  caps=$(getcap "$root/bin/vinylo_port800" 2>&1 || true)
  case $caps in
    *cap_net_bind_service=ep*) ;;
    *) fail "vinylo_port800 lacks cap_net_bind_service=ep: $caps" ;;
  esac
  [ -z "$(getcap "$root/bin/vinylo_server" 2>&1)" ] || fail "vinylo_server itself has a capability"
  chmod 755 "$stage"
  if unshare -n true 2>/dev/null; then
    as_nobody=(unshare -n setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --)
    out=$("${as_nobody[@]}" "$root/bin/vinylo_server" --check-port --port 800 2>&1) ||
      fail "an ordinary user's server cannot listen on 800: $out"
    [ "$out" = "vinylo_server: can listen on port 800" ] || fail "unexpected: $out"
    # Not vacuous: without the helper the same user cannot.
    lone=$(mktemp -d)
    cp "$root/bin/vinylo_server" "$lone/"
    chmod 755 "$lone"
    if out=$("${as_nobody[@]}" "$lone/vinylo_server" --check-port --port 800 2>&1); then
      [ -x "$prefix/bin/vinylo_port800" ] || fail "listened on 800 without the helper: $out"
    fi
    rm -rf "$lone"
  else
    echo "note: no network namespace here; the listen on 800 is not tried"
  fi
else
  echo "note: not root, so the helper is installed without its capability"
fi

apps=$root/share/applications
for entry in client server; do
  file=$apps/vinylo-$entry.desktop
  [ -f "$file" ] || { fail "no desktop entry for the $entry"; continue; }
  out=$(desktop-file-validate "$file" 2>&1) || fail "invalid $file: $out"
  [ -z "$out" ] || fail "$file: $out"
  has "$file" "Exec=$prefix/bin/vinylo_$entry"
  has "$file" "Icon=vinylo-$entry"
done
has "$apps/vinylo-client.desktop" "Name[zh_CN]=Vinylo客户端"
has "$apps/vinylo-server.desktop" "Name[zh_CN]=Vinylo服务端"

# PNG pictures of the size their folder names.
for size in 16 24 32 48 64 128 256; do
  for name in vinylo-client vinylo-server; do
    png=$root/share/icons/hicolor/${size}x$size/apps/$name.png
    [ -f "$png" ] || { fail "no $png"; continue; }
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$w $h" = "$size $size" ] || fail "$png is ${w}x$h"
  done
done

units=$stage$prefix/lib/systemd/user
env=$root/etc/vinylo/jukebox.env
[ "$prefix" = /usr ] && env=$stage/etc/vinylo/jukebox.env
has "$units/vinylo-server.service" \
  "ExecStart=$prefix/bin/vinylo_server --headless --port \${VINYLO_PORT} \$VINYLO_SERVER_OPTIONS"
has "$units/vinylo-catalog.service" \
  "ExecStart=$prefix/bin/vinylo_catalog --library \${VINYLO_LIBRARY} --port \${VINYLO_CATALOG_PORT} \$VINYLO_CATALOG_OPTIONS"
for unit in vinylo-server vinylo-catalog; do
  has "$units/$unit.service" "EnvironmentFile=-${env#"$stage"}"
  has "$units/$unit.service" "EnvironmentFile=-%E/vinylo/jukebox.env"
done
has "$env" "VINYLO_PORT=800"
has "$env" "VINYLO_LIBRARY=Music"

[ "$failures" = 0 ]
