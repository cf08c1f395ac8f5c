// Where the file chooser's dialog opens: the page suggests a name, never a
// folder.
#include "browser/page/file_chooser_runner.h"

#include <gtest/gtest.h>

namespace brivanel {
namespace {

using platform::base::FilePath;

TEST(FileChooserRunnerTest, DefaultPathKeepsOnlyTheSuggestedBaseName) {
  struct Case {
    const char* last_folder;
    const char* suggested;
    const char* expected;
  } cases[] = {
      {"/home/u/docs", "", "/home/u/docs/"},
      {"/home/u/docs", "report.pdf", "/home/u/docs/report.pdf"},
      // A page cannot move the dialog out of the user's folder.
      {"/home/u/docs", "../../etc/passwd", "/home/u/docs/passwd"},
      {"/home/u/docs", "/etc/shadow", "/home/u/docs/shadow"},
      {"/home/u/docs", "..", "/home/u/docs/"},
      {"/home/u/docs", "a/", "/home/u/docs/a"},
      // No folder used yet: the name alone (the dialog's own folder).
      {"", "../x.txt", "x.txt"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileChooserRunner::DefaultPath(FilePath(c.last_folder), FilePath(c.suggested)).value(),
              c.expected)
        << c.last_folder << " + " << c.suggested;
  }
}

}  // namespace
}  // namespace brivanel
