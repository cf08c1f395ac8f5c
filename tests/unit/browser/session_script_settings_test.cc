/*
 * Checks that reading the preload script list attached to a context returns the absolute paths in
 * their order and drops the others, logging one error for each. The log handler is a plain
 * function, so it reaches the running test's vector through a pointer that is set only around the
 * call. A second test checks that attaching again replaces the list.
 */
#include "browser/session_script_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bindings/names.h"
#include "platform/base/logging.h"

namespace brivanel {
namespace {

using platform::base::FilePath;

std::vector<std::string>* g_errors = nullptr;
// Keeps errors alone, so messages of other severities cannot upset the exact comparison. The
// pointer is not checked and must be set while the handler is installed.
bool CaptureErrors(int severity, const char*, int, std::string_view message) {
  if (severity == platform::base::LOG_ERROR) g_errors->emplace_back(message);
  return true;
}

TEST(SessionScriptSettingsTest, OnlyAbsolutePathsArePreloaded) {
  platform::base::SupportsUserData context;
  EXPECT_EQ(SessionScriptSettings::FromContext(&context), nullptr);
  EXPECT_TRUE(SessionScriptSettings::CollectPreloadScripts(&context).empty());

  SessionScriptSettings::AttachTo(&context);
  SessionScriptSettings* settings = SessionScriptSettings::FromContext(&context);
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(SessionScriptSettings::CollectPreloadScripts(&context).empty());
  settings->paths = {FilePath("/app/first.js"),
                     FilePath("relative/second.js"),
                     FilePath("/app/third.js"),
                     FilePath("./fourth.js"),
                     FilePath(""),
                     FilePath("~/fifth.js")};

  std::vector<std::string> errors;
  g_errors = &errors;
  platform::base::SetLogMessageHandler(&CaptureErrors);
  std::vector<FilePath> scripts = SessionScriptSettings::CollectPreloadScripts(&context);
  // The handler goes before the pointer is cleared; the other way round, an error logged in
  // between would dereference null.
  platform::base::SetLogMessageHandler(nullptr);
  g_errors = nullptr;

  EXPECT_EQ(scripts, (std::vector<FilePath>{FilePath("/app/first.js"), FilePath("/app/third.js")}));
  const std::string prefix(kRelativePreloadPathError);
  // The empty path is refused too, and its message is the bare prefix.
  EXPECT_EQ(errors, (std::vector<std::string>{prefix + "relative/second.js", prefix + "./fourth.js",
                                              prefix, prefix + "~/fifth.js"}));
  // The list itself is not changed by reading it.
  EXPECT_EQ(settings->paths.size(), 6u);
}

TEST(SessionScriptSettingsTest, AttachingAgainStartsAnEmptyList) {
  platform::base::SupportsUserData context;
  SessionScriptSettings::AttachTo(&context);
  SessionScriptSettings::FromContext(&context)->paths = {FilePath("/a.js")};
  SessionScriptSettings::AttachTo(&context);
  EXPECT_TRUE(SessionScriptSettings::FromContext(&context)->paths.empty());
}

}  // namespace
}  // namespace brivanel
