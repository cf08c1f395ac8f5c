#include "platform/content/renderer/document_engine_interfaces.h"

#include <set>
#include <string>

namespace platform::content {
namespace {

constexpr char kRecordKey[] = "brivanel:engine-interfaces";
constexpr char kConstructorsKey[] = "brivanel:engine-constructors";
constexpr char kDocumentKey[] = "brivanel:engine-document";
// Chains are short; a bound keeps a hostile cycle-free but endless chain
// (there is none in V8, but a bound costs nothing) from spinning.
constexpr int kMaxChain = 64;

v8::Local<v8::Private> Key(v8::Isolate* isolate, const char* text) {
  return v8::Private::ForApi(isolate, v8::String::NewFromUtf8(isolate, text).ToLocalChecked());
}

std::string Utf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The global names of a context before anything is installed: the
// language's own constructors, which are no engine interfaces.
const std::set<std::string>& BuiltinNames(v8::Isolate* isolate) {
  static std::set<std::string>* names = [isolate] {
    auto* set = new std::set<std::string>();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> bare = v8::Context::New(isolate);
    v8::Context::Scope context_scope(bare);
    v8::Local<v8::Array> keys;
    if (bare->Global()
            ->GetOwnPropertyNames(bare, v8::ALL_PROPERTIES, v8::KeyConversionMode::kConvertToString)
            .ToLocal(&keys)) {
      for (uint32_t i = 0; i < keys->Length(); ++i)
        set->insert(Utf8(isolate, keys->Get(bare, i).ToLocalChecked()));
    }
    return set;
  }();
  return *names;
}

v8::MaybeLocal<v8::Map> Record(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> record;
  if (!context->Global()->GetPrivate(context, Key(isolate, kRecordKey)).ToLocal(&record) ||
      !record->IsMap())
    return {};
  return record.As<v8::Map>();
}

// [descriptors, parent] of one object, read without running script: only
// own descriptors (accessors are kept, not called).
v8::MaybeLocal<v8::Array> Describe(v8::Local<v8::Context> context, v8::Local<v8::Object> object) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Array> keys;
  if (!object
           ->GetOwnPropertyNames(context, v8::ALL_PROPERTIES, v8::KeyConversionMode::kKeepNumbers)
           .ToLocal(&keys))
    return {};
  v8::Local<v8::Map> descriptors = v8::Map::New(isolate);
  for (uint32_t i = 0; i < keys->Length(); ++i) {
    v8::Local<v8::Value> key = keys->Get(context, i).ToLocalChecked();
    if (!key->IsName()) key = key->ToString(context).ToLocalChecked();
    v8::Local<v8::Value> descriptor;
    if (!object->GetOwnPropertyDescriptor(context, key.As<v8::Name>()).ToLocal(&descriptor) ||
        !descriptor->IsObject())
      continue;
    // V8 made the descriptor object for this call alone: with a null
    // prototype, reading it later never consults Object.prototype.
    v8::Local<v8::Object> copy = descriptor.As<v8::Object>();
    if (!copy->SetPrototype(context, v8::Null(isolate)).FromMaybe(false)) continue;
    descriptors->Set(context, key, copy).ToLocalChecked();
  }
  v8::Local<v8::Value> parent = object->GetPrototype();
  v8::Local<v8::Value> pair[] = {descriptors, parent->IsObject() ? parent : v8::Null(isolate).As<v8::Value>()};
  return v8::Array::New(isolate, pair, 2);
}

}  // namespace

