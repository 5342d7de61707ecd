// The handle registry's per-call cost: one acquire and release of a live
// handle (what every exported call pays), on one thread and on 2 and 4
// threads each with a handle of its own or all on the same handle; the
// same lookup among a thousand other live handles; and the write side
// (register and close of a handle while a thousand others are live), which
// a read-mostly design makes dearer. The per-record cost of a real
// enumeration through the exported function is in bench_terminal_logs
// (BM_EnumerateHeldExported against BM_EnumerateHeldInternal). Per-thread
// figures: "Time" with real_time is the wall time over all threads' calls;
// one thread's call takes threads x that (items_per_second is the sum).
#include <benchmark/benchmark.h>

#include <array>
#include <thread>
#include <vector>

#include "runtime/handle_registry.h"

namespace {

using ovx::HandleKind;

struct Object {
  int value = 42;
};

void forget(void*) {}

constexpr int kMaxThreads = 8;
std::array<Object, kMaxThreads> gOwn;  // one per thread
Object gShared;

// A thousand other live handles while the benchmark runs (arg 1).
struct Crowd {
  explicit Crowd(bool on) {
    if (!on) return;
    objects.resize(1000);
    for (Object& o : objects) ovx::registerHandle(&o, HandleKind::kDornHandle, forget);
  }
  ~Crowd() {
    for (Object& o : objects) ovx::closeHandle(&o, HandleKind::kDornHandle);
  }
  std::vector<Object> objects;
};

int acquireRelease(const void* h) {
  const ovx::HandleRef ref = ovx::acquireHandle(h, HandleKind::kTerminalApi);
  return ref ? ref.as<Object>()->value : 0;
}

// Each thread its own handle.
void BM_AcquireRelease(benchmark::State& state) {
  Crowd crowd(state.thread_index() == 0 && state.range(0) != 0);
  Object* h = &gOwn[static_cast<size_t>(state.thread_index())];
  if (!ovx::registerHandle(h, HandleKind::kTerminalApi, forget)) {
    state.SkipWithError("not registered");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(acquireRelease(h));
  ovx::closeHandle(h, HandleKind::kTerminalApi);
  state.SetItemsProcessed(state.iterations());
}

// Every thread on the one handle thread 0 registers (the loop's start and
// end are barriers for all threads).
void BM_AcquireReleaseSameHandle(benchmark::State& state) {
  if (state.thread_index() == 0 &&
      !ovx::registerHandle(&gShared, HandleKind::kTerminalApi, forget)) {
    state.SkipWithError("not registered");
    return;
  }
  for (auto _ : state) {
    if (acquireRelease(&gShared) != 42) {
      state.SkipWithError("not found");
      break;
    }
  }
  if (state.thread_index() == 0) ovx::closeHandle(&gShared, HandleKind::kTerminalApi);
  state.SetItemsProcessed(state.iterations());
}

// A value that is not a handle: the refusal every bad call pays.
void BM_AcquireUnknown(benchmark::State& state) {
  Object stray;
  for (auto _ : state) benchmark::DoNotOptimize(acquireRelease(&stray));
}

// One handle entered and closed while a thousand others are live (arg 1).
void BM_RegisterClose(benchmark::State& state) {
  Crowd crowd(state.range(0) != 0);
  Object o;
  for (auto _ : state) {
    if (!ovx::registerHandle(&o, HandleKind::kTerminalApi, forget) ||
        ovx::closeHandle(&o, HandleKind::kTerminalApi) != ovx::CloseResult::kClosed) {
      state.SkipWithError("register or close failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_AcquireRelease)->ArgName("crowd")->Arg(0)->Arg(1)->Threads(1);
BENCHMARK(BM_AcquireRelease)->ArgName("crowd")->Arg(0)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_AcquireReleaseSameHandle)->Threads(1);
BENCHMARK(BM_AcquireReleaseSameHandle)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_AcquireUnknown);
BENCHMARK(BM_RegisterClose)->ArgName("crowd")->Arg(0)->Arg(1);

// The libraries always run in a process with threads (the connections'
// workers, a JVM's); until the first thread starts, glibc takes and gives an
// uncontended mutex without atomic instructions, which would flatter every
// single-thread figure here.
int main(int argc, char** argv) {
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
