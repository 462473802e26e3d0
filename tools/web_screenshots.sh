#!/usr/bin/env bash
# PNG pictures of the web room's page (a phone of 390 x 844 and a desktop
# browser) into OUTDIR, for checking its look: the real catalogue over the
# sample library, a stand-in room, the system's Chromium.
#   tools/web_screenshots.sh OUTDIR      (after ./tools/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VINYLO_BUILD_DIR=${VINYLO_BUILD_DIR:-$root/build}
exec node "$root/tests/web/screenshots.mjs" "${1:-web-screenshots}"
