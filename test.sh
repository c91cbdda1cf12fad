#!/usr/bin/env bash
# Builds and runs the test suite twice: a normal build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then every file loader
# under libFuzzer (a clang build of its own) for a short while, and random
# play of the whole game under the sanitizers, long on a fake clock and
# shorter on the real one.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh test
# What runs from here on (the builds, the fuzz targets and the soak; the
# tests have a home of the build's own besides) keeps its settings and
# caches in a home of the run's own, with a session bus address where no bus
# answers, and sees no display of the machine's: nothing is written into the
# home of whoever runs this, and no D-Bus daemon is started that would
# outlive the run.
home=$(mktemp -d "${TMPDIR:-/tmp}/gelto_test_home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-session-bus
unset DISPLAY WAYLAND_DISPLAY
jobs=$(nproc)
status=0
run() { # name, extra cmake args...
  local dir=build/$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
}
# The test hooks (GELTO_TEST_HOOKS) are in both: the tests of the real program
# use them. Here GoogleTest and Google Benchmark must be found (GELTO_REQUIRE_TESTS).
run test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGELTO_TEST_HOOKS=ON -DGELTO_REQUIRE_TESTS=ON
run asan -DCMAKE_BUILD_TYPE=Debug -DGELTO_SANITIZE=ON -DGELTO_TEST_HOOKS=ON -DGELTO_REQUIRE_TESTS=ON

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGELTO_TESTS=OFF -DGELTO_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
echo "== fuzz: build/fuzz, 15 s a target"
tests/fuzz/run.sh build/fuzz 15 || status=1

# The long one on the fake clock, which clears every stage by the recorded
# runs and compares two visits of each, and beside it a shorter one on the
# real clock with SDL's dummy sound device, so the frame timer's thread, the
# music's refill threads and the mixer run under the sanitizers too, past the
# first stage.
echo "== soak: build/asan, 100000 frames of random play, and 100 s of it on the real clock"
soak() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" build/asan/tests/soak "$@"
}
soak --frames 100000 --must-clear 8 --must-judge 8 & long=$!
soak --seconds 100 --must-clear 1 & real=$!
wait $long || status=1
wait $real || status=1
exit $status
