// The app-lock check runs on every change of the typed text, on the UI thread: one check must
// stay well under 100 ms. Reports the time of one hash and one check.
#include "shell/password_hash.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HashPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Pellora::hashPassword("correct horse 电池"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VerifyPassword(benchmark::State& state) {
  const std::string stored = Pellora::hashPassword("correct horse 电池");
  bool matched = true;
  for (auto _ : state) {
    // A wrong text costs the same as the right one; the check is what each keystroke pays.
    matched &= !Pellora::verifyPassword("correct horse 电", stored);
  }
  if (!matched) state.SkipWithError("a wrong text matched");
}
BENCHMARK(BM_VerifyPassword)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
