// Events from native objects to script listeners, calls into script methods
// through Node.js, the event-emitter module and module functions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/api/event_emitter_module.h"
#include "common/bindings/call_script.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/script_event.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;
using platform::binding::V8ToString;
using test::ScriptTest;

// Node.js's own emitter prototype, as the built-in initialisation script
// would hand it over (`process` is an emitter).
const char kNodeEmitterPrototype[] = "Object.getPrototypeOf(Object.getPrototypeOf(process))";

// A wrapped object of the binding library's family that emits.
class Beacon : public PlatformWrappable<Beacon>, public EventSourceMixin<Beacon> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;
  Beacon() = default;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override {
    // The class template inherits from the stored emitter prototype, which is how the wrapper gets
    // on and emit. The prototype must therefore be stored before the first wrapper is made.
    return Builder(isolate, "Beacon", GetEventEmitterClassTemplate(isolate, &kWrapperInfo, "Beacon"));
  }
};
platform::binding::WrapperInfo Beacon::kWrapperInfo{"Beacon"};

// An object of the runtime's own family that emits and can be destroyed
// from script.
class Widget : public ScriptObjectBase, public EventSourceMixin<Widget> {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;
  // Counts the existing widgets, so a test can tell the moment of deletion without touching a
  // widget that may be gone.
  static int live;

  Widget() { ++live; }
  ~Widget() override { --live; }
  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  // Passes on the answer of Emit, which is true when a listener prevented the default.
  bool Fire(std::string name) { return Emit(name); }

  static v8::Local<v8::Function> MakeConstructor(v8::Isolate* isolate) {
    v8::Local<v8::FunctionTemplate> constructor = v8::FunctionTemplate::New(
        isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          // No native code here keeps the new pointer: InitWithArgs ties the widget to the object
          // under construction, and in these tests it is script that ends it through destroy.
          platform::binding::ScriptArguments args(info);
          (new Widget())->InitWithArgs(&args);
        });
    // Parent, internal fields and methods all have to be set before GetFunction below, since a
    // template must not be changed once it has been instantiated.
    constructor->Inherit(GetEventEmitterTemplate(isolate));
    // Reserves the slots that link the script object to its native one. The number of slots is
    // fixed when the object is created and cannot grow later.
    constructor->InstanceTemplate()->SetInternalFieldCount(
        platform::binding::kNumberOfWrapperFields);
    InstallDestroyMethods(isolate, constructor);
    PrototypeBuilder(isolate, constructor->PrototypeTemplate()).SetMethod("fire", &Widget::Fire);
    return constructor->GetFunction(isolate->GetCurrentContext()).ToLocalChecked();
  }
};
// The second entry names the base class's info as the parent, which places Widget in the family of
// ScriptObjectBase.
const platform::binding::WrapperInfo Widget::kWrapperInfo{"Widget",
                                                          &ScriptObjectBase::kWrapperInfo};
int Widget::live = 0;

class EventsTest : public ScriptTest {
 protected:
  void SetUp() override {
    // Comes first because making the beacon's wrapper below builds a template on this prototype.
    StoreEventEmitterPrototype(isolate(), Run(kNodeEmitterPrototype).As<v8::Object>());
    beacon_ = new Beacon();
    SetGlobal("beacon", beacon_->GetWrapper(isolate()).ToLocalChecked());
    // A listener that throws goes to Node.js's uncaught-exception path,
    // which would end the process without a listener of its own.
    Run(R"(
      globalThis.uncaught = [];
      globalThis.onUncaught = (error) => uncaught.push(error.message);
      process.on('uncaughtException', onUncaught);
    )");
  }
  // Takes the listener off again with the same function that was registered. Otherwise each test
  // would add one more to process, and errors of later tests would land in an old listener.
  void TearDown() override { Run("process.off('uncaughtException', onUncaught);"); }

  std::string Json(std::string_view expression) {
    return V8ToString(isolate(), Run("JSON.stringify(" + std::string(expression) + ")"));
  }

  Beacon* beacon_ = nullptr;  // Owned by its wrapper.
};

