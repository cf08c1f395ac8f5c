// Bound native methods: argument order and conversion, the error rules and
// their texts, `new`, and the lifetime of what a binding holds.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <node.h>
#include <uv.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/names.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/isolate_host.h"
#include "platform/binding/isolate_holder.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::binding::kIllegalInvocation;
using platform::binding::kInsufficientArguments;
using platform::binding::kPropertyAccessorError;
using platform::binding::kWrongReceiverPrefix;
using test::ScriptTest;

// Turns a bare message constant into the text RunExpectingError gives back, which starts with the
// error's class name, as in "TypeError: c.add is not a constructor".
std::string TypeError(std::string_view text) { return "TypeError: " + std::string(text); }

// A class built with the binding library's object-template builder.
class Counter : public PlatformWrappable<Counter> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;
  // Constructions minus destructions. The isolate test compares it with an earlier reading to
  // prove that a wrapped counter was deleted.
  static int live;

  Counter() { ++live; }
  ~Counter() override { --live; }

  const char* GetTypeName() override { return "Counter"; }

  // Cuts b toward zero and returns the running total, so results depend on the earlier calls on
  // the same counter: from 0, add(2, 3.5) gives 0 + 2 + 3 = 5.
  int Add(int a, double b) { return total_ += a + static_cast<int>(b); }
  std::string Label(const std::string& prefix) { return prefix + std::to_string(total_); }
  int total() { return total_; }
  void set_total(int value) { total_ = value; }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override {
    // Two methods, a getter and a setter make four native callbacks. The isolate test counts on
    // that number, so adding a member here means changing its sum.
    return ClassBuilder(isolate)
        .SetMethod("add", &Counter::Add)
        .SetMethod("label", &Counter::Label)
        .SetProperty("total", &Counter::total, &Counter::set_total);
  }

 private:
  int total_ = 0;
};
platform::binding::WrapperInfo Counter::kWrapperInfo{"Counter"};
int Counter::live = 0;

class Other : public PlatformWrappable<Other> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;
};
platform::binding::WrapperInfo Other::kWrapperInfo{"Other"};

class BoundMethodTest : public ScriptTest {
 protected:
  // The global keeps the wrapper reachable, so a collection cannot take the counter while a test
  // uses the returned pointer. Once a test deletes the counter itself, the pointer is dead but the
  // global still names the wrapper.
  Counter* MakeCounter(const char* global_name) {
    auto* counter = new Counter();
    SetGlobal(global_name, counter->GetWrapper(isolate()).ToLocalChecked());
    return counter;
  }
};

TEST_F(BoundMethodTest, ConvertsArgumentsInOrderAndTheResultBack) {
  MakeCounter("c");
  EXPECT_EQ(Run("c.add(2, 3.5)")->Int32Value(context()).FromJust(), 5);
  // The total was 5, so 5 + 1 + 1 = 7. A surplus script argument is dropped without an error.
  EXPECT_EQ(Run("c.add(1, 1, 'extra ignored')")->Int32Value(context()).FromJust(), 7);
  std::string error;
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("c.label('n=')")), "n=7");
  // Assignment goes through set_total, which replaces the running total rather than adding to it.
  Run("c.total = 40");
  EXPECT_EQ(Run("c.total")->Int32Value(context()).FromJust(), 40);
}

TEST_F(BoundMethodTest, ArgumentErrors) {
  MakeCounter("c");
  // A second native class, so that the receiver check has to tell one wrapped class from another
  // and not just native objects from plain ones.
  auto* other = new Other();
  SetGlobal("o", other->GetWrapper(isolate()).ToLocalChecked());
  // Indexes in the expected texts count script arguments from 0 and leave out the receiver; for a
  // property assignment the assigned value is argument 0. Conversion is strict: the string '1' is
  // refused for an int, and the number 5 for a string.
  struct Case {
    const char* source;
    std::string error;
  } cases[] = {
      {"c.add(1)", TypeError(kInsufficientArguments)},
      {"c.add()", TypeError(kInsufficientArguments)},
      {"c.add('1', 2)",
       TypeError("Error processing argument at index 0, conversion failure from string")},
      {"c.add(1, {})",
       TypeError("Error processing argument at index 1, conversion failure from object")},
      {"c.label(5)",
       TypeError("Error processing argument at index 0, conversion failure from number")},
      {"c.add.call({}, 1, 2)", TypeError(std::string(kWrongReceiverPrefix) + "Counter")},
      {"c.add.call(o, 1, 2)", TypeError(std::string(kWrongReceiverPrefix) + "Counter")},
      {"Object.getOwnPropertyDescriptor(Object.getPrototypeOf(c), 'total') ? 0 :"
       " Object.getOwnPropertyDescriptor(c, 'total') ? 0 : 0; c.total = 'x'",
       TypeError("Error processing argument at index 0, conversion failure from string")},
  };
  // One counter serves all the cases, since each of them has to fail before the bound member runs.
  for (const Case& c : cases) EXPECT_EQ(RunExpectingError(c.source), c.error) << c.source;
  delete other;
}

