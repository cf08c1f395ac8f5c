// Frames as script objects on the scripted renderer: one object per frame,
// script run in a frame reaching its renderer and settling with what it
// answered, and the outcomes a script's promise takes.
#include "browser/api/page/frame_object.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/frame_object_names.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::binding::V8ToString;

class FrameObjectTest : public test::ScriptedPageTest {
 protected:
  // What script sees of the promise's outcome, once the loop is idle.
  std::string Outcome(v8::Local<v8::Value> value) {
    RunUntilIdle();
    v8::Local<v8::Promise> promise = value.As<v8::Promise>();
    if (promise->State() == v8::Promise::kPending) return "pending";
    SetGlobal("settled", promise->Result());
    const bool resolved = promise->State() == v8::Promise::kFulfilled;
    return (resolved ? "resolved " : "rejected ") + V8ToString(isolate(), Run(R"(
      settled instanceof Error
          ? settled.constructor.name + '/' + settled.name + ': ' + settled.message
          : JSON.stringify(settled))"));
  }
};

TEST_F(FrameObjectTest, ScriptReachesTheFramesRendererAndResolvesWithItsAnswer) {
  LoadedPage();
  renderers_.SetExecuteReply(R"({"a":[1,null]})");
  // One object per frame, whichever way it is reached.
  EXPECT_TRUE(Run("page.mainFrame === page.mainFrame && "
                  "page.mainFrame.frames[0].parent === page.mainFrame")
                  ->IsTrue());
  const std::string run = "page.mainFrame." + std::string(kFrameRunScriptMethod);
  EXPECT_EQ(Outcome(Run(run + "('({a:[1,null]})', true)")), R"(resolved {"a":[1,null]})");
  ASSERT_EQ(renderers_.executed().size(), 1u);
  EXPECT_EQ(platform::base::UTF16ToUTF8(renderers_.executed()[0]), "({a:[1,null]})");
  // A gesture flag that is not a boolean runs nothing.
  EXPECT_EQ(RunExpectingError(run + "('1', 1)"), "TypeError: " + std::string(kFrameGestureError));
  EXPECT_EQ(renderers_.executed().size(), 1u);
}

TEST_F(FrameObjectTest, OutcomesOfScriptRunInAFrame) {
  struct Case {
    const char* name;
    content::ExecuteScriptResult (*make)();
    std::string outcome;
  };
  const Case cases[] = {
      {"a completion value",
       [] {
         content::ExecuteScriptResult r;
         r.value = platform::base::Value(2);
         return r;
       },
       "resolved 2"},
      {"a thrown Error keeps its class of Error, name and message",
       [] {
         content::ExecuteScriptResult r;
         r.exception = r.is_error = true;
         r.error_name = "RangeError";
         r.error_message = "x";
         return r;
       },
       "rejected Error/RangeError: x"},
      {"another thrown value rejects as itself",
       [] {
         content::ExecuteScriptResult r;
         r.exception = true;
         r.value = platform::base::Value(5);
         return r;
       },
       "rejected 5"},
      {"no answer: the renderer went",
       [] {
         content::ExecuteScriptResult r;
         r.renderer_gone = true;
         return r;
       },
       "rejected Error/Error: " + std::string(kFrameGoneError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingPromise promise(isolate());
    v8::Local<v8::Promise> handle = promise.GetPromise();
    SettleScriptResult(std::move(promise), c.make());
    EXPECT_EQ(Outcome(handle), c.outcome);
  }
}

}  // namespace
}  // namespace brivanel
