// After every task of the thread it observes, lets Node.js run its
// microtask checkpoint and next-tick queue, so that promise work queued by
// native code runs even when no script was called.
#pragma once

#include "platform/base/run_loop.h"

namespace v8 {
class Isolate;
}

namespace brivanel {

class MicrotaskPump : public platform::base::TaskObserver {
 public:
  explicit MicrotaskPump(v8::Isolate* isolate) : isolate_(isolate) {}

  void WillProcessTask(const platform::base::PendingTask& task) override {}
  void DidProcessTask(const platform::base::PendingTask& task) override;

  static void AddToCurrentThread(MicrotaskPump* pump);
  static void RemoveFromCurrentThread(MicrotaskPump* pump);

 private:
  v8::Isolate* isolate_;
};

}  // namespace brivanel
