// The page globals of a renderer context, on a bare isolate with scoped
// microtasks (as a renderer runs it) and the thread's own task loop.
#include "platform/content/renderer/page_natives.h"

#include <uv.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <node.h>
#include <v8.h>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/binding/converter.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/renderer/page_natives_names.h"
#include "tests/unit/content/renderer_test_isolate.h"

namespace platform::content {
namespace {

using binding::StringToV8;
using binding::V8ToString;

// Given as the origin of scripts started by Run, so that the source of a console line and the
// frames of a trace can be compared with it.
constexpr char kScriptName[] = "https://page.test/case.js";

// One isolate for the binary, shared with the other tests of page script.
v8::Isolate* SharedIsolate() { return test::RendererTestIsolate(); }

struct ConsoleLine {
  ConsoleLevel level;
  std::string text;
  int32_t line;
  std::string source;
};

// Keeps what the natives report. A test can also hook on_console to act from inside a console
// call, while the script that made the call is still on the stack.
class RecordingHost : public PageNativesHost {
 public:
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override {
    // Stored before the hook runs, since the hook may destroy the natives that made this call; the
    // host itself belongs to the page and stays.
    lines.push_back({level, text, line, source});
    if (on_console) on_console();
  }
  void UncaughtException(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                         v8::Local<v8::Message> message) override {
    // Gives texts such as "Error: timer boom @2": the exception as a string and the line it was
    // thrown from, or 0 if the line is not known.
    uncaught.push_back(V8ToString(context->GetIsolate(),
                                  exception->ToString(context).ToLocalChecked()) +
                       " @" + std::to_string(message->GetLineNumber(context).FromMaybe(0)));
  }

  std::vector<ConsoleLine> lines;
  std::vector<std::string> uncaught;
  std::function<void()> on_console;
};

// A page context with its natives.
struct Page {
  Page(v8::Isolate* isolate) : isolate(isolate) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = v8::Context::New(isolate);
    context.Reset(isolate, local);
    natives = PageNatives::Install(isolate, local, &host);
  }
  ~Page() {
    // The natives have to let go before the context handle does. The reset does nothing if a test
    // has dropped them already.
    natives.reset();
    context.Reset();
  }
  v8::Local<v8::Context> Get() const { return context.Get(isolate); }

  v8::Isolate* isolate;
  // Has to outlive the natives, which report to it through a pointer, so it stands before them.
  RecordingHost host;
  v8::Global<v8::Context> context;
  std::unique_ptr<PageNatives> natives;
};

class PageNativesTest : public ::testing::Test {
 protected:
  PageNativesTest() : isolate_(SharedIsolate()), scope_(isolate_) {}

  // The isolate is shared by the whole binary but the context is new for each test, so globals
  // such as log or ch do not carry over.
  void SetUp() override { page_ = std::make_unique<Page>(isolate_); }
  void TearDown() override { page_.reset(); }

  // Runs `source` as an entry into script of `page` (a microtask checkpoint
  // when it ends); an exception comes back as "Name: message" in *error.
  v8::Local<v8::Value> Run(const std::string& source, Page* page = nullptr,
                           std::string* error = nullptr) {
    page = page ? page : page_.get();
    v8::Local<v8::Context> context = page->Get();
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> result;
    {
      // Declared before try_catch, so it ends after it: the microtask checkpoint runs once the
      // catcher is gone, and a microtask's exception goes to the host and not into *error.
      v8::MicrotasksScope microtasks(isolate_, v8::MicrotasksScope::kRunMicrotasks);
      v8::TryCatch try_catch(isolate_);
      v8::ScriptOrigin origin(isolate_, StringToV8(isolate_, kScriptName));
      v8::ScriptCompiler::Source script_source(StringToV8(isolate_, source), origin);
      v8::Local<v8::Script> script;
      if (v8::ScriptCompiler::Compile(context, &script_source).ToLocal(&script) &&
          script->Run(context).ToLocal(&result))
        return result;
      std::string text = V8ToString(isolate_, try_catch.Exception()->ToString(context).ToLocalChecked());
      // A caller that passes error expects the throw and gets the text; for the others a throw
      // fails the test and prints the script.
      if (error)
        *error = text;
      else
        ADD_FAILURE() << "script threw: " << text << "\n" << source;
    }
    return {};
  }
  std::string RunText(const std::string& source, Page* page = nullptr) {
    page = page ? page : page_.get();
    v8::Local<v8::Value> value = Run(source, page);
    // Without this an exception would lead to a call on an empty handle, which crashes the binary
    // instead of failing one test.
    if (value.IsEmpty()) return "<threw>";
    v8::Context::Scope scope(page->Get());
    return V8ToString(isolate_, value->ToString(page->Get()).ToLocalChecked());
  }
  std::string RunError(const std::string& source, Page* page = nullptr) {
    std::string error;
    EXPECT_TRUE(Run(source, page, &error).IsEmpty()) << source;
    return error;
  }