TEST_F(BoundMethodTest, StopsAtTheFirstFailingArgument) {
  MakeCounter("c");
  // The second argument's valueOf would run if conversion went on after the
  // first failure.
  Run("globalThis.touched = false;");
  EXPECT_EQ(RunExpectingError("c.add('x', {valueOf() { touched = true; return 1; }})"),
            TypeError("Error processing argument at index 0, conversion failure from string"));
  // Setting the global to false beforehand matters: reading an undeclared name would throw instead
  // of giving a value to test.
  EXPECT_FALSE(Run("touched")->BooleanValue(isolate()));
}

TEST_F(BoundMethodTest, BuilderMethodsRefuseNew) {
  MakeCounter("c");
  // This text is V8's own and names the callee as written in the source, so it is spelled out here
  // instead of coming from a binding constant.
  EXPECT_EQ(RunExpectingError("new c.add(1, 2)"), "TypeError: c.add is not a constructor");
}

TEST_F(BoundMethodTest, DeletedNativeObjectLeavesADestroyedWrapper) {
  Counter* counter = MakeCounter("c");
  // Deleted from the native side while the global still holds the wrapper, so script is left with
  // an object that has nothing behind it.
  delete counter;
  EXPECT_TRUE(platform::binding::IsWrapperDestroyed(Run("c").As<v8::Object>()));
  // The builder's family performs no destroyed check: the receiver no longer
  // converts, which reads as a wrong receiver.
  EXPECT_EQ(RunExpectingError("c.add(1, 2)"),
            TypeError(std::string(kWrongReceiverPrefix) + "Counter"));
}

// The runtime's own family: a destroyed receiver is reported as such, and
// `new` goes through the argument rules.
TEST_F(BoundMethodTest, RuntimeFamilyChecksTheReceiverFirst) {
  // The Counter* parameter is filled from `this`, so script passes x alone: named.call(c, 4) runs
  // Add(4, 0).
  v8::Local<v8::FunctionTemplate> with_name = CreateMethodTemplate<int(Counter*, int)>(
      isolate(), platform::base::BindRepeating([](Counter* c, int x) { return c->Add(x, 0); }),
      BoundMethodOptions{true, "Counter"});
  // The same function with no type name to put in the message; a wrong receiver then gives the
  // general illegal invocation text.
  v8::Local<v8::FunctionTemplate> without_name = CreateMethodTemplate<int(Counter*, int)>(
      isolate(), platform::base::BindRepeating([](Counter* c, int x) { return c->Add(x, 0); }),
      BoundMethodOptions{true, nullptr});
  SetGlobal("named", with_name->GetFunction(context()).ToLocalChecked());
  SetGlobal("unnamed", without_name->GetFunction(context()).ToLocalChecked());
  Counter* counter = MakeCounter("c");
  auto* other = new Other();
  SetGlobal("o", other->GetWrapper(isolate()).ToLocalChecked());
  EXPECT_EQ(Run("named.call(c, 4)")->Int32Value(context()).FromJust(), 4);
  // The Other object is alive, so it gets past the destroyed check and fails only when it is
  // converted to Counter*.
  EXPECT_EQ(RunExpectingError("named.call(o, 1)"),
            TypeError(std::string(kWrongReceiverPrefix) + "Counter"));
  EXPECT_EQ(RunExpectingError("unnamed.call(o, 1)"), TypeError(kIllegalInvocation));
  EXPECT_EQ(RunExpectingError("named.call({}, 1)"), TypeError(kDestroyedObjectError))
      << "an object without internal fields counts as destroyed";
  // Unlike the builder's methods, this function accepts `new`. The receiver is then a fresh object
  // with no native object behind it, which the first check reports as destroyed.
  EXPECT_EQ(RunExpectingError("new named(1)"), TypeError(kDestroyedObjectError));
  delete counter;
  Run("globalThis.touched = false;");
  // This is the wrapper that worked with 4 above. With its counter gone, the call must end at the
  // receiver check, before the argument is looked at.
  EXPECT_EQ(RunExpectingError("named.call(c, {valueOf() { touched = true; return 1; }})"),
            TypeError(kDestroyedObjectError));
  EXPECT_FALSE(Run("touched")->BooleanValue(isolate()));
  delete other;
}

