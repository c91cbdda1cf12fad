#pragma once
// Speeds are read as a ratio to a reference measured in the same run: each
// iteration times the work and then the reference, so both see the same
// machine, however busy it is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// Runs Work and Reference alternately; the benchmark's time is the work's
// (manual time), and the counters give the reference's mean time in
// microseconds (Name_us) and the work's time as a multiple of it (x_Name).
// Before, when given, runs untimed ahead of each iteration's work.
template <class Work, class Reference, class Untimed>
void AgainstReference(benchmark::State& State, const std::string& Name, Work&& DoWork, Reference&& DoReference,
                      Untimed&& Before) {
  using Clock = std::chrono::steady_clock;
  double work = 0, reference = 0;
  for (auto _ : State) {
    Before();
    const auto t0 = Clock::now();
    DoWork();
    const auto t1 = Clock::now();
    DoReference();
    const auto t2 = Clock::now();
    const double w = std::chrono::duration<double>(t1 - t0).count();
    work += w;
    reference += std::chrono::duration<double>(t2 - t1).count();
    State.SetIterationTime(w);
  }
  const double n = static_cast<double>(State.iterations());
  if (n > 0 && reference > 0) {
    State.counters[Name + "_us"] = reference / n * 1e6;
    State.counters["x_" + Name] = work / reference;
  }
}

template <class Work, class Reference>
void AgainstReference(benchmark::State& State, const std::string& Name, Work&& DoWork, Reference&& DoReference) {
  AgainstReference(State, Name, DoWork, DoReference, [] {});
}

// A copy of Bytes bytes from one buffer to another, as the reference: the
// least that moving a picture of that size costs.
class MemcpyReference {
 public:
  explicit MemcpyReference(size_t Bytes) : FFrom(Bytes, 1), FTo(Bytes) {}
  void operator()() {
    std::memcpy(FTo.data(), FFrom.data(), FFrom.size());
    benchmark::DoNotOptimize(FTo.data());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<uint8_t> FFrom, FTo;
};

}  // namespace bench
