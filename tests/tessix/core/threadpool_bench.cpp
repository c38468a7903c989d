#include <benchmark/benchmark.h>

#include <atomic>

#include "tessix/core/threadpool.h"

using namespace tessix;

namespace {

// Dispatch overhead of one batch of tiny tasks: publishing, waking workers, handing out the
// indices and waiting for the last to finish.
void parallelForTinyTasks(benchmark::State& state)
{
    static ThreadPool pool(0, 2, 0);
    auto tasks = static_cast<int>(state.range(0));
    std::atomic<int> sink{0};
    auto task = [&](int32_t taskIndex, int32_t) {
        sink.fetch_add(taskIndex, std::memory_order_relaxed);
    };
    for (auto _ : state)
        pool.parallelFor(tasks, task);
    benchmark::DoNotOptimize(sink.load());
    state.counters["workers"] = pool.numThreads();
    state.SetItemsProcessed(state.iterations() * tasks);
}

} // namespace

BENCHMARK(parallelForTinyTasks)->Arg(1)->Arg(2)->Arg(64)->UseRealTime();
