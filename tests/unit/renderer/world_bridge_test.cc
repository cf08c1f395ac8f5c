// The world bridge between contexts of the renderer's isolate: two plain
// worlds for the kinds of values, a page with the document engine and an
// isolated world for the membrane and a patched page, and the bridge
// module over a main world and a preload world.
#include "renderer/world_bridge.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/names.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/content/feature_list.h"
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "renderer/api/world_bridge_module.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace base = platform::base;

v8::Isolate* Isolate() { return content::RendererIsolate::Get()->isolate(); }

v8::Local<v8::String> Str(std::string_view text) {
  return v8::String::NewFromUtf8(Isolate(), text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

std::string Text(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(Isolate(), value);
  return *text ? *text : "";
}

// Runs `source` in `context`, microtasks after it; a throw gives
// "threw <constructor name>: <message>".
std::string RunIn(v8::Local<v8::Context> context, const std::string& source) {
  v8::Isolate* isolate = Isolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> result;
  {
    content::ScriptEntryScope entry(isolate);
    v8::Local<v8::Script> script;
    if (v8::Script::Compile(context, Str(source)).ToLocal(&script)) script->Run(context).ToLocal(&result);
  }
  if (try_catch.HasCaught()) return "threw " + Text(context, try_catch.Exception());
  return result.IsEmpty() ? "(empty)" : Text(context, result);
}

v8::Local<v8::Value> Eval(v8::Local<v8::Context> context, const std::string& source) {
  v8::Context::Scope context_scope(context);
  content::ScriptEntryScope entry(Isolate());
  return v8::Script::Compile(context, Str(source)).ToLocalChecked()->Run(context).ToLocalChecked();
}

// The value `source` gives in `from`, passed into `to` as the global `name`;
// false when the pass failed (its error is then `to`'s global `error`, as
// the constructor's name and message, else empty).
bool Pass(v8::Local<v8::Context> from, v8::Local<v8::Context> to, const std::string& source,
          const std::string& name = "v", bool dynamic = false) {
  v8::Isolate* isolate = Isolate();
  v8::Local<v8::Value> value = Eval(from, source);
  WorldBridgeObjectCache cache(isolate);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> passed;
  bool ok = BridgeValueToContext(from, to, value, from->Global(), &cache, dynamic, 0,
                                 BridgeErrorSide::kSource)
                .ToLocal(&passed);
  v8::Context::Scope scope(to);
  if (ok) {
    to->Global()->Set(to, Str(name), passed).Check();
    return true;
  }
  std::string error;
  if (try_catch.HasCaught()) {
    v8::Local<v8::Value> e = try_catch.Exception();
    v8::Local<v8::Context> made;
    std::string where = e->IsObject() && e.As<v8::Object>()->GetCreationContext().ToLocal(&made)
                            ? (made == from ? "source " : made == to ? "destination " : "other ")
                            : "";
    error = where + Text(from, e);
  }
  to->Global()->Set(to, Str("error"), Str(error)).Check();
  return false;
}

class WorldBridgeTest : public ::testing::Test {
 protected:
  WorldBridgeTest() : scope_(Isolate()) {
    a_.Reset(Isolate(), NewWorld("a"));
    b_.Reset(Isolate(), NewWorld("b"));
  }

  v8::Local<v8::Context> NewWorld(const char* tag) {
    v8::Local<v8::Context> context = v8::Context::New(Isolate());
    context->SetSecurityToken(Str("app://token"));
    v8::Context::Scope scope(context);
    context->Global()->Set(context, Str("tag"), Str(tag)).Check();
    return context;
  }

  v8::Local<v8::Context> a() { return a_.Get(Isolate()); }
  v8::Local<v8::Context> b() { return b_.Get(Isolate()); }

  base::SingleThreadTaskExecutor executor_;
  v8::HandleScope scope_;
  v8::Global<v8::Context> a_, b_;
};

TEST_F(WorldBridgeTest, EachKindArrivesAsItsOwnKindInTheOtherWorld) {
  struct Case {
    const char* source;  // in world a
    const char* check;   // in world b, on the passed `v`: "true"
  } cases[] = {
      {"'text'", "v === 'text'"},
      {"1.5", "v === 1.5"},
      {"null", "v === null"},
      {"undefined", "v === undefined"},
      {"10n", "v === 10n"},
      {"Symbol.for('k')", "v === Symbol.for('k')"},
      // A function: a proxy of b, length 0, run in a with a's global as this.
      {"(function f(x, y) { return this === globalThis && tag + x.n + y; })",
       "v.length === 0 && v instanceof Function && v({ n: 1 }, 2) === 'a12'"},
      // A method keeps the object it was read from as this, whatever the caller gives.
      {"({ k: 7, m() { return this.k; } })", "v.m.call({ k: 1 }) === 7 && v.m() === 7"},
      // An error: one of b of the same kind, message and stack, nothing else.
      {"Object.assign(new TypeError('bad'), { code: 5 })",
       "Object.getPrototypeOf(v) === TypeError.prototype && v.message === 'bad' &&"
       " v.code === undefined && v.stack.startsWith('TypeError: bad\\n')"},
      {"Object.assign(new Error('custom'), { name: 'EvalError' })",
       "Object.getPrototypeOf(v) === EvalError.prototype && v.message === 'custom'"},
      // Arrays: copies of b, holes as own undefined.
      {"[1, , [3]]", "Array.isArray(v) && v.length === 3 && 1 in v && v[1] === undefined && v[2][0] === 3"},
      // Cycles and shared references through plain objects stay so.
      {"(() => { const s = { n: 1 }; const o = { a: s, b: s }; o.self = o; return o; })()",
       "v.a === v.b && v.self === v && v.a.n === 1 && Object.getPrototypeOf(v) === Object.prototype"},
      // An own __proto__ key stays an own key; the copy's prototype is b's.
      {"JSON.parse('{\"__proto__\": {\"x\": 1}}')",
       "Object.getPrototypeOf(v) === Object.prototype && Object.hasOwn(v, '__proto__') && v.x === undefined"},
      // Symbol keys are copied.
      {"({ [Symbol.for('s')]: 4 })", "v[Symbol.for('s')] === 4"},
      // Without dynamic properties a getter is read once, during the copy.
      {"(() => { let n = 0; return { get c() { return ++n; } }; })()",
       "v.c === 1 && v.c === 1 && Object.getOwnPropertyDescriptor(v, 'c').writable"},
      // Structured clones.
      {"new Date(5)", "v instanceof Date && v.getTime() === 5"},
      {"new Map([[1, 2]])", "v instanceof Map && v.get(1) === 2"},
      {"new Uint8Array([1, 2])", "v instanceof Uint8Array && v[1] === 2"},
      {"/a+/g", "v instanceof RegExp && v.source === 'a+'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(Pass(a(), b(), c.source)) << RunIn(b(), "error");
    EXPECT_EQ(RunIn(b(), c.check), "true");
  }
}

TEST_F(WorldBridgeTest, ValuesThatCannotPassFailWithTheErrorOfTheErrorSide) {
  const std::string depth_error = "source TypeError: " + std::string(kBridgeDepthError);
  struct Case {
    const char* source;
    std::string error;
  } cases[] = {
      // Each array level adds one: the number inside 999 arrays is at 999.
      {"let x = 0; for (let i = 0; i < 999; ++i) x = [x]; x", ""},
      {"let y = 0; for (let i = 0; i < 1000; ++i) y = [y]; y", depth_error},
      // Each plain-object level adds two.
      {"let o = 0; for (let i = 0; i < 499; ++i) o = { o }; o", ""},
      {"let p = 0; for (let i = 0; i < 500; ++i) p = { p }; p", depth_error},
      // An array that holds itself is not found in the cache while it is copied.
      {"const s = []; s.push(s); s", depth_error},
      {"new WeakMap()", "source Error: " + std::string(kCloneFailedError)},
      {"[new WeakSet()]", "source Error: " + std::string(kCloneFailedError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Pass(a(), b(), c.source), c.error.empty());
    if (!c.error.empty()) {
      EXPECT_EQ(RunIn(b(), "error"), c.error);
    }
  }
}

TEST_F(WorldBridgeTest, AFunctionSentBackArrivesAsItself) {
  Eval(a(), "globalThis.original = function () {}; original");
  ASSERT_TRUE(Pass(a(), b(), "original", "f"));
  // b hands its proxy back to a, as an argument of a's function.
  ASSERT_TRUE(Pass(a(), b(), "(g) => g === original", "isOriginal"));
  EXPECT_EQ(RunIn(b(), "isOriginal(f)"), "true");
  // And b's own function makes the round trip the other way.
  ASSERT_TRUE(Pass(a(), b(), "(g) => g", "echo"));
  EXPECT_EQ(RunIn(b(), "const own = () => 1; echo(own) === own"), "true");
}

TEST_F(WorldBridgeTest, WhatACalledFunctionThrowsReachesTheCallerAsAnErrorOfItsKind) {
  ASSERT_TRUE(Pass(a(), b(),
                   "({ typeError() { throw new TypeError('nope'); }, text() { throw 'x'; },"
                   "   noMessage() { throw { message: 5 }; }, weak() { return new WeakMap(); } })"));
  struct Case {
    const char* call;
    std::string message;
  } cases[] = {
      {"v.typeError()", "TypeError nope"},
      {"v.text()", "Error " + std::string(kBridgeThrownValueError)},
      {"v.noMessage()", "Error " + std::string(kBridgeThrownValueError)},
      // The return value cannot be cloned: the failure's own message.
      {"v.weak()", "Error " + std::string(kCloneFailedError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Always an error of b.
    EXPECT_EQ(RunIn(b(), std::string("try { ") + c.call +
                           "; 'no throw' } catch (e) { (e instanceof Error) + ' ' +"
                           " e.constructor.name + ' ' + e.message }"),
              "true " + c.message);
  }
}

TEST_F(WorldBridgeTest, DynamicAccessorsCallTheSourceGetterOnEachRead) {
  ASSERT_TRUE(Pass(a(), b(), "(() => { let n = 0; return { get c() { return ++n; }, set c(x) { n = x; } }; })()",
                   "v", /*dynamic=*/true));
  EXPECT_EQ(RunIn(b(), "[v.c, v.c, (v.c = 10, v.c), Object.keys(v).length].join()"), "1,2,11,0");
}

TEST_F(WorldBridgeTest, PromisesSettleFromTheSource) {
  ASSERT_TRUE(Pass(a(), b(), "Promise.resolve(function () { return tag; })", "fulfils"));
  ASSERT_TRUE(Pass(a(), b(), "Promise.reject(new RangeError('why'))", "rejects"));
  ASSERT_TRUE(Pass(a(), b(), "Promise.resolve(new WeakMap())", "unpassable"));
  RunIn(b(), "globalThis.out = [];"
           "fulfils.then((f) => out.push(f()));"
           "rejects.catch((e) => out.push(Object.getPrototypeOf(e) === RangeError.prototype, e.message));"
           "unpassable.catch((e) => out.push(e.message));"
           "fulfils instanceof Promise");
  for (int i = 0; i < 5; ++i) RunIn(b(), "0");
  EXPECT_EQ(RunIn(b(), "out.join()"), "a,true,why," + std::string(kCloneFailedError));
}

TEST_F(WorldBridgeTest, AnUnsettledPromiseDoesNotKeepTheReceivingWorldAlive) {
  Eval(a(), "globalThis.never = new Promise(() => {}); 0");
  v8::Global<v8::Context> gone;
  {
    v8::HandleScope scope(Isolate());
    v8::Local<v8::Context> c = NewWorld("c");
    ASSERT_TRUE(Pass(a(), c, "never", "p"));
    RunIn(c, "p.then(() => {}); 0");
    gone.Reset(Isolate(), c);
    gone.SetWeak();
  }
  for (int i = 0; i < 5 && !gone.IsEmpty(); ++i) Isolate()->LowMemoryNotification();
  EXPECT_TRUE(gone.IsEmpty());
}

// ---- A page with the document engine and an isolated world ----------------

class NullHost : public content::DocumentHost {
 public:
  platform::net::URLLoaderFactory* GetSubresourceLoaderFactory() override { return nullptr; }
  void DidCreateDocumentElement() override {}
  void TitleChanged(const std::string&) override {}
  void FaviconURLsChanged(std::vector<content::FaviconURL>) override {}
  void ThemeColorChanged(std::optional<uint32_t>) override {}
  void DOMContentLoaded() override { dom_ready = true; }
  void DocumentLoaded() override { loaded = true; }
  int32_t CreateChildFrame(const std::string&, const platform::base::Url&) override { return 0; }
  void RemoveChildFrame(int32_t) override {}
  v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t) override { return {}; }
  void BeginNavigation(const platform::base::Url&, const std::string&, std::string, bool,
                       bool) override {}
  void DidNavigateSameDocument(const platform::base::Url&, bool) override {}
  void ConsoleMessage(content::ConsoleLevel, const std::string& text, int32_t,
                      const std::string&) override {
    console.push_back(text);
  }
  bool loaded = false;
  bool dom_ready = false;
  std::vector<std::string> console;
};

class MembraneTest : public WorldBridgeTest {
 protected:
  void TearDown() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
  }

  // The page (world a, with the engine) loads `body`; world b is its
  // isolated world, given the page's document and constructors first.
  void Load(const std::string& body) {
    v8::Local<v8::Context> page = content::DocumentEngine::NewDocumentContext(Isolate());
    page->SetSecurityToken(Str("app://token"));
    a_.Reset(Isolate(), page);
    {
      v8::Context::Scope scope(page);
      engine_ = content::DocumentEngine::Create(Isolate(), page, &host_);
    }
    content::DocumentParams params;
    params.url = platform::base::Url("http://app.test/index.html");
    params.origin = "http://app.test";
    params.mime_type = "text/html";
    params.body = body;
    engine_->Load(std::move(params));
    InstallWorldMembraneGlobals(a(), b());
    const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(10);
    while (!host_.loaded && !host_.dom_ready && base::TimeTicks::Now() < deadline) {
      base::RunLoop loop;
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
          FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5));
      loop.Run();
    }
  }

  NullHost host_;
  std::unique_ptr<content::DocumentEngine> engine_;
};

constexpr char kPatchingPage[] = R"html(<html><body><div id="d" data-x="1"></div><script>
  const d = document.getElementById('d');
  d.expando = 'page';
  d.getAttribute = () => 'own patch';
  Element.prototype.getAttribute = () => 'patched';
  Object.defineProperty(Element.prototype, 'tagName', { get: () => 'PATCHED' });
  window.pageFunction = function () { return Function; };
</script></body></html>)html";

// Patches of the language's own objects. The DOM library runs in the
// page's world and uses them too, so the page breaks its own DOM with them;
// what the bridge passes must not change.
constexpr char kPatchLanguage[] = R"js(
  Array.prototype.push = function () { throw new Error('push'); };
  Promise.prototype.then = function () { throw new Error('then'); };
  Function.prototype.call = function () { throw new Error('call'); };
  Object.defineProperty(Object.prototype, 'leak', { set(v) { window.leaked = v; }, configurable: true });
  0
)js";

