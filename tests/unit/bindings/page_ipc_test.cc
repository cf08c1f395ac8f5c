// Page traffic in the browser process: the reply channel a request's event
// carries (one answer, clone failures, the never-sent answer when it is
// collected with or without a context), and the page's entry points (their
// events' arguments, the sender's ids, pages that can no longer emit).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/ipc/frame_ipc_handler.h"
#include "browser/api/ipc/ipc_reply_channel.h"
#include "browser/api/ipc/page_ipc_names.h"
#include "browser/api/page/frame_object.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_module_names.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/api/page/web_page_names.h"
#include "browser/session_context.h"
#include "browser/session_script_settings.h"
#include "common/api/event_emitter_module.h"
#include "common/api/message_port.h"
#include "common/app_paths.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/binding/converter.h"
#include "platform/content/content_client.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

using platform::ipc::CloneableMessage;

// The tests send messages and requests to a page, by calling its entry points directly or through
// a connection to a frame's handler, and compare what script heard with what the sender was
// answered. A request takes a one-use callback from Recorder(), which turns the answer into text
// and appends it to answers_. Listeners in script note what they see in the globals `heard` or
// `seen`. Traffic over a pipe and posted work move only when the loop runs, so a check made before
// RunUntilIdle() asserts that something has happened at once, or not yet.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The fixture collects answers in order of arrival. Tests that loop over cases clear answers_
// themselves where a case adds to it; otherwise the answers of one case would be compared with
// those of the next.
class PageIpcTest : public test::ScriptedPageTest {
 protected:
  // A reply callback that keeps its answers' values as JSON in `answers_`.
  IpcReplyChannel::ReplyCallback Recorder() {
    // The callback is bound once, so a request needs its own Recorder(). It holds a plain pointer
    // to answers_, so it must not run after the fixture is gone.
    return platform::base::BindOnce(
        [](std::vector<std::string>* answers, CloneableMessage message) {
          answers->push_back(JsonOf(message));
        },
        &answers_);
  }
  // The text of an answer is made while the answer is being delivered, with nothing but the
  // message at hand, so the isolate and the context come from what is current. A context must
  // therefore be entered whenever an answer can arrive.
  static std::string JsonOf(const CloneableMessage& message) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> value;
    // A failure becomes text rather than ending the test here, so it appears in the comparison of
    // answers beside the value that was expected.
    if (!DeserializeValue(isolate, message).ToLocal(&value)) return "<unreadable>";
    // An Error answer as its kind, message and stack.
    if (value->IsNativeError()) {
      // JSON would write an Error as {}, because its message and stack are not enumerable. They
      // are read one by one instead, so a RangeError 'bad' with no stack frames gives
      // "<RangeError: bad | RangeError: bad>".
      v8::Local<v8::Object> error = value.As<v8::Object>();
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      auto text = [&](const char* key) {
        return platform::binding::V8ToString(
            isolate, error->Get(context, platform::binding::StringToV8(isolate, key))
                         .ToLocalChecked());
      };
      return "<" + text("name") + ": " + text("message") + " | " + text("stack") + ">";
    }
    v8::Local<v8::String> json;
    if (!v8::JSON::Stringify(isolate->GetCurrentContext(), value).ToLocal(&json))
      return "<no json>";
    return platform::binding::V8ToString(isolate, json);
  }
  // This is the plain object with one key that the reply channel sends for its own failures.
  // Failures of listeners are sent as real Error objects, which JsonOf writes in angle brackets.
  std::string ErrorJson(std::string_view text) {
    return "{\"" + std::string(kIpcErrorKey) + "\":\"" + std::string(text) + "\"}";
  }
  // The CHECK ends the whole process if the value cannot be cloned, so this is only for
  // expressions known to clone. An object literal needs parentheses, or script reads its braces as
  // a block.
  CloneableMessage Clone(std::string_view expression) {
    CloneableMessage message;
    CHECK(SerializeValue(isolate(), Run(expression), &message));
    return message;
  }
  std::string Text(std::string_view expression) {
    return platform::binding::V8ToString(isolate(), Run(expression));
  }


  std::vector<std::string> answers_;
};

