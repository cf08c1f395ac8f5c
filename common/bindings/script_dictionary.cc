#include "common/bindings/script_dictionary.h"

#include <v8.h>

#include "common/bindings/page_converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;

// Catches what script throws during one read so that the read can report
// it, then lets it go on to the caller as if never caught. A termination
// is not re-thrown: it goes on by itself.
class ThrowWatcher {
 public:
  explicit ThrowWatcher(v8::Isolate* isolate) : try_catch_(isolate) {}
  ~ThrowWatcher() {
    if (try_catch_.HasCaught() && !try_catch_.HasTerminated()) try_catch_.ReThrow();
  }
  bool threw() const { return try_catch_.HasCaught(); }

 private:
  v8::TryCatch try_catch_;
};

// Resolved on every read: the identifier object outlives the frame.
void GetFrameObject(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Value> frame = IdObjectToFrameObject(info.GetIsolate(), info.Data());
  if (!frame.IsEmpty()) info.GetReturnValue().Set(frame);
}

}  // namespace

ScriptDictionary ScriptDictionary::CreateEmpty(v8::Isolate* isolate) {
  return ScriptDictionary(isolate, v8::Object::New(isolate));
}

ReadResult ScriptDictionary::ReadAndConvert(std::string_view key, bool test_presence,
                                            ConvertFunction convert, void* out) const {
  if (object_.IsEmpty()) return ReadResult::kAbsent;
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  v8::Local<v8::String> name = StringToV8(isolate_, key);
  // Only a text beyond V8's string limit cannot become a key; no object
  // can have such a property.
  if (name.IsEmpty()) return ReadResult::kAbsent;

  ThrowWatcher watcher(isolate_);
  if (test_presence) {
    v8::Maybe<bool> has = object_->Has(context, name);
    if (has.IsNothing()) return ReadResult::kThrew;
    if (!has.FromJust()) return ReadResult::kAbsent;
  }
  v8::Local<v8::Value> value;
  if (!object_->Get(context, name).ToLocal(&value)) return ReadResult::kThrew;
  const bool converted = convert(isolate_, value, out);
  // Converters never throw themselves, but the script they read may (the
  // elements of an array, the keys of a nested object).
  if (watcher.threw()) return ReadResult::kThrew;
  return converted ? ReadResult::kConverted : ReadResult::kRefused;
}

bool ScriptDictionary::SetValue(std::string_view key, v8::Local<v8::Value> value) const {
  if (object_.IsEmpty() || value.IsEmpty()) return false;
  v8::Local<v8::String> name = StringToV8(isolate_, key);
  if (name.IsEmpty()) return false;
  return object_->Set(isolate_->GetCurrentContext(), name, value).FromMaybe(false);
}

v8::Local<v8::Private> HiddenValueKey(v8::Isolate* isolate, std::string_view key) {
  v8::Local<v8::String> name = StringToV8(isolate, key);
  if (name.IsEmpty()) return {};
  return v8::Private::ForApi(isolate, name);
}

bool ScriptDictionary::ReadHidden(std::string_view key, ConvertFunction convert,
                                  void* out) const {
  if (object_.IsEmpty()) return false;
  v8::Local<v8::Private> symbol = HiddenValueKey(isolate_, key);
  if (symbol.IsEmpty()) return false;
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  if (!object_->HasPrivate(context, symbol).FromMaybe(false)) return false;
  v8::Local<v8::Value> value;
  if (!object_->GetPrivate(context, symbol).ToLocal(&value)) return false;
  return convert(isolate_, value, out);
}

bool ScriptDictionary::SetHidden(std::string_view key, v8::Local<v8::Value> value) const {
  if (object_.IsEmpty() || value.IsEmpty()) return false;
  v8::Local<v8::Private> symbol = HiddenValueKey(isolate_, key);
  if (symbol.IsEmpty()) return false;
  return object_->SetPrivate(isolate_->GetCurrentContext(), symbol, value).FromMaybe(false);
}

bool ScriptDictionary::SetGetter(std::string_view key, v8::AccessorNameGetterCallback getter,
                                 v8::Local<v8::Value> data,
                                 v8::PropertyAttribute attributes) const {
  if (object_.IsEmpty()) return false;
  v8::Local<v8::String> name = StringToV8(isolate_, key);
  if (name.IsEmpty()) return false;
  // No answer means script threw (a proxy, a frozen object's trap) or
  // execution is terminating: a failed definition, not a broken process.
  return object_
      ->SetNativeDataProperty(isolate_->GetCurrentContext(), name, getter, nullptr, data,
                              attributes)
      .FromMaybe(false);
}

bool ScriptDictionary::SetGetter(std::string_view key, std::optional<FrameIds> frame,
                                 v8::PropertyAttribute attributes) const {
  if (object_.IsEmpty()) return false;
  v8::Local<v8::Value> ids =
      frame ? FrameIdsToIdObject(isolate_, frame->process_id, frame->routing_id)
            : v8::Local<v8::Value>(v8::Null(isolate_));
  if (ids.IsEmpty()) return false;
  return SetGetter(key, &GetFrameObject, ids, attributes);
}

bool ScriptDictionary::SetGetter(std::string_view key, platform::content::RenderFrameHost* frame,
                                 v8::PropertyAttribute attributes) const {
  std::optional<FrameIds> ids;
  if (frame) ids = FrameIds{frame->GetProcess()->GetID(), frame->GetRoutingID()};
  return SetGetter(key, ids, attributes);
}

bool ScriptValueToDictionary(v8::Isolate* isolate, v8::Local<v8::Value> value,
                             ScriptDictionary* out) {
  if (value.IsEmpty() || !value->IsObject()) return false;
  *out = ScriptDictionary(isolate, value.As<v8::Object>());
  return true;
}

bool ScriptArrayToDictionaryList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 std::vector<ScriptDictionary>* out) {
  return platform::binding::ConvertFromV8(isolate, value, out);
}

ScriptObjectBuilder::ScriptObjectBuilder(v8::Isolate* isolate)
    : isolate_(isolate),
      context_(isolate->GetCurrentContext()),
      object_(v8::Object::New(isolate)) {}

ScriptObjectBuilder& ScriptObjectBuilder::SetValue(std::string_view key,
                                                   v8::Local<v8::Value> value) {
  if (failed_) return *this;
  v8::Local<v8::String> name;
  if (value.IsEmpty() ||
      key.size() > static_cast<size_t>(v8::String::kMaxLength) ||
      !v8::String::NewFromUtf8(isolate_, key.data(), v8::NewStringType::kInternalized,
                               static_cast<int>(key.size()))
           .ToLocal(&name) ||
      !object_->CreateDataProperty(context_, name, value).FromMaybe(false)) {
    failed_ = true;
  }
  return *this;
}

v8::Local<v8::Object> ScriptObjectBuilder::Build() const {
  if (failed_) return {};
  return object_;
}

}  // namespace brivanel