TEST_F(MembraneTest, TheIsolatedWorldSeesTheDomAsInstalledWhateverThePagePatched) {
  Load(kPatchingPage);
  ASSERT_EQ(RunIn(a(), "typeof pageFunction"), "function") << ::testing::PrintToString(host_.console);
  ASSERT_EQ(RunIn(a(), "document.getElementById('d').getAttribute('data-x')"), "own patch");
  struct Case {
    const char* check;  // in the isolated world
    const char* expected;
  } cases[] = {
      {"const d = document.getElementById('d'); [d.getAttribute('data-x'), d.tagName, d.expando].join()",
       "1,DIV,"},
      {"document.getElementById('d') === document.getElementById('d')", "true"},
      {"const e = document.getElementById('d');"
       "[e instanceof HTMLElement, e instanceof Node, document.body.firstChild === e].join()",
       "true,true,true"},
      // What this world sets on a proxy stays in this world.
      {"const f = document.getElementById('d'); f.mine = 1; f.mine", "1"},
      // Setters of the engine run on the page's object.
      {"document.getElementById('d').textContent = 'hi'; document.getElementById('d').textContent", "hi"},
      // Constructors: new objects of the page, through proxies.
      {"const ev = new Event('go'); [ev instanceof Event, ev.type].join()", "true,go"},
      {"new Blob(['abc']).size", "3"},
      // A page method reached from here is a proxy made in this world.
      {"document.getElementById('d').getAttribute.constructor === Function", "true"},
      {"document.createElement('span') instanceof HTMLSpanElement", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    EXPECT_EQ(RunIn(b(), c.check), c.expected);
  }
  EXPECT_EQ(RunIn(a(), "document.getElementById('d').mine"), "undefined");
}

TEST_F(MembraneTest, APatchedPageCannotChangeOrReachWhatThePreloadPublishes) {
  Load(kPatchingPage);
  ASSERT_EQ(RunIn(a(), "typeof pageFunction"), "function");
  RunIn(a(), kPatchLanguage);
  // The preload's API, as the page gets it.
  ASSERT_TRUE(Pass(b(), a(),
                   "({ same: (n) => n === document.getElementById('d'),"
                   "   list: (xs) => xs.length + ':' + xs.join('-'),"
                   "   wait: async (p) => 'got ' + (await p),"
                   "   make: () => ({ leak: 1, items: [1, 2] }),"
                   "   probe: (f) => { const r = f(); return r === Function || r === undefined; } })",
                   "api"));
  EXPECT_EQ(RunIn(a(), "api.same(document.getElementById('d'))"), "true");
  EXPECT_EQ(RunIn(a(), "api.list([1, 2, 3])"), "3:1-2-3");
  EXPECT_EQ(RunIn(a(), "const r = api.make(); [r.leak, Object.hasOwn(r, 'leak'), window.leaked, r.items.length].join()"),
            "1,true,,2");
  // The page's then is patched to throw; the bridge settles without it.
  RunIn(a(), "globalThis.settled = ''; (async () => { settled = await api.wait(Promise.resolve(5)); })(); 0");
  for (int i = 0; i < 5; ++i) RunIn(a(), "0");
  EXPECT_EQ(RunIn(a(), "settled"), "got 5");
  // The preload's own then() sees the page promise's value through the bridge.
  ASSERT_TRUE(Pass(a(), b(), "Promise.resolve('from page')", "pagePromise"));
  RunIn(b(), "globalThis.seen = ''; pagePromise.then((v) => { seen = v; }); 0");
  for (int i = 0; i < 5; ++i) RunIn(b(), "0");
  EXPECT_EQ(RunIn(b(), "seen"), "from page");
  // A page function handed to the preload gives back only values: its
  // Function constructor arrives as a proxy, never the page's own.
  ASSERT_TRUE(Pass(a(), b(), "pageFunction", "pageFunction"));
  EXPECT_EQ(RunIn(b(), "const F = pageFunction(); F !== Function && Object.getPrototypeOf(F) === Function.prototype"),
            "true");
}

// ---- The bridge module -------------------------------------------------------

class TwoWorlds : public BridgeWorldResolver {
 public:
  TwoWorlds(v8::Local<v8::Context> main, v8::Local<v8::Context> preload)
      : main_(Isolate(), main), preload_(Isolate(), preload) {}
  v8::MaybeLocal<v8::Context> MainWorldContext(v8::Local<v8::Context>) override {
    return main_.Get(Isolate());
  }
  v8::MaybeLocal<v8::Context> WorldContext(v8::Local<v8::Context>, int32_t world_id) override {
    if (world_id == 0) return main_.Get(Isolate());
    if (world_id == 999) return preload_.Get(Isolate());
    return {};
  }

 private:
  v8::Global<v8::Context> main_, preload_;
};

// World a is the main world, b the preload's; both have the module as `bridge`.
class WorldBridgeModuleTest : public WorldBridgeTest {
 protected:
  WorldBridgeModuleTest() : worlds_(a(), b()) {
    SetBridgeWorldResolver(&worlds_);
    for (v8::Local<v8::Context> context : {a(), b()}) {
      v8::Context::Scope scope(context);
      v8::Local<v8::Object> exports = v8::Object::New(Isolate());
      InitializeWorldBridgeModule(exports, context);
      context->Global()->Set(context, Str("bridge"), exports).Check();
    }
  }
  ~WorldBridgeModuleTest() override {
    SetBridgeWorldResolver(nullptr);
    content::FeatureList::ClearInstanceForTesting();
  }

  std::string Publish(const char* key, const char* value, v8::Local<v8::Context> from, int world = 0) {
    return RunIn(from, "try { bridge." + std::string(kPublishIntoWorld) + "(" + std::to_string(world) +
                         ", '" + key + "', " + value + "); 'ok' } catch (e) { e.message }");
  }

  TwoWorlds worlds_;
};

TEST_F(WorldBridgeModuleTest, PublishedObjectsAreFrozenReadOnlyAndEnumerable) {
  ASSERT_EQ(Publish("api",
                    "(() => { const shared = { s: 1 }; const o = { n: 1, a: shared, b: { c: shared },"
                    "  [Symbol.for('k')]: { t: 3 }, bytes: new Uint8Array(2), where: () => tag }; o.self = o; return o; })()",
                    b()),
            "ok");
  EXPECT_EQ(RunIn(a(), "const d = Object.getOwnPropertyDescriptor(globalThis, 'api');"
                     "[d.writable, d.configurable, d.enumerable, Object.isFrozen(api), Object.isFrozen(api.a),"
                     " Object.isFrozen(api.b), Object.isFrozen(api[Symbol.for('k')]), Object.isFrozen(api.bytes),"
                     " api.self === api, api.where()].join()"),
            "false,false,true,true,true,true,true,false,true,b");
  EXPECT_EQ(RunIn(a(), "'use strict'; try { api.n = 2; 'changed' } catch (e) { e.constructor.name }"), "TypeError");
  EXPECT_EQ(RunIn(a(), "delete globalThis.api"), "false");
  EXPECT_EQ(Publish("bytes", "new Uint8Array([1])", b()), "ok");
  EXPECT_EQ(RunIn(a(), "bytes[0] = 9; bytes[0]"), "9");
}

TEST_F(WorldBridgeModuleTest, ANameTheTargetHasIsRefused) {
  const std::string taken(kPublishNameTakenError);
  ASSERT_EQ(Publish("once", "1", b()), "ok");
  for (const char* key : {"Object", "toString", "once"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Publish(key, "2", b()), taken);
  }
  EXPECT_EQ(RunIn(a(), "once"), "1");
}

TEST_F(WorldBridgeModuleTest, TheFeatureSwitchLeavesPublishedValuesWritable) {
  content::FeatureList::InitInstance(kWritablePublishedApisFeature, "");
  ASSERT_EQ(Publish("api", "({ n: 1 })", b()), "ok");
  EXPECT_EQ(RunIn(a(), "api.n = 2; const d = Object.getOwnPropertyDescriptor(globalThis, 'api');"
                     "[api.n, Object.isFrozen(api), d.writable].join()"),
            "2,false,true");
}

TEST_F(WorldBridgeModuleTest, TheSourceIsTheCallersOwnWorld) {
  // The main world publishes into the preload's world: its functions run in
  // the main world, its failures are the main world's errors.
  ASSERT_EQ(Publish("fromMain", "() => tag", a(), 999), "ok");
  EXPECT_EQ(RunIn(b(), "fromMain()"), "a");
  EXPECT_EQ(RunIn(a(), "let x = 0; for (let i = 0; i < 1000; ++i) x = [x];"
                     "try { bridge." + std::string(kPublishIntoWorld) + "(999, 'deep', x) } catch (e) { e instanceof TypeError }"),
            "true");
  EXPECT_EQ(RunIn(b(), "typeof deep"), "undefined");
  EXPECT_EQ(RunIn(a(), "bridge." + std::string(kIsCallerInMainWorld) + "()"), "true");
  EXPECT_EQ(RunIn(b(), "bridge." + std::string(kIsCallerInMainWorld) + "()"), "false");
}

TEST_F(WorldBridgeModuleTest, OverridesReplaceAtTheKeyPath) {
  const std::string value = "bridge." + std::string(kOverrideGlobalValue);
  const std::string property = "bridge." + std::string(kOverrideGlobalProperty);
  RunIn(a(), "globalThis.outer = { inner: 1 }; 0");
  EXPECT_EQ(RunIn(b(), value + "([], { x: 1 }, false); " + property + "([], () => 1)"), "false");
  RunIn(b(), value + "(['outer', 'inner'], { fn: () => tag }, false)");
  EXPECT_EQ(RunIn(a(), "outer.inner.fn()"), "b");
  RunIn(b(), value + "(['top'], { t: 1 }, false)");
  EXPECT_EQ(RunIn(a(), "top.t"), "1");
  EXPECT_EQ(RunIn(b(), "let n = 0; " + property + "(['counted'], () => ++n, (v) => { n = v; })"), "true");
  EXPECT_EQ(RunIn(a(), "[counted, counted, (counted = 10, counted), Object.keys(globalThis).includes('counted')].join()"),
            "1,2,11,false");
  EXPECT_EQ(RunIn(b(), value + "(['missing', 'x'], {}, false); 'quiet'"), "quiet");
  EXPECT_EQ(RunIn(b(), "try { " + value + "(['a'], 5, false) } catch (e) { e instanceof TypeError }"), "true");
}

}  // namespace
}  // namespace brivanel