TEST_F(PageIpcTest, ReplyChannelAnswersOnceAndStaysOpenAfterAValueItCannotClone) {
  // An answer that is sent uses the channel up, and later calls return false. A failed attempt
  // does not: after the function that cannot be cloned, {a: 1} still goes out and only {b: 2} is
  // turned away. A missing argument and a wrong receiver are TypeErrors that also leave the
  // channel open, while null is a value like others.
  const struct {
    const char* calls;  // script calls on `channel`, results joined
    std::string results;
    std::vector<std::string> answers;
  } cases[] = {
      {"[channel.sendReply([1, 'x']), channel.sendReply('again')]", "true,false",
       {"[1,\"x\"]"}},
      {"[attempt(() => channel.sendReply(() => 1)), channel.sendReply({a: 1}),"
       " channel.sendReply({b: 2})]",
       "Error: " + std::string(kCloneFailedError) + ",true,false", {"{\"a\":1}"}},
      {"[attempt(() => channel.sendReply()), attempt(() => channel.sendReply.call({}, 1)),"
       " channel.sendReply(null)]",
       "TypeError,TypeError,true", {"null"}},
  };
  // `attempt` turns an exception into text, so the array around it is completed and the calls
  // after a failure still run. A TypeError is cut to its name, because only its kind is tested;
  // other errors keep their message.
  Run("globalThis.attempt = (f) => { try { return f(); } catch (e) {"
      " return e instanceof TypeError ? 'TypeError' : `${e.name}: ${e.message}`; } };");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    answers_.clear();
    IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate(), Recorder());
    ASSERT_TRUE(channel.channel);
    // The script calls find the wrapper under this global. It replaces the wrapper of the case
    // before, whose channel has already answered.
    SetGlobal("channel", channel.wrapper);
    EXPECT_EQ(Text(std::string(c.calls) + ".join()"), c.results);
    EXPECT_EQ(answers_, c.answers);
    // In each of the cases one call has succeeded by now, so the channel must be closed whatever
    // failed before it.
    EXPECT_FALSE(channel.channel->is_open());
  }
}

TEST_F(PageIpcTest, ErrorAnswersAreTheClonesOfTheErrorObject) {
  // The 300 characters are there for the length field. The serializer writes lengths as varints,
  // which hold up to 127 in one byte, so this text needs a second length byte that the shorter
  // form does not exercise.
  for (std::string text : {std::string(kReplyNeverSentError), std::string(kIpcPageGoneError),
                           std::string(300, 'a')}) {
    SCOPED_TRACE(text);
    CloneableMessage written;
    // The key is put into the source without quotes and the text between single quotes. The key
    // must therefore be a valid identifier, and the text must not contain a single quote.
    ASSERT_TRUE(SerializeValue(
        isolate(), Run("({" + std::string(kIpcErrorKey) + ": '" + text + "'})"), &written));
    // ErrorAnswerBytes produces the answer without being given an isolate, so it has to match what
    // the serializer writes for the same object byte for byte, or receivers could not read it.
    EXPECT_EQ(IpcReplyChannel::ErrorAnswerBytes(text), written.owned_encoded_message);
  }
  IpcReplyChannel::Handle channel = IpcReplyChannel::Create(isolate(), Recorder());
  // Sending an error counts as the one answer and closes the channel just as a value does.
  channel.channel->SendError(kIpcPageGoneError);
  EXPECT_FALSE(channel.channel->is_open());
  EXPECT_EQ(answers_, std::vector<std::string>{ErrorJson(kIpcPageGoneError)});
}