TEST_F(EventsTest, ModuleStoresThePrototypeOnceAndObjectsInheritIt) {
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  // Called directly with a bare exports object, in place of a require from script; the module
  // argument is not needed for this test.
  InitializeEventEmitterModule(exports, v8::Undefined(isolate()), context(), nullptr);
  SetGlobal("binding", exports);
  SetGlobal("name", StringToV8(isolate(), kSetEventEmitterPrototypeName));
  Run("globalThis.mine = { emit() { return 'mine'; } }; binding[name](mine);");
  EXPECT_TRUE(GetEventEmitterPrototype(isolate())->StrictEquals(Run("mine")));
  // The setter works once. The second call raises the one-time error, and the check after it shows
  // that the first prototype is still stored.
  EXPECT_EQ(RunExpectingError("binding[name]({})"),
            "TypeError: " + std::string(kOneTimeCallbackError));
  EXPECT_TRUE(GetEventEmitterPrototype(isolate())->StrictEquals(Run("mine")))
      << "a refused second call stores nothing";

  // Objects whose class inherits the emitter template reach the prototype
  // stored when the template was made (Node.js's, by the fixture).
  StoreEventEmitterPrototype(isolate(), Run(kNodeEmitterPrototype).As<v8::Object>());
  // The beacon was wrapped in SetUp, before the prototype was swapped for one without an on
  // method, and it still reaches Node.js's methods.
  EXPECT_TRUE(Run("typeof beacon.on === 'function' && typeof beacon.emit === 'function'")
                  ->BooleanValue(isolate()));
}

