/*
 * Integer and real draws step one shared 32-bit state, so each unscripted draw shifts all later
 * ones; a script replaces integer draws only.
 */
#include "framework/Random.h"

uint32_t RandSeed = 0;

namespace {
std::function<int(int)>& Script() {
  static std::function<int(int)> script;
  return script;
}

uint32_t NextSeed() {
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed;
}
}  // namespace

int Random(int n) {
  if (auto& script = Script()) {
    if (n <= 0) return 0;
    int v = script(n);
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
  }
  uint32_t seed = NextSeed();
  if (n <= 0) return 0;
  // The high half of the 64-bit product scales the seed into range: from state 0, the second
  // draw's seed 134775814 gives 3 for n = 100.
  return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint64_t>(n)) >> 32);
}

double RandomReal() { return static_cast<double>(NextSeed()) / 4294967296.0; }

void SetRandomScript(std::function<int(int)> script) { Script() = std::move(script); }
void ClearRandomScript() { Script() = nullptr; }