TEST_F(PageIpcTest, AnUnansweredChannelAnswersTheNeverSentErrorWhenCollected) {
  for (bool in_context : {true, false}) {
    SCOPED_TRACE(in_context);
    answers_.clear();
    {
      // The wrapper is not stored in a global, and the inner scope drops its handle at the closing
      // brace. Without that scope the handle would keep the wrapper alive through
      // CollectGarbage().
      v8::HandleScope scope(isolate());
      ASSERT_TRUE(IpcReplyChannel::Create(isolate(), Recorder()).channel);
    }
    v8::Local<v8::Context> current = context();
    // Leaving the context makes the collection run with none entered. It is entered again before
    // the loop runs, because JsonOf reads the current context when the answer is delivered.
    if (!in_context) current->Exit();
    CollectGarbage();
    if (!in_context) {
      current->Enter();
      // Never dropped: answered from a task once the collection is over.
      EXPECT_TRUE(answers_.empty());
      RunUntilIdle();
    }
    // With a context entered, the answer must be here straight after the collection, as no loop
    // has run in that case. Without one it takes the task run just above.
    EXPECT_EQ(answers_, std::vector<std::string>{ErrorJson(kReplyNeverSentError)});
  }
}

TEST_F(PageIpcTest, EntryPointsEmitTheirArgumentsWithTheSendersIds) {
  WebPage* page = LoadedPage();
  platform::content::RenderFrameHost* main = page->web_contents()->GetPrimaryMainFrame();
  ASSERT_NE(main, nullptr);
  platform::content::RenderFrameHost* sub = nullptr;
  // The callback keeps a frame that has a parent, which makes it a subframe. It writes through a
  // pointer to the local variable, and the walk is over by the time the call returns.
  page->web_contents()->ForEachRenderFrameHost(platform::base::BindRepeating(
      [](platform::content::RenderFrameHost** sub, platform::content::RenderFrameHost* frame) {
        if (frame->GetParent()) *sub = frame;
      },
      &sub));
  ASSERT_NE(sub, nullptr);
  // If both frames had the same routing id, the checks below could not tell whose id an event
  // carries.
  ASSERT_NE(sub->GetRoutingID(), main->GetRoutingID());

  // One listener serves five events and notes the event's name, the two sender ids, the type of
  // the reply channel and the arguments. An array of ports is noted as 'ports:' and its length,
  // and the length is tested first so that an empty array is not asked for its first element.
  // Where there is a reply channel, the listener answers with the event's name, which shows later
  // which request each answer belongs to.
  Run("globalThis.heard = [];"
      "for (const n of [" + Quoted(kPageMessageEvent) + ", " + Quoted(kPageInvokeEvent) + ", " +
      Quoted(kPagePostMessageEvent) + ", " + Quoted(kPageSyncMessageEvent) + ", " +
      Quoted(kPageHostMessageEvent) + "])"
      "  page.on(n, (e, ...args) => {"
      "    heard.push([n, e." + std::string(kIpcFrameIdKey) + ", e." +
      std::string(kIpcProcessIdKey) + ", typeof e." + std::string(kIpcReplyChannelKey) +
      ", args.map(a => Array.isArray(a) && a.length && typeof a[0].postMessage === 'function'"
      "       ? 'ports:' + a.length : a)]);"
      "    if (e." + std::string(kIpcReplyChannelKey) + ") e." +
      std::string(kIpcReplyChannelKey) + "." + std::string(kIpcReplyMethod) + "(n);"
      "  });");

  // A Date and a Map would not survive a trip through JSON, so getting them back intact shows that
  // the value was cloned.
  const std::string value = "({a: [1, 'x'], d: new Date(5), m: new Map([[1, 2]])})";
  page->MessageReceived(true, "one", Clone(value), main);
  // This request comes from the subframe, so its event has to carry the subframe's routing id
  // while the process id is the same as the main frame's.
  page->InvokeReceived(false, "two", Clone("[3]"), Recorder(), sub);
  CloneableMessage posted = Clone("'v'");
  // `kept` holds the near end of the pipe until the test is over, so the port that travels with
  // the message is not cut off while it is delivered.
  auto [kept, sent] = CreateMessagePortPipe();
  posted.ports.emplace_back(std::move(sent));
  page->PostMessageReceived("three", std::move(posted), main);
  // Without a sending frame the event has no ids, and both read as undefined. The request is still
  // emitted and answered.
  page->SyncMessageReceived(true, "four", Clone("undefined"), Recorder(), nullptr);
  page->HostMessageReceived("five", Clone("7"), main);
  // A message with no content at all is delivered too, with a value that joins as empty text, just
  // as the undefined above does.
  page->MessageReceived(false, "six", CloneableMessage(), main);

  const std::string m = std::to_string(main->GetRoutingID());
  const std::string s = std::to_string(sub->GetRoutingID());
  const std::string p = std::to_string(main->GetProcess()->GetID());
  // String() flattens the argument list: [3] shows as 3, an object as [object Object] and
  // undefined as nothing. The posted message has a leading false although its entry point takes no
  // such flag, so the page supplies it. The host message has none and starts with its channel,
  // five.
  EXPECT_EQ(Text("JSON.stringify(heard.map(h => h.map(String)))"),
            "[[\"" + std::string(kPageMessageEvent) + "\",\"" + m + "\",\"" + p +
                "\",\"undefined\",\"true,one,[object Object]\"],"
                "[\"" + std::string(kPageInvokeEvent) + "\",\"" + s + "\",\"" + p +
                "\",\"object\",\"false,two,3\"],"
                "[\"" + std::string(kPagePostMessageEvent) + "\",\"" + m + "\",\"" + p +
                "\",\"undefined\",\"false,three,v,ports:1\"],"
                "[\"" + std::string(kPageSyncMessageEvent) +
                "\",\"undefined\",\"undefined\",\"object\",\"true,four,\"],"
                "[\"" + std::string(kPageHostMessageEvent) + "\",\"" + m + "\",\"" + p +
                "\",\"undefined\",\"five,7\"],"
                "[\"" + std::string(kPageMessageEvent) + "\",\"" + m + "\",\"" + p +
                "\",\"undefined\",\"false,six,\"]]");
  // Structured values arrive whole.
  EXPECT_EQ(Text("const v = heard[0][4][2]; [v.a.join(), v.d.getTime(), v.m.get(1)].join()"),
            "1,x,5,2");
  // Two of the six calls were requests, and only these produce answers. The type of the reply
  // channel is undefined for the other four.
  EXPECT_EQ(answers_, (std::vector<std::string>{"\"" + std::string(kPageInvokeEvent) + "\"",
                                                "\"" + std::string(kPageSyncMessageEvent) +
                                                    "\""}));
  page->Destroy();
}

