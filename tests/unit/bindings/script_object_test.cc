// Script-object bases: exit clean-up order, tracked ids, the bound wrapper
// of a ScriptObjectBase with its init hook, the destroy methods and their
// class check, and UnwrapNativeObject.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/names.h"
#include "common/bindings/script_object_base.h"
#include "browser/api/window/top_level_window_id.h"
#include "browser/ui/host_window.h"
#include "platform/base/supports_user_data.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using test::ScriptTest;

// Where Member destructors write their names. It points at a vector local to the test, so it must
// be set before the first Member dies and cleared once none is left.
std::vector<std::string>* g_destroyed = nullptr;

// Records its own destruction and can make another member while the clean-up is under way.
class Member : public ExitCleanupMember {
 public:
  explicit Member(std::string name, bool spawn_on_destroy = false)
      : name_(std::move(name)), spawn_(spawn_on_destroy) {}
  ~Member() override {
    g_destroyed->push_back(name_);
    // The child is made without the spawn flag, so the chain stops after one generation.
    if (spawn_) new Member(name_ + "'s child");
  }

 private:
  std::string name_;
  bool spawn_;
};

// Members are made in the order A, B, early, C. Deleting early by hand takes it off the list,
// which leaves three more than before. DestroyAll then takes C and B; B's destructor adds a child,
// which is now the newest and so goes before A.
TEST(ExitCleanupTest, DestroysNewestFirstIncludingMembersMadeDuringCleanup) {
  std::vector<std::string> destroyed;
  g_destroyed = &destroyed;
  // Other code in the process may have registered members already, so the first count is compared
  // with this one. After DestroyAll the count is exactly 0, as those go too.
  const size_t before = ExitCleanupMember::CountForTesting();
  new Member("A");
  new Member("B", /*spawn_on_destroy=*/true);
  auto* early = new Member("early");
  new Member("C");
  delete early;
  EXPECT_EQ(ExitCleanupMember::CountForTesting(), before + 3);
  ExitCleanupMember::DestroyAll();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"early", "C", "B", "B's child", "A"}));
  EXPECT_EQ(ExitCleanupMember::CountForTesting(), 0u);
  g_destroyed = nullptr;
}

// Reports its deletion through a flag owned by the test, which can be read after the object itself
// is gone.
class Tracked : public TrackedApiObject {
 public:
  explicit Tracked(int32_t id, bool* gone) : gone_(gone) { set_id(id); }
  ~Tracked() override { *gone_ = true; }

 private:
  bool* gone_;
};

// Run in a fresh child: the first id of a process.
TEST(TrackedApiObjectChild, DISABLED_FirstWindowIdIsOne) {
  EXPECT_EQ(TakeNextTopLevelWindowId(), 1);
}

TEST(TrackedApiObjectTest, WindowIdsStartAtOneAndAreNeverReused) {
  std::string output;
  // Ids are counted for the whole process, and earlier tests here may have taken some. Only a new
  // process can show that the first one is 1.
  EXPECT_EQ(test::RunInChildProcess("TrackedApiObjectChild.DISABLED_FirstWindowIdIsOne", {},
                                    &output),
            0)
      << output;
  bool gone = false;
  Tracked first(TakeNextTopLevelWindowId(), &gone);
  Tracked second(TakeNextTopLevelWindowId(), &gone);
  EXPECT_GE(first.id(), 1);
  // Here only the step matters: if first gets 7, second must get 8.
  EXPECT_EQ(second.id(), first.id() + 1);
  HostWindow window;
  // Zero stands for no id, which is why real ids must start at 1.
  EXPECT_EQ(TrackedApiObject::IdFromPlatformObject(&window), 0) << "a window never given an id";
  first.AttachIdTo(&window);
  second.AttachIdTo(&window);
  EXPECT_EQ(TrackedApiObject::IdFromPlatformObject(&window), second.id())
      << "the later record replaces";
}

TEST(TrackedApiObjectTest, IdsOnPlatformObjectsAndDestroyClosures) {
  bool gone = false;
  // Allocated without an owner because the destroy closure deletes it.
  auto* tracked = new Tracked(42, &gone);
  platform::base::SupportsUserData window, never_tracked;
  tracked->AttachIdTo(&window);
  EXPECT_EQ(TrackedApiObject::IdFromPlatformObject(&window), 42);
  EXPECT_EQ(TrackedApiObject::IdFromPlatformObject(&never_tracked), 0);
  EXPECT_EQ(TrackedApiObject::IdFromPlatformObject(nullptr), 0);

  platform::base::OnceClosure first = tracked->MakeDestroyClosure();
  // Both closures are made while the object lives. Running the first deletes it, so the second
  // must notice that and not keep a plain pointer.
  platform::base::OnceClosure second = tracked->MakeDestroyClosure();
  std::move(first).Run();
  EXPECT_TRUE(gone);
  std::move(second).Run();  // The object is gone: nothing happens.
}