void SnapshotEngineInterfaces(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  if (!Record(context).IsEmpty()) return;
  v8::TryCatch try_catch(isolate);
  const std::set<std::string>& builtins = BuiltinNames(isolate);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Map> record = v8::Map::New(isolate);
  v8::Local<v8::Array> constructors = v8::Array::New(isolate);
  v8::Local<v8::Array> names;
  if (!global->GetOwnPropertyNames(context, v8::ALL_PROPERTIES,
                                   v8::KeyConversionMode::kConvertToString)
           .ToLocal(&names))
    return;
  v8::Local<v8::String> prototype_key = v8::String::NewFromUtf8Literal(isolate, "prototype");
  v8::Local<v8::Value> function_prototype =
      v8::Function::New(context, [](const v8::FunctionCallbackInfo<v8::Value>&) {})
          .ToLocalChecked()
          ->GetPrototype();
  // The language's own constructors and prototypes (an engine class may
  // extend Array): where a recorded chain stops.
  v8::Local<v8::Set> language = v8::Set::New(isolate);
  for (const std::string& builtin : builtins) {
    v8::Local<v8::Value> value, prototype;
    if (!global->Get(context, v8::String::NewFromUtf8(isolate, builtin.c_str()).ToLocalChecked())
             .ToLocal(&value) ||
        !value->IsFunction())
      continue;
    language->Add(context, value).ToLocalChecked();
    if (value.As<v8::Object>()->Get(context, prototype_key).ToLocal(&prototype) && prototype->IsObject())
      language->Add(context, prototype).ToLocalChecked();
  }
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name = names->Get(context, i).ToLocalChecked();
    std::string text = Utf8(isolate, name);
    // Interfaces are capitalised; the language's own are not the engine's.
    if (text.empty() || text[0] < 'A' || text[0] > 'Z' || builtins.count(text)) continue;
    v8::Local<v8::Value> descriptor;
    if (!global->GetOwnPropertyDescriptor(context, name.As<v8::Name>()).ToLocal(&descriptor) ||
        !descriptor->IsObject())
      continue;
    v8::Local<v8::Value> value;
    if (!descriptor.As<v8::Object>()
             ->Get(context, v8::String::NewFromUtf8Literal(isolate, "value"))
             .ToLocal(&value) ||
        !value->IsFunction())
      continue;
    v8::Local<v8::Function> constructor = value.As<v8::Function>();
    v8::Local<v8::Value> proto_descriptor;
    v8::Local<v8::Value> proto;
    if (!constructor->GetOwnPropertyDescriptor(context, prototype_key).ToLocal(&proto_descriptor) ||
        !proto_descriptor->IsObject() ||
        !proto_descriptor.As<v8::Object>()
             ->Get(context, v8::String::NewFromUtf8Literal(isolate, "value"))
             .ToLocal(&proto) ||
        !proto->IsObject())
      continue;
    // The exposed classes may be subclasses of the engine's own: their
    // ancestors are recorded too, up to the language's base objects, so
    // that objects made from the engine's inner classes resolve as well.
    for (v8::Local<v8::Value> start : {v8::Local<v8::Value>(constructor), proto}) {
      v8::Local<v8::Value> current = start;
      for (int depth = 0; depth < kMaxChain && current->IsObject() && !current->IsProxy(); ++depth) {
        v8::Local<v8::Object> object = current.As<v8::Object>();
        v8::Local<v8::Value> parent = object->GetPrototype();
        if (!parent->IsObject() || object == function_prototype ||
            language->Has(context, object).FromMaybe(true))
          break;
        v8::Local<v8::Array> entry;
        if (!record->Has(context, object).FromMaybe(true) &&
            Describe(context, object).ToLocal(&entry))
          record->Set(context, object, entry).ToLocalChecked();
        current = parent;
      }
    }
    v8::Local<v8::Value> pair[] = {name, constructor};
    constructors->Set(context, constructors->Length(), v8::Array::New(isolate, pair, 2)).Check();
  }
  // The window's own members as the engine installed them (its methods and
  // accessors live on the global itself): the window is an engine object
  // too, reached through this entry.
  v8::Local<v8::Array> window_entry;
  if (Describe(context, global).ToLocal(&window_entry))
    record->Set(context, global, window_entry).ToLocalChecked();
  // Read now, while the getter is still the engine's own.
  v8::Local<v8::Value> document;
  if (global->Get(context, v8::String::NewFromUtf8Literal(isolate, "document")).ToLocal(&document) &&
      document->IsObject())
    global->SetPrivate(context, Key(isolate, kDocumentKey), document).Check();
  global->SetPrivate(context, Key(isolate, kRecordKey), record).Check();
  global->SetPrivate(context, Key(isolate, kConstructorsKey), constructors).Check();
}

v8::MaybeLocal<v8::Array> EngineInterfaceEntry(v8::Local<v8::Context> context,
                                               v8::Local<v8::Object> object) {
  v8::Local<v8::Map> record;
  if (!Record(context).ToLocal(&record)) return {};
  v8::Local<v8::Value> entry;
  if (!record->Get(context, object).ToLocal(&entry) || !entry->IsArray()) return {};
  return entry.As<v8::Array>();
}

v8::Local<v8::Array> EngineInterfaceConstructors(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> list;
  if (!context->Global()->GetPrivate(context, Key(isolate, kConstructorsKey)).ToLocal(&list) ||
      !list->IsArray())
    return v8::Array::New(isolate);
  return list.As<v8::Array>();
}

v8::MaybeLocal<v8::Object> EngineDocument(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> document;
  if (!context->Global()->GetPrivate(context, Key(isolate, kDocumentKey)).ToLocal(&document) ||
      !document->IsObject())
    return {};
  return document.As<v8::Object>();
}

bool IsEngineObject(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  if (!value->IsObject() || value->IsProxy()) return false;
  v8::Local<v8::Map> record;
  if (!Record(context).ToLocal(&record)) return false;
  v8::Local<v8::Value> current = value;
  for (int i = 0; i < kMaxChain && current->IsObject() && !current->IsProxy(); ++i) {
    if (record->Has(context, current).FromMaybe(false)) return true;
    current = current.As<v8::Object>()->GetPrototype();
  }
  return false;
}

}  // namespace platform::content
