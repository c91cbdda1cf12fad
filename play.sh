#!/usr/bin/env bash
# Builds the game (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh play
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGELTO_TESTS=OFF -DGELTO_TEST_HOOKS=OFF >/dev/null
cmake --build build/release --target game_bundle
exec build/release/bin/Gelto "$@"
