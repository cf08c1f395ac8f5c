// The runtime's renderer side on a render thread in this process, its
// documents on an engine that only makes the document element: the IPC
// object's connection and its end with the context, the module outside a
// frame, the receiver's wait for the document element and the world it
// delivers to, heap snapshots.
#include "renderer/api/renderer_ipc.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/clone_serializer.h"
#include "common/node/builtin_scripts.h"
#include "platform/base/file_util.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/task_runner.h"
#include "platform/base/test_task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/child_renderer.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/ipc/data_pipe.h"
#include "renderer/names.h"
#include "renderer/renderer_client_common.h"
#include "renderer/renderer_message_receiver.h"
#include "tests/unit/renderer/renderer_test_doubles.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace ipc = platform::ipc;

using test::ElementOnlyEngine;
using test::QuietBrowser;

// The browser's page-traffic end: channels as they come.
class RecordingApiIpc : public wire::ApiIpc {
 public:
  // The recorder keeps the channel name and drops the value, since the tests ask what was sent and
  // in what order.
  void SendMessage(bool, std::string channel, ipc::CloneableMessage) override {
    channels.push_back(channel);
  }
  // The callback is dropped without being run, so an invoke would get no answer. The tests call
  // invoke and sendSync just on objects of a released context, where nothing is sent.
  void SendRequest(bool, std::string channel, ipc::CloneableMessage,
                   SendRequestCallback) override {
    channels.push_back(channel);
  }
  void SendPostMessage(std::string channel, ipc::CloneableMessage) override {
    channels.push_back(channel);
  }
  void SendMessageSync(bool, std::string channel, ipc::CloneableMessage,
                       SendMessageSyncCallback) override {
    channels.push_back(channel);
  }
  using wire::ApiIpc::SendMessageSync;
  void SendToHost(std::string channel, ipc::CloneableMessage) override {
    channels.push_back(channel);
  }
  // The connections share one recorder, so this is the order of arrival over all of them.
  std::vector<std::string> channels;
};

// Joins a RenderThread to a browser end played by the test. Frame requests go through renderer_,
// and interface requests through the endpoint pair renderer_side_ and browser_side_. A page's IPC
// object asks for wire::ApiIpc there and its calls land in browser_; a test asks for
// wire::RendererApi the other way to speak to a frame.
class RendererIpcTest : public ::testing::Test {
 protected:
  // With `real_engine`, documents get the document engine (a DOM) rather
  // than one that only makes the document element.
  explicit RendererIpcTest(bool real_engine = false) {
    auto [renderer_remote, renderer_receiver] = ipc::CreateInterfacePipe<content::Renderer>();
    auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<content::RendererHost>();
    renderer_.Bind(std::move(renderer_remote));
    host_receiver_.Bind(std::move(host_receiver));
    thread_ = std::make_unique<content::RenderThread>(
        isolate(), platform::base::BindRepeating(
                       [](bool real, v8::Isolate* isolate, v8::Local<v8::Context> context,
                          content::DocumentHost* host) -> std::unique_ptr<content::DocumentEngine> {
                         // The bound flag picks the engine for each document of the thread, so it
                         // is settled when the fixture is constructed.
                         if (real) return content::DocumentEngine::Create(isolate, context, host);
                         return std::make_unique<ElementOnlyEngine>(host);
                       },
                       real_engine));
    thread_->SetClient(&client_);
    thread_->Bind(std::move(renderer_receiver), std::move(host_remote));
    // Interface requests both ways travel on a pipe of their own here.
    auto [ours, theirs] = ipc::CreateMessagePipe();
    renderer_side_ = std::move(ours);
    browser_side_ = std::move(theirs);
    thread_->SetInterfaceEndpoint(renderer_side_.get());
    // Decodes a request from the browser side and hands its pipe to the thread, which finds the
    // frame by routing id. A message that does not decode is reported as not handled.
    renderer_side_->set_handler(platform::base::BindRepeating(
        [](content::RenderThread* thread, ipc::Message message, ipc::Responder) {
          auto request = content::DecodeFrameInterfaceRequest(std::move(message));
          if (!request) return false;
          thread->OnFrameInterfaceRequest(request->routing_id, request->name, request->associated,
                                          std::move(request->pipe));
          return true;
        },
        thread_.get()));
    // Each request for ApiIpc gets a receiver of its own over the shared recorder, so the size of
    // api_receivers_ is the number of connections opened. A request for another interface is
    // accepted, and its pipe is dropped with it.
    browser_side_->set_handler(platform::base::BindRepeating(
        [](RendererIpcTest* self, ipc::Message message, ipc::Responder) {
          auto request = content::DecodeFrameInterfaceRequest(std::move(message));
          if (!request) return false;
          if (request->name == wire::ApiIpc::kName) {
            auto receiver = std::make_unique<ipc::Receiver<wire::ApiIpc>>(&self->browser_);
            receiver->Bind(ipc::PendingReceiver<wire::ApiIpc>(std::move(request->pipe)));
            // Receivers are kept after their connection closes, so that a test can still ask
            // is_connected.
            self->api_receivers_.push_back(std::move(receiver));
          }
          return true;
        },
        this));
  }
  // The thread goes first, while the endpoints, the receivers and the client it works with are
  // still there; the member order alone would destroy the endpoints before it.
  ~RendererIpcTest() override { thread_.reset(); }

