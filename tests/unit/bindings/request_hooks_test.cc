// A session's request hooks driven by a scripted caller, as the
// intercepting loader's requests will drive them: which listener is
// called, the details it gets, how its answer changes the waiting request,
// and when (and whether) the caller's continuation runs.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/request_hooks.h"
#include "browser/api/request_hooks_names.h"
#include "platform/binding/converter.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_match_pattern_names.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace net = platform::net;
namespace base = platform::base;

// What one continuation was run with.
struct Settled {
  // Counts runs instead of setting a flag, so a continuation run twice would show as 2. The result
  // means something only once this is above zero.
  int runs = 0;
  int result = 1;
  // Filled by HeadersInto alone; a continuation made by ResultInto leaves both empty.
  std::set<std::string> removed, set;
};

// The continuation holds a bare pointer to the caller's Settled, which must therefore outlive it.
// The tests keep it on the stack and drain the loop with RunUntilIdle before it goes out of scope.
HookResultCallback ResultInto(Settled* out) {
  return base::BindOnce(
      [](Settled* out, int result) {
        ++out->runs;
        out->result = result;
      },
      out);
}

// The same for the request-header stage, whose continuation also reports the names of the headers
// an answer removed and set. Both sets arrive by reference and are copied, so a test can look at
// them after the call has ended.
HookHeadersCallback HeadersInto(Settled* out) {
  return base::BindOnce(
      [](Settled* out, const std::set<std::string>& removed, const std::set<std::string>& set,
         int result) {
        ++out->runs;
        out->result = result;
        out->removed = removed;
        out->set = set;
      },
      out);
}

// Gives each test a hooks object reachable from script as `hooks`, a `record` function that stores
// details in `seen`, and one request to vary. Tests install listeners by running script, then play
// the loader by calling the Ask and Tell methods on hooks_.
class RequestHooksTest : public test::ScriptTest {
 protected:
  RequestHooksTest() {
    {
      // Script's global is the only holder of the wrapper.
      v8::HandleScope scope(isolate());
      // The handle scope around this closes with the block, so no local handle keeps the wrapper
      // reachable. AnswerAfterTheObjectWentDoesNothing depends on that: deleting the global must
      // be enough for the object to be collected.
      auto [wrapper, hooks] = RequestHooks::Create(isolate(), nullptr);
      hooks_ = hooks;
      SetGlobal("hooks", wrapper);
    }
    // `record` stores a JSON round trip of the details, a snapshot that nothing done to the object
    // later can change. Key order survives it, which the Object.keys comparison relies on, while
    // undefined values and functions are dropped.
    Run("globalThis.seen = []; globalThis.answers = [];"
        "globalThis.record = (d) => seen.push(JSON.parse(JSON.stringify(d)));");
    request_.url = base::Url("https://a.test/page?q=1");
    request_.method = "GET";
    request_.resource_type = net::ResourceType::kScript;
    // The header-answer cases are built on these two: Accept is sent back unchanged where an
    // answer keeps it, and X-Keep is the one changed or left out.
    request_.headers.SetHeader("Accept", "*/*");
    request_.headers.SetHeader("X-Keep", "1");
  }

  // Builds a new info from request_ on each call, so a test must change request_ first. The id is
  // what links calls: ForgetRequest(Info(90)) finds the stage asked with another Info(90),
  // although request 91 shares the same request_.
  net::WebRequestInfo Info(uint64_t id) const { return net::WebRequestInfo(id, -1, -2, request_); }

  // Evaluates the expression in script and returns its JSON text, so one string comparison covers
  // values, nesting and key order. If the script gives no value the result is an empty string,
  // which fails the comparison instead of crashing on an empty handle.
  std::string Json(std::string_view expression) {
    v8::Local<v8::Value> value = Run(std::string("JSON.stringify(") + std::string(expression) + ")");
    return value.IsEmpty() ? std::string() : platform::binding::V8ToString(isolate(), value);
  }

  // The before-request stage with `listener` (script source) installed.
  int AskBeforeRequest(uint64_t id, Settled* settled, base::Url* redirect) {
    // The redirect slot is written when the answer comes, which may be long after this returns, so
    // `redirect` has to live as long as the stage is pending.
    return hooks_->AskBeforeRequest(Info(id), request_, ResultInto(settled), redirect);
  }

