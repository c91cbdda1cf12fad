#!/usr/bin/env bash
# Starts the real program many times, each on an Xvfb of its own started the
# way the tests start theirs (tests/support/Xvfb.h), and counts the starts
# whose 624 x 480 window did not appear within 30 s. For each such start it
# keeps what it showed: whether the program still ran, whether a child of it
# (the fatal message box) was up, its status and its output.
#
# Usage: tools/start_stress.sh PROGRAM_FOLDER [STARTS [PARALLEL]]
#   PROGRAM_FOLDER  a built bin/ folder (Gelto with Data/ and Sound/ beside it)
#   STARTS          how many starts in all (default 1000)
#   PARALLEL        how many at once (default 32)
# XVFB_NORESET=0 starts Xvfb without -noreset (the way the tests once did),
# for a comparison. Needs Xvfb and xdotool. The load beside it is the
# caller's (for instance a parallel build running in a loop).
set -euo pipefail
program=$(cd "$1" && pwd)
starts=${2:-1000}
parallel=${3:-32}
noreset=${XVFB_NORESET:-1}
work=$(mktemp -d /tmp/gelto_stress.XXXXXX)
trap 'rm -rf "$work"' EXIT

# True while the process runs (a zombie has ended).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}

one() {
  local n=$1 dir="$work/$1"
  mkdir -p "$dir"
  # A copy of the program folder of hard links: the settings a run writes
  # replace their links and stay with the run.
  cp -al "$program" "$dir/game"
  local reset=(-noreset)
  [ "$noreset" = 1 ] || reset=()
  : >"$dir/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -wr -nolisten tcp "${reset[@]}" 3>"$dir/displayfd" \
    >"$dir/xvfb.log" 2>&1 &
  local xvfb=$! display=""
  for _ in $(seq 600); do
    display=$(head -n1 "$dir/displayfd")
    [ -n "$display" ] && grep -q $'\n' "$dir/displayfd" && break
    display=""
    sleep 0.05
  done
  if [ -z "$display" ]; then
    echo "$n noxvfb"
    kill "$xvfb" 2>/dev/null || true
    return
  fi
  # A home of the start's own, with a session bus address where no bus
  # answers, as the tests give the program.
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" \
    XDG_DATA_HOME="$dir/home/.local/share" XDG_STATE_HOME="$dir/home/.local/state" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/home/no-session-bus" \
    XDG_RUNTIME_DIR="$dir" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 DISPLAY=":$display" \
    SDL_VIDEODRIVER=x11 "$dir/game/Gelto" >"$dir/game.log" 2>&1 &
  local game=$! shown=0
  # As the tests wait: a new xdotool every 50 ms, for up to 30 s.
  for _ in $(seq 600); do
    local id geometry
    id=$(DISPLAY=":$display" xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      geometry=$(DISPLAY=":$display" xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)
      if grep -q '^WIDTH=624$' <<<"$geometry" && grep -q '^HEIGHT=480$' <<<"$geometry"; then
        shown=1
        break
      fi
    fi
    sleep 0.05
  done
  if [ "$shown" = 1 ]; then
    echo "$n window"
  else
    local running=ended box=nobox status=-
    if alive "$game"; then
      running=running
      [ -n "$(pgrep -P "$game" || true)" ] && box=box
    else
      wait "$game" && status=0 || status=$?
    fi
    echo "$n nowindow $running $box status=$status output=$(tr '\n' '|' <"$dir/game.log")"
  fi
  kill -TERM "$game" 2>/dev/null || true
  for _ in $(seq 40); do alive "$game" || break; sleep 0.05; done
  kill -KILL "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  kill -TERM "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
export -f alive one
export work program noreset

began=$(date +%s)
seq "$starts" | xargs -P "$parallel" -I{} bash -c 'one {}' >"$work/results"
grep nowindow "$work/results" || true
echo "starts: $(wc -l <"$work/results"), with a window: $(grep -c ' window$' "$work/results" || true)," \
  "without: $(grep -c nowindow "$work/results" || true), no Xvfb: $(grep -c noxvfb "$work/results" || true)," \
  "$(($(date +%s) - began)) s"