TEST_F(PageIpcTest, RequestsNoListenerAnswersOrWhoseListenerFailsAreAnsweredWithErrors) {
  WebPage* page = LoadedPage();
  InstallFrameObjectResolver();
  platform::content::RenderFrameHost* main = page->web_contents()->GetPrimaryMainFrame();
  const std::string invoke = Quoted(kPageInvokeEvent);
  const std::string reply =
      "e." + std::string(kIpcReplyChannelKey) + "." + std::string(kIpcReplyMethod);
  // No listener at all: answered before the entry point returns, for both
  // kinds of request.
  page->InvokeReceived(false, "none", Clone("1"), Recorder(), main);
  page->SyncMessageReceived(false, "none", Clone("1"), Recorder(), main);
  // The format has two places marked %s. Each replace takes the first one left, so the event's
  // name goes in first and the channel 'none' second. The stack repeats only the kind and message,
  // which means that the answer carries no native stack frames.
  auto no_listener = [](std::string_view event) {
    std::string text(kIpcNoListenerFormat);
    text.replace(text.find("%s"), 2, event);
    text.replace(text.find("%s"), 2, "none");
    return "<Error: " + text + " | Error: " + text + ">";
  };
  EXPECT_EQ(answers_, (std::vector<std::string>{no_listener(kPageInvokeEvent),
                                                no_listener(kPageSyncMessageEvent)}));

  // A listener that throws, one whose promise rejects, one that answers:
  // the first failure answers; the listeners after a throw still run.
  Run("globalThis.seen = [];"
      "page.on(" + invoke + ", (e, internal, channel) => {"
      "  seen.push([e." + std::string(kIpcSenderKey) + " === page, typeof e." +
      std::string(kIpcFrameKey) + ", e." + std::string(kIpcFrameKey) + " === page." +
      std::string(kWebPageMainFrameProperty) + "]);"
      "  if (channel === 'throw') throw Object.assign(new RangeError('bad'), { code: 1 });"
      "  if (channel === 'value') throw 'plain';"
      "});"
      "page.on(" + invoke + ", async (e, internal, channel) => {"
      "  if (channel === 'reject') throw new TypeError('later');"
      "});"
      "page.on(" + invoke + ", (e, internal, channel) => {"
      "  if (channel === 'throw') seen.push(" + reply + "('after'));"
      "});");
  // The two answers from the part without listeners were checked above and must not count in the
  // next comparison.
  answers_.clear();
  // For 'throw' the first listener fails and its error is the answer; the third listener still
  // runs, but its own reply comes too late and returns false. For 'value' a thrown text is wrapped
  // in an Error. For 'reject' the failure comes from the promise of the second listener.
  for (const char* channel : {"throw", "value", "reject"})
    page->InvokeReceived(false, channel, Clone("1"), Recorder(), main);
  // A listener's promise need not have been dealt with when the entry point returns, so the loop
  // runs before the answers are compared.
  RunUntilIdle();
  EXPECT_EQ(answers_, (std::vector<std::string>{"<RangeError: bad | RangeError: bad>",
                                                "<Error: plain | Error: plain>",
                                                "<TypeError: later | TypeError: later>"}));
  // The first listener notes an entry for each of the three requests. The false in second place is
  // the late reply made during 'throw'. The comparison with the page's main frame property is by
  // identity, so the event must give the same frame object and not a second one for that frame.
  EXPECT_EQ(Text("JSON.stringify(seen)"),
            "[[true,\"object\",true],false,[true,\"object\",true],[true,\"object\",true]]");
  page->Destroy();
}

