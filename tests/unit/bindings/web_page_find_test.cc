// A page's find members on the scripted renderer: request ids (and their
// wrap after the largest), the options the renderer hears, the one event
// of a final reply, the errors that send nothing, stop actions, and a
// renderer that answers a request it was never sent.
#include <climits>
#include <string>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/web_page_find_names.h"
#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

namespace content = platform::content;

// Runs the find members from script on a page served by the scripted renderer. What the renderer
// heard is read from renderers_ after RunUntilIdle has let requests and replies through.
class WebPageFindTest : public test::ScriptedPageTest {
 protected:
  // Turns a script expression's value into JSON text, so that ids, booleans and nested arrays can
  // be compared as one string.
  std::string Json(const std::string& code) {
    return platform::binding::V8ToString(isolate(), Run("JSON.stringify(" + code + ")"));
  }
  static std::string Q(std::string_view text) { return "'" + std::string(text) + "'"; }
};

TEST_F(WebPageFindTest, IdsOptionsAndTheFinalEvent) {
  LoadedPage();
  renderers_.SetFindMatches(4);
  Run("globalThis.results = []; page.on(" + Q(kPageFoundInPageEvent) +
      ", (e, r) => results.push([r." + std::string(kFindRequestIdKey) + ", r." +
      std::string(kFindMatchesKey) + ", r." + std::string(kFindActiveMatchOrdinalKey) + ", r." +
      std::string(kFindFinalUpdateKey) + "]));");
  const std::string find = "page." + std::string(kFindInPageMethod);
  // All three calls return their ids before the loop runs, so an id does not depend on a reply.
  // The second call turns each default around; the third shows that an empty options object means
  // the same as none.
  EXPECT_EQ(Json("[" + find + "('a'), " + find + "('b', {" + std::string(kFindForwardOption) +
                 ": false, " + std::string(kFindMatchCaseOption) + ": true, " +
                 std::string(kFindNewSessionOption) + ": false}), " + find + "('c', {})]"),
            "[1,2,3]");
  // A refused request uses no id and sends nothing.
  std::string error;
  Run(find + "('')", &error);
  EXPECT_NE(error.find(kFindEmptyTextError), std::string::npos) << error;
  EXPECT_EQ(Json(find + "('d')"), "4");
  RunUntilIdle();
  EXPECT_EQ(Json("results"), "[[1,4,1,true],[2,4,1,true],[3,4,1,true],[4,4,1,true]]");
  const auto& finds = renderers_.finds();
  // Stops the test on any other count, since the loop below indexes the four expected entries by
  // finds.size().
  ASSERT_EQ(finds.size(), 4u);
  struct Expected {
    bool forward, match_case, new_session;
  } expected[] = {{true, false, true}, {false, true, false}, {true, false, true}, {true, false, true}};
  for (size_t i = 0; i < finds.size(); ++i) {
    EXPECT_EQ(finds[i].request_id, static_cast<int32_t>(i + 1));
    EXPECT_EQ(finds[i].forward, expected[i].forward) << i;
    EXPECT_EQ(finds[i].match_case, expected[i].match_case) << i;
    EXPECT_EQ(finds[i].new_session, expected[i].new_session) << i;
  }
}

TEST_F(WebPageFindTest, TheCounterWrapsToOneAfterTheLargestId) {
  WebPage* page = LoadedPage();
  // The next id is INT_MAX; the one after it would overflow and starts again at 1, so three calls
  // give 2147483647, 1, 2 and zero is not handed out.
  page->set_find_request_counter_for_testing(INT_MAX - 1);
  const std::string find = "page." + std::string(kFindInPageMethod) + "('x')";
  EXPECT_EQ(Json("[" + find + ", " + find + ", " + find + "]"),
            "[" + std::to_string(INT_MAX) + ",1,2]");
  RunUntilIdle();
  ASSERT_EQ(renderers_.finds().size(), 3u);
  EXPECT_EQ(renderers_.finds()[1].request_id, 1);
}

TEST_F(WebPageFindTest, StopActionsAndReplacements) {
  LoadedPage();
  const std::string stop = "page." + std::string(kStopFindInPageMethod);
  Run(stop + "(" + Q(kStopFindKeepName) + "); " + stop + "(" + Q(kStopFindActivateName) + "); " +
      stop + "(" + Q(kStopFindClearName) + ");");
  std::string error;
  // The word 'keep' is not an accepted action name: it throws a TypeError and must leave no fourth
  // entry in stop_find_actions.
  Run(stop + "('keep')", &error);
  EXPECT_NE(error.find("TypeError"), std::string::npos) << error;
  Run("page." + std::string(kReplaceMisspellingMethod) + "('hello')");
  RunUntilIdle();
  // In the order of the calls: keep is sent as 1, activate as 2, clear as 0.
  EXPECT_EQ(renderers_.stop_find_actions(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(renderers_.replaced_misspellings(), (std::vector<std::u16string>{u"hello"}));
}

TEST_F(WebPageFindTest, AReplyForARequestNeverSentEndsTheRenderer) {
  WebPage* page = LoadedPage();
  // Taken before the find, because the process is asked for its reason after the renderer was
  // ended.
  content::RenderProcessHost* process = page->web_contents()->GetPrimaryMainFrame()->GetProcess();
  renderers_.SetFindReplyOffset(7);
  Run("globalThis.results = 0; page.on(" + Q(kPageFoundInPageEvent) + ", () => ++results);");
  Run("page." + std::string(kFindInPageMethod) + "('x')");
  RunUntilIdle();
  EXPECT_EQ(process->last_bad_message_reason(), content::BadMessageReason::kFindReply);
  EXPECT_EQ(Json("results"), "0");
}

}  // namespace
}  // namespace brivanel
