#include "platform/ipc/self_owned_receiver.h"

#include <mutex>
#include <set>

#include "platform/base/task_runner.h"

namespace platform::ipc::internal {
namespace {

// Never destroyed: what it holds at exit stays reachable.
struct Registry {
  std::mutex lock;
  std::set<SelfOwnedReceiverBase*> live;
};

Registry& Live() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

SelfOwnedReceiverBase::SelfOwnedReceiverBase() {
  Registry& registry = Live();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.live.insert(this);
}

SelfOwnedReceiverBase::~SelfOwnedReceiverBase() {
  Registry& registry = Live();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.live.erase(this);
}

size_t SelfOwnedReceiverBase::LiveCountForTesting() {
  Registry& registry = Live();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.live.size();
}

void SelfOwnedReceiverBase::DeleteSoon() {
  // Not inside the endpoint's own call: its endpoint goes with it.
  if (!base::SequencedTaskRunner::HasCurrentDefault()) return;
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      base::BindOnce([](SelfOwnedReceiverBase* self) { delete self; }, this));
}

}  // namespace platform::ipc::internal
