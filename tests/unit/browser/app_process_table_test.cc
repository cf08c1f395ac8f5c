// The application object's process table: kept sorted by id, one record
// per id (a process reported again keeps only the newer record), the
// browser's own under -1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "browser/api/app/app.h"
#include "browser/api/app/process_metric.h"
#include "platform/content/process_type.h"

namespace brivanel {
namespace {

namespace content = platform::content;

// Keeps the table's own order, so comparing with a literal list checks the sorting as well as the
// ids.
std::vector<int> Ids(const App& app) {
  std::vector<int> ids;
  for (const auto& [id, metric] : app.process_table()) ids.push_back(id);
  return ids;
}

// The application object is shared by the process: the table must hold only the browser's record
// at the start, and the test takes out what it adds.
TEST(AppProcessTableTest, SortedByIdWithTheNewerRecordOfAnId) {
  App* app = App::Get();
  ASSERT_EQ(Ids(*app), std::vector<int>{-1});
  EXPECT_EQ(app->process_table()[0].second->type(), content::PROCESS_TYPE_BROWSER);
  EXPECT_EQ(app->process_table()[0].second->pid(), getpid());

  // Added as 5, 2, 5: the second lands before the first, and the third replaces it, so index 2
  // holds "second".
  app->TrackProcess(5, std::make_unique<ProcessMetric>(content::PROCESS_TYPE_RENDERER, getpid(),
                                                       "", "first"));
  app->TrackProcess(2, std::make_unique<ProcessMetric>(content::PROCESS_TYPE_UTILITY, getpid(),
                                                       "svc", ""));
  app->TrackProcess(5, std::make_unique<ProcessMetric>(content::PROCESS_TYPE_RENDERER, getpid(),
                                                       "", "second"));
  EXPECT_EQ(Ids(*app), (std::vector<int>{-1, 2, 5}));
  EXPECT_EQ(app->process_table()[2].second->name(), "second");

  app->UntrackProcess(7);  // unknown: nothing
  app->UntrackProcess(2);
  app->UntrackProcess(5);
  EXPECT_EQ(Ids(*app), std::vector<int>{-1});
}

TEST(AppProcessTableTest, AnEndedProcessReportsZeros) {
  pid_t child = fork();
  // Leaves with _exit so that the child runs none of the exit handlers or buffered output it
  // copied from the test process.
  if (child == 0) _exit(0);
  // Made before the wait, while the child's id can't yet have passed to another process.
  ProcessMetric metric(content::PROCESS_TYPE_UTILITY, child, "", "");
  int status = 0;
  // Once waited for, the child is gone from the system, and the queries below find nothing to
  // read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(metric.GetMemoryInfo().working_set_bytes, 0u);
  EXPECT_EQ(metric.GetIntegrityLevel(), kIntegrityUnknown);
  EXPECT_EQ(metric.GetCreationTime(), 0);
  // The same queries on a live process, to show that the zeros above come from the child's end.
  ProcessMetric self(content::PROCESS_TYPE_BROWSER, getpid(), "", "");
  EXPECT_GT(self.GetMemoryInfo().working_set_bytes, 0u);
  EXPECT_NE(self.GetIntegrityLevel(), kIntegrityUnknown);
}

}  // namespace
}  // namespace brivanel
