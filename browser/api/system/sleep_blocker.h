// The sleep blocker: numbered blockers that keep the system from
// suspending or the display from sleeping, all behind one wake lock whose
// type follows the strongest active kind (the display's wins) and which is
// held while any blocker is active. One object per process, on the
// module's exports. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "platform/binding/converter.h"

namespace platform::content {
class WakeLock;
}

namespace brivanel {

// 0: keep the system from suspending; 1: keep the display awake.
struct BlockerKind {
  int32_t value = 0;
};

class SleepBlocker : public PlatformWrappable<SleepBlocker> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  int32_t Start(BlockerKind kind);
  bool Stop(int32_t id);
  bool IsStarted(int32_t id) const;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  SleepBlocker();
  ~SleepBlocker() override;

  void UpdateWakeLock();
  platform::content::WakeLock* GetWakeLock();

  int32_t current_type_ = 0;
  bool active_ = false;
  // (id, kind), sorted by id.
  std::vector<std::pair<int32_t, int32_t>> blockers_;
  std::unique_ptr<platform::content::WakeLock> wake_lock_;
};

void RegisterSleepBlockerModule();

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::BlockerKind> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::BlockerKind* out);
};

}  // namespace platform::binding