// A class of the runtime's own family: its constructor binds the native
// object to the new wrapper, and its prototype has the destroy methods.
class Widget : public ScriptObjectBase {
 public:
  // Names ScriptObjectBase's record as its parent, so a Widget can be unwrapped as a Widget or as
  // the base.
  static const platform::binding::WrapperInfo kWrapperInfo;
  // The number of native objects in existence, by which the tests see when a wrapper's native side
  // is deleted. Tests compare it with an earlier reading, as widgets of earlier tests may still
  // await collection.
  static int live;

  Widget() { ++live; }
  ~Widget() override { --live; }
  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  int value = 5;

  // Builds the script class from its parts: a constructor that makes and binds a native Widget,
  // the destroy methods, and two methods of its own. The constructor keeps no pointer to the new
  // Widget; it is deleted through destroy or when its wrapper is collected.
  static v8::Local<v8::Function> MakeConstructor(v8::Isolate* isolate) {
    v8::Local<v8::FunctionTemplate> constructor = v8::FunctionTemplate::New(
        isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
          platform::binding::ScriptArguments args(info);
          (new Widget())->InitWithArgs(&args);
        });
    constructor->SetClassName(platform::binding::StringToSymbol(isolate, "Widget"));
    // Must be set on the template before instances are made, since the binding uses these internal
    // fields of each wrapper.
    constructor->InstanceTemplate()->SetInternalFieldCount(
        platform::binding::kNumberOfWrapperFields);
    InstallDestroyMethods(isolate, constructor);
    PrototypeBuilder(isolate, constructor->PrototypeTemplate())
        .SetMethod("getValue", +[](Widget* widget) { return widget->value; })
        .SetMethod("destroyThenRead", +[](Widget* widget) {
          widget->Destroy();
          return widget->value;  // Still here until the call returns.
        });
    return constructor->GetFunction(isolate->GetCurrentContext()).ToLocalChecked();
  }
};
const platform::binding::WrapperInfo Widget::kWrapperInfo{"Widget", &ScriptObjectBase::kWrapperInfo};
int Widget::live = 0;

// A sibling of Widget with the same parent, used to show that sharing a base is not enough to be
// unwrapped as the other class.
class Gadget : public ScriptObjectBase {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;
  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }
};
const platform::binding::WrapperInfo Gadget::kWrapperInfo{"Gadget", &ScriptObjectBase::kWrapperInfo};

// An object of someone else's with internal fields (an addon's, say).
class Foreign : public PlatformWrappable<Foreign> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;
  static int live;
  Foreign() { ++live; }
  ~Foreign() override { --live; }
};
// Has no parent record, so it lies outside the ScriptObjectBase family although it uses the same
// kind of wrapper.
platform::binding::WrapperInfo Foreign::kWrapperInfo{"Foreign"};
int Foreign::live = 0;

class ScriptObjectTest : public ScriptTest {
 protected:
  void SetUp() override {
    SetGlobal("Widget", Widget::MakeConstructor(isolate()));
  }
};

TEST_F(ScriptObjectTest, InitHookRunsOnceAndItsExceptionIsSwallowed) {
  const int before = Widget::live;
  // The hook is found on the subclass's prototype and runs during construction, with the new
  // object as this. Its exception must not escape from new Fancy(), or the global would never be
  // set and getValue could not return 5.
  Run(R"(
    globalThis.calls = [];
    class Fancy extends Widget {}
    Fancy.prototype._init = function () { calls.push(this instanceof Fancy); throw new Error('no'); };
    globalThis.fancy = new Fancy();
  )");
  EXPECT_EQ(Widget::live, before + 1);
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("JSON.stringify(calls)")), "[true]");
  EXPECT_EQ(Run("fancy.getValue()")->Int32Value(context()).FromJust(), 5);
}

TEST_F(ScriptObjectTest, DestroyTwiceDeletesOnceAndLaterCallsSeeADestroyedObject) {
  const int before = Widget::live;
  Run("globalThis.w = new Widget();");
  EXPECT_FALSE(Run("w.isDestroyed()")->BooleanValue(isolate()));
  // The second call finds no native object and does nothing; live falls by one, not two.
  Run("w.destroy(); w.destroy();");
  EXPECT_EQ(Widget::live, before);
  EXPECT_TRUE(Run("w.isDestroyed()")->BooleanValue(isolate()));
  EXPECT_EQ(RunExpectingError("w.getValue()"),
            "TypeError: " + std::string(kDestroyedObjectError));
  // An object that never had a native side also reports itself destroyed and does not throw.
  EXPECT_TRUE(Run("Widget.prototype.isDestroyed.call({})")->BooleanValue(isolate()));
}

// The method asks for its own object's destruction and then reads a field, so deletion has to wait
// until the method has returned 5. By the time Run returns, live is back at its earlier value.
TEST_F(ScriptObjectTest, DestroyAskedForByARunningMethodWaitsForItsReturn) {
  const int before = Widget::live;
  Run("globalThis.doomed = new Widget();");
  EXPECT_EQ(Run("doomed.destroyThenRead()")->Int32Value(context()).FromJust(), 5);
  EXPECT_EQ(Widget::live, before);
  EXPECT_TRUE(Run("doomed.isDestroyed()")->BooleanValue(isolate()));
}