  void RunFor(int ms) {
    base::RunLoop loop;
    // The quit task is posted before the loop starts, so tasks that come due within the delay get
    // their turn first.
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(loop.QuitClosure(),
                                                                       base::Milliseconds(ms));
    loop.Run();
  }
  // Runs the loop until `expression` is true in the page (or 5 s pass).
  bool RunUntil(const std::string& expression, Page* page = nullptr) {
    const base::TimeTicks end = base::TimeTicks::Now() + base::Milliseconds(5000);
    while (base::TimeTicks::Now() < end) {
      // The probe is itself an entry into script and so ends with a microtask checkpoint. Between
      // two probes the loop turns for 2 ms, the only time in which timers and port messages can
      // arrive.
      if (RunText(expression, page) == "true") return true;
      RunFor(2);
    }
    return false;
  }

  // First member, so the task loop is there before a page is made and outlives the page and its
  // timers.
  base::SingleThreadTaskExecutor executor_;
  v8::Isolate* isolate_;
  v8::HandleScope scope_;
  std::unique_ptr<Page> page_;
};

TEST_F(PageNativesTest, TimersFireByDelayThenCreationOnlyFromTheLoop) {
  // The busy wait of 30 ms makes all the timeouts overdue before the script ends. Firing order
  // then has to come from the delays and not from the moment at which the loop looks. The IDs
  // count up from 1 in order of creation.
  EXPECT_EQ(RunText(R"(
    var log = [];
    var ids = [setTimeout(() => log.push('a20'), 20),
               setTimeout((x, y) => log.push('b0:' + x + y), 0, 1, 2),
               setTimeout(() => log.push('c0'), 0),
               setTimeout(() => log.push('d10'), 10),
               setTimeout('log.push("e0 string")', 0)];
    clearTimeout(setTimeout(() => log.push('cleared'), 5));
    var n = 0, iv = setInterval(() => { if (++n === 3) clearInterval(iv); }, 1);
    setImmediate((v) => log.push('immediate:' + v), 'arg');
    queueMicrotask(() => log.push('microtask'));
    // Past every delay before script ends: still nothing may fire.
    var start = performance.now();
    while (performance.now() - start < 30) {}
    log.push('sync end');
    ids.join()
  )"),
            "1,2,3,4,5");
  // The entry's checkpoint ran the microtask, and nothing else.
  EXPECT_EQ(RunText("log.join()"), "sync end,microtask");
  // The eight are the end of the script, the microtask, five timeouts and the immediate; the
  // cleared timer adds nothing. The interval is counted in n alone.
  ASSERT_TRUE(RunUntil("log.length === 8 && n === 3"));
  // The three timers without delay keep their order of creation, then come 10 and 20, although the
  // 20 ms one was created first. The immediate is filtered out because its place among the timers
  // is not promised.
  EXPECT_EQ(RunText("log.filter(e => !e.startsWith('immediate')).join()"),
            "sync end,microtask,b0:12,c0,e0 string,d10,a20");
  EXPECT_EQ(RunText("log.includes('immediate:arg')"), "true");
  // Time enough for more 1 ms ticks, so an interval that outlived its own clearInterval would push
  // n past 3.
  RunFor(10);
  EXPECT_EQ(RunText("n"), "3");
  EXPECT_EQ(page_->natives->pending_callback_count(), 0u);

  // A page that forbids code from strings gets no string timers either.
  page_->Get()->AllowCodeGenerationFromStrings(false);
  // The string timer is due before the 1 ms one, so once 'last' is in the log the string had its
  // chance to run.
  Run("setTimeout('log.push(\"forbidden\")', 0); setTimeout(() => log.push('last'), 1)");
  ASSERT_TRUE(RunUntil("log.includes('last')"));
  EXPECT_EQ(RunText("log.includes('forbidden')"), "false");
}

TEST_F(PageNativesTest, NestedTimersAreClampedAfterFiveLevels) {
  // A chain of zero-delay timeouts, and a zero-delay interval: from the
  // sixth level on, each waits at least 4 ms.
  Run(R"(
    var chain = [], ticks = [];
    setTimeout(function next() {
      chain.push(performance.now());
      if (chain.length < 12) setTimeout(next, 0);
    }, 0);
    var iv = setInterval(() => { ticks.push(performance.now()); if (ticks.length === 12) clearInterval(iv); }, 0);
    function gaps(times) { return times.slice(1).map((t, i) => t - times[i]); }
  )");
  ASSERT_TRUE(RunUntil("chain.length === 12 && ticks.length === 12"));
  // The scripts below count gaps from zero, so k + 1 >= 6 picks the sixth gap and later ones. A
  // gap under 4 ms leaves its number and the rest become -1 and are filtered out, so an empty text
  // means that no late gap was too short. Twelve runs give eleven gaps, six of which are held to
  // the limit.
  for (const char* list : {"chain", "ticks"}) {
    SCOPED_TRACE(list);
    // Gap k lies between the k-th and the (k+1)-th run.
    std::string short_gaps = RunText(std::string("gaps(") + list +
                                     ").map((g, k) => k + 1 >= 6 && g < 4 ? k + 1 : -1)"
                                     ".filter(k => k > 0).join()");
    EXPECT_EQ(short_gaps, "");
    // The first levels are not held back (all five gaps at 4 ms or more
    // would mean a clamp from the start).
    EXPECT_EQ(RunText(std::string("Math.min(...gaps(") + list + ").slice(0, 5)) < 4"), "true");
  }
}

TEST_F(PageNativesTest, CallbackErrorsGoToTheHostAndLaterCallbacksRun) {
  Run(R"(var log = [];
setTimeout(() => { throw new Error('timer boom'); }, 0);
setTimeout(() => log.push('after'), 1);
queueMicrotask(() => { throw new TypeError('micro boom'); });
var ch = new MessageChannel();
ch.port1.onmessage = () => { throw new RangeError('port boom'); };
ch.port1.addEventListener('message', () => log.push('second listener'));
ch.port2.postMessage(1);)");
  // One entry comes from the timer after the throwing one, the other from the second listener of
  // the message whose first listener threw.
  ASSERT_TRUE(RunUntil("log.length === 2"));
  std::vector<std::string> uncaught = page_->host.uncaught;
  // Timers and port messages have no fixed order between them, so the errors are sorted before
  // they are compared.
  std::sort(uncaught.begin(), uncaught.end());
  EXPECT_EQ(uncaught, (std::vector<std::string>{"Error: timer boom @2", "RangeError: port boom @6",
                                                "TypeError: micro boom @4"}));
}

TEST_F(PageNativesTest, ShutdownCancelsTimersImmediatesAndPorts) {
  Run(R"(
    var log = [];
    setTimeout(() => log.push('timeout'), 0);
    setInterval(() => log.push('interval'), 1);
    setImmediate(() => log.push('immediate'));
    var ch = new MessageChannel();
    ch.port1.onmessage = () => log.push('message');
    ch.port2.postMessage('x');
  )");
  // The timeout, the interval and the immediate; the message waiting on the port is not part of
  // this count.
  EXPECT_EQ(page_->natives->pending_callback_count(), 3u);
  page_->natives->Shutdown();
  EXPECT_EQ(page_->natives->pending_callback_count(), 0u);
  // A late setTimeout does not throw: it returns 0, which no real timer has since the IDs start at
  // 1.
  EXPECT_EQ(RunText("setTimeout(() => log.push('late'), 0)"), "0");
  // Well past the delays of 0 and 1 ms, so a timer, immediate or message that survived would have
  // written to the log.
  RunFor(20);
  EXPECT_EQ(RunText("log.join()"), "");
  EXPECT_TRUE(page_->host.lines.empty());
  Run("console.log('after shutdown')");
  EXPECT_TRUE(page_->host.lines.empty());
}

TEST_F(PageNativesTest, OwnerMayDropTheNativesFromInsideTheirCallback) {
  // As when a frame's script removes its own frame: the natives go while
  // their timer's callback still runs, and it must not touch them after.
  page_->host.on_console = [this] { page_->natives.reset(); };
  Run("setInterval(() => { console.log('drop'); console.log('after'); throw new Error('x'); }, 0);"
      "queueMicrotask(() => {});");
  RunFor(10);
  // The first log call destroys the natives, so the second call, the throw and the further ticks
  // of the interval have nowhere to report.
  ASSERT_EQ(page_->host.lines.size(), 1u);
  EXPECT_EQ(page_->host.lines[0].text, "drop");
  EXPECT_TRUE(page_->host.uncaught.empty());
}

TEST_F(PageNativesTest, ConsoleFormatsLevelsAndCallerLine) {
  struct Case {
    const char* code;
    ConsoleLevel level;
    std::string text;
  };
  // The assertion text and the index heading are taken from the shared names, so the table does
  // not repeat their wording.
  const std::string assertion(kAssertionFailedText);
  const std::string index(kTableIndexColumn);
  // %d and %i cut 42.9 and '7.5' down to 42 and 7, %% prints one sign, and %c uses up its argument
  // without printing it. A placeholder with no argument stays as it is, and arguments left over
  // follow after a space. Nesting is shown for three levels and the next one is shortened, so {g:
  // 1} becomes [Object]. A getter is named but not called, or the one that throws would break the
  // log call.
  const Case cases[] = {
      {"console.log('%s is %d years', 'Bob', 42.9)", ConsoleLevel::kInfo, "Bob is 42 years"},
      {"console.info('%i|%f|%%|%c.', '7.5', '2.5', 'color: red')", ConsoleLevel::kInfo,
       "7|2.5|%|."},
      {"console.log('%s %s', 'only one')", ConsoleLevel::kInfo, "only one %s"},
      {"console.log('100%', 'a')", ConsoleLevel::kInfo, "100% a"},
      {"console.warn({a: [1, 'x'], 'b-c': 'q'})", ConsoleLevel::kWarning,
       "{ a: [ 1, 'x' ], 'b-c': 'q' }"},
      {"console.error('%o', new Map([['k', 1]]))", ConsoleLevel::kError, "Map(1) { 'k' => 1 }"},
      {"console.debug('x', 1, null, undefined, -0, 10n, true)", ConsoleLevel::kVerbose,
       "x 1 null undefined -0 10n true"},
      {"console.log('%O', {d: {e: {f: {g: 1}}}})", ConsoleLevel::kInfo,
       "{ d: { e: { f: [Object] } } }"},
      {"console.dir([1, [2, [3, [4]]]])", ConsoleLevel::kInfo, "[ 1, [ 2, [ 3, [Array] ] ] ]"},
      {"var o = {n: new Date(0)}; o.self = o; console.log(o)", ConsoleLevel::kInfo,
       "{ n: 1970-01-01T00:00:00.000Z, self: [Circular] }"},
      {"console.log(function foo() {}, Symbol('s'), new Set([1]), /a+/gi)", ConsoleLevel::kInfo,
       "[Function: foo] Symbol(s) Set(1) { 1 } /a+/gi"},
      {"console.log(Object.defineProperty({}, 'g', {get() { throw 1; }, enumerable: true}))",
       ConsoleLevel::kInfo, "{ g: [Getter] }"},
      {"console.log(new Uint8Array([1, 2]), Object.create(null), new (class Foo {})())",
       ConsoleLevel::kInfo, "Uint8Array(2) [ 1, 2 ] [Object: null prototype] {} Foo {}"},
      {"console.assert(false, 'bad %s', 'thing')", ConsoleLevel::kError,
       assertion + ": bad thing"},
      {"console.assert(0)", ConsoleLevel::kError, assertion},
      {"console.table([{a: 1, b: 'y'}, {a: 22}])", ConsoleLevel::kInfo,
       index + " | a  | b\n0       | 1  | 'y'\n1       | 22 |"},
      {"console.count(); console.count()", ConsoleLevel::kInfo, "default: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Cleared for each row so that an old line cannot pass for the new one.
    page_->host.lines.clear();
    // Line 2 of the script makes the call.
    Run(std::string("\n") + c.code);
    ASSERT_FALSE(page_->host.lines.empty());
    // The last line is the one that counts: the console.count row logs twice and is judged by its
    // second call.
    const ConsoleLine& line = page_->host.lines.back();
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.level, c.level);
    EXPECT_EQ(line.line, 2);
    EXPECT_EQ(line.source, kScriptName);
  }
  page_->host.lines.clear();
  Run("console.assert(true, 'never')");
  EXPECT_TRUE(page_->host.lines.empty());
  Run("\nfunction where() { console.trace('here %d', 5); }\nwhere()");
  ASSERT_EQ(page_->host.lines.size(), 1u);
  EXPECT_EQ(page_->host.lines[0].text,
            std::string("here 5\n    at where (") + kScriptName + ":2:28)\n    at " + kScriptName +
                ":3:1");
}

TEST_F(PageNativesTest, Base64RoundTripsAndRefusesWhatIsNotBase64) {
  // Covers the ends of the one-byte range and a zero in the middle, which would cut the text short
  // if it were handled as a C string.
  EXPECT_EQ(RunText("var s = '\\u00ff\\u0000ab\\u0080'; atob(btoa(s)) === s"), "true");
  // Three bytes fill four characters exactly, two bytes need one padding sign, and no bytes give
  // an empty text.
  EXPECT_EQ(RunText("btoa('abc') + ',' + btoa('ab') + ',' + btoa('')"), "YWJj,YWI=,");
  // White space inside the text is skipped, and the padding may be left out: YQ and YQ== both give
  // a.
  EXPECT_EQ(RunText("[atob(' YW Jj\\n'), atob('YQ'), atob('YQ=='), atob('')].join()"),
            "abc,a,a,");
  // Without a DOMException in the context: an Error of that name; with
  // one: an instance of it.
  const std::string name(kInvalidCharacterErrorName);
  // In turn: a character above one byte, a single leftover character, one padding sign where two
  // are needed, one too many, a sign outside the alphabet, and a character that fits in a byte but
  // is not in the alphabet either.
  for (const char* bad : {"btoa('\\u0100')", "atob('a')", "atob('YQ=')", "atob('YQ===')",
                          "atob('Y*==')", "atob('\\u00e9AAA')"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunText(std::string("try { ") + bad +
                      "; 'no error' } catch (e) { e instanceof Error && e.name }"),
              name);
  }
  // Defined after the natives were installed, so the class has to be looked up when the error is
  // thrown and not when the page is set up.
  Run("globalThis.DOMException = class extends Error {"
      "  constructor(message, name) { super(message); this.name = name; } }");
  EXPECT_EQ(RunText("try { atob('a') } catch (e) { (e instanceof DOMException) + e.name }"),
            "true" + name);
}

TEST_F(PageNativesTest, GetRandomValuesTakesIntegerArraysUpTo64KiB) {
  struct Case {
    const char* argument;
    std::string_view outcome;  // "ok" or the error's name
  };
  // The limit is in bytes and not in elements: 16384 elements of four bytes make 65536 and pass,
  // while 65537 single bytes fail. Floats and a DataView are refused by type, and a plain array is
  // no view at all, hence the ordinary TypeError.
  const Case cases[] = {
      {"new Uint8Array(65536)", "ok"},
      {"new Uint32Array(16384)", "ok"},
      {"new BigInt64Array(2)", "ok"},
      {"new Int16Array(8)", "ok"},
      {"new Uint8Array(65537)", kQuotaExceededErrorName},
      {"new Float32Array(4)", kTypeMismatchErrorName},
      {"new DataView(new ArrayBuffer(4))", kTypeMismatchErrorName},
      {"[1, 2]", "TypeError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // The call has to return the very array it was given, which === shows.
    EXPECT_EQ(RunText(std::string("var a = ") + c.argument +
                      "; try { crypto.getRandomValues(a) === a ? 'ok' : 'other' }"
                      " catch (e) { e.name }"),
              std::string(c.outcome));
  }
  // Filled where the view is, nowhere else; and not left zero.
  EXPECT_EQ(RunText("var b = new Uint8Array(64); crypto.getRandomValues(b.subarray(32));"
                    "b.slice(0, 32).every(x => x === 0) && b.slice(32).some(x => x !== 0)"),
            "true");
  // The pattern pins the version digit to 4 and the first digit of the fourth group to 8, 9, a or
  // b; the other digits are free.
  EXPECT_EQ(RunText("/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/"
                    ".test(crypto.randomUUID()) && crypto.randomUUID() !== crypto.randomUUID()"),
            "true");
}

TEST_F(PageNativesTest, StructuredCloneCopiesValuesAndTransfers) {
  // The last check looks at an object held in the Map, which shows that the copy goes down through
  // containers and does not share inner objects.
  EXPECT_EQ(RunText(R"(
    var v = {a: [1, 'x'], d: new Date(5), m: new Map([['k', {z: 1}]])};
    var c = structuredClone(v);
    [c !== v, c.a.length === 2 && c.a[0] === 1 && c.a[1] === 'x',
     c.d instanceof Date && c.d.getTime() === 5,
     c.m instanceof Map && c.m.get('k').z === 1 && c.m.get('k') !== v.m.get('k')].join()
  )"),
            "true,true,true,true");
  // A transferred buffer moves: the source is left detached with length 0 and the clone has all 8
  // bytes.
  EXPECT_EQ(RunText("var b = new ArrayBuffer(8); var cb = structuredClone(b, {transfer: [b]});"
                    "b.byteLength + ',' + cb.byteLength"),
            "0,8");
  const std::string clone_error(kDataCloneErrorName);
  EXPECT_EQ(RunText("try { structuredClone({f() {}}) } catch (e) { e.name }"), clone_error);
  // A port inside the value must be in the transfer list; then the clone
  // holds a new port on the same channel and the old one is neutered.
  Run("var ch = new MessageChannel(); var got = [];"
      "ch.port2.onmessage = e => got.push(e.data);");
  EXPECT_EQ(RunText("try { structuredClone({p: ch.port1}) } catch (e) { e.name }"), clone_error);
  // Posting on the old port does not throw, but the message goes nowhere; only the one from the
  // new port reaches port2.
  Run("var moved = structuredClone({p: ch.port1}, {transfer: [ch.port1]}).p;"
      "ch.port1.postMessage('from neutered'); moved.postMessage('from moved');");
  ASSERT_TRUE(RunUntil("got.length === 1"));
  // The wait above ends at the first message; these 5 ms leave room for a stray second one before
  // the list is compared.
  RunFor(5);
  EXPECT_EQ(RunText("got.join() + ',' + (moved instanceof MessagePort) + ',' +"
                    "(moved !== ch.port1)"),
            "from moved,true,true");
}

TEST_F(PageNativesTest, ClonedMessagesCarryPortsForTheIpcSide) {
  // What the IPC side sends for a page: the clone bytes (in the envelope
  // the browser reads) and the ports' channels, taken only on success.
  Page other(isolate_);
  v8::Local<v8::Value> value = Run("var ch = new MessageChannel(); ({port: ch.port1, n: 7})");
  // The port is named in a second script, so the list holds the same object as the value does and
  // the two can be matched.
  v8::Local<v8::Value> transfer = Run("[ch.port1]");
  ipc::CloneableMessage message;
  {
    v8::Context::Scope scope(page_->Get());
    ASSERT_TRUE(SerializePageValue(isolate_, value, transfer, &message));
  }
  ASSERT_EQ(message.ports.size(), 1u);
  // Makes sure that the range of four bytes read next exists.
  ASSERT_GE(message.encoded_message.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(message.encoded_message.begin(), message.encoded_message.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0x13, 0xFF, 0x0F}));
  // Serializing took the channel out of the port, so the old object accepts a post and drops it.
  EXPECT_EQ(RunText("try { ch.port1.postMessage(1); 'neutered, silent' } catch (e) { e.name }"),
            "neutered, silent");
  {
    v8::Context::Scope scope(other.Get());
    std::vector<v8::Local<v8::Object>> ports;
    v8::Local<v8::Value> copy;
    // The message is moved in because its channels can have one owner only; it must not be read
    // after this.
    ASSERT_TRUE(DeserializePageValue(isolate_, std::move(message), &ports).ToLocal(&copy));
    ASSERT_EQ(ports.size(), 1u);
    other.Get()->Global()->Set(other.Get(), StringToV8(isolate_, "copy"), copy).Check();
    other.Get()->Global()->Set(other.Get(), StringToV8(isolate_, "port"), ports[0]).Check();
  }
  // The port in the value and the one in the list have to be one object, not two on the same
  // channel.
  EXPECT_EQ(RunText("copy.n === 7 && copy.port === port && port instanceof MessagePort", &other),
            "true");
  Run("var got = []; ch.port2.onmessage = e => got.push(e.data);");
  Run("port.postMessage('from the other context')", &other);
  ASSERT_TRUE(RunUntil("got.length === 1"));
  EXPECT_EQ(RunText("got[0]"), "from the other context");
}

TEST_F(PageNativesTest, MessageChannelCarriesHundredsInOrderBothWays) {
  Run(R"(
    var ch = new MessageChannel(), got1 = [], got2 = [];
    ch.port1.onmessage = e => got1.push(e.data.i);
    ch.port2.addEventListener('message', e => got2.push(e.data));
    for (let i = 0; i < 100; i++) { ch.port1.postMessage(i); ch.port2.postMessage({i}); }
    // Kept until started.
    setTimeout(() => ch.port2.start(), 5);
  )");
  // port1 starts by itself when onmessage is set, but port2 has only a listener and needs start().
  // Its hundred messages wait until the 5 ms timer and must still come out complete and in order.
  // One side sends plain numbers and the other objects, so mixed-up directions would show.
  ASSERT_TRUE(RunUntil("got1.length === 100 && got2.length === 100"));
  EXPECT_EQ(RunText("got1.every((v, i) => v === i) && got2.every((v, i) => v === i)"), "true");
}

TEST_F(PageNativesTest, TransferredPortWorksInAnotherContext) {
  Page other(isolate_);
  Run("var ch = new MessageChannel(), got = [], carried = new MessageChannel();"
      "ch.port1.onmessage = e => got.push(e.data);"
      "carried.port2.onmessage = e => got.push(e.data);");
  // The IPC side's helpers: the channel out of a port, into a port of
  // another context.
  v8::Local<v8::Value> port2 = Run("ch.port2");
  // An object that is not a port gives no channel and no crash.
  EXPECT_FALSE(TakeMessagePortChannel(Run("({})")).has_value());
  std::optional<ipc::MessagePortChannel> channel = TakeMessagePortChannel(port2);
  ASSERT_TRUE(channel.has_value());
  // Taking the channel leaves the port empty, so it can be neither transferred nor taken from a
  // second time.
  EXPECT_FALSE(IsTransferableMessagePort(port2));
  EXPECT_FALSE(TakeMessagePortChannel(port2).has_value());
  v8::Local<v8::Object> port;
  ASSERT_TRUE(CreateMessagePort(other.Get(), std::move(*channel)).ToLocal(&port));
  {
    // The object belongs to the other context, which is entered to store it there.
    v8::Context::Scope scope(other.Get());
    other.Get()->Global()->Set(other.Get(), StringToV8(isolate_, "p"), port).Check();
  }
  Run("p.onmessage = e => { p.postMessage('echo ' + e.data);"
      "  if (e.ports.length) e.ports[0].postMessage('over the carried port'); };",
      &other);
  // The second message hands over carried.port1. The receiver posts through it and the text comes
  // back on carried.port2, while the sender's own post on the port it gave away is lost.
  Run("ch.port1.postMessage('hi'); ch.port1.postMessage('with port', [carried.port1]);"
      "carried.port1.postMessage('from the sender, neutered');");
  ASSERT_TRUE(RunUntil("got.length === 3"));
  RunFor(5);
  // The echoes and the carried text travel on different channels, so their order is not fixed and
  // they are sorted first.
  EXPECT_EQ(RunText("got.sort().join('|')"), "echo hi|echo with port|over the carried port");
  // carried.port1 was given away above, and an empty port in a transfer list is refused, not
  // skipped.
  EXPECT_EQ(RunText("try { ch.port1.postMessage(1, [carried.port1]) } catch (e) { e.name }"),
            std::string(kDataCloneErrorName));
}

TEST_F(PageNativesTest, TransferErrorsSendNothingAndLeaveThePortsUsable) {
  // Cloning 0 with gone.port1 in the list is just a way to leave that port empty; the clone is
  // thrown away.
  Run("var ch = new MessageChannel(), spare = new MessageChannel(), got = [];"
      "ch.port2.onmessage = e => got.push(e.data + ':' + e.ports.length);"
      "var gone = new MessageChannel(); structuredClone(0, {transfer: [gone.port1]});");
  struct Case {
    const char* transfer;
    std::string_view error;
  };
  // The bracketed rows begin with a good port and fail on the second entry: a duplicate, the
  // sending port itself, a plain object, a port already given away, and a number. Were ports taken
  // while the list is walked, spare.port1 would be lost before the error came. The last row fails
  // because 5 is no list.
  const Case cases[] = {
      {"[spare.port1, spare.port1]", kDataCloneErrorName},
      {"[spare.port1, ch.port1]", kDataCloneErrorName},
      {"[spare.port1, {}]", kDataCloneErrorName},
      {"[spare.port1, gone.port1]", kDataCloneErrorName},
      {"[spare.port1, 5]", "TypeError"},
      {"{transfer: 5}", "TypeError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transfer);
    EXPECT_EQ(RunText(std::string("try { ch.port1.postMessage('bad', ") + c.transfer +
                      "); 'sent' } catch (e) { e.name }"),
              std::string(c.error));
  }
  // Here the list is fine but a function cannot be cloned, so the port must stay in place for this
  // failure as well.
  EXPECT_EQ(RunText("try { ch.port1.postMessage(() => 1, [spare.port1]) } catch (e) { e.name }"),
            std::string(kDataCloneErrorName));
  // After seven refused posts spare.port1 must still transfer. The one message that arrives
  // carries one port, and had a refused post gone out, its text would stand in the list too.
  Run("ch.port1.postMessage('good', {transfer: [spare.port1]});");
  ASSERT_TRUE(RunUntil("got.length === 1"));
  RunFor(5);
  EXPECT_EQ(RunText("got.join()"), "good:1");
}

TEST_F(PageNativesTest, GlobalsBelongToThePageAndTheProcessStubGoes) {
  // A function made in another context would have that context's Function as its constructor, so
  // this tells the page's own functions from borrowed ones.
  EXPECT_EQ(RunText("[setTimeout, queueMicrotask, console.log, performance.now, atob,"
                    " crypto.getRandomValues, structuredClone, MessageChannel]"
                    ".every(f => f.constructor === Function)"),
            "true");
  EXPECT_EQ(RunText("try { new setTimeout() } catch (e) { e.name }"), "TypeError");
  // What library code reads of it as it loads.
  EXPECT_EQ(RunText("typeof process.env + ',' + process.browser + ',' +"
                    " typeof process.platform.charAt + typeof process.arch.at + ',' +"
                    " process.on('x', () => {}).listenerCount('x')"),
            "object,true,functionfunction,0");
  // The origin is in milliseconds since 1970; a value in seconds would be near 1.6e9 and fail the
  // comparison.
  EXPECT_EQ(RunText("performance.timeOrigin === performance.toJSON().timeOrigin &&"
                    " performance.timeOrigin > 1.6e12 && performance.now() >= 0 &&"
                    " performance.mark('m').entryType === 'mark'"),
            "true");
  page_->natives->RemoveProcessStub();
  EXPECT_EQ(RunText("typeof process"), "undefined");

  Page other(isolate_);
  // The page puts its own object in place of the stub. Removal has to recognise that and leave it
  // alone, since deleting by name would take the page's data.
  Run("globalThis.process = {own: true}", &other);
  other.natives->RemoveProcessStub();
  EXPECT_EQ(RunText("process.own", &other), "true");
}

}  // namespace
}  // namespace platform::content
