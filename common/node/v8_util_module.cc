// The V8-utility module: private (hidden) properties, identity hashes, heap
// snapshots, a full garbage collection, a deliberate fatal error and
// running the message loop until it is idle.
#include <memory>
#include <string>
#include <vector>

#include <v8-profiler.h>
#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/node/builtin_modules.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_options.h"
#include "common/node/v8_util.h"
#include "platform/base/command_line.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

v8::Local<v8::Private> HiddenKey(v8::Isolate* isolate, const std::string& key) {
  return v8::Private::ForApi(isolate, platform::binding::StringToSymbol(isolate, key));
}

v8::Local<v8::Value> ReadHiddenValue(v8::Isolate* isolate, v8::Local<v8::Object> object,
                                     std::string key) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Private> name = HiddenKey(isolate, key);
  if (!object->HasPrivate(context, name).FromMaybe(false)) return {};
  v8::Local<v8::Value> value;
  if (!object->GetPrivate(context, name).ToLocal(&value)) return {};
  return value;
}

void WriteHiddenValue(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string key,
                      v8::Local<v8::Value> value) {
  if (value.IsEmpty()) return;
  (void)object->SetPrivate(isolate->GetCurrentContext(), HiddenKey(isolate, key), value);
}

int32_t GetObjectIdentityHash(v8::Local<v8::Object> object) { return object->GetIdentityHash(); }

void TakeEngineHeapSnapshot(v8::Isolate* isolate) {
  // The snapshot stays with the profiler; writing one out is the process
  // method's job.
  isolate->GetHeapProfiler()->TakeHeapSnapshot();
}

void RequestFullGarbageCollection(v8::Isolate* isolate) {
  RequestFullGarbageCollectionSafely(isolate);
}

void TriggerEngineFatalError(v8::Isolate* isolate) {
  // Two extensions that depend on each other: V8 finds the cycle while it
  // installs them into a new context and stops with a fatal error.
  static const char* kFirstDependency[] = {"b"};
  static const char* kSecondDependency[] = {"a"};
  v8::RegisterExtension(std::make_unique<v8::Extension>("a", "", 1, kFirstDependency, -1));
  v8::RegisterExtension(std::make_unique<v8::Extension>("b", "", 1, kSecondDependency, -1));
  const char* requested[] = {"a"};
  v8::ExtensionConfiguration configuration(1, requested);
  v8::Context::New(isolate, &configuration);
}

void RunMessageLoopUntilIdle() {
  // A plain Node.js interpreter has no message loop of the platform: its
  // tasks run on Node.js's own loop, which is not this call's to run.
  if (!platform::base::SingleThreadTaskExecutor::GetCurrent()) return;
  platform::base::RunLoop().RunUntilIdle();
}

void InitV8UtilModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                      v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kGetHiddenValueFunction, &ReadHiddenValue);
  SetModuleFunction(exports, kSetHiddenValueFunction, &WriteHiddenValue);
  SetModuleFunction(exports, kGetObjectHashFunction, &GetObjectIdentityHash);
  SetModuleFunction(exports, kTakeHeapSnapshotFunction, &TakeEngineHeapSnapshot);
  SetModuleFunction(exports, kRequestGarbageCollectionFunction, &RequestFullGarbageCollection);
  SetModuleFunction(exports, kTriggerFatalErrorFunction, &TriggerEngineFatalError);
  SetModuleFunction(exports, kRunUntilIdleFunction, &RunMessageLoopUntilIdle);
}

}  // namespace

bool V8FlagsExposeGc(std::string_view flags) {
  bool exposed = false;
  for (std::string_view token : platform::base::SplitStringPiece(
           flags, platform::base::kWhitespaceASCII, platform::base::TRIM_WHITESPACE,
           platform::base::SPLIT_WANT_NONEMPTY)) {
    std::string key = NodeOptionKey(token);
    if (key == kExposeGcFlag || key == std::string(kExposeGcFlag) + "-as")
      exposed = true;
    else if (key == "--no" + std::string(kExposeGcFlag.substr(1)) ||
             key == "--no" + std::string(kExposeGcFlag.substr(2)))
      exposed = false;
  }
  return exposed;
}

void RequestFullGarbageCollectionSafely(v8::Isolate* isolate) {
  // V8 ends the process when asked for a collection "for testing" without
  // the flag; the flag is never added for the application, which would give
  // it a global gc().
  std::string flags;
  if (platform::base::CommandLine::InitializedForCurrentProcess())
    flags = platform::base::CommandLine::ForCurrentProcess()->GetSwitchValue(kJsFlagsSwitch);
  if (V8FlagsExposeGc(flags))
    isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);
  else
    isolate->LowMemoryNotification();
}

BRIVANEL_LINKED_MODULE(RegisterV8UtilModule, kV8UtilModule, InitV8UtilModule)

}  // namespace brivanel
