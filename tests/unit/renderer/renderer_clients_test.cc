// What both renderer clients decide per frame, on a render thread in this
// process whose documents only make their document element: which frames
// run the preload (guest-page frames never do), the values put on a
// frame's `process`, and the schemes a renderer registers from the
// browser's switches.
#include "renderer/renderer_client_common.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fuses.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/test_task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/child_renderer.h"
#include "platform/content/names.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/scheme_registry.h"
#include "platform/ipc/data_pipe.h"
#include "renderer/names.h"
#include "tests/unit/renderer/renderer_test_doubles.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace ipc = platform::ipc;
using platform::binding::StringToV8;
using platform::binding::V8ToString;

// Plays the browser for a RenderThread in this process: renderer_ carries the requests in and
// host_receiver_ takes what comes back. The work is asynchronous, so a test looks at a frame after
// Commit has run the loop, then asks client_ directly for its decision.
class RendererClientsTest : public ::testing::Test {
 protected:
  // Both pipes and the client are in place before the constructor ends, and nothing is delivered
  // until a test runs the loop.
  RendererClientsTest() {
    auto [renderer_remote, renderer_receiver] = ipc::CreateInterfacePipe<content::Renderer>();
    auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<content::RendererHost>();
    renderer_.Bind(std::move(renderer_remote));
    host_receiver_.Bind(std::move(host_receiver));
    thread_ = std::make_unique<content::RenderThread>(
        isolate(), platform::base::BindRepeating(
                       [](v8::Isolate*, v8::Local<v8::Context>, content::DocumentHost* host)
                           -> std::unique_ptr<content::DocumentEngine> {
                         // This engine's Load reports the document element at once and makes no
                         // DOM, so a page here has no frameElement unless a test defines one.
                         return std::make_unique<test::ElementOnlyEngine>(host);
                       }));
    // The thread gets its client before it is bound, so the first message it handles already finds
    // one.
    thread_->SetClient(&client_);
    thread_->Bind(std::move(renderer_receiver), std::move(host_remote));
    auto [ours, theirs] = ipc::CreateMessagePipe();
    renderer_side_ = std::move(ours);
    browser_side_ = std::move(theirs);
    thread_->SetInterfaceEndpoint(renderer_side_.get());
    // Interface requests from the renderer are taken as handled and dropped; these tests need no
    // answer to them.
    browser_side_->set_handler(platform::base::BindRepeating(
        [](ipc::Message, ipc::Responder) { return true; }));
  }
  // By declaration order renderer_side_ would be destroyed before thread_, which holds a raw
  // pointer to it. Resetting the thread first ends it while its endpoint, client and pipes still
  // exist.
  ~RendererClientsTest() override { thread_.reset(); }

  v8::Isolate* isolate() const { return content::RendererIsolate::Get()->isolate(); }

  // This just sends the request: the frame does not exist until the loop runs, which Commit or
  // Flush does. Without a parent the frame is a main frame. The flags are fixed here, so a test
  // that wants others creates the frame anew.
  void Create(int32_t id, uint32_t flags, int32_t parent = content::kNoRoutingId) {
    content::CreateFrameParams params;
    params.routing_id = id;
    params.frame_tree_node_id = id;
    params.parent_routing_id = parent;
    params.renderer_flags = flags;
    params.token = platform::base::UnguessableToken::Create();
    renderer_->CreateFrame(std::move(params));
  }
  // CommitDocument runs the loop for a moment, so a creation sent just before and this commit are
  // both handled on return. The counter gives each commit its own navigation id.
  void Commit(int32_t id, const std::string& url) {
    test::CommitDocument(renderer_.get(), id, ++navigation_, url);
  }
  void Flush() { test::RunAMoment(); }
  content::RenderFrame* Frame(int32_t id) { return thread_->FindFrame(id); }
  // The result is a local handle, so the caller needs an open handle scope, and the frame must
  // already exist because the lookup is dereferenced unchecked.
  v8::Local<v8::Context> MainWorld(int32_t id) {
    return Frame(id)->GetWebFrame()->MainWorldScriptContext();
  }
  // Runs `source` in `context`: its result as text, or the exception's.
  std::string Run(v8::Local<v8::Context> context, const std::string& source) {
    return test::RunScript(isolate(), context, source);
  }

  // Declared first, so the task environment is up before the pipes are made and goes last.
  platform::base::TestThreadEnvironment env_;
  RendererClientCommon client_;
  test::QuietBrowser browser_;
  ipc::Remote<content::Renderer> renderer_;
  ipc::Receiver<content::RendererHost> host_receiver_{&browser_};
  std::unique_ptr<content::RenderThread> thread_;
  std::unique_ptr<ipc::Endpoint> renderer_side_;
  std::unique_ptr<ipc::Endpoint> browser_side_;
  int64_t navigation_ = 0;
};