TEST_F(PageIpcTest, APageThatCannotEmitAnswersRequestsAtOnceAndClosesPorts) {
  WebPage* page = LoadedPage();
  Run("globalThis.heard = 0;"
      "for (const n of [" + Quoted(kPageMessageEvent) + ", " + Quoted(kPageInvokeEvent) + ", " +
      Quoted(kPagePostMessageEvent) + ", " + Quoted(kPageSyncMessageEvent) + "])"
      "  page.on(n, () => heard++);");
  // Destroy is posted from a page with a platform page of its own: until
  // then the page is ending and says nothing more.
  page->Destroy();
  ASSERT_TRUE(page->is_ending());
  // These calls come after Destroy() but before the loop has run, which is the time when the page
  // object still exists and can no longer emit. Running the loop first would take that state away.
  page->InvokeReceived(false, "a", Clone("1"), Recorder(), nullptr);
  page->SyncMessageReceived(false, "b", Clone("1"), Recorder(), nullptr);
  // A message without a reply channel has nobody to inform, so it leaves no trace: two requests
  // and one message give two answers.
  page->MessageReceived(false, "c", Clone("1"), nullptr);
  EXPECT_EQ(answers_, (std::vector<std::string>{ErrorJson(kIpcPageGoneError),
                                                ErrorJson(kIpcPageGoneError)}));

  CloneableMessage posted = Clone("1");
  auto [kept, sent] = CreateMessagePortPipe();
  // The port travels inside a message that will not be emitted. No script can take the port over,
  // so the page has to let its end of the pipe go.
  posted.ports.emplace_back(std::move(sent));
  page->PostMessageReceived("d", std::move(posted), nullptr);
  std::unique_ptr<platform::ipc::Endpoint> peer =
      platform::ipc::Endpoint::FromPipe(std::move(kept));
  ASSERT_TRUE(peer);
  bool closed = false;
  // `kept` is the other end of that pipe, and its disconnect handler is how the test learns that
  // the port was closed.
  peer->set_disconnect_handler(platform::base::BindOnce(
      [](bool* closed, int32_t, std::string) { *closed = true; }, &closed));
  peer->set_handler(platform::base::BindRepeating(
      [](platform::ipc::Message, platform::ipc::Responder) { return true; }));
  // The disconnect is noticed only when the loop runs. The same run carries out the posted
  // Destroy(), so `page` is not used after this line.
  RunUntilIdle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(Text("String(heard)"), "0");
}

