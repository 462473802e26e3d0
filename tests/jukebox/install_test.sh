#!/usr/bin/env bash
# What `cmake --install` puts in place, staged under a temporary DESTDIR: the
# three programs, the desktop entries (valid, with their Chinese names) and
# their icons, the systemd user units and their environment file.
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

for program in vinylo_client vinylo_server vinylo_catalog; do
  [ -x "$root/bin/$program" ] || fail "$program is not installed"
done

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
has "$env" "VINYLO_PORT=8000"
has "$env" "VINYLO_LIBRARY=Music"

[ "$failures" = 0 ]
