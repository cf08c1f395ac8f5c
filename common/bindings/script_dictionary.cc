#include "common/bindings/script_dictionary.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <v8.h>

#include "common/bindings/page_converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"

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

// A frame property keeps its frame's identifier object under a hidden key
// of its own, and reads it through one getter function per key text and
// context: objects that get the same frame properties in the same order
// share their shape, which a data property of per-object accessor data
// would not (every request's event would make a new one).
constexpr std::string_view kFrameIdsHiddenPrefix = "brivanel:frame-ids:";

std::string FrameIdsKey(std::string_view key) {
  std::string text(kFrameIdsHiddenPrefix);
  text += key;
  return text;
}

void GetFrameObject(const v8::FunctionCallbackInfo<v8::Value>& info);

// What frame properties need of an isolate, per key text: the getter's
// template (in the isolate's template cache, under a record per key) and
// the hidden key of the identifier object. Made on first use; let go with
// the isolate.
class FrameGetterCache : public platform::binding::PerIsolateData::DisposeObserver {
 public:
  struct Entry {
    v8::Local<v8::FunctionTemplate> templ;
    v8::Local<v8::Private> hidden;
  };

  static Entry Get(v8::Isolate* isolate, std::string_view key) {
    auto* data = platform::binding::PerIsolateData::From(isolate);
    if (!data) return {};
    FrameGetterCache*& cache = Caches()[isolate];
    if (!cache) {
      cache = new FrameGetterCache(isolate);
      data->AddDisposeObserver(cache);
    }
    auto it = cache->hidden_.find(key);
    if (it == cache->hidden_.end()) {
      v8::Local<v8::Private> hidden = HiddenValueKey(isolate, FrameIdsKey(key));
      if (hidden.IsEmpty()) return {};
      it = cache->hidden_.emplace(std::string(key), v8::Global<v8::Private>(isolate, hidden)).first;
    }
    const platform::binding::WrapperInfo* record = Record(key);
    v8::Local<v8::FunctionTemplate> templ = data->GetFunctionTemplate(record);
    if (templ.IsEmpty()) {
      templ = v8::FunctionTemplate::New(isolate, &GetFrameObject, StringToV8(isolate, key),
                                        v8::Local<v8::Signature>(), 0,
                                        v8::ConstructorBehavior::kThrow);
      data->SetFunctionTemplate(record, templ);
    }
    return {templ, it->second.Get(isolate)};
  }

 private:
  explicit FrameGetterCache(v8::Isolate* isolate) : isolate_(isolate) {}

  // Frame properties are set on the isolates' own threads; the map of
  // caches and the records are shared.
  static std::unordered_map<v8::Isolate*, FrameGetterCache*>& Caches() {
    thread_local auto* caches = new std::unordered_map<v8::Isolate*, FrameGetterCache*>();
    return *caches;
  }
  static const platform::binding::WrapperInfo* Record(std::string_view key) {
    static std::mutex mutex;
    static auto* records =
        new std::map<std::string, std::unique_ptr<platform::binding::WrapperInfo>, std::less<>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = records->find(key);
    if (it == records->end())
      it = records->emplace(std::string(key), std::make_unique<platform::binding::WrapperInfo>(
                                                  platform::binding::WrapperInfo{"FrameGetter"}))
               .first;
    return it->second.get();
  }

  void OnBeforeDispose(v8::Isolate*) override { hidden_.clear(); }
  void OnDisposed() override {
    Caches().erase(isolate_);
    delete this;
  }

  v8::Isolate* const isolate_;
  std::map<std::string, v8::Global<v8::Private>, std::less<>> hidden_;
};

// Resolved on every read: the identifier object outlives the frame. The
// function's data is the property's key text.
void GetFrameObject(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.Data()->IsString()) return;
  v8::Local<v8::Private> hidden =
      FrameGetterCache::Get(isolate, platform::binding::V8ToString(isolate, info.Data())).hidden;
  v8::Local<v8::Value> ids;
  if (hidden.IsEmpty() ||
      !info.This()->GetPrivate(isolate->GetCurrentContext(), hidden).ToLocal(&ids))
    return;
  v8::Local<v8::Value> frame = IdObjectToFrameObject(isolate, ids);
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
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  const FrameGetterCache::Entry cached = FrameGetterCache::Get(isolate_, key);
  v8::Local<v8::String> name = StringToV8(isolate_, key);
  v8::Local<v8::Function> getter;
  if (cached.templ.IsEmpty() || name.IsEmpty() ||
      !cached.templ->GetFunction(context).ToLocal(&getter))
    return false;
  // No answer means script threw (a proxy's trap) or execution is
  // terminating: a failed definition, not a broken process.
  if (!object_->SetPrivate(context, cached.hidden, ids).FromMaybe(false)) return false;
  v8::PropertyDescriptor descriptor(getter, v8::Undefined(isolate_));
  descriptor.set_enumerable(!(attributes & v8::DontEnum));
  descriptor.set_configurable(!(attributes & v8::DontDelete));
  return object_->DefineProperty(context, name, descriptor).FromMaybe(false);
}

bool ScriptDictionary::SetFrameOfTemplateGetter(std::string_view key,
                                                platform::content::RenderFrameHost* frame) const {
  if (object_.IsEmpty()) return false;
  if (!frame) return true;
  return SetFrameOfTemplateGetter(key, FrameHostToIdObject(isolate_, frame));
}

bool ScriptDictionary::SetFrameOfTemplateGetter(std::string_view key,
                                                v8::Local<v8::Value> frame_ids) const {
  if (object_.IsEmpty()) return false;
  const FrameGetterCache::Entry cached = FrameGetterCache::Get(isolate_, key);
  if (frame_ids.IsEmpty() || cached.hidden.IsEmpty()) return false;
  return object_->SetPrivate(isolate_->GetCurrentContext(), cached.hidden, frame_ids)
      .FromMaybe(false);
}

bool AddFrameGetter(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> templ,
                    std::string_view key) {
  const FrameGetterCache::Entry cached = FrameGetterCache::Get(isolate, key);
  v8::Local<v8::String> name = platform::binding::StringToSymbol(isolate, key);
  if (cached.templ.IsEmpty() || name.IsEmpty()) return false;
  templ->SetPrivate(cached.hidden, v8::Null(isolate));
  templ->SetAccessorProperty(name, cached.templ);
  return true;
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
