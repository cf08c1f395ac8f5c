// The view object's script layout under the sanitizers: a layout function
// that replaces its own layout manager or takes children away while the
// toolkit runs it must leave nothing in use that is freed. The views are
// still alive when the binary's isolate is disposed, so their script
// handles must go before it.
#include "browser/api/view/view.h"

#include <gtest/gtest.h>

#include "browser/api/view/view_names.h"
#include "common/api/event_emitter_module.h"
#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

class ViewTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    SetGlobal("View", View::GetConstructor(isolate()));
    SetGlobal("T", Run(std::string("({ add: '") + std::string(kAddChildViewMember) +
                       "', remove: '" + std::string(kRemoveChildViewMember) + "', layout: '" +
                       std::string(kSetLayoutMember) + "', setBounds: '" +
                       std::string(kSetBoundsMember) + "', getBounds: '" +
                       std::string(kGetBoundsMember) + "', fn: '" +
                       std::string(kLayoutFunctionKey) + "', size: '" + std::string(kSizeKey) +
                       "', layouts: '" + std::string(kChildLayoutsKey) + "', view: '" +
                       std::string(kChildViewKey) + "', bounds: '" + std::string(kBoundsKey) +
                       "' })"));
  }

  std::string Json(std::string_view expression) {
    return platform::binding::V8ToString(
        isolate(), Run("JSON.stringify(" + std::string(expression) + ")"));
  }
};

TEST_F(ViewTest, LayoutFunctionThatReplacesItselfDuringThePass) {
  Run(R"(
    globalThis.rect = (x, y, width, height) => ({ x, y, width, height });
    globalThis.answer = (entries) =>
        ({ [T.size]: { width: 1, height: 1 }, [T.layouts]: entries });

    // Replaced and a child removed while the host lays itself out.
    const host = new View();
    const a = new View(), b = new View();
    host[T.add](a);
    host[T.add](b);
    host[T.layout]({ [T.fn]: () => {
      host[T.layout]({});
      host[T.remove](a);
      return answer([{ [T.view]: a, [T.bounds]: rect(3, 3, 3, 3) },
                     { [T.view]: b, [T.bounds]: rect(9, 9, 9, 9) }]);
    } });
    host[T.setBounds](rect(0, 0, 100, 50));
    globalThis.pass = [a[T.getBounds](), b[T.getBounds]()];

    // Replaced while a flex parent asks it for its preferred size.
    const outer = new View(), inner = new View();
    outer[T.add](inner);
    inner[T.layout]({ [T.fn]: () => {
      inner[T.layout]({});
      return answer([]);
    } });
    outer[T.layout]({});
    outer[T.setBounds](rect(0, 0, 100, 50));
    globalThis.measured = inner[T.getBounds]().width;
  )");
  EXPECT_EQ(Json("pass"),
            R"([{"x":0,"y":0,"width":0,"height":0},{"x":9,"y":9,"width":9,"height":9}])");
  EXPECT_EQ(Json("measured"), "1");
}

}  // namespace
}  // namespace brivanel