  v8::Isolate* isolate() const { return content::RendererIsolate::Get()->isolate(); }

  // Creation and commit travel on one pipe in this order, and the commit helper runs the loop, so
  // the document is there on return. The frame is a main frame without flags.
  void CreateAndCommit(int32_t id, const std::string& url, const std::string& body = "x") {
    content::CreateFrameParams params;
    params.routing_id = id;
    params.frame_tree_node_id = id;
    params.token = platform::base::UnguessableToken::Create();
    renderer_->CreateFrame(std::move(params));
    Commit(id, url, body);
  }
  void Commit(int32_t id, const std::string& url, const std::string& body = "x") {
    test::CommitDocument(renderer_.get(), id, ++navigation_, url, "file://", body);
  }
  void Flush() { test::RunAMoment(); }
  v8::Local<v8::Context> MainWorld(int32_t id) {
    return thread_->FindFrame(id)->GetWebFrame()->MainWorldScriptContext();
  }
  // Runs `source` in `context`: its result as text, or the exception's.
  std::string Run(v8::Local<v8::Context> context, const std::string& source) {
    return test::RunScript(isolate(), context, source);
  }
  // The module's exports in `context`, as `name` on its global.
  void InitModule(v8::Local<v8::Context> context, const std::string& name) {
    // Calls the module's initialiser as a loader would, with a fresh exports object. Two calls in
    // one context therefore give two separate IPC objects.
    v8::Context::Scope scope(context);
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitRendererIpcModule(exports, v8::Undefined(isolate()), context, nullptr);
    context->Global()
        ->Set(context, platform::binding::StringToV8(isolate(), name), exports)
        .Check();
  }

  // First in the list, so that the pipes below are made and destroyed with a task environment in
  // place.
  platform::base::TestThreadEnvironment env_;
  RendererClientCommon client_;
  QuietBrowser browser_host_;
  // Declared before api_receivers_, which hold raw pointers to it and so are destroyed first.
  RecordingApiIpc browser_;
  std::vector<std::unique_ptr<ipc::Receiver<wire::ApiIpc>>> api_receivers_;
  ipc::Remote<content::Renderer> renderer_;
  ipc::Receiver<content::RendererHost> host_receiver_{&browser_host_};
  std::unique_ptr<content::RenderThread> thread_;
  std::unique_ptr<ipc::Endpoint> renderer_side_;
  std::unique_ptr<ipc::Endpoint> browser_side_;
  int64_t navigation_ = 0;
};