TEST_F(BoundMethodTest, PropertyGetterFailureUsesTheAccessorText) {
  // A getter whose only parameter is a script argument: a property call has
  // none to give.
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate());
  // The getter flag selects the accessor text; a plain method short of arguments reports
  // kInsufficientArguments, as ArgumentErrors shows.
  templ->SetAccessorProperty(
      platform::binding::StringToSymbol(isolate(), "value"),
      platform::binding::CreateFunctionTemplateWithPolicy<PlatformBindingPolicy, int(int)>(
          isolate(), platform::base::BindRepeating([](int x) { return x; }), {},
          v8::ConstructorBehavior::kThrow, /*is_property_getter=*/true));
  SetGlobal("p", templ->NewInstance(context()).ToLocalChecked());
  EXPECT_EQ(RunExpectingError("p.value"), TypeError(kPropertyAccessorError));
}

// V8 keeps a function made from a template for the life of its context, so
// what frees a class's holders in practice is the template going unused or
// the isolate going away.
TEST_F(BoundMethodTest, HolderIsFreedWhenItsTemplateIsCollected) {
  auto bound = std::make_shared<int>(7);
  // A weak pointer does not keep the value alive. After the move below, the callback has the one
  // strong reference, so expiry proves that the bound state was destroyed.
  std::weak_ptr<int> watch = bound;
  {
    // Ends the template's local handle before the collection. In the enclosing scope the handle
    // would keep the template, and with it the holder, alive.
    v8::HandleScope scope(isolate());
    CreateMethodTemplate<int()>(
        isolate(),
        platform::base::BindRepeating([](const std::shared_ptr<int>& v) { return *v; },
                                      std::move(bound)),
        {});
  }
  CollectGarbage();
  EXPECT_TRUE(watch.expired()) << "the holder and its bound state must be gone";
}

TEST(BoundMethodIsolateTest, DisposingTheIsolateDeletesEveryCellOnce) {
  // Baselines are taken first because other tests in the same process may have left holders or
  // counters alive; the checks below compare differences.
  const int before = platform::binding::CallbackHolderBase::LiveCountForTesting();
  const int counters_before = Counter::live;
  std::vector<std::weak_ptr<int>> watches;
  node::MultiIsolatePlatform* platform = test::ScriptTestEnvironment::Get()->host()->platform();
  // Must outlive the isolate's registration. uv_loop_close fails while handles are still open, so
  // the end of the test retries it, running the loop between tries, at most 100 times so that a
  // stuck handle cannot hang the run.
  uv_loop_t loop;
  uv_loop_init(&loop);
  v8::Isolate* isolate = v8::Isolate::Allocate();
  // Registered between allocation and the creation of the holder, so the platform already knows
  // the isolate when V8 starts asking for its task runner.
  platform->RegisterIsolate(isolate, &loop);
  auto holder = std::make_unique<platform::binding::IsolateHolder>(
      isolate, nullptr, platform::binding::IsolateHolder::AccessMode::kSingleThread,
      platform::binding::IsolateHolder::IsolateType::kEmbedder);
  {
    // These scopes must all be left before the holder is reset, because an isolate cannot be
    // disposed of while it is entered.
    v8::Isolate::Scope isolate_scope(isolate);
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);
    for (int i = 0; i < 3; ++i) {
      auto bound = std::make_shared<int>(i);
      // The weak pointer has to be taken before the move, which leaves `bound` empty.
      watches.push_back(bound);
      v8::Local<v8::FunctionTemplate> templ = CreateMethodTemplate<int()>(
          isolate,
          platform::base::BindRepeating([](const std::shared_ptr<int>& v) { return *v; },
                                        std::move(bound)),
          {});
      // Instantiated and kept by the context until the isolate goes.
      CHECK(context->Global()
                ->Set(context, platform::binding::StringToV8(isolate, "f" + std::to_string(i)),
                      templ->GetFunction(context).ToLocalChecked())
                .FromJust());
    }
    // A wrapped object still reachable from script when the isolate goes.
    auto* counter = new Counter();
    CHECK(context->Global()
              ->Set(context, platform::binding::StringToV8(isolate, "counter"),
                    counter->GetWrapper(isolate).ToLocalChecked())
              .FromJust());
    // Counted while the context still holds everything: 3 functions + 4 counter callbacks = 7
    // above the baseline.
    EXPECT_EQ(platform::binding::CallbackHolderBase::LiveCountForTesting(), before + 3 + 4)
        << "three functions, and the counter's two methods and two accessors";
  }
  platform->UnregisterIsolate(isolate);
  // Everything expected below follows from this reset: the test itself deletes neither the counter
  // nor a holder.
  holder.reset();
  // The platform closes its handles on the loop: let them finish closing.
  for (int i = 0; i < 100 && uv_loop_close(&loop) != 0; ++i) uv_run(&loop, UV_RUN_NOWAIT);
  for (const auto& watch : watches) EXPECT_TRUE(watch.expired());
  EXPECT_EQ(Counter::live, counters_before) << "wrapped objects go with their isolate";
  // A cell deleted twice would have crashed or driven the count below.
  EXPECT_EQ(platform::binding::CallbackHolderBase::LiveCountForTesting(), before);
}

}  // namespace
}  // namespace brivanel