  // Not owned: the object goes when its wrapper is collected, and this pointer dangles from then
  // on.
  RequestHooks* hooks_ = nullptr;
  net::ResourceRequest request_;
};

// Gives the script source of the setter itself, such as `hooks.` followed by the name; callers
// append the argument list in parentheses.
std::string Setter(std::string_view name) { return "hooks." + std::string(name); }

TEST_F(RequestHooksTest, ContinuationIsPostedAndRunsOnceWhateverTheAnswers) {
  // The bare answer() throws, and the catch lets the listener go on to its first usable answer, {
  // cancel: true }. The {} and { cancel: false } after it would each give net::OK if a later
  // answer could replace the first.
  Run(Setter(kBeforeRequestSetter) +
      "((d, answer) => { record(d);"
      "  try { answer(); } catch (e) { answers.push(e.constructor.name); }"
      "  answer({ cancel: true }); answer({}); answer({ cancel: false }); });");
  Settled settled;
  base::Url redirect;
  EXPECT_EQ(AskBeforeRequest(1, &settled, &redirect), net::ERR_IO_PENDING);
  // Answered inside the listener's call, yet not run before the stage returned.
  EXPECT_EQ(settled.runs, 0);
  RunUntilIdle();
  EXPECT_EQ(settled.runs, 1);
  EXPECT_EQ(settled.result, net::ERR_BLOCKED_BY_CLIENT) << "the first answer counts";
  // A call without an answer is refused and leaves the function usable.
  EXPECT_EQ(Json("answers"), "[\"TypeError\"]");
  EXPECT_EQ(hooks_->pending_answers_for_testing(), 0u);
  // Before request: an empty redirect URL, no response keys, the request's keys.
  EXPECT_EQ(Json("Object.keys(seen[0])"),
            "[\"id\",\"url\",\"method\",\"timestamp\",\"resourceType\",\"referrer\","
            "\"redirectURL\"]");
  EXPECT_EQ(Json("[seen[0].id, seen[0].url, seen[0].resourceType, seen[0].redirectURL]"),
            "[1,\"https://a.test/page?q=1\",\"script\",\"\"]");
}

TEST_F(RequestHooksTest, CancelFlagIsTakenByTruthiness) {
  // The listener reads the global cancelValue when it is called, so one installed listener serves
  // all the cases and the loop just assigns a new value.
  Run("globalThis.cancelValue = undefined;" + Setter(kBeforeRequestSetter) +
      "((d, answer) => answer({ cancel: cancelValue }));");
  struct Case {
    const char* value;
    int result;
  } cases[] = {{"1", net::ERR_BLOCKED_BY_CLIENT}, {"'x'", net::ERR_BLOCKED_BY_CLIENT},
               {"0", net::OK}, {"''", net::OK}, {"null", net::OK}, {"undefined", net::OK}};
  uint64_t id = 10;
  for (const Case& c : cases) {
    Run(std::string("cancelValue = ") + c.value);
    Settled settled;
    base::Url redirect;
    EXPECT_EQ(AskBeforeRequest(++id, &settled, &redirect), net::ERR_IO_PENDING);
    RunUntilIdle();
    EXPECT_EQ(settled.runs, 1) << c.value;
    EXPECT_EQ(settled.result, c.result) << c.value;
  }
}

TEST_F(RequestHooksTest, RedirectUrlAnswer) {
  Run("globalThis.next = null;" + Setter(kBeforeRequestSetter) +
      "((d, answer) => answer(next));");
  // The slot changes only for an object with a string redirectURL and no cancel. The number 5, a
  // bare string and a cancelled answer all leave it alone.
  struct Case {
    const char* answer;
    const char* spec;  // what the slot holds after the answer
  } cases[] = {
      {"({ redirectURL: 'https://b.test/x' })", "https://b.test/x"},
      {"({ redirectURL: 'not a url' })", "not a url"},  // the request refuses it
      {"({ redirectURL: 5 })", "https://keep.test/"},
      {"'https://b.test/'", "https://keep.test/"},
      {"({ cancel: true, redirectURL: 'https://b.test/' })", "https://keep.test/"},
  };
  uint64_t id = 20;
  for (const Case& c : cases) {
    Run(std::string("next = ") + c.answer);
    Settled settled;
    // Starts with a URL in the slot, so a slot left untouched can be told from one that was
    // emptied.
    base::Url redirect("https://keep.test/");
    AskBeforeRequest(++id, &settled, &redirect);
    RunUntilIdle();
    // Compares the possibly invalid spec because 'not a url' is stored as given and has to be
    // readable here too.
    EXPECT_EQ(redirect.possibly_invalid_spec(), c.spec) << c.answer;
  }
}