// The frames have no flags and a parent, so they would run no preload by the ordinary rule and the
// URL alone makes the difference. The last two cases carry the word devtools in the host and in
// the path: what counts is the scheme.
TEST_F(RendererClientsTest, ADevToolsSubframeRunsThePreloadWithoutSubframeIntegration) {
  Create(10, 0);
  Commit(10, "file:///main.html");
  struct Case {
    const char* url;
    bool preload;
  } cases[] = {
      {"devtools://devtools/panel.html", true},
      {"https://devtools.example/devtools.html", false},
      {"file:///devtools/page.html", false},
  };
  int32_t id = 10;
  // A new subframe per case, 11 to 13, keeps one case's document out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Create(++id, 0, 10);
    Commit(id, c.url);
    v8::HandleScope scope(isolate());
    EXPECT_EQ(client_.ShouldLoadPreload(MainWorld(id), Frame(id)), c.preload);
  }
}

// The decision has two parts: a subframe needs the integration flag, and a guest mark on its frame
// element overrides that flag. A main frame runs the preload whatever its element says.
TEST_F(RendererClientsTest, AFrameWhoseElementCarriesTheGuestMarkRunsNoPreload) {
  constexpr uint32_t kSubFrames = content::kRendererFlagNodeIntegrationInSubFrames;
  // The frame's `frameElement` as the page's engine would give it, marked
  // (the value of the hidden mark) or not.
  struct Case {
    const char* name;
    uint32_t flags;
    bool subframe;
    const char* element;  // script giving the frame element; null: none
    const char* mark;     // the mark's value on it; null: unmarked
    bool preload;
  } cases[] = {
      {"a main frame always", 0, false, nullptr, nullptr, true},
      {"a main frame, even with a marked element", 0, false, "({})", "true", true},
      {"a subframe without subframe integration", 0, true, nullptr, nullptr, false},
      {"a subframe with it", kSubFrames, true, nullptr, nullptr, true},
      {"an unmarked element", kSubFrames, true, "({})", nullptr, true},
      {"an element that is not an object", kSubFrames, true, "'element'", nullptr, true},
      {"a mark that is not true", kSubFrames, true, "({})", "1", true},
      {"a marked element: a guest page", kSubFrames, true, "({})", "true", false},
      {"a marked element of a frame without integration", 0, true, "({})", "true", false},
  };
  // Frame 10 is the parent of the subframes below and is itself remade for the main-frame cases.
  // Those come first in the table, so it has no children when it is deleted.
  Create(10, 0);
  Commit(10, "file:///main.html");
  v8::HandleScope scope(isolate());
  int32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.subframe) {
      Create(++id, c.flags, 10);
      Commit(id, "file:///child.html");
    } else {
      // The flush lets the old frame go before its id is used again.
      renderer_->DeleteFrame(10);
      Flush();
      Create(10, c.flags);
      Commit(10, "file:///main.html");
    }
    const int32_t frame_id = c.subframe ? id : 10;
    v8::Local<v8::Context> context = MainWorld(frame_id);
    if (c.element) {
      v8::Context::Scope context_scope(context);
      // Defining the property on the global stands in for the engine's own. The final 0 is the
      // script's result, so the global itself is not turned into text.
      Run(context, std::string("Object.defineProperty(globalThis, 'frameElement', "
                               "{ value: ") + c.element + ", configurable: true }); 0");
      if (c.mark) {
        v8::Local<v8::Value> element =
            context->Global()->Get(context, StringToV8(isolate(), "frameElement")).ToLocalChecked();
        // ForApi looks a private key up by name in the isolate, so native code that asks for
        // kGuestMarkKey gets this same key, while page script cannot see it.
        v8::Local<v8::Private> key = v8::Private::ForApi(
            isolate(), StringToV8(isolate(), kGuestMarkKey).As<v8::String>());
        // A mark other than "true" becomes the number 1, which is truthy but not the boolean, so
        // that case shows that a truthy mark is not enough.
        v8::Local<v8::Value> mark =
            std::string(c.mark) == "true" ? v8::True(isolate()).As<v8::Value>()
                                          : v8::Number::New(isolate(), 1).As<v8::Value>();
        // The cast holds because the cases with a mark all have an object as their element.
        ASSERT_TRUE(element.As<v8::Object>()->SetPrivate(context, key, mark).FromMaybe(false));
      }
    }
    EXPECT_EQ(client_.ShouldLoadPreload(context, Frame(frame_id)), c.preload);
    // Being a guest page does not depend on the integration flag: the last case has no flags and
    // is still one. A marked main frame is not.
    EXPECT_EQ(client_.IsGuestPageFrame(context, Frame(frame_id)),
              c.subframe && c.mark && std::string(c.mark) == "true");
  }
  // A frame element whose read throws is no guest page.
  Create(++id, kSubFrames, 10);
  Commit(id, "file:///child.html");
  v8::Local<v8::Context> context = MainWorld(id);
  Run(context, "Object.defineProperty(globalThis, 'frameElement', "
               "{ get() { throw new Error('no'); }, configurable: true }); 0");
  EXPECT_FALSE(client_.IsGuestPageFrame(context, Frame(id)));
  // The frame has the integration flag, so with no mark to be read the preload runs.
  EXPECT_TRUE(client_.ShouldLoadPreload(context, Frame(id)));
}

