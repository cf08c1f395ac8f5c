#include "platform/content/tracing.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/json.h"
#include "platform/content/names.h"
#include "platform/content/trace_coordinator.h"

namespace platform::content {
namespace {

TEST(TraceConfigTest, CategoryFilters) {
  const std::string slow = std::string(kDisabledByDefaultPrefix) + "v8.gc";
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, bool>> groups;
  };
  const Case cases[] = {
      // Nothing named: all but the disabled-by-default ones.
      {"", {{"v8", true}, {"node.fs", true}, {slow, false}}},
      {"*", {{"v8", true}, {slow, false}}},
      // Only exclusions: everything else.
      {"-v8*", {{"v8", false}, {"v8.execute", false}, {"node", true}, {"v8,node", true}}},
      {"node*,-node.fs", {{"node", true}, {"node.fs", false}, {"v8", false}, {"v8,node.fs", false}}},
      // A disabled-by-default category named (or matched) records; naming
      // only such categories leaves the others on.
      {"disabled-by-default-v8.*", {{slow, true}, {"v8", true}}},
      {"v8,disabled-by-default-v8.gc", {{slow, true}, {"v8", true}, {"node", false}}},
      {" v8 , ,node ", {{"v8", true}, {"node", true}, {"blink", false}}},
  };
  for (const Case& c : cases) {
    TraceConfig config = TraceConfig::FromStrings(c.filter, "");
    for (const auto& [group, enabled] : c.groups)
      EXPECT_EQ(config.IsCategoryGroupEnabled(group), enabled) << c.filter << " / " << group;
    // What a child is handed means the same.
    TraceConfig again = TraceConfig::FromStrings(config.ToCategoryFilterString(),
                                                 config.ToTraceOptionsString());
    for (const auto& [group, enabled] : c.groups)
      EXPECT_EQ(again.IsCategoryGroupEnabled(group), enabled) << c.filter << " / " << group;
  }
}

TEST(TraceConfigTest, RecordModesAndDictionaries) {
  EXPECT_EQ(TraceConfig().record_mode(), TraceRecordMode::kRecordUntilFull);
  EXPECT_EQ(TraceConfig::FromStrings("", "enable-systrace,record-continuously").record_mode(),
            TraceRecordMode::kRecordContinuously);
  EXPECT_EQ(TraceConfig::FromStrings("", "no-such-word").record_mode(),
            TraceRecordMode::kRecordUntilFull);
  std::optional<base::Value::Dict> dict = base::JSONReader::ReadDict(
      R"({"included_categories": ["node*", 3], "excluded_categories": ["node.fs"],
          "record_mode": "record-as-much-as-possible"})");
  ASSERT_TRUE(dict);
  TraceConfig config = TraceConfig::FromDict(*dict);
  EXPECT_EQ(config.record_mode(), TraceRecordMode::kRecordAsMuchAsPossible);
  EXPECT_TRUE(config.IsCategoryGroupEnabled("node.bootstrap"));
  EXPECT_FALSE(config.IsCategoryGroupEnabled("node.fs"));
  EXPECT_FALSE(config.IsCategoryGroupEnabled("v8"));
  // Mistyped entries keep the defaults.
  dict = base::JSONReader::ReadDict(R"({"included_categories": "v8", "record_mode": 1})");
  ASSERT_TRUE(dict);
  config = TraceConfig::FromDict(*dict);
  EXPECT_TRUE(config.IsCategoryGroupEnabled("node"));
  EXPECT_EQ(config.record_mode(), TraceRecordMode::kRecordUntilFull);
}

// What a child sends is checked: only a list of objects counts, and each
// event is filed under the pid the browser knows, not the one it claims.
TEST(TraceFileTest, ChildEventsAreCheckedAndFiledUnderTheirPid) {
  const std::string browser = R"({"pid":1,"tid":1,"ts":5,"ph":"X","cat":"v8","name":"a","args":{}})";
  const std::vector<std::pair<int, std::string>> children = {
      {20, R"({"pid":1,"tid":7,"ts":1234567890123,"ph":"X","cat":"v8","name":"b","args":{}},3)"},
      // Not JSON objects joined by commas: left out whole.
      {30, R"({"pid":1}]},{"traceEvents":[)"},
      {40, "garbage"},
  };
  std::optional<base::Value::Dict> file = base::JSONReader::ReadDict(BuildTraceFile(browser, children));
  ASSERT_TRUE(file);
  const base::Value::List* events = file->FindList("traceEvents");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].GetDict().FindInt("pid"), 1);
  EXPECT_EQ((*events)[1].GetDict().FindInt("pid"), 20);
  EXPECT_EQ((*events)[1].GetDict().FindDouble("ts"), 1234567890123.0);
  // Nothing at all is still a valid file.
  EXPECT_TRUE(base::JSONReader::ReadDict(BuildTraceFile("", {})));
}

TEST(TraceRecorderTest, RecordsOnlyWhileStartedAndOnce) {
  TraceRecorder* recorder = TraceRecorder::Get();
  ASSERT_FALSE(recorder->IsRecording());
  EXPECT_EQ(recorder->Stop(), "");
  ASSERT_TRUE(recorder->Start(TraceConfig::FromStrings(kRuntimeTraceCategory, "")));
  EXPECT_FALSE(recorder->Start(TraceConfig()));
  std::string events = recorder->Stop();
  EXPECT_FALSE(recorder->IsRecording());
  std::optional<base::Value> list = base::JSONReader::ReadValue("[" + events + "]");
  ASSERT_TRUE(list && list->is_list()) << events;
  // The process and its threads are named.
  bool named = false;
  for (const base::Value& event : list->GetList()) {
    const std::string* name = event.GetDict().FindString("name");
    if (name && *name == "thread_name") named = true;
  }
  EXPECT_TRUE(named);
  const std::vector<std::string> categories = recorder->Categories();
  EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end()));
}

}  // namespace
}  // namespace platform::content
