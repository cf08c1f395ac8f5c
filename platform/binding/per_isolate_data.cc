/*
 * Keeps the binding library's state for one isolate and makes it reachable through an isolate data
 * slot. Templates and strings are cached as eternal handles, which last as long as the isolate.
 * Dispose observers live in a list that gives their order and a map that finds each one's place;
 * the two always change together. Notify walks them twice, before and after the disposal.
 */
#include "platform/binding/per_isolate_data.h"

#include <utility>
#include <vector>

#include <v8.h>

#include "platform/base/logging.h"

namespace platform::binding {
namespace {
// The isolate data slot the binding library uses. Node.js keeps its own
// per-isolate state elsewhere.
constexpr uint32_t kEmbedderDataSlot = 0;
}  // namespace

struct PerIsolateData::Templates {
  std::map<const WrapperInfo*, v8::Eternal<v8::ObjectTemplate>> object_templates;
  std::map<const WrapperInfo*, v8::Eternal<v8::FunctionTemplate>> function_templates;
  std::map<std::pair<const char*, size_t>, v8::Eternal<v8::String>> static_strings;
};

PerIsolateData::PerIsolateData(v8::Isolate* isolate, v8::ArrayBuffer::Allocator* allocator,
                               TaskRunnerPtr task_runner)
    : isolate_(isolate),
      allocator_(allocator),
      task_runner_(std::move(task_runner)),
      templates_(std::make_unique<Templates>()) {
  // One isolate takes one PerIsolateData; a second, or another user of the slot, stops here
  // instead of overwriting the pointer.
  CHECK(isolate->GetData(kEmbedderDataSlot) == nullptr);
  isolate->SetData(kEmbedderDataSlot, this);
}

PerIsolateData::~PerIsolateData() {
  // The isolate may already be gone: its slot is not touched after disposal.
}

PerIsolateData* PerIsolateData::From(v8::Isolate* isolate) {
  return static_cast<PerIsolateData*>(isolate->GetData(kEmbedderDataSlot));
}

v8::Local<v8::ObjectTemplate> PerIsolateData::GetObjectTemplate(const WrapperInfo* info) {
  auto it = templates_->object_templates.find(info);
  // An empty handle means nothing is cached yet for this record, so the caller must test it before
  // use.
  if (it == templates_->object_templates.end()) return {};
  return it->second.Get(isolate_);
}

void PerIsolateData::SetObjectTemplate(const WrapperInfo* info,
                                       v8::Local<v8::ObjectTemplate> templ) {
  templates_->object_templates[info] = v8::Eternal<v8::ObjectTemplate>(isolate_, templ);
}

v8::Local<v8::FunctionTemplate> PerIsolateData::GetFunctionTemplate(const WrapperInfo* info) {
  auto it = templates_->function_templates.find(info);
  if (it == templates_->function_templates.end()) return {};
  return it->second.Get(isolate_);
}

void PerIsolateData::SetFunctionTemplate(const WrapperInfo* info,
                                         v8::Local<v8::FunctionTemplate> templ) {
  templates_->function_templates[info] = v8::Eternal<v8::FunctionTemplate>(isolate_, templ);
}

v8::Local<v8::String> PerIsolateData::GetStaticString(std::string_view text) {
  // The key compares the address, not the characters: equal texts at two addresses get two
  // entries, both leading to the same internalized string. The length keeps apart a text and its
  // prefix that start at one address.
  const std::pair<const char*, size_t> key(text.data(), text.size());
  auto it = templates_->static_strings.find(key);
  if (it != templates_->static_strings.end()) return it->second.Get(isolate_);
  v8::Local<v8::String> made;
  // A failed creation returns an empty handle and caches nothing, so a later call tries again.
  if (!v8::String::NewFromUtf8(isolate_, text.data(), v8::NewStringType::kInternalized,
                               static_cast<int>(text.size()))
           .ToLocal(&made))
    return {};
  templates_->static_strings.emplace(key, v8::Eternal<v8::String>(isolate_, made));
  return made;
}

void PerIsolateData::AddDisposeObserver(DisposeObserver* observer) {
  // A duplicate would leave a second list entry that the map cannot reach, and removal would then
  // miss it.
  CHECK(!HasDisposeObserver(observer));
  // List iterators stay valid while other elements come and go, so the stored one can be used for
  // removal at any later time.
  dispose_index_.emplace(observer, dispose_observers_.insert(dispose_observers_.end(), observer));
}

void PerIsolateData::RemoveDisposeObserver(DisposeObserver* observer) {
  auto it = dispose_index_.find(observer);
  // Removing an unknown observer does nothing.
  if (it == dispose_index_.end()) return;
  // The list entry goes first, since its iterator is stored in the map entry erased next.
  dispose_observers_.erase(it->second);
  dispose_index_.erase(it);
}

bool PerIsolateData::HasDisposeObserver(DisposeObserver* observer) const {
  return dispose_index_.contains(observer);
}

void PerIsolateData::Notify(bool before) {
  // Work on a snapshot: observers commonly delete themselves when told, and
  // one that was removed meanwhile must not be called.
  std::vector<DisposeObserver*> snapshot(dispose_observers_.begin(), dispose_observers_.end());
  for (DisposeObserver* observer : snapshot) {
    // With A, B and C registered, if A deletes B when told, B is still in the snapshot but no
    // longer in the map, so it is skipped and C comes next. An observer added during the walk is
    // not told in this round.
    if (!HasDisposeObserver(observer)) continue;
    if (before)
      observer->OnBeforeDispose(isolate_);
    else
      observer->OnDisposed();
  }
}

bool IsInScriptCall(v8::Isolate* isolate) {
  PerIsolateData* data = PerIsolateData::From(isolate);
  // An isolate without binding data counts as not being in a script call.
  return data && data->script_call_depth() > 0;
}

void PerIsolateData::NotifyBeforeDispose() { Notify(true); }
void PerIsolateData::NotifyDisposed() { Notify(false); }

}  // namespace platform::binding
