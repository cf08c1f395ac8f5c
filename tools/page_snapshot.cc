// Makes the renderer's start-up snapshot at build time: V8's blob of a bare
// default context (isolated worlds, Node.js's contexts) and one document
// context with the page natives installed and the engine script run, behind
// the header a renderer checks before it lets V8 read the blob.
//
//   page_snapshot OUTPUT [--v8-flags=TEXT]
//
// --v8-flags makes it with other V8 flags than a renderer's (for tests of
// the renderer's refusal).
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <libplatform/libplatform.h>
#include <v8.h>

#include "platform/base/run_loop.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/document_engine_snapshot.h"

int main(int argc, char** argv) {
  constexpr std::string_view kFlagsOption = "--v8-flags=";
  std::string output;
  std::string flags(platform::content::kRendererV8Flags);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, kFlagsOption.size()) == kFlagsOption)
      flags = std::string(arg.substr(kFlagsOption.size()));
    else if (output.empty())
      output = std::string(arg);
    else
      output.clear(), i = argc;
  }
  if (output.empty()) {
    std::cerr << "usage: " << argv[0] << " OUTPUT [--v8-flags=TEXT]\n";
    return 2;
  }
  // The natives take their thread's task runner; nothing runs on it here.
  platform::base::SingleThreadTaskExecutor executor;
  v8::V8::SetFlagsFromString(flags.data(), flags.size());
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();

  v8::StartupData blob{nullptr, 0};
  {
    v8::SnapshotCreator creator(platform::content::PageExternalReferences());
    v8::Isolate* isolate = creator.GetIsolate();
    std::string error;
    bool made = false;
    {
      v8::HandleScope scope(isolate);
      creator.SetDefaultContext(v8::Context::New(isolate));
      // The engine's code cache was made with the renderer's flags: a
      // snapshot with others compiles the script afresh.
      made = platform::content::AddPageSnapshotContext(
          &creator, flags == platform::content::kRendererV8Flags, &error);
    }
    if (!made) {
      std::cerr << "page snapshot: " << error << "\n";
      return 1;
    }
    // Compiled functions stay: they are most of what a page saves.
    blob = creator.CreateBlob(v8::SnapshotCreator::FunctionCodeHandling::kKeep);
  }
  int status = 0;
  if (!blob.data || blob.raw_size <= 0) {
    std::cerr << "page snapshot: V8 made no blob\n";
    status = 1;
  } else if (!blob.CanBeRehashed()) {
    // A blob that cannot be rehashed gives every renderer the same hash
    // seed, and pages could aim collisions at its tables.
    std::cerr << "page snapshot: V8 cannot rehash the blob\n";
    status = 1;
  } else {
    platform::content::PageSnapshotIdentity identity = platform::content::CurrentPageSnapshotIdentity();
    identity.v8_flags = flags;
    const std::string header =
        platform::content::WritePageSnapshotHeader(identity, static_cast<size_t>(blob.raw_size));
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(blob.data, blob.raw_size);
    if (!out.good()) {
      std::cerr << "cannot write " << output << "\n";
      status = 1;
    }
  }
  delete[] blob.data;
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  return status;
}
