#pragma once
// The one random generator of the whole program. It is never seeded: every run
// starts from the same state, so a run is reproduced by its input alone.
#include <cstdint>
#include <functional>

// The generator state. Starts at 0; tests may reset it.
extern uint32_t RandSeed;

// A random integer in [0, n); 0 for n <= 0 (the state still advances).
int Random(int n);
// A random real in [0, 1).
double RandomReal();

// Tests may script the integer draws: while set, Random(n) returns Script(n)
// (clamped into [0, n)) instead of drawing. The state does not advance.
void SetRandomScript(std::function<int(int)> script);
void ClearRandomScript();
