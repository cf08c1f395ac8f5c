// How fast the main loop runs posted tasks, and how much binding a callback
// costs.
#include <benchmark/benchmark.h>

#include "platform/base/callback.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"

namespace {

void BM_PostAndRunTasks(benchmark::State& state) {
  platform::base::SingleThreadTaskExecutor executor;
  auto runner = executor.task_runner();
  int ran = 0;
  for (auto _ : state) {
    // The whole batch is queued before the loop drains it, so Arg(1) shows the cost of a loop run
    // and Arg(1000) mostly that of the tasks.
    for (int i = 0; i < state.range(0); ++i)
      runner->PostTask(platform::base::BindOnce([](int* ran) { ++*ran; }, &ran));
    platform::base::RunLoop().RunUntilIdle();
  }
  benchmark::DoNotOptimize(ran);
  // Counting tasks rather than iterations makes the two batch sizes comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostAndRunTasks)->Arg(1)->Arg(1000);

void BM_BindAndRunRepeating(benchmark::State& state) {
  int total = 0;
  for (auto _ : state) {
    // One iteration is a bind, a copy and two runs, and adds 1 + 2 = 3 to the total.
    auto callback = platform::base::BindRepeating([](int* total, int x) { *total += x; }, &total);
    callback.Run(1);
    platform::base::RepeatingCallback<void(int)> copy = callback;
    copy.Run(2);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_BindAndRunRepeating);

}  // namespace
