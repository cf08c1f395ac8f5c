// Feeds arbitrary bytes to the structured-clone reader: whatever arrives from
// another process must read as a value or fail cleanly, with nothing left
// pending in the isolate.
//
//   make clang CMAKE_FLAGS=-DBRIVANEL_SANITIZE=address
//   LSAN_OPTIONS=suppressions=tests/lsan.supp \
//     build-clang/fuzz/clone_deserializer_fuzzer CORPUS_DIR -max_len=4096
// (-detect_leaks=0 runs many times faster; image wrappers are freed by the
// garbage collector, so leak checks after single inputs are slow.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <node.h>
#include <uv.h>
#include <v8.h>

#include "common/bindings/clone_serializer.h"
#include "common/bindings/isolate_host.h"
#include "platform/base/command_line.h"

namespace {

brivanel::IsolateHost* g_host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  platform::base::CommandLine::Init(*argc, *argv);
  // Lives until the process ends: the fuzzer never returns to tear down.
  g_host = new brivanel::IsolateHost(uv_default_loop(), false);
  std::vector<std::string> args = {(*argv)[0]};
  auto result = node::InitializeOncePerProcess(
      args, {node::ProcessInitializationFlags::kNoInitializeV8,
             node::ProcessInitializationFlags::kNoInitializeNodeV8Platform,
             node::ProcessInitializationFlags::kNoStdioInitialization,
             node::ProcessInitializationFlags::kNoDefaultSignalHandling});
  if (result->early_return()) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  v8::Isolate* isolate = g_host->isolate();
  {
    v8::HandleScope scope(isolate);
    v8::TryCatch try_catch(isolate);
    (void)brivanel::DeserializeValueFromBytes(isolate, std::span<const uint8_t>(data, size));
    if (try_catch.HasCaught()) __builtin_trap();
  }
  // Lets the second weak passes of collected image wrappers run.
  g_host->platform()->DrainTasks(isolate);
  return 0;
}
