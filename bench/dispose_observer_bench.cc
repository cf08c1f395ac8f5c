// What holding many dispose observers costs (one per pending promise, per
// bound callback, per wrapper): adding N and removing them again should
// grow linearly with N.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <node.h>
#include <uv.h>
#include <v8.h>

#include "platform/binding/per_isolate_data.h"

namespace {

using platform::binding::PerIsolateData;

struct Observer : PerIsolateData::DisposeObserver {
  void OnBeforeDispose(v8::Isolate*) override {}
  void OnDisposed() override {}
};

// One V8 isolate for the whole program, with the binding library's data.
class BenchIsolate {
 public:
  static BenchIsolate& Get() {
    static BenchIsolate* instance = new BenchIsolate();
    return *instance;
  }
  PerIsolateData* data() { return data_.get(); }

 private:
  BenchIsolate() {
    platform_ = node::MultiIsolatePlatform::Create(1);
    v8::V8::InitializePlatform(platform_.get());
    v8::V8::Initialize();
    allocator_ = node::ArrayBufferAllocator::Create();
    isolate_ = node::NewIsolate(allocator_.get(), uv_default_loop(), platform_.get());
    data_ = std::make_unique<PerIsolateData>(isolate_, allocator_.get(), nullptr);
  }

  std::unique_ptr<node::MultiIsolatePlatform> platform_;
  std::unique_ptr<node::ArrayBufferAllocator> allocator_;
  v8::Isolate* isolate_ = nullptr;
  std::unique_ptr<PerIsolateData> data_;
};

// Adds N observers, then removes them in the order they came (as promises
// settled in order are released).
void BM_AddAndRemoveDisposeObservers(benchmark::State& state) {
  PerIsolateData* data = BenchIsolate::Get().data();
  std::vector<Observer> observers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (Observer& observer : observers) data->AddDisposeObserver(&observer);
    for (Observer& observer : observers) data->RemoveDisposeObserver(&observer);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddAndRemoveDisposeObservers)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 100000)
    ->Complexity(benchmark::oN);

}  // namespace