// Three stages: the object works while its document is there, a navigation releases the context,
// and then the five methods raise the same error from script that still holds the object.
TEST_F(RendererIpcTest, ObjectsOfAReleasedContextRaiseTheGoneErrorAndSendNothing) {
  v8::HandleScope scope(isolate());
  CreateAndCommit(1, "file:///a.html");
  v8::Local<v8::Context> first = MainWorld(1);
  InitModule(first, "one");
  InitModule(first, "two");
  const std::string ipc = "one." + std::string(kRendererIpcExport);
  // Run gives the exception's text if the send throws, so "ok" shows that it did not.
  EXPECT_EQ(Run(first, ipc + "." + std::string(kIpcSendMethod) + "(false, 'before', 1); 'ok'"),
            "ok");
  // Two objects of one context are two connections.
  EXPECT_EQ(Run(first, "two." + std::string(kRendererIpcExport) + " !== " + ipc), "true");
  Flush();
  EXPECT_EQ(browser_.channels, std::vector<std::string>{"before"});
  // The second object has sent nothing, yet it has a connection: one is opened with the object and
  // not with its first message.
  EXPECT_EQ(api_receivers_.size(), 2u);

  // A new document releases the first context.
  v8::Global<v8::Context> kept(isolate(), first);
  Commit(1, "file:///b.html");
  v8::Local<v8::Context> old = kept.Get(isolate());
  const std::string gone = "Error: " + std::string(kIpcObjectGoneError);
  // The first argument of send, sendSync and invoke is the internal flag; sendToHost and
  // postMessage start with the channel. Invoke must throw here and not return a rejected promise,
  // whose text would be "[object Promise]".
  for (const std::string& call :
       {std::string(kIpcSendMethod) + "(false, 'c', 1)", std::string(kIpcSendSyncMethod) + "(false, 'c', 1)",
        std::string(kIpcSendToHostMethod) + "('c', 1)", std::string(kIpcInvokeMethod) + "(false, 'c', 1)",
        std::string(kIpcPostMessageMethod) + "('c', 1)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Run(old, ipc + "." + call), gone);
  }
  // The browser hears the connections close.
  Flush();
  EXPECT_EQ(browser_.channels, std::vector<std::string>{"before"});
  // The script objects are still reachable through the old context, so it is the context's
  // release, and not garbage collection, that closes both connections.
  for (const auto& receiver : api_receivers_) EXPECT_FALSE(receiver->is_connected());
}

// A context made directly on the isolate belongs to no frame, so there is nothing for an IPC
// object to connect through.
TEST_F(RendererIpcTest, TheModuleRaisesOutsideAFrame) {
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> bare = v8::Context::New(isolate());
  v8::Context::Scope context_scope(bare);
  v8::TryCatch try_catch(isolate());
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  InitRendererIpcModule(exports, v8::Undefined(isolate()), bare, nullptr);
  // The checks below read the exception, so the test stops here if there is none.
  ASSERT_TRUE(try_catch.HasCaught());
  EXPECT_EQ(platform::binding::V8ToString(isolate(), try_catch.Exception()
                                                         .As<v8::Object>()
                                                         ->Get(bare, platform::binding::StringToV8(
                                                                         isolate(), "message"))
                                                         .ToLocalChecked()),
            kIpcNoFrameError);
  // A failed initialisation leaves the exports empty, with no half-made object for a caller to
  // find.
  EXPECT_EQ(exports->GetOwnPropertyNames(bare).ToLocalChecked()->Length(), 0u);
}

// The messages are sent to a frame that has no document, then one is committed: they must be held
// until the document element exists and then come out once each, in order. The same connection is
// used afterwards to ask for heap snapshots.
TEST_F(RendererIpcTest, MessagesWaitForTheDocumentElementAndSnapshotsAnswerWhetherTheyWereWritten) {
  v8::HandleScope scope(isolate());
  content::CreateFrameParams params;
  params.routing_id = 1;
  params.frame_tree_node_id = 1;
  params.token = platform::base::UnguessableToken::Create();
  renderer_->CreateFrame(std::move(params));
  // The interface request travels on another pipe than the creation, with no order between the
  // two, so the frame must exist before the request is sent.
  Flush();
  // The connection is asked for before the frame has a document.
  auto [pending, receiver] = ipc::CreateInterfacePipe<wire::RendererApi>();
  browser_side_->Send(content::EncodeFrameInterfaceRequest(
      1, wire::RendererApi::kName, false, receiver.PassPipe()));
  ipc::Remote<wire::RendererApi> remote(std::move(pending));
  // The middle message has the internal flag set, which shows that the flag stays with its own
  // message while they wait.
  for (int i = 0; i < 3; ++i) {
    ipc::CloneableMessage value;
    {
      // SerializeValue takes just the isolate and works in the entered context. The frame has no
      // document yet, so a scratch one is entered.
      v8::Local<v8::Context> scratch = v8::Context::New(isolate());
      v8::Context::Scope context_scope(scratch);
      ASSERT_TRUE(SerializeValue(isolate(), v8::Integer::New(isolate(), i), &value));
    }
    remote->SendMessage(i == 1, "early", std::move(value));
  }
  // The messages reach the frame now, while nobody there could hear them. Without this run they
  // might arrive after the commit, and the wait would not be tested.
  Flush();

  // The document's context gets the script IPC object before its element
  // exists (as the test object's installer does).
  AddBuiltinScriptForTesting("test/record_ipc",
                             "module.exports = { onMessage(...args) { "
                             "(globalThis.heard ||= []).push(JSON.stringify(args)); } };");
  // Puts the recording module under the script IPC key of each context it is told of. That happens
  // at context creation, before the document element, so the object is ready when the held
  // messages are let go.
  struct Installer : content::RenderFrameObserver {
    explicit Installer(content::RenderFrame* frame) : RenderFrameObserver(frame) {}
    void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t) override {
      v8::Local<v8::Value> object = RequireBuiltinModule(context, "test/record_ipc").ToLocalChecked();
      context->Global()->SetPrivate(context, ScriptIpcKey(context->GetIsolate()), object).Check();
    }
    // No one else owns the observer, so it deletes itself when its frame goes.
    void OnDestruct() override { delete this; }
  };
  // Added before the commit, because the commit creates the context it has to see.
  new Installer(thread_->FindFrame(1));
  Commit(1, "file:///a.html");
  // The arguments are the internal flag, the channel, an array that is empty here, and the value.
  // The values 0, 1, 2 come in the order sent.
  EXPECT_EQ(Run(MainWorld(1), "heard.join(' ')"),
            R"([false,"early",[],0] [true,"early",[],1] [false,"early",[],2])");

  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().value() + "/snapshot.json";
  std::vector<bool> answers;
  // A file opened for reading cannot take the snapshot.
  for (bool writable : {false, true}) {
    // /dev/null opened for reading refuses the write, so the first answer is false. The second
    // file is created for writing and takes the snapshot.
    ipc::ScopedFd file(writable ? open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)
                                : open("/dev/null", O_RDONLY | O_CLOEXEC));
    remote->SendHandleWithReply(std::move(file),
                                platform::base::BindOnce(
                                    [](std::vector<bool>* answers, bool ok) {
                                      answers->push_back(ok);
                                    },
                                    &answers));
  }
  // The answers come after the snapshot work, so the loop is given two moments for them.
  Flush();
  Flush();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  std::string text;
  ASSERT_TRUE(platform::base::ReadFileToString(platform::base::FilePath(path), &text));
  // rfind from position 0 can match at the start alone, so this checks how the text begins: the
  // first key of V8's snapshot JSON.
  EXPECT_EQ(text.rfind("{\"snapshot\":", 0), 0u);
}

