/*
 * Folds the sleep blockers that scripts start into the state of a single wake lock. Start and Stop
 * edit a list of (id, kind) pairs, and UpdateWakeLock then works out from the whole list whether
 * the lock must change its type, be requested or be cancelled. current_type_ and active_ remember
 * what the lock was last told, so a call goes out only when something differs.
 */
#include "browser/api/system/sleep_blocker.h"

#include <algorithm>

#include <v8.h>

#include "browser/api/system/sleep_blocker_names.h"
#include "common/node/linked_module.h"
#include "platform/content/wake_lock.h"

namespace brivanel {
namespace {

// Ids are never handed out twice in a process, whichever object asks.
int32_t g_next_blocker_id = 1;

}  // namespace

// The view covers a whole string literal, so data() ends in a null character and serves as a C
// string.
platform::binding::WrapperInfo SleepBlocker::kWrapperInfo{kSleepBlockerTypeName.data()};

SleepBlocker::SleepBlocker() = default;
// Destroying the wake lock lets go of whatever it holds.
SleepBlocker::~SleepBlocker() = default;

// The constructor is private, so objects are made here. No C++ pointer is kept: the caller gets
// only the wrapper, or an empty handle when it cannot be made.
v8::MaybeLocal<v8::Object> SleepBlocker::Create(v8::Isolate* isolate) {
  return (new SleepBlocker())->GetWrapper(isolate);
}

const char* SleepBlocker::GetTypeName() { return kSleepBlockerTypeName.data(); }

SleepBlocker::Builder SleepBlocker::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate)
      .SetMethod(kSleepBlockerStartMethod, &SleepBlocker::Start)
      .SetMethod(kSleepBlockerStopMethod, &SleepBlocker::Stop)
      .SetMethod(kSleepBlockerIsStartedMethod, &SleepBlocker::IsStarted);
}

// Ids grow by one with each start, so a new entry lands at the end and the list stays sorted.
// After ids 1 and 2, stopping 1 does not free it: the next start returns 3.
int32_t SleepBlocker::Start(BlockerKind kind) {
  const int32_t id = g_next_blocker_id;
  auto it = std::lower_bound(blockers_.begin(), blockers_.end(), id,
                             [](const auto& entry, int32_t key) { return entry.first < key; });
  if (it != blockers_.end() && it->first == id)
    it->second = kind.value;
  else
    blockers_.insert(it, {id, kind.value});
  // Runs after the insertion, since the lock's type is worked out from the list.
  UpdateWakeLock();
  ++g_next_blocker_id;
  return id;
}

// An id that is unknown or already stopped gives false; the list is then unchanged and the update
// finds nothing to do.
bool SleepBlocker::Stop(int32_t id) {
  auto it = std::lower_bound(blockers_.begin(), blockers_.end(), id,
                             [](const auto& entry, int32_t key) { return entry.first < key; });
  const bool found = it != blockers_.end() && it->first == id;
  if (found) blockers_.erase(it);
  UpdateWakeLock();
  return found;
}

// The 0 in the search pair is a filler: the comparison looks at ids only. The search relies on the
// list being sorted.
bool SleepBlocker::IsStarted(int32_t id) const {
  return std::binary_search(blockers_.begin(), blockers_.end(), std::pair<int32_t, int32_t>{id, 0},
                            [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Example: with a suspension blocker 1 and a display blocker 2 the lock has the display type.
// Stopping 2 turns it back to the suspension type without letting go, and stopping 1 then cancels
// it.
void SleepBlocker::UpdateWakeLock() {
  if (!blockers_.empty()) {
    const bool display = std::any_of(blockers_.begin(), blockers_.end(), [](const auto& entry) {
      return entry.second == platform::content::kWakeLockPreventDisplaySleep;
    });
    const int32_t wanted = display ? platform::content::kWakeLockPreventDisplaySleep
                                   : platform::content::kWakeLockPreventAppSuspension;
    // The type is settled before the request below, so a new hold starts with the right one.
    // current_type_ survives a cancel, because the lock object keeps its type too.
    if (wanted != current_type_) {
      GetWakeLock()->ChangeType(wanted, platform::base::OnceCallback<void(bool)>());
      current_type_ = wanted;
    }
    // However many blockers are active, the lock is requested once, so the single cancel below
    // balances it.
    if (!active_) {
      GetWakeLock()->RequestWakeLock();
      active_ = true;
    }
    return;
  }
  if (active_) {
    GetWakeLock()->CancelWakeLock();
    active_ = false;
  }
}

platform::content::WakeLock* SleepBlocker::GetWakeLock() {
  // Created on first use and kept after a cancel. The type given here must match the initial
  // current_type_, or the first suspension blocker would skip a type change it needs.
  if (!wake_lock_) {
    wake_lock_ = platform::content::WakeLockProvider::Get()->GetWakeLockWithoutContext(
        platform::content::kWakeLockPreventAppSuspension, kSleepBlockerWakeLockReason,
        std::string(kSleepBlockerWakeLockDescription));
  }
  return wake_lock_.get();
}

namespace {

void InitSleepBlockerModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                            v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object;
  v8::Local<v8::Value> value;
  // If the object cannot be made, the export key is still set, to undefined.
  if (SleepBlocker::Create(isolate).ToLocal(&object)) value = object;
  else value = v8::Undefined(isolate);
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kSleepBlockerExportKey),
                     value);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterSleepBlockerModule, kSleepBlockerModule, InitSleepBlockerModule)

}  // namespace brivanel

namespace platform::binding {

// Only real strings are accepted, so numbers and objects are refused without being converted to
// text. On false, out is left as it was.
bool Converter<brivanel::BlockerKind>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                              brivanel::BlockerKind* out) {
  std::string text;
  if (!value->IsString() || !Converter<std::string>::FromV8(isolate, value, &text)) return false;
  if (text == brivanel::kPreventDisplaySleepKind) {
    out->value = platform::content::kWakeLockPreventDisplaySleep;
    return true;
  }
  if (text == brivanel::kPreventAppSuspensionKind) {
    out->value = platform::content::kWakeLockPreventAppSuspension;
    return true;
  }
  return false;
}

}  // namespace platform::binding
