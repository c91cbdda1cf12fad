#!/usr/bin/env bash
# Runs every fuzz target of a build for a number of seconds each, several at
# once, seeded from the built Data/ and Sound/ and the cases kept in
# tests/fuzz/corpus/<target>/. Fails on any crash, sanitizer report, leak,
# timeout or out-of-memory; the input that did it is left in
# <build>/fuzz/artifacts/<target>/ (add it to tests/fuzz/corpus/<target>/
# once the loader is fixed).
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET ...]   (targets: bmp jpeg spr ...)
# FUZZ_JOBS sets how many run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds a target}
shift 2
bin=$build/fuzz
data=$build/bin/Data
sound=$build/bin/Sound
# At most five at once: each may take up to the limit below.
jobs=${FUZZ_JOBS:-$(( $(nproc) < 5 ? $(nproc) : 5 ))}
part=$'\n--gelto-part--\n'

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do
    if [[ -x $f && $f != *.* ]]; then targets+=("${f##*/fuzz_}"); fi
  done
fi

# Inputs of one target longer than this are cut; the shipped sheets and tunes
# are longer, and their cut copies still start as real files do.
max_len() {
  case $1 in
    spr) echo 131072 ;;
    sprlong) echo 8192 ;;
    bmp | jpeg | wav | ogg) echo 65536 ;;
    map) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# The seeds of one target from the built data.
seed() { # target dir
  local t=$1 dir=$2 f stem
  case $t in
    bmp) cp "$data"/*.bmp "$dir"/ ;;
    map) for f in "$data"/*.map*; do cp "$f" "$dir/${f##*/}"; done ;;
    wav) cp "$sound"/*.wav "$dir"/ ;;
    ogg) cp "$sound"/*.ogg "$dir"/ ;;
    spr)
      # A chip set's files as one input: .spr, .rct, sheet, mask.
      for f in "$data"/*.spr; do
        stem=${f%.spr}
        {
          cat "$f"; printf '%s' "$part"
          [ -f "$stem.rct" ] && cat "$stem.rct"; printf '%s' "$part"
          [ -f "$stem.bmp" ] && cat "$stem.bmp"; printf '%s' "$part"
          [ -f "${stem}_Mask.bmp" ] && cat "${stem}_Mask.bmp"
        } > "$dir/${stem##*/}.chips"
      done ;;
  esac
  return 0
}

[ -d "$data" ] || { echo "fuzz: no built data in $data" >&2; exit 1; }
export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Freed memory is held back by the sanitizer up to this, so that the resident
# size the fuzzer watches is mostly what the input itself takes.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

run_one() { # target
  local t=$1 work=$bin/work/$1 seeds=$bin/seeds/$1 art=$bin/artifacts/$1/
  rm -rf "$seeds" "$art"
  mkdir -p "$work" "$seeds" "$art"
  seed "$t" "$seeds"
  [ -d "$here/corpus/$t" ] && cp "$here/corpus/$t"/* "$seeds"/ 2>/dev/null
  # An input that takes over a second is a finding, and so is one that asks
  # for 200 MB at once or takes the process past 300 MB: the fuzzer and the
  # sanitizer hold 40 to 110 MB of their own, and the largest chip set the
  # game takes (96 MB of frames on a sheet of 2048 x 2048) comes to 180.
  "$bin/fuzz_$t" "$work" "$seeds" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=300 -malloc_limit_mb=200 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$art" \
    > "$bin/fuzz_$t.log" 2>&1
}

status=0
declare -A pids=()
for t in "${targets[@]}"; do
  [ -x "$bin/fuzz_$t" ] || { echo "fuzz: no target fuzz_$t in $bin" >&2; status=1; continue; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  [ -n "${pids[$t]:-}" ] || continue
  if wait "${pids[$t]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$bin/fuzz_$t.log" | tail -1)
  echo "fuzz_$t: $result, ${runs:-?} runs in ${seconds} s"
  if [ $result = FAILED ]; then
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$bin/fuzz_$t.log" | head -20 || true
    echo "  (whole log: $bin/fuzz_$t.log)"
  fi
done
exit $status
