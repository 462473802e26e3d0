#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build-fuzz/, only the
# targets and what they link) and fuzzes them.
#
#   tools/fuzz.sh                  CI: every target for a short time, from its
#                                  corpus, two at a time (about three minutes in
#                                  all; see below)
#   tools/fuzz.sh SECONDS [T ...]  every target (or the ones named) for SECONDS
#                                  each: after changing a parser, run its target
#                                  for ten minutes or more
#   tools/fuzz.sh 0 [T ...]        build, then run each over its checked-in
#                                  corpus only
#
# The targets are the ones the build lists in fuzz_targets.txt: a target
# registered in tests/fuzz/CMakeLists.txt is fuzzed here with no change to
# this script. Each run starts from the checked-in corpus
# (tests/fuzz/corpus/<target>) plus what earlier runs found in
# build-fuzz/corpus/<target>.
#
# A finding (crash, broken property, sanitizer report, hang, memory blow-up)
# fails the script. It prints the target, the report and the input (hex and
# as a C string); the input is kept in fuzz-artifacts/. Fix the fault, then
# copy that file into tests/fuzz/corpus/<target>/ under a name that says what
# it is: the target's corpus test (ctest -L fuzz) runs it from then on.
#
# Environment: VINYLO_FUZZ_JOBS runs at once (default 2); VINYLO_FUZZ_BUDGET
# the seconds the CI mode may fuzz in all (default 180): each target gets
# BUDGET * JOBS / targets seconds, at most 30 and at least 10;
# VINYLO_FUZZ_TIMEOUT the seconds one input may take before it counts as a
# hang (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=ci
seconds=0
if [ $# -gt 0 ]; then
  mode=timed
  seconds=$1
  shift
  [ "$seconds" = 0 ] && mode=corpus
fi
jobs=${VINYLO_FUZZ_JOBS:-2}
budget=${VINYLO_FUZZ_BUDGET:-180}
timeout=${VINYLO_FUZZ_TIMEOUT:-30}
build=${VINYLO_FUZZ_BUILD_DIR:-$root/build-fuzz}
artifacts=$root/fuzz-artifacts

"$root/tools/install-deps.sh"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DVINYLO_FUZZ=ON \
  -DVINYLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${VINYLO_JOBS:-2}" --target vinylo_fuzz_targets

# name -> program and corpus, from the list the build wrote.
declare -A program corpus
all=()
while IFS=$'\t' read -r name path seeds; do
  [ -n "$name" ] || continue
  program[$name]=$path
  corpus[$name]=$seeds
  all+=("$name")
done <"$build/fuzz_targets.txt"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -n "${program[$t]:-}" ] || { echo "fuzz: no target named $t" >&2; exit 2; }
done

if [ "$mode" = ci ]; then
  seconds=$((budget * jobs / ${#targets[@]}))
  [ "$seconds" -le 30 ] || seconds=30
  [ "$seconds" -ge 10 ] || seconds=10
fi

# The input as a C string: printable ASCII as it is, everything else escaped.
c_string() {
  od -An -v -tu1 -N 2048 "$1" | awk '
    BEGIN { printf "\""; hex = 0 }
    { for (i = 1; i <= NF; i++) {
        b = $i
        if (b == 92) s = "\\\\"; else if (b == 34) s = "\\\""; else if (b == 10) s = "\\n"
        else if (b == 13) s = "\\r"; else if (b == 9) s = "\\t"
        else if (b >= 32 && b < 127) s = sprintf("%c", b)
        else { printf "%s\\x%02X", "", b; hex = 1; continue }
        # A hex digit right after \xNN would join the escape: split the literal.
        if (hex && s ~ /^[0-9A-Fa-f]$/) printf "\"\""
        printf "%s", s; hex = 0 } }
    END { print "\"" }'
}

report() {  # target log
  local t=$1 log=$2 file
  echo
  echo "!! fuzz: $t found a fault"
  # What the target or a sanitizer said, then the report up to its summary.
  awk '/^==[0-9]+==/ { exit } { print }' "$log" | grep -vE '^(#[0-9]|INFO:|[[:space:]]+NEW_FUNC)' |
    tail -n 6
  sed -n '/^==[0-9]*==/,/^SUMMARY/p' "$log" | head -n 40
  file=$(grep -oE "Test unit written to [^ ]+" "$log" | tail -n 1 | sed 's/^Test unit written to //')
  if [ -n "$file" ] && [ -f "$file" ]; then
    echo "-- the input ($(stat -c %s "$file") bytes), kept in $file"
    od -A x -t x1z -v -N 512 "$file"
    echo "-- as a C string:"
    c_string "$file"
    echo "-- once fixed: cp '$file' '${corpus[$t]}/<what-it-is>'"
  else
    echo "-- no input was written; the end of the log ($log):"
    tail -n 20 "$log"
  fi
}

run() {  # target
  local t=$1 dir="$build/corpus/$1" log="$build/fuzz-logs/$1.log"
  local args=(-print_final_stats=1 -timeout="$timeout" -artifact_prefix="$artifacts/$t-")
  if [ "$mode" = corpus ]; then
    QT_QPA_PLATFORM=offscreen "${program[$t]}" -runs=0 "${args[@]}" "${corpus[$t]}" >"$log" 2>&1
    return
  fi
  mkdir -p "$dir"
  QT_QPA_PLATFORM=offscreen "${program[$t]}" -max_total_time="$seconds" "${args[@]}" \
    "$dir" "${corpus[$t]}" >"$log" 2>&1
}

stat_of() {  # log name
  sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}

mkdir -p "$artifacts" "$build/fuzz-logs"
if [ "$mode" = corpus ]; then
  echo "== fuzz: ${#targets[@]} targets over their checked-in corpus"
else
  echo "== fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
fi
start=$SECONDS
declare -A pid
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$t" &
  pid[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  if ! wait "${pid[$t]}"; then
    failed+=("$t")
    report "$t" "$log"
  elif [ "$mode" = corpus ]; then
    printf '   %-24s %s inputs\n' "$t" "$(sed -n 's/.*seed corpus: files: \([0-9]*\).*/\1/p' "$log")"
  else
    printf '   %-24s %9s runs %7s/s  %s new inputs\n' "$t" "$(stat_of "$log" number_of_executed_units)" \
      "$(stat_of "$log" average_exec_per_sec)" "$(stat_of "$log" new_units_added)"
  fi
done
echo "== fuzz: done in $((SECONDS - start))s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "!! fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