// The context ids run on across frames: two calls for frame 10 take 1 and 2, so frame 11 gets 3.
// The first call still gets 1 after two commits, so committing takes no id.
TEST_F(RendererClientsTest, ProcessGetsReadOnlyFrameFlagsAndANewContextIdEachTime) {
  constexpr uint32_t kIsolation = content::kRendererFlagContextIsolation;
  Create(10, kIsolation);
  Commit(10, "file:///main.html");
  Create(11, content::kRendererFlagNodeIntegrationInSubFrames, 10);
  Commit(11, "file:///child.html");
  v8::HandleScope scope(isolate());
  // BindProcessInfo is given no context, so the objects are made in this entered one, which
  // belongs to neither frame.
  v8::Local<v8::Context> context = v8::Context::New(isolate());
  v8::Context::Scope context_scope(context);
  // An id is this prefix followed by a number. The number is compared on its own, since the
  // client's part is not known beforehand.
  const std::string prefix = client_.renderer_client_id() + std::string(kContextIdSeparator);
  struct Case {
    int32_t frame;
    const char* expected;  // main frame, isolated, id
  } cases[] = {
      {10, "true,true,1"},
      {10, "true,true,2"},  // the same frame again: a new id
      {11, "false,false,3"},
  };
  for (const Case& c : cases) {
    v8::Local<v8::Object> process = v8::Object::New(isolate());
    client_.BindProcessInfo(isolate(), process, Frame(c.frame));
    context->Global()->Set(context, StringToV8(isolate(), "p"), process).Check();
    const std::string id = "p." + std::string(kProcessContextIdKey);
    const std::string main = "p." + std::string(kProcessIsMainFrameKey);
    const std::string isolated = "p." + std::string(kProcessContextIsolatedKey);
    // Assignments leave them as they were.
    Run(context, main + " = 'x'; " + isolated + " = 'x'; " + id + " = 'x'; 0");
    // Had the writes gone through, this would give "x,x,false": an id of 'x' fails startsWith, and
    // && then yields false in place of the number.
    EXPECT_EQ(Run(context, "[" + main + ", " + isolated + ", " + id + ".startsWith(" +
                               "'" + prefix + "') && " + id + ".slice(" +
                               std::to_string(prefix.size()) + ")].join()"),
              c.expected);
  }
}

// The command line and the scheme lists are shared by the process, so the checks ask whether a
// scheme is in a list and not what the whole list is.
TEST_F(RendererClientsTest, TheBrowsersSchemeSwitchesAndTheFileFuseRegisterSchemes) {
  platform::base::CommandLine* command_line = platform::base::CommandLine::ForCurrentProcess();
  const std::string sep(kSchemeListSeparator);
  // This gives two schemes: the spaces around sw-one are trimmed, and the empty item between the
  // two separators is dropped, so "" is not registered.
  command_line->AppendSwitchASCII(kServiceWorkerSchemesSwitch, " sw-one " + sep + sep + "sw-two");
  command_line->AppendSwitchASCII(kStandardSchemesSwitch, "std-one");
  command_line->AppendSwitchASCII(kCorsSchemesSwitch, "cors-one" + sep + " ");
  command_line->AppendSwitchASCII(kSecureSchemesSwitch, "secure-one");
  // A second client is made and started by hand once the switches are in place; the fixture's own
  // was set up before them.
  RendererClientCommon client;
  client.RenderThreadStarted();
  auto has = [](const std::vector<std::string>& list, std::string_view scheme) {
    return std::find(list.begin(), list.end(), scheme) != list.end();
  };
  EXPECT_TRUE(has(content::GetServiceWorkerSchemes(), "sw-one"));
  EXPECT_TRUE(has(content::GetServiceWorkerSchemes(), "sw-two"));
  EXPECT_FALSE(has(content::GetServiceWorkerSchemes(), ""));
  const std::vector<content::StandardScheme>& standard = content::GetStandardSchemes();
  // The switch gives just a name, so the type kWithHost comes from the client.
  EXPECT_TRUE(std::any_of(standard.begin(), standard.end(), [](const content::StandardScheme& s) {
    return s.scheme == "std-one" && s.type == content::SchemeType::kWithHost;
  }));
  EXPECT_TRUE(has(content::GetCorsEnabledSchemes(), "cors-one"));
  EXPECT_TRUE(has(content::GetSecureSchemes(), "secure-one"));
  // Comparing with the fuse keeps the test valid whichever way the fuse is set.
  EXPECT_EQ(has(content::GetServiceWorkerSchemes(), content::kFileScheme),
            IsFileProtocolPrivilegesEnabled());
}

}  // namespace
}  // namespace brivanel