using Connection = test::Connection<wire::ApiIpc>;
// This fixes the interface and the handler type for the shared helper. Two calls for one frame
// give two independent connections, each with a handler of its own.
Connection Connect(platform::content::RenderFrameHost* frame) {
  return test::Connect<wire::ApiIpc, FrameIpcHandler>(frame);
}

TEST_F(PageIpcTest, HandlersPassMessagesOnAndLiveAsLongAsConnectionAndPlatformPage) {
  WebPage* page = LoadedPage();
  platform::content::RenderFrameHost* main = page->web_contents()->GetPrimaryMainFrame();
  // The count covers the handlers of the whole process, so the checks compare with this starting
  // value and not with zero.
  const int before = FrameIpcHandler::CountForTesting();
  Connection a = Connect(main);
  Connection b = Connect(main);
  EXPECT_EQ(FrameIpcHandler::CountForTesting(), before + 2);
  // The request listener answers with twice its value, so the 42 expected below shows that 21 went
  // through the handler to script and that the result came back over the same connection.
  Run("globalThis.heard = [];"
      "page.on(" + Quoted(kPageMessageEvent) + ", (e, internal, channel, value) =>"
      "  heard.push([e." + std::string(kIpcFrameIdKey) + ", internal, channel, value].join()));"
      "page.on(" + Quoted(kPageInvokeEvent) + ", (e, internal, channel, value) =>"
      "  e." + std::string(kIpcReplyChannelKey) + "." + std::string(kIpcReplyMethod) +
      "(value * 2));");
  a.remote->SendMessage(true, "a", Clone("1"));
  b.remote->SendMessage(false, "b", Clone("2"));
  a.remote->SendRequest(false, "c", Clone("21"), Recorder());
  // Nothing sent through the remotes reaches the page until the loop runs; this one run also
  // brings the answer back.
  RunUntilIdle();
  const std::string id = std::to_string(main->GetRoutingID());
  EXPECT_EQ(Text("heard.join(';')"), id + ",true,a,1;" + id + ",false,b,2");
  EXPECT_EQ(answers_, std::vector<std::string>{"42"});

  // One connection closing ends only its handler.
  a.remote.reset();
  RunUntilIdle();
  EXPECT_EQ(FrameIpcHandler::CountForTesting(), before + 1);
  EXPECT_FALSE(*b.closed);
  // The platform page's end ends the rest.
  page->Destroy();
  // Destroy() is only posted, so the last handler is still there until this run. `b.remote` is
  // still held here, which shows that the closing comes from the page's side.
  RunUntilIdle();
  EXPECT_EQ(FrameIpcHandler::CountForTesting(), before);
  EXPECT_TRUE(*b.closed);
}