// The world whose script IPC object hears the main process, by the page's
// flags: the preload's world with context isolation, else the main world;
// a page flagged for the test object hears it in its main world as well.
TEST_F(RendererIpcTest, TheMainProcessIsHeardInTheFramesRuntimeWorld) {
  AddBuiltinScriptForTesting("test/record_world_ipc",
                             "module.exports = { onMessage(i, channel, p, value) { "
                             "(globalThis.heard ||= []).push(channel + value); } };");
  // The world id is ignored, so the object is not limited to the world that should hear. Silence
  // in another world is then the receiver's choice.
  struct Installer : content::RenderFrameObserver {
    explicit Installer(content::RenderFrame* frame) : RenderFrameObserver(frame) {}
    void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t) override {
      v8::Local<v8::Value> object =
          RequireBuiltinModule(context, "test/record_world_ipc").ToLocalChecked();
      context->Global()->SetPrivate(context, ScriptIpcKey(context->GetIsolate()), object).Check();
    }
    void OnDestruct() override { delete this; }
  };
  // With isolation alone, the values 1 and 2 on channel "m" give "m1,m2" in the preload's world
  // and leave the main world without `heard`. Without flags it is the reverse, and the test flag
  // adds the main world to the isolated one.
  const uint32_t isolated = content::kRendererFlagContextIsolation;
  // [flags, heard in the main world, heard in world 999]
  const struct {
    uint32_t flags;
    const char* main;
    const char* preload;
  } cases[] = {
      {isolated, "undefined", "m1,m2"},
      {0, "m1,m2", "undefined"},
      {isolated | content::kRendererFlagTestIpc, "m1,m2", "m1,m2"},
  };
  int32_t id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    v8::HandleScope scope(isolate());
    ++id;
    content::CreateFrameParams params;
    params.routing_id = id;
    params.frame_tree_node_id = id;
    params.token = platform::base::UnguessableToken::Create();
    params.renderer_flags = c.flags;
    renderer_->CreateFrame(std::move(params));
    // FindFrame on the next line needs the frame to exist.
    Flush();
    new Installer(thread_->FindFrame(id));
    Commit(id, "file:///a.html");
    v8::Local<v8::Context> preload =
        thread_->FindFrame(id)->GetWebFrame()->GetScriptContextFromWorldId(kPreloadWorldId);
    // The preload's world has a context in each case, even without isolation, so "undefined" there
    // is read from a real context.
    ASSERT_FALSE(preload.IsEmpty());
    // Here the connection is asked for after the commit, so the document element is already there
    // and the messages need not wait.
    auto [pending, receiver] = ipc::CreateInterfacePipe<wire::RendererApi>();
    browser_side_->Send(content::EncodeFrameInterfaceRequest(
        id, wire::RendererApi::kName, false, receiver.PassPipe()));
    ipc::Remote<wire::RendererApi> remote(std::move(pending));
    for (int i = 1; i <= 2; ++i) {
      ipc::CloneableMessage value;
      {
        v8::Local<v8::Context> scratch = v8::Context::New(isolate());
        v8::Context::Scope context_scope(scratch);
        ASSERT_TRUE(SerializeValue(isolate(), v8::Integer::New(isolate(), i), &value));
      }
      remote->SendMessage(false, "m", std::move(value));
    }
    Flush();
    // The typeof test keeps a world that heard nothing from raising a ReferenceError.
    const std::string heard = "typeof heard === 'undefined' ? 'undefined' : heard.join()";
    EXPECT_EQ(Run(MainWorld(id), heard), c.main);
    EXPECT_EQ(Run(preload, heard), c.preload);
  }
}

