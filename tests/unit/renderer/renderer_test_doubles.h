// Stand-ins the renderer-side tests share: a document engine that only
// makes its document element, and a browser end of the frame pipe that
// answers nothing that matters to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"
#include "platform/base/task_runner.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/url_origin.h"
#include "platform/ipc/data_pipe.h"
#include "tests/unit/quiet_renderer_host.h"

namespace brivanel::test {

class ElementOnlyEngine : public platform::content::DocumentEngine {
 public:
  explicit ElementOnlyEngine(platform::content::DocumentHost* host) : host_(host) {}
  void Load(platform::content::DocumentParams) override { host_->DidCreateDocumentElement(); }
  void ChildFrameFinished(int32_t) override {}
  void Shutdown() override {}

 private:
  platform::content::DocumentHost* const host_;
};

using QuietBrowser = QuietRendererHost;

// Runs the current loop for a moment: long enough for what the renderer
// does in reply to a message.
inline void RunAMoment() {
  platform::base::RunLoop loop;
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE, loop.QuitClosure(), platform::base::TimeDelta::FromMilliseconds(50));
  loop.Run();
}

// Commits an HTML document with `body` at `url` (of `origin`) in frame `id`,
// then runs a moment.
inline void CommitDocument(platform::content::Renderer* renderer, int32_t id, int64_t navigation_id,
                           const std::string& url, const std::string& origin = "file://",
                           const std::string& body = "x") {
  platform::content::CommitNavigationParams params;
  params.navigation_id = navigation_id;
  params.url = platform::base::Url(url);
  params.origin = origin;
  params.origin_url = platform::content::OriginUrlOf(params.url);
  params.mime_type = "text/html";
  std::optional<platform::ipc::DataPipe> pipe = platform::ipc::CreateDataPipe(4096);
  if (!pipe) return;
  size_t written = 0;
  pipe->producer.WriteData(body, &written);
  pipe->producer = {};
  renderer->CommitNavigation(id, std::move(params), std::move(pipe->consumer), {}, {});
  RunAMoment();
}

// Runs `source` in `context` as one entry into script: its result as text,
// or the exception's ("Name: message").
inline std::string RunScript(v8::Isolate* isolate, v8::Local<v8::Context> context,
                             const std::string& source) {
  v8::Context::Scope scope(context);
  platform::content::ScriptEntryScope entry(isolate);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (!v8::Script::Compile(context, platform::binding::StringToV8(isolate, source))
           .ToLocal(&script) ||
      !script->Run(context).ToLocal(&result)) {
    return platform::binding::V8ToString(
        isolate, try_catch.Exception()->ToString(context).FromMaybe(v8::Local<v8::String>()));
  }
  return platform::binding::V8ToString(isolate, result->ToString(context).ToLocalChecked());
}

}  // namespace brivanel::test
