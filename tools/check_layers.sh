#!/usr/bin/env bash
# Checks that the game's includes point down its layers:
#
#   app/                   the program block
#   enemies/               the enemies
#   game/                  the game scene, its actors and the flow scenes
#   sprites/ sound_input/  side by side: neither includes the other
#   framework/             the scene object model and the shared rules
#   platform/              the system
#
# A file may include its own folder and the folders below it. tests/, bench/
# and tools/ stand above them all and may include anything; nothing in the
# layers includes them. A project include names its folder ("game/Gelto.h").
# The few includes that run up by design are listed once, here; any other
# upward or sideways include fails, and so does an entry of the list that the
# code no longer has.
#
# Usage: tools/check_layers.sh [source folder]   (default: this checkout)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The including file, the header it includes, and why.
intended='
framework/BasicGameFormUnit.cpp sound_input/Ddidex.h    the game window opens the input component,
framework/BasicGameFormUnit.cpp sound_input/ddsd.h      the sound component,
framework/BasicGameFormUnit.cpp sound_input/ZaruVU.h    the sound-and-input manager
framework/BasicGameFormUnit.cpp sprites/SpriteScreen.h  and the application screen
framework/ChipsCache.cpp        sprites/SpriteChips.h   the scene chip-set cache loads chip sets
game/OhaGeltoDama.cpp           enemies/CustomEnemy.h   the big ball asks what it hit of the enemy base
game/FairyTrio.cpp              enemies/Blocks.h        the fairy trio stands its three poles as blocks
game/GeltoCast.cpp              enemies/GeltoEnemies.h  the game cast registers the enemy roster
'

layers=(platform framework sprites sound_input game enemies app)
files=$(find "${layers[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort)
[ -n "$files" ] || { echo "check_layers: no sources under $(pwd)" >&2; exit 2; }

# shellcheck disable=SC2086
grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $files |
awk -v intended="$intended" '
BEGIN {
  split("platform 0 framework 1 sprites 2 sound_input 2 game 3 enemies 4 app 5 tests 6 bench 6 tools 6", r, " ")
  for (i = 1; i in r; i += 2) rank[r[i]] = r[i + 1]
  n = split(intended, lines, "\n")
  for (i = 1; i <= n; ++i) {
    if (split(lines[i], f, " ") < 2) continue
    allowed[f[1] " " f[2]] = 1
    order[++listed] = f[1] " " f[2]
  }
}
{
  # file:line:text
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  quoted = text ~ /include[ \t]*"/
  inc = text
  sub(/^[^"<]*["<]/, "", inc); sub(/[">].*$/, "", inc)
  from = file; sub(/\/.*/, "", from)
  to = inc
  if (index(inc, "/") == 0) to = ""; else sub(/\/.*/, "", to)
  if (!(to in rank)) {
    if (quoted) {
      printf "%s:%s: #include \"%s\" names no folder of the game: write it as <folder>/%s\n", file, line, inc, inc
      ++bad
    }
    next
  }
  ++checked
  if (to == from || rank[to] < rank[from]) next
  if ((file " " inc) in allowed) { used[file " " inc] = 1; next }
  if (rank[to] == rank[from])
    printf "%s:%s: #include \"%s\" runs sideways from %s/ to %s/, which stand side by side\n", file, line, inc, from, to
  else
    printf "%s:%s: #include \"%s\" runs up from %s/ to %s/\n", file, line, inc, from, to
  ++bad
}
END {
  for (i = 1; i <= listed; ++i)
    if (!(order[i] in used)) {
      split(order[i], f, " ")
      printf "tools/check_layers.sh: %s no longer includes %s: take it off the list of intended includes (and HACKING.md)\n", f[1], f[2]
      ++bad
    }
  if (bad) {
    printf "layer check: %d fault(s) in %d project includes; the layers and the intended upward includes are in tools/check_layers.sh\n", bad, checked
    exit 1
  }
  printf "layer check: %d project includes follow the layers, %d of them run up by design\n", checked, listed
}'