TEST_F(EventsTest, EmitDeliversTheEventAndConvertedValues) {
  // A function expression and not an arrow, so that this is the emitter and can be compared with
  // the beacon.
  Run(R"(
    globalThis.seen = null;
    beacon.on('ping', function (event, text, number, flag, list) {
      seen = [this === beacon, typeof event.preventDefault, event.defaultPrevented,
              text, number, flag, list];
    });
  )");
  // The native values arrive after the event object, each as its script counterpart. The answer is
  // false because the listener leaves the default alone.
  EXPECT_FALSE(beacon_->Emit("ping", std::string("hello"), 42, true,
                             std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Json("seen"), R"([true,"function",false,"hello",42,true,["a","b"]])");
}

TEST_F(EventsTest, PreventDefaultAndThrowingListeners) {
  struct Case {
    const char* listener;
    bool prevented;
    const char* uncaught;
  };
  // Assigning to defaultPrevented does not take back an earlier preventDefault, and neither does a
  // throw afterwards. A throw alone does not prevent the default.
  const Case cases[] = {
      {nullptr, false, "[]"},
      {"(event) => {}", false, "[]"},
      {"(event) => event.preventDefault()", true, "[]"},
      {"(event) => { event.preventDefault(); event.defaultPrevented = false; }", true, "[]"},
      {"(event) => { throw new Error('listener failed'); }", false, R"(["listener failed"])"},
      {"(event) => { event.preventDefault(); throw new Error('after'); }", true, R"(["after"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listener ? c.listener : "no listener");
    // Drops the listener and the errors of the previous case, since all cases share one beacon and
    // one list.
    Run("beacon.removeAllListeners('close'); uncaught.length = 0;");
    if (c.listener) Run("beacon.on('close', " + std::string(c.listener) + ");");
    EXPECT_EQ(beacon_->Emit("close"), c.prevented);
    EXPECT_EQ(Json("uncaught"), c.uncaught);
  }
}

TEST_F(EventsTest, OneTimeFunctionArgument) {
  int calls = 0;
  Run(R"(
    globalThis.second = null;
    beacon.on('ask', (event, reply) => {
      reply();
      try { reply(); } catch (error) { second = error.message; }
    });
  )");
  // The listener calls reply twice. The first call reaches the counter; the second throws inside
  // script, where the listener catches it and keeps the message.
  beacon_->Emit("ask", NativeFunctionCallback(platform::base::BindRepeating(
                           [](int* calls, platform::binding::ScriptArguments*) { ++*calls; },
                           &calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(V8ToString(isolate(), Run("second")), kOneTimeCallbackError);
}

TEST_F(EventsTest, ObjectDestroyedByItsListenerLivesUntilTheOutermostEmitReturns) {
  SetGlobal("Widget", Widget::MakeConstructor(isolate()));
  SetGlobal("liveWidgets",
            NativeCallbackToFunction(isolate(),
                                     platform::base::BindRepeating(
                                         [](platform::binding::ScriptArguments* args) {
                                           args->Return(Widget::live);
                                         }),
                                     /*one_time=*/false));
  // The widget is destroyed from the inner listener while two emits are on the stack. It has to
  // stay alive until the outer one returns, though script is refused any further use of it at
  // once.
  Run(R"(
    globalThis.w = new Widget();
    globalThis.log = [];
    w.on('outer', () => {
      log.push('inner emitted: ' + w.fire('inner'));
      log.push('destroyed: ' + w.isDestroyed() + ', live: ' + liveWidgets());
      try { w.fire('again'); } catch (error) { log.push(error.message); }
    });
    w.on('inner', () => { w.destroy(); w.destroy(); log.push('live: ' + liveWidgets()); });
  )");
  // Taken after the script ran, so the count already includes w.
  const int before = Widget::live;
  // This pointer dangles once Fire has returned, so the checks after that use only the counter and
  // the script wrapper.
  Widget* widget = UnwrapNativeObject<Widget>(isolate(), Run("w"));
  ASSERT_NE(widget, nullptr);
  EXPECT_FALSE(widget->Fire("outer"));
  EXPECT_EQ(Widget::live, before - 1) << "deleted once the outer emit returned";
  // The inner listener's line comes first, because fire('inner') has to finish before the text
  // around it can be pushed. Both counts equal the starting value: the deletion has not happened
  // yet, and the second destroy changed nothing.
  EXPECT_EQ(Json("log"), R"(["live: )" + std::to_string(before) +
                             R"(","inner emitted: false","destroyed: true, live: )" +
                             std::to_string(before) + R"(",")" +
                             std::string(kDestroyedObjectError) + R"("])");
  // The wrapper outlives its widget and can still answer this question, whereas fire raised the
  // destroyed-object error.
  EXPECT_TRUE(Run("w.isDestroyed()")->BooleanValue(isolate()));

  // Outside an emit the destroy method deletes at once.
  Run("globalThis.plain = new Widget(); plain.destroy();");
  // The new widget raised the count by one and destroy lowered it again at once, so it stands
  // where it was before.
  EXPECT_EQ(Widget::live, before - 1);
}

TEST_F(EventsTest, CallObjectMethodAndNamedEvents) {
  v8::Local<v8::Object> target = Run(R"(({
    sum(a, b) { return a + b; },
    fail() { throw new Error('method failed'); },
  }))").As<v8::Object>();
  EXPECT_EQ(CallObjectMethod(isolate(), target, "sum",
                             {v8::Number::New(isolate(), 2), v8::Number::New(isolate(), 3)})
                ->Int32Value(context())
                .FromJust(),
            5);
  v8::Local<v8::Value> failed = CallObjectMethod(isolate(), target, "fail", {});
  // A method that throws gives false and not an empty handle, so the result can be used without a
  // check. The error goes to the uncaught-exception listener.
  EXPECT_TRUE(failed->IsFalse());
  EXPECT_EQ(Json("uncaught"), R"(["method failed"])");

  // Named events carry no event object.
  Run(R"(
    globalThis.named = [];
    beacon.on('loaded', (...args) => named.push(args.length));
    beacon.on('message', (...args) => named.push(args));
  )");
  v8::Local<v8::Object> wrapper = Run("beacon").As<v8::Object>();
  // Node.js's emit returns true when the event had listeners. This has nothing to do with
  // preventing a default, unlike the answer of Emit.
  EXPECT_TRUE(EmitNamedEvent(isolate(), wrapper, "loaded")->IsTrue()) << "emit's own answer";
  EmitNamedEventWithValue(isolate(), wrapper, "message", StringToV8(isolate(), "data"));
  // The first listener received no arguments at all and the second just the value, so neither was
  // handed an event in front.
  EXPECT_EQ(Json("named"), R"([0,["data"]])");
}

TEST_F(EventsTest, NothingIsCalledOutsideANodeContext) {
  // A context made straight from the engine has no Node.js environment attached, which is the
  // condition under test.
  v8::Local<v8::Context> bare = v8::Context::New(isolate());
  v8::Local<v8::Object> target;
  {
    v8::Context::Scope scope(bare);
    target = v8::Script::Compile(bare, StringToV8(isolate(), "({ m() { globalThis.called = true; } })"))
                 .ToLocalChecked()
                 ->Run(bare)
                 .ToLocalChecked()
                 .As<v8::Object>();
  }
  // The target's method is never entered. The caller gets the same false as for a method that
  // threw.
  EXPECT_TRUE(CallObjectMethod(isolate(), target, "m", {})->IsFalse());
  v8::Context::Scope scope(bare);
  // The method would have set this global in its own context, so undefined shows that its body did
  // not run.
  EXPECT_TRUE(bare->Global()->Get(bare, StringToV8(isolate(), "called")).ToLocalChecked()->IsUndefined());
}

TEST_F(EventsTest, ModuleFunctionsAreOfTheRuntimesFamily) {
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  // The unary plus turns the lambda into a plain function pointer, from which the signature can be
  // deduced.
  ASSERT_TRUE(SetModuleFunction(exports, "add", +[](int32_t a, int32_t b) { return a + b; }));
  ASSERT_TRUE(SetModuleFunction(
      exports, "answer",
      platform::base::BindRepeating([](int32_t base, v8::Isolate* isolate) -> v8::Local<v8::Value> {
        // The isolate is supplied by the binding and takes up no script argument, so answer(1)
        // passes 1 as the base and returns 1 + 42 = 43.
        return v8::Number::New(isolate, base + 42);
      })));
  ASSERT_TRUE(SetModuleFunction(
      ScriptDictionary(isolate(), exports), "paths",
      +[](platform::binding::ScriptArguments* args, int32_t count) {
        std::vector<platform::base::FilePath> paths;
        for (int32_t i = 0; i < count; ++i)
          paths.emplace_back("/tmp/" + std::to_string(i));
        // Hands the list to script as an array of strings. A count of 0 gives an empty array and
        // not undefined.
        SetReturnPathList(args, std::move(paths));
      }));
  SetGlobal("binding", exports);
  EXPECT_EQ(Json("[binding.paths(0), binding.paths(2)]"), R"([[],["/tmp/0","/tmp/1"]])");
  EXPECT_EQ(Run("binding.add(2, 3)")->Int32Value(context()).FromJust(), 5);
  EXPECT_EQ(Run("binding.answer(1)")->Int32Value(context()).FromJust(), 43);
  EXPECT_EQ(V8ToString(isolate(), Run("binding.add.name")), "add");
  // A missing argument is not filled in with undefined and then converted; the call fails with its
  // own message.
  EXPECT_EQ(RunExpectingError("binding.add(2)"),
            "TypeError: " + std::string(platform::binding::kInsufficientArguments));
  // The function returns a number, which new discards in favour of the freshly made object, hence
  // the instanceof check.
  EXPECT_TRUE(Run("new binding.add(2, 3) instanceof binding.add")->BooleanValue(isolate()))
      << "new is not refused";
}

// Uses plain TEST, so no fixture stores a prototype first. GoogleTest runs suites whose names end
// in DeathTest before the others, so the tests above have not stored one either.
TEST(EventsDeathTest, EmitterTemplateBeforeThePrototypeStopsTheProcess) {
  EXPECT_DEATH(
      {
        v8::Isolate* isolate = test::ScriptTestEnvironment::Get()->isolate();
        v8::HandleScope scope(isolate);
        GetEventEmitterTemplate(isolate);
      },
      "never stored");
}

}  // namespace
}  // namespace brivanel
