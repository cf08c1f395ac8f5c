/*
 * Keeps one script object, the emitter prototype, in a persistent handle shared by the whole
 * process. Registration gives Node.js a static module record, whose initialiser puts a single-use
 * native function on the exports. Script passes the prototype to that function, and native code
 * fetches it afterwards; the store has to come first, because the fetch stops the process on an
 * empty handle.
 */
#include "common/api/event_emitter_module.h"

#include <node.h>
#include <v8.h>

#include "common/bindings/names.h"
#include "common/bindings/script_function.h"
#include "platform/base/logging.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// One for the process; never freed, as it may be asked for until the end.
v8::Global<v8::Object>& StoredPrototype() {
  static auto* prototype = new v8::Global<v8::Object>();
  return *prototype;
}

void StoreFromScript(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Object> prototype;
  // An argument that does not convert to an object raises an error in script and leaves the stored
  // prototype untouched.
  if (!args->GetNext(&prototype)) {
    args->ThrowError();
    return;
  }
  StoreEventEmitterPrototype(args->isolate(), prototype);
}

// Node.js keeps the pointer and links the record into its own list, so this needs static storage
// and cannot be const.
node::node_module g_module = {
    NODE_MODULE_VERSION,
    node::ModuleFlags::kLinked,
    nullptr,
    __FILE__,
    nullptr,
    &InitializeEventEmitterModule,
    kEventEmitterModuleName.data(),
    nullptr,
    nullptr,
};

}  // namespace

void RegisterEventEmitterModule() { node_module_register(&g_module); }

void InitializeEventEmitterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                  v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> store = NativeCallbackToFunction(
      isolate, platform::base::BindRepeating(&StoreFromScript), /*one_time=*/true);
  // A failed set leaves the exports without the function (script is being
  // terminated); the module's user finds out.
  v8::Maybe<bool> set = exports->Set(
      context, platform::binding::StringToSymbol(isolate, kSetEventEmitterPrototypeName), store);
  (void)set;
}

void StoreEventEmitterPrototype(v8::Isolate* isolate, v8::Local<v8::Object> prototype) {
  v8::Global<v8::Object>& stored = StoredPrototype();
  stored.Reset();
  if (!prototype.IsEmpty()) stored.Reset(isolate, prototype);
}

v8::Local<v8::Object> GetEventEmitterPrototype(v8::Isolate* isolate) {
  v8::Global<v8::Object>& stored = StoredPrototype();
  CHECK(!stored.IsEmpty()) << "the event-emitter prototype was never stored";
  // Makes a new local handle, so the caller needs an open handle scope.
  return stored.Get(isolate);
}

}  // namespace brivanel
