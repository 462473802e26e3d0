#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build-fuzz/, only the
# targets and what they link) and runs each for the given number of seconds
# (default 60; 0 only builds them and runs each over its checked-in corpus).
# Findings land in fuzz-artifacts/; the corpus grows in build-fuzz/corpus/<target>.
#   tools/fuzz.sh [seconds] [target ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${VINYLO_FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/tools/install-deps.sh"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DVINYLO_FUZZ=ON \
  -DVINYLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${VINYLO_JOBS:-2}" --target vinylo_fuzz_targets
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find "$build/tests/fuzz" -maxdepth 1 -type f -name '*_fuzz' -printf '%f\n' | sort)
fi
mkdir -p "$root/fuzz-artifacts"
for t in "${targets[@]}"; do
  if [ "$seconds" = 0 ]; then
    echo "== $t over its corpus"
    QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$t" -runs=0 "$root/tests/fuzz/corpus/$t" 2>&1 |
      grep -E '^(==|SUMMARY|INFO: seed)' | tail -n 3
    continue
  fi
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
  echo "== $t for ${seconds}s"
  QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$root/fuzz-artifacts/$t-" "$corpus" 2>&1 | grep -E '^(#|stat::|==|SUMMARY|INFO: seed)' | tail -n 12
done