TEST_F(ScriptObjectTest, DestroyLeavesObjectsOfOtherFamiliesAlone) {
  auto* foreign = new Foreign();
  SetGlobal("foreign", foreign->GetWrapper(isolate()).ToLocalChecked());
  // Borrows the method for a receiver of another class. The class check must stop it before
  // anything is deleted.
  Run("Widget.prototype.destroy.call(foreign);");
  EXPECT_EQ(Foreign::live, 1) << "a foreign object's native side must not be deleted";
  EXPECT_FALSE(platform::binding::IsWrapperDestroyed(Run("foreign").As<v8::Object>()));
  // The test made this object and destroy left it alone, so it is deleted by hand. That also
  // brings Foreign::live back to 0, which the exact count above relies on.
  delete foreign;
}

TEST_F(ScriptObjectTest, UnwrapChecksTheClass) {
  v8::Local<v8::Value> widget = Run("new Widget()");
  auto* foreign = new Foreign();
  v8::Local<v8::Value> foreign_wrapper = foreign->GetWrapper(isolate()).ToLocalChecked();
  EXPECT_NE(UnwrapNativeObject<Widget>(isolate(), widget), nullptr);
  // Asking for the base record succeeds through the parent link of Widget's record.
  EXPECT_NE(UnwrapNativeObject(isolate(), widget, &ScriptObjectBase::kWrapperInfo), nullptr);
  EXPECT_EQ(UnwrapNativeObject<Gadget>(isolate(), widget), nullptr);
  EXPECT_EQ(UnwrapNativeObject<Widget>(isolate(), foreign_wrapper), nullptr);
  EXPECT_EQ(UnwrapNativeObject<Widget>(isolate(), Run("({})")), nullptr);
  // Node.js's own native objects have internal fields too; theirs are never
  // taken for a class record.
  v8::Local<v8::Value> port = Run("globalThis.port = new MessageChannel().port1; port");
  // Makes sure the case is a real one: with no internal fields the port would be turned away as
  // easily as a plain object.
  ASSERT_GE(port.As<v8::Object>()->InternalFieldCount(), 1);
  EXPECT_EQ(platform::binding::WrapperInfo::From(port.As<v8::Object>()), nullptr);
  EXPECT_EQ(UnwrapNativeObject<Widget>(isolate(), port), nullptr);
  Run("Widget.prototype.destroy.call(port); port.close();");
  EXPECT_EQ(UnwrapNativeObject<Widget>(isolate(), v8::Number::New(isolate(), 1)), nullptr);
  // The converter used for receivers and arguments goes the same way.
  Widget* out = nullptr;
  EXPECT_FALSE(platform::binding::ConvertFromV8(isolate(), foreign_wrapper, &out));
  EXPECT_TRUE(platform::binding::ConvertFromV8(isolate(), widget, &out));
  delete foreign;
}

TEST_F(ScriptObjectTest, CollectedWrapperDeletesTheNativeObject) {
  // Clears widgets left by earlier tests first. If they went in the later collection instead, live
  // would end below before.
  CollectGarbage();
  const int before = Widget::live;
  // The widgets are made inside a function that keeps no reference to them, so both wrappers can
  // be collected once it returns.
  Run("(function () { new Widget(); new Widget(); })()");
  EXPECT_EQ(Widget::live, before + 2);
  CollectGarbage();
  EXPECT_EQ(Widget::live, before);
}

// The body runs in a child process, so the gadget and the abort do not touch this one. There is no
// fixture here, hence the handle scope made by hand. The two calls pass different wrappers: a
// native object may have only one in its life.
TEST(ScriptObjectDeathTest, BindingTwiceStopsTheProcess) {
  EXPECT_DEATH(
      {
        v8::Isolate* isolate = test::ScriptTestEnvironment::Get()->isolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
        templ->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
        auto* gadget = new Gadget();
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        gadget->InitWith(isolate, templ->NewInstance(context).ToLocalChecked());
        gadget->InitWith(isolate, templ->NewInstance(context).ToLocalChecked());
      },
      "bound twice");
}

TEST_F(ScriptTest, PersistentObjectRefCopiesKeepTheObject) {
  PersistentObjectRef copy;
  {
    // Ends both the original reference and the local handle before the collection, so that copy
    // alone keeps the object alive.
    v8::HandleScope scope(isolate());
    PersistentObjectRef original(isolate(), Run("({answer: 42})").As<v8::Object>());
    copy = original;
  }
  CollectGarbage();
  ASSERT_FALSE(copy.IsEmpty());
  v8::Local<v8::Value> answer =
      copy.Get()->Get(context(), platform::binding::StringToV8(isolate(), "answer")).ToLocalChecked();
  EXPECT_EQ(answer->Int32Value(context()).FromJust(), 42);
}

}  // namespace
}  // namespace brivanel