TEST_F(PageIpcTest, ARequestForAPlatformPageWithoutAPageObjectClosesTheConnection) {
  // The platform page is created directly, with only a browser context borrowed from a loaded
  // page, so no page object is attached to it. The load that follows gives it a live main frame to
  // connect to.
  std::unique_ptr<platform::content::WebContents> contents =
      platform::content::WebContents::Create(platform::content::WebContents::CreateParams(
          LoadedPage()->web_contents()->GetBrowserContext()));
  ASSERT_TRUE(contents->GetController().LoadURLWithParams(
      platform::content::LoadURLParams(platform::base::Url(kMain))));
  RunUntilIdle();
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  ASSERT_TRUE(main && main->IsRenderFrameLive());
  // The rest of the test depends on this: with a page object attached, the requests would be
  // emitted or answered instead.
  ASSERT_EQ(WebPage::FromContents(contents.get()), nullptr);

  const int before = FrameIpcHandler::CountForTesting();
  // Both kinds of request are tried, each on a connection of its own because the one before has
  // been closed.
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    Connection connection = Connect(main);
    connection.remote->SendMessage(false, "dropped", Clone("1"));
    if (sync)
      connection.remote->SendMessageSync(false, "s", Clone("1"), Recorder());
    else
      connection.remote->SendRequest(false, "r", Clone("1"), Recorder());
    RunUntilIdle();
    EXPECT_TRUE(*connection.closed);
    EXPECT_EQ(FrameIpcHandler::CountForTesting(), before);
    // The sender learns of the failure through the closed connection alone. The reply callback is
    // dropped without being run, so not even an error answer is recorded.
    EXPECT_TRUE(answers_.empty());
  }
}

TEST_F(PageIpcTest, PreloadsAreAnsweredForTheAskingFramesOwnPageAndOnlyToFramesThatRunThem) {
  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string session = dir.GetPath().Append("session.js").value();
  const std::string own = dir.GetPath().Append("own.js").value();
  // No file is written under this path, which makes it the preload that cannot be read.
  const std::string missing = dir.GetPath().Append("missing.js").value();
  ASSERT_TRUE(platform::base::WriteFile(platform::base::FilePath(session), "S"));
  ASSERT_TRUE(platform::base::WriteFile(platform::base::FilePath(own), "O"));
  // This builds one entry of the expected answer: the path alone, or the path with one more key
  // for the source or the error. The path is inserted without escaping, so it must not contain
  // quotes or backslashes.
  const auto entry = [](const std::string& path, std::string_view key = {},
                        std::string_view value = {}) {
    std::string json = "{\"" + std::string(kPreloadEntryPathKey) + "\":\"" + path + "\"";
    if (!key.empty()) json += ",\"" + std::string(key) + "\":\"" + std::string(value) + "\"";
    return json + "}";
  };
  // These pieces end in a comma because the page's own preload is appended as the last member when
  // the page is made.
  const std::string sandbox = Quoted(kSandboxPreference) + ": true, ";
  const std::string subframes = Quoted(kNodeInSubFramesPreference) + ": true, ";
  const std::string subframe_ipc = Quoted(kSubframeIpcPreference) + ": true, ";
  const struct {
    std::string members;  // without the page's own preload
    std::string preload;
    bool subframe;
    std::string answer;
  } cases[] = {
      // Paths only for a renderer that reads them itself; the session's
      // first, its relative path left out.
      {Quoted(kSandboxPreference) + ": false, ", own, false,
       "[" + entry(session) + "," + entry(own) + "]"},
      // The sources, read here, for a sandboxed one; a file that cannot be
      // read is named with the error.
      {sandbox, own, false,
       "[" + entry(session, kPreloadEntrySourceKey, "S") + "," +
           entry(own, kPreloadEntrySourceKey, "O") + "]"},
      {sandbox, missing, false,
       "[" + entry(session, kPreloadEntrySourceKey, "S") + "," +
           entry(missing, kPreloadEntryErrorKey, kPreloadUnreadableError) + "]"},
      // A subframe that may send page traffic but not run the preload
      // hears nothing of it.
      {sandbox + subframe_ipc, own, true, "[]"},
      {sandbox + subframes, own, true,
       "[" + entry(session, kPreloadEntrySourceKey, "S") + "," +
           entry(own, kPreloadEntrySourceKey, "O") + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members + (c.subframe ? " subframe" : " main frame"));
    answers_.clear();
    WebPage* page = LoadedPage(c.members + Quoted(kPreloadPreference) + ": " + Quoted(c.preload));
    platform::content::WebContents* contents = page->web_contents();
    SessionScriptSettings::AttachTo(contents->GetBrowserContext());
    // The settings have to be attached to the browser context before they can be looked up. The
    // list is assigned, not added to, so a case does not inherit paths from the one before.
    SessionScriptSettings::FromContext(contents->GetBrowserContext())->paths = {
        platform::base::FilePath(session), platform::base::FilePath("relative.js")};
    // The search starts from the main frame and replaces it only when a subframe is found. The
    // assertion after it catches a page without one, which would otherwise run a subframe case
    // against the main frame.
    platform::content::RenderFrameHost* frame = contents->GetPrimaryMainFrame();
    if (c.subframe) {
      contents->ForEachRenderFrameHost(platform::base::BindRepeating(
          [](platform::content::RenderFrameHost** frame, platform::content::RenderFrameHost* f) {
            if (f->GetParent()) *frame = f;
          },
          &frame));
    }
    ASSERT_TRUE(frame->GetParent() || !c.subframe);
    Connection connection = Connect(frame);
    // The page has no listener for this request, so an answer that lists preloads must come from
    // native code and not from script.
    connection.remote->SendMessageSync(true, std::string(kPreloadPathsChannel), Clone("[]"),
                                       Recorder());
    RunUntilIdle();
    EXPECT_EQ(answers_, std::vector<std::string>{c.answer});
    // The page and its connection end before the next case makes a page with other preferences.
    page->Destroy();
    RunUntilIdle();
  }
}

