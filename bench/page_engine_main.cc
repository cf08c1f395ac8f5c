// The document engine alone: frames made one after another on one isolate
// set up as a renderer's (Node's platform, the renderer's V8 flags), each a
// fresh context running the engine script and the same page, with no
// renderer process, IPC or browser around it. The figures are the baseline
// a renderer's frames are compared with.
//
//   page_engine [FRAMES]   prints one JSON line:
//   {"coldMs":..,"cachedMs":..,"laterMs":..,"rssPerFrameMB":..,"cacheRejected":..}
//   page_engine --print-page   prints the page, for a renderer to load the same
//
// cold: the first frame of an isolate without the code cache; cached: the
// first frame of another isolate with it; later: the median of the frames
// after the first; RSS per frame: the growth from the 10th frame to the
// last, per frame.
#include <uv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <node.h>

#include "common/bindings/names.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/document_engine_internal.h"

namespace {

using platform::content::ConsoleLevel;
using platform::content::DocumentEngine;
using platform::content::DocumentHost;
using platform::content::DocumentParams;
using platform::content::FaviconURL;

// The page: a list built by script, a listener, a timer, a fetch-free load.
constexpr char kPage[] = R"html(<!doctype html><html><head><title>Bench</title>
<style>.item { color: blue; }</style></head><body><ul id="list"></ul>
<script>
  const list = document.getElementById('list');
  for (let i = 0; i < 200; i++) {
    const li = document.createElement('li');
    li.className = 'item';
    li.textContent = 'item ' + i;
    list.appendChild(li);
  }
  list.addEventListener('click', (e) => e.target.classList.toggle('on'));
  list.firstChild.click();
  document.querySelectorAll('li.on').length;
</script></body></html>)html";

class Host : public DocumentHost {
 public:
  bool loaded = false;
  platform::net::URLLoaderFactory* GetSubresourceLoaderFactory() override { return nullptr; }
  void DidCreateDocumentElement() override {}
  void TitleChanged(const std::string&) override {}
  void FaviconURLsChanged(std::vector<FaviconURL>) override {}
  void ThemeColorChanged(std::optional<uint32_t>) override {}
  void DOMContentLoaded() override {}
  void DocumentLoaded() override { loaded = true; }
  int32_t CreateChildFrame(const std::string&, const platform::base::Url&) override { return 0; }
  void RemoveChildFrame(int32_t) override {}
  v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t) override { return {}; }
  void BeginNavigation(const platform::base::Url&, const std::string&, std::string, bool,
                       bool) override {}
  void DidNavigateSameDocument(const platform::base::Url&, bool) override {}
  void ConsoleMessage(ConsoleLevel, const std::string& text, int32_t, const std::string&) override {
    fprintf(stderr, "page: %s\n", text.c_str());
  }
};

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

v8::Isolate* NewIsolate(node::MultiIsolatePlatform* platform, uv_loop_t* loop) {
  v8::Isolate* isolate = v8::Isolate::Allocate();
  platform->RegisterIsolate(isolate, loop);
  new platform::binding::IsolateHolder(isolate, nullptr,
                                       platform::binding::IsolateHolder::AccessMode::kSingleThread,
                                       platform::binding::IsolateHolder::IsolateType::kEmbedder);
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
  return isolate;
}

// One frame: a context, the engine, the page until its load; milliseconds.
double Frame(v8::Isolate* isolate) {
  auto start = std::chrono::steady_clock::now();
  Host host;
  std::unique_ptr<DocumentEngine> engine;
  {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);
    engine = DocumentEngine::Create(isolate, context, &host);
    DocumentParams params;
    params.url = platform::base::Url("http://bench.test/index.html");
    params.origin = "http://bench.test";
    params.body = kPage;
    engine->Load(std::move(params));
  }
  while (!host.loaded) {
    platform::base::RunLoop loop;
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE, loop.QuitClosure());
    loop.Run();
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  engine->Shutdown();
  engine.reset();
  isolate->ContextDisposedNotification();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--print-page") {
    fputs(kPage, stdout);
    return 0;
  }
  int frames = argc > 1 ? std::max(12, atoi(argv[1])) : 50;
  platform::base::SingleThreadTaskExecutor executor;
  std::unique_ptr<node::MultiIsolatePlatform> platform = node::MultiIsolatePlatform::Create(2);
  std::string flags(brivanel::kV8FlagsPrefix);
  platform::binding::IsolateHolder::Initialize(platform::binding::IsolateHolder::ScriptMode::kNonStrict,
                                               nullptr, nullptr, flags, nullptr, nullptr, platform.get());
  uv_loop_t loop;
  uv_loop_init(&loop);

  v8::Isolate* cold_isolate = NewIsolate(platform.get(), &loop);
  platform::content::engine_internal::SetEngineCodeCacheEnabled(false);
  double cold;
  {
    v8::Isolate::Scope scope(cold_isolate);
    cold = Frame(cold_isolate);
  }

  v8::Isolate* isolate = NewIsolate(platform.get(), &loop);
  platform::content::engine_internal::SetEngineCodeCacheEnabled(true);
  v8::Isolate::Scope scope(isolate);
  double cached = Frame(isolate);
  bool rejected = platform::content::engine_internal::LastEngineCodeCacheRejected();
  std::vector<double> later;
  double rss_at_10 = 0;
  for (int i = 2; i <= frames; ++i) {
    later.push_back(Frame(isolate));
    if (i == 10) {
      isolate->LowMemoryNotification();
      rss_at_10 = ResidentMB();
    }
  }
  isolate->LowMemoryNotification();
  double rss_per_frame = (ResidentMB() - rss_at_10) / (frames - 10);
  std::sort(later.begin(), later.end());
  printf("{\"coldMs\":%.1f,\"cachedMs\":%.1f,\"laterMs\":%.1f,\"rssPerFrameMB\":%.3f,\"cacheRejected\":%s}\n",
         cold, cached, later[later.size() / 2], rss_per_frame, rejected ? "true" : "false");
  return 0;
}