// A frame's isolated world reaches the page's DOM through the membrane.
class FrameWorldsTest : public RendererIpcTest {
 protected:
  // These tests need parsed elements and a page script that runs, which the element-only engine
  // does not give.
  FrameWorldsTest() : RendererIpcTest(/*real_engine=*/true) {}
};

// The page patches a DOM method in its own world. The isolated world must see the same nodes but
// not the patch.
TEST_F(FrameWorldsTest, IsolatedWorldsGetThePagesDocumentThroughTheMembrane) {
  v8::HandleScope scope(isolate());
  CreateAndCommit(1, "file:///a.html",
                  "<p id=p>text</p><script>Element.prototype.getAttribute = () => 'patched';</script>");
  Flush();
  v8::Local<v8::Context> preload = thread_->FindFrame(1)->GetWebFrame()->GetScriptContextFromWorldId(999);
  ASSERT_FALSE(preload.IsEmpty());
  // The values show in turn that the text is readable, that getAttribute is the unpatched one,
  // that instanceof works with this world's own constructor, and that one node reached by two
  // paths is one object.
  EXPECT_EQ(Run(preload, "const p = document.getElementById('p');"
                         "[p.textContent, p.getAttribute('id'), p instanceof HTMLParagraphElement,"
                         " p === document.body.firstChild].join()"),
            "text,p,true,true");
  // Shows that the page's patch did take effect; otherwise the unpatched answer above would prove
  // nothing.
  EXPECT_EQ(Run(MainWorld(1), "document.getElementById('p').getAttribute('id')"), "patched");
}

}  // namespace
}  // namespace brivanel