TEST_F(PageIpcTest, SubframesBindOnlyWhenThePageAllowsIt) {
  // The browser's client registers the binder as each frame comes to be.
  struct Client : platform::content::ContentBrowserClient {
    void RegisterFrameBinders(platform::content::RenderFrameHost* frame) override {
      BindApiIpcForFrame(frame);
    }
  } client;
  // The client is swapped for the length of the test and put back by the destructor, even when an
  // assertion returns early. `installed` is declared after `client` and so is destroyed first,
  // which means that the global pointer does not outlive the object it points to.
  struct Installed {
    explicit Installed(platform::content::ContentBrowserClient* client)
        : old(platform::content::GetContentBrowserClient()) {
      platform::content::internal::SetContentBrowserClient(client);
    }
    ~Installed() { platform::content::internal::SetContentBrowserClient(old); }
    platform::content::ContentBrowserClient* old;
  } installed(&client);
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    // The page is made after the client is installed, because binders are registered while frames
    // are being created. A page made earlier would have none.
    WebPage* page = LoadedPage(allowed ? Quoted(kSubframeIpcPreference) + ": true" : "");
    platform::content::RenderFrameHost* sub = nullptr;
    page->web_contents()->ForEachRenderFrameHost(platform::base::BindRepeating(
        [](platform::content::RenderFrameHost** sub, platform::content::RenderFrameHost* frame) {
          if (frame->GetParent()) *sub = frame;
        },
        &sub));
    ASSERT_NE(sub, nullptr);
    const std::string name(wire::ApiIpc::kName);
    auto [remote, receiver] = platform::ipc::CreateInterfacePipe<wire::ApiIpc>();
    auto [main_remote, main_receiver] = platform::ipc::CreateInterfacePipe<wire::ApiIpc>();
    // The main frame accepts the interface in both rounds. This shows that the binder is in place,
    // so a refusal by the subframe comes from the page's preference.
    EXPECT_TRUE(page->web_contents()->GetPrimaryMainFrame()->BindInterface(
        name, main_receiver.PassPipe()));
    // The result says whether the frame took the pipe: false by default, true once the preference
    // is set.
    EXPECT_EQ(sub->BindInterface(name, receiver.PassPipe()), allowed);
    page->Destroy();
    RunUntilIdle();
  }
}

}  // namespace
}  // namespace brivanel