TEST_F(RequestHooksTest, RequestHeaderAnswers) {
  // `next` may be a function of the details, which lets a case spread the request's own headers
  // and change one of them; any other value is passed to answer as it is.
  Run("globalThis.next = null;" + Setter(kBeforeSendingHeadersSetter) +
      "((d, answer) => { record(d); answer(typeof next === 'function' ? next(d) : next); });");
  // An answer's requestHeaders is the whole new set, and the report is its difference from the old
  // one. Spreading the old headers with X-Keep at '2' reports X-Keep as set and says nothing of
  // the unchanged Accept; sending just Accept and X-New reports X-Keep removed and X-New set.
  struct Case {
    const char* answer;
    int result;
    std::set<std::string> removed, set;
    std::string headers;  // the request's set afterwards
  } cases[] = {
      {"(d) => ({ requestHeaders: { ...d.requestHeaders, 'X-Keep': '2' } })", net::OK, {},
       {"X-Keep"}, "Accept: */*\r\nX-Keep: 2\r\n\r\n"},
      {"(d) => ({ requestHeaders: { Accept: '*/*', 'X-New': 'v' } })", net::OK, {"X-Keep"},
       {"X-New"}, "Accept: */*\r\nX-New: v\r\n\r\n"},
      // A value that is not a string is skipped: that header is dropped.
      {"({ requestHeaders: { Accept: '*/*', 'X-Keep': 2 } })", net::OK, {"X-Keep"}, {},
       "Accept: */*\r\n\r\n"},
      // No headers in the answer: nothing reported, nothing changed.
      {"({ cancel: false })", net::OK, {}, {}, "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      {"({})", net::OK, {}, {}, "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      {"'text'", net::OK, {}, {}, "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      {"({ cancel: 1, requestHeaders: {} })", net::ERR_BLOCKED_BY_CLIENT, {}, {},
       "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      // Headers the request could not carry fail it, changing nothing.
      {"({ requestHeaders: { 'Bad Name': 'v' } })", net::ERR_FAILED, {}, {},
       "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      {"({ requestHeaders: { 'X-Evil': 'a\\r\\nHost: b' } })", net::ERR_FAILED, {}, {},
       "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
      {"({ requestHeaders: { 'X-Evil': 'a\\nb' } })", net::ERR_FAILED, {}, {},
       "Accept: */*\r\nX-Keep: 1\r\n\r\n"},
  };
  uint64_t id = 30;
  for (const Case& c : cases) {
    Run(std::string("next = ") + c.answer);
    Settled settled;
    // A fresh copy for each case, because the answer is written into it. Passing request_.headers
    // itself would carry one case's changes into the next.
    net::HttpRequestHeaders headers = request_.headers;
    EXPECT_EQ(hooks_->AskBeforeSendingHeaders(Info(++id), request_, HeadersInto(&settled), &headers),
              net::ERR_IO_PENDING);
    RunUntilIdle();
    EXPECT_EQ(settled.runs, 1) << c.answer;
    EXPECT_EQ(settled.result, c.result) << c.answer;
    EXPECT_EQ(settled.removed, c.removed) << c.answer;
    EXPECT_EQ(settled.set, c.set) << c.answer;
    EXPECT_EQ(headers.ToString(), c.headers) << c.answer;
  }
  EXPECT_EQ(Json("seen[0].requestHeaders"), "{\"Accept\":\"*/*\",\"X-Keep\":\"1\"}");
}

TEST_F(RequestHooksTest, ResponseHeaderAnswers) {
  Run("globalThis.next = null;" + Setter(kResponseHeadersSetter) +
      "((d, answer) => { record(d); answer(next); });");
  // The two Set-Cookie lines stand apart on purpose: the details must gather them under one key,
  // as a=1 then b=2.
  auto received = std::make_shared<net::HttpResponseHeaders>(
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Type: text/plain\r\nSet-Cookie: b=2\r\n\r\n");
  // A replacement needs a responseHeaders object; a statusLine alone replaces nothing. Without a
  // statusLine the received one is kept, and a list gives one line per value, so ['1', '2']
  // becomes two X-A lines. One bad header fails the whole answer, even beside a good one.
  struct Case {
    const char* answer;
    int result;
    const char* replaced;  // the replacement's raw form, or null for none
  } cases[] = {
      {"({ responseHeaders: { 'X-A': ['1', '2'] } })", net::OK,
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-A: 2\r\n\r\n"},
      {"({ statusLine: 'HTTP/1.1 404 Gone', responseHeaders: { 'X-B': 'v' } })", net::OK,
       "HTTP/1.1 404 Gone\r\nX-B: v\r\n\r\n"},
      {"({ statusLine: 'HTTP/1.1 404 Gone' })", net::OK, nullptr},
      {"({ responseHeaders: 'x' })", net::OK, nullptr},
      {"({ cancel: 'yes', responseHeaders: { 'X-A': '1' } })", net::ERR_BLOCKED_BY_CLIENT, nullptr},
      // Unusable answers fail the request with nothing replaced.
      {"({ statusLine: 'HTTP/1.1 999 X', responseHeaders: {} })", net::ERR_FAILED, nullptr},
      {"({ statusLine: 'HTTP/1.1 200 OK\\nX-Injected: 1', responseHeaders: {} })",
       net::ERR_FAILED, nullptr},
      {"({ statusLine: 'nonsense', responseHeaders: {} })", net::ERR_FAILED, nullptr},
      {"({ responseHeaders: { 'X-Good': '1', 'Bad Name': '2' } })", net::ERR_FAILED, nullptr},
      {"({ responseHeaders: { 'X-A': 'a\\r\\nX-B: b' } })", net::ERR_FAILED, nullptr},
  };
  uint64_t id = 50;
  for (const Case& c : cases) {
    Run(std::string("next = ") + c.answer);
    Settled settled;
    std::shared_ptr<net::HttpResponseHeaders> override_headers;
    base::Url unused;
    // The response fields are set on the info as well as passed to the call; the ip checked at the
    // end can come only from here.
    net::WebRequestInfo info = Info(++id);
    info.response_headers = received;
    info.response_ip = "127.0.0.1";
    EXPECT_EQ(hooks_->AskOnResponseHeaders(info, request_, ResultInto(&settled), received,
                                           &override_headers, &unused),
              net::ERR_IO_PENDING);
    RunUntilIdle();
    EXPECT_EQ(settled.result, c.result) << c.answer;
    if (c.replaced) {
      // Asserts instead of expecting, since the next line dereferences the pointer.
      ASSERT_TRUE(override_headers) << c.answer;
      EXPECT_EQ(override_headers->ToRawString(), c.replaced) << c.answer;
    } else {
      EXPECT_FALSE(override_headers) << c.answer;
    }
    EXPECT_TRUE(unused.is_empty());
  }
  // The response as received: a repeated header's values in line order.
  EXPECT_EQ(Json("[seen[0].statusLine, seen[0].statusCode, seen[0].ip, seen[0].fromCache,"
                 " seen[0].responseHeaders]"),
            "[\"HTTP/1.1 200 OK\",200,\"127.0.0.1\",false,"
            "{\"Content-Type\":[\"text/plain\"],\"Set-Cookie\":[\"a=1\",\"b=2\"]}]");
}

TEST_F(RequestHooksTest, FiltersChooseTheListener) {
  // The three filters cover a URL pattern alone, types alone with an empty URL list, and both
  // together. The request is a script at a.test.
  Run(Setter(kBeforeRequestSetter) +
      "({ urls: ['https://other.test/*'] }, (d, answer) => answer({ cancel: true }));" +
      Setter(kCompletedSetter) + "({ urls: [], types: ['image', 'script'] }, record);" +
      Setter(kFailedSetter) + "({ urls: ['*://a.test/*'], types: ['image'] }, record);");
  Settled settled;
  base::Url redirect;
  // Another host's pattern: the stage goes on at once, the continuation dropped.
  EXPECT_EQ(AskBeforeRequest(70, &settled, &redirect), net::OK);
  RunUntilIdle();
  EXPECT_EQ(settled.runs, 0);
  // An empty URL list does not limit by URL, so the type alone decides here.
  hooks_->TellCompleted(Info(70), request_, net::OK);  // a script: listed type
  // The pattern matches a.test, but the type does not: a filter with both must match on both, so
  // nothing is recorded.
  hooks_->TellFailed(Info(70), request_, net::ERR_FAILED);  // not an image
  EXPECT_EQ(Json("seen.map((d) => [d.id, d.error])"),
            "[[70,\"" + net::ErrorToString(net::OK) + "\"]]");
  EXPECT_TRUE(hooks_->HasListener());
}

TEST_F(RequestHooksTest, RefusedSetterKeepsTheTableAsItWas) {
  Run(Setter(kBeforeRequestSetter) + "((d, answer) => { record(d); answer({ cancel: true }); });");
  // Calls each bad setter in turn and collects the messages, with null for one that did not throw.
  // The unknown type is refused even though the listener passed with it is null.
  std::string errors = Json(
      "[() => hooks." + std::string(kBeforeRequestSetter) + "({ urls: [1] }, () => {}),"
      " () => hooks." + std::string(kBeforeRequestSetter) + "({ urls: ['bad'] }, () => {}),"
      " () => hooks." + std::string(kBeforeRequestSetter) + "({ urls: [], types: ['nope'] }, null),"
      " () => hooks." + std::string(kBeforeRequestSetter) + "(undefined)]"
      ".map((f) => { try { f(); return null; } catch (e) { return e.message; } })");
  EXPECT_EQ(errors, "[\"" + std::string(kFilterUrlsError) + "\",\"" +
                        std::string(kInvalidPatternPrefix) + "bad: " +
                        std::string(net::kPatternMissingSchemeSeparator) + "\",\"" +
                        std::string(kUnknownTypePrefix) + "nope\",\"" +
                        std::string(kListenerTypeError) + "\"]");
  Settled settled;
  base::Url redirect;
  // Asking again shows which listener is installed: a refused call that had cleared or replaced it
  // would not end in a cancelled request.
  EXPECT_EQ(AskBeforeRequest(80, &settled, &redirect), net::ERR_IO_PENDING);
  RunUntilIdle();
  EXPECT_EQ(settled.result, net::ERR_BLOCKED_BY_CLIENT) << "the first listener is still there";
}

TEST_F(RequestHooksTest, ForgottenOrFailedRequestIgnoresALateAnswer) {
  // Keeps the answer functions without calling them, so both requests stay pending until the test
  // ends them another way.
  Run("globalThis.late = [];" + Setter(kBeforeRequestSetter) +
      "((d, answer) => late.push(answer));" + Setter(kFailedSetter) + "(record);");
  Settled forgotten, failed;
  base::Url redirect1, redirect2;
  AskBeforeRequest(90, &forgotten, &redirect1);
  AskBeforeRequest(91, &failed, &redirect2);
  EXPECT_EQ(hooks_->pending_answers_for_testing(), 2u);
  // Both calls drop the pending answer, but only TellFailed reaches the failure listener, which is
  // why `seen` ends up with a single entry.
  hooks_->ForgetRequest(Info(90));
  hooks_->TellFailed(Info(91), request_, net::ERR_ABORTED);
  EXPECT_EQ(hooks_->pending_answers_for_testing(), 0u);
  Run("late.forEach((answer) => answer({ redirectURL: 'https://b.test/' }));");
  RunUntilIdle();
  EXPECT_EQ(forgotten.runs + failed.runs, 0);
  EXPECT_TRUE(redirect1.is_empty() && redirect2.is_empty()) << "nothing written through the slots";
  EXPECT_EQ(Json("seen.map((d) => d.error)"),
            "[\"" + net::ErrorToString(net::ERR_ABORTED) + "\"]");
}

TEST_F(RequestHooksTest, ThrowingListenerFailsTheRequestUnlessItAnswered) {
  // The handler is kept in a global because process.off needs the same function to remove it.
  // Without a handler, Node.js would treat the listener's throw as fatal to the process.
  Run("globalThis.uncaught = [];"
      "globalThis.onUncaught = (e) => uncaught.push(e.message);"
      "process.on('uncaughtException', onUncaught);"
      "globalThis.answerFirst = false;" +
      Setter(kBeforeRequestSetter) +
      "((d, answer) => { if (answerFirst) answer({}); throw new Error('listener broke'); });");
  Settled thrown, answered;
  base::Url redirect;
  // The throw does not change what the stage returns: it is still pending, and the failure arrives
  // through the continuation.
  EXPECT_EQ(AskBeforeRequest(100, &thrown, &redirect), net::ERR_IO_PENDING);
  Run("answerFirst = true;");
  EXPECT_EQ(AskBeforeRequest(101, &answered, &redirect), net::ERR_IO_PENDING);
  RunUntilIdle();
  // Removed only after the loop has drained, and before the test ends, so that the handler does
  // not stay on the process for later tests.
  Run("process.off('uncaughtException', onUncaught);");
  EXPECT_EQ(thrown.runs, 1);
  EXPECT_EQ(thrown.result, net::ERR_FAILED);
  EXPECT_EQ(answered.runs, 1);
  // The {} given before the throw was already the answer, so the request goes on.
  EXPECT_EQ(answered.result, net::OK);
  EXPECT_EQ(Json("uncaught"), "[\"listener broke\",\"listener broke\"]")
      << "the throw takes Node.js's uncaught-exception path";
  EXPECT_EQ(hooks_->pending_answers_for_testing(), 0u);
}

TEST_F(RequestHooksTest, NotifyDetails) {
  Run(Setter(kRedirectSetter) + "(record);" + Setter(kHeadersSentSetter) + "(record);");
  // Changed before the Tell calls, because both the info and the details are built from request_.
  request_.method = "POST";
  request_.referrer = base::Url("https://a.test/");
  request_.request_body = std::make_shared<net::ResourceRequestBody>();
  request_.request_body->AppendBytes(std::string_view("a=1"));
  // The details keep the request's own address in url and carry the target apart, in redirectURL.
  hooks_->TellRedirect(Info(110), request_, base::Url("https://b.test/next"));
  hooks_->TellHeadersSent(Info(110), request_, request_.headers);
  EXPECT_EQ(Json("[seen[0].url, seen[0].redirectURL, seen[0].method, seen[0].referrer,"
                 " Array.isArray(seen[0].postedBody), seen[1].requestHeaders]"),
            "[\"https://a.test/page?q=1\",\"https://b.test/next\",\"POST\",\"https://a.test/\","
            "true,{\"Accept\":\"*/*\",\"X-Keep\":\"1\"}]");
  EXPECT_EQ(Json("Object.keys(seen[0]).includes('" + std::string(kDetailsFrameKey) + "')"),
            "false")
      << "no frame key for a request without a frame";
}

TEST_F(RequestHooksTest, AnswerAfterTheObjectWentDoesNothing) {
  Run("globalThis.late = null;" + Setter(kBeforeRequestSetter) +
      "((d, answer) => { late = answer; });");
  Settled settled;
  base::Url redirect;
  EXPECT_EQ(AskBeforeRequest(120, &settled, &redirect), net::ERR_IO_PENDING);
  // Nothing holds the object any more: its wrapper is collected with it.
  Run("delete globalThis.hooks;");
  // Script still holds the answer function in `late`, so this also shows that the function does
  // not keep the hooks object alive.
  CollectGarbage();
  hooks_ = nullptr;
  Run("late({ redirectURL: 'https://b.test/' });");
  RunUntilIdle();
  // The continuation is dropped with the object, not run with an error, so a caller must not count
  // on hearing back once the hooks are gone.
  EXPECT_EQ(settled.runs, 0);
  EXPECT_TRUE(redirect.is_empty());
}

}  // namespace
}  // namespace brivanel
