// The print manager on a page in a scripted renderer: the document cookies
// of PDF jobs, a page script's print request during a job, a job that
// outlives its manager, and the frame printing picks.
#include "browser/page/print_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "platform/content/web_contents.h"
#include "platform/print/pdf_writer.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using platform::print::PrintResult;

// Serves as both the script's key and the URL loaded, so the two must stay the same string.
const char kMain[] = "data:text/html,<iframe name=f src=sub.html>";

// Runs on real threads and real time, so every wait is a loop with an upper bound.
class PrintManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool is shared by the process. It is started only if there is none, and own_pool_ makes
    // TearDown stop only a pool started here.
    if (!base::ThreadPool::Get()) {
      base::ThreadPool::StartDefault(2);
      own_pool_ = true;
    }
    // Has to come before the page is made and loaded, so that its renderer is the scripted one.
    // The former factory is kept for TearDown.
    old_ = content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    content::DocumentScript main;
    main.children = {{"f", "data:text/html,sub"}};
    renderers_.SetScript(kMain, main);
    contents_ = content::WebContents::Create(content::WebContents::CreateParams(nullptr));
    ASSERT_TRUE(contents_->GetController().LoadURL(base::Url(kMain), content::Referrer(),
                                                   content::kPageTransitionTyped, ""));
    // At most 200 rounds, so a load that never ends fails the check below instead of hanging.
    for (int i = 0; i < 200 && contents_->IsLoading(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(contents_->GetPrimaryMainFrame());
    manager_ = PrintManager::CreateForWebContents(contents_.get());
  }
  void TearDown() override {
    // The page goes first, while the scripted factory and the pool are still there for whatever
    // its end needs.
    contents_.reset();
    content::RenderProcessHost::SetRendererBackendFactory(std::move(old_));
    if (own_pool_) base::ThreadPool::ShutdownDefault();
  }

  // An empty result means the job has not answered yet. The job holds a bare pointer to this, so a
  // test must wait for the answer before its Outcome goes out of scope.
  struct Outcome {
    std::optional<int32_t> result;
    std::vector<uint8_t> data;
  };
  void Start(int32_t cookie, Outcome* outcome, base::RunLoop* loop = nullptr) {
    platform::print::PdfParams params;
    params.document_cookie = cookie;
    manager_->PrintFrame(contents_->GetPrimaryMainFrame(), "", params,
                         base::BindOnce(
                             [](Outcome* outcome, base::RunLoop* loop, int32_t result, std::vector<uint8_t> data) {
                               outcome->result = result;
                               outcome->data = std::move(data);
                               if (loop) loop->Quit();
                             },
                             outcome, loop));
  }
  // Sleeps a millisecond between rounds to give the pool's threads time to work. After 2000 rounds
  // it gives up without failing, so callers have to check the result.
  void RunUntil(const Outcome& outcome) {
    for (int i = 0; i < 2000 && !outcome.result; ++i) {
      base::RunLoop().RunUntilIdle();
      if (!outcome.result) usleep(1000);
    }
  }

  base::TestThreadEnvironment env_;
  bool own_pool_ = false;
  content::ScriptedRendererFactory renderers_;
  content::RendererBackendFactory old_;
  std::unique_ptr<content::WebContents> contents_;
  // Ends with contents_ and is stale once that has been reset.
  PrintManager* manager_ = nullptr;
};

TEST_F(PrintManagerTest, JobsOfOneDocumentKeepAnEntryEachUntilTheirOwnEnd) {
  Outcome first, second;
  Start(7, &first);
  Start(7, &second);
  // Both jobs are entered before any task runs, and the cookie is listed twice rather than once.
  EXPECT_EQ(manager_->document_cookies(), (std::vector<int32_t>{7, 7}));
  RunUntil(first);
  RunUntil(second);
  ASSERT_EQ(first.result, static_cast<int32_t>(PrintResult::kSuccess));
  ASSERT_EQ(second.result, static_cast<int32_t>(PrintResult::kSuccess));
  EXPECT_EQ(std::string(first.data.begin(), first.data.begin() + 5), "%PDF-");
  EXPECT_TRUE(manager_->document_cookies().empty());
}

TEST_F(PrintManagerTest, OneCompletionRemovesOneEntry) {
  Outcome first, second;
  Start(3, &first);
  RunUntil(first);
  ASSERT_TRUE(first.result);
  Start(3, &second);
  Start(3, &first);
  // The first job's result is still set here and would end the wait at once. No task has run since
  // Start, so no new answer can be lost.
  first.result.reset();
  RunUntil(first);
  // Whichever ended, one entry of the cookie is left for the other.
  if (!second.result) EXPECT_EQ(manager_->document_cookies(), (std::vector<int32_t>{3}));
  RunUntil(second);
  EXPECT_TRUE(manager_->document_cookies().empty());
}

TEST_F(PrintManagerTest, AScriptedPrintDuringAJobOfItsDocumentGetsEmptyParameters) {
  Outcome job;
  Start(5, &job);
  // No task has run since Start, so the job is surely still going.
  const PrintManager::ScriptedPrintAnswer during = manager_->ScriptedPrint(5);
  EXPECT_TRUE(during.empty_parameters);
  EXPECT_FALSE(during.cancelled);
  // Another document's request: the ordinary answer, no dialog to show.
  const PrintManager::ScriptedPrintAnswer other = manager_->ScriptedPrint(6);
  EXPECT_TRUE(other.cancelled);
  EXPECT_FALSE(other.empty_parameters);
  RunUntil(job);
  // The same cookie as before, but its entry went with the job, so the ordinary answer is back.
  const PrintManager::ScriptedPrintAnswer after = manager_->ScriptedPrint(5);
  EXPECT_TRUE(after.cancelled);
  EXPECT_FALSE(after.empty_parameters);
}

TEST_F(PrintManagerTest, AJobOutlivingItsManagerStillAnswers) {
  Outcome job;
  Start(9, &job);
  // Takes the manager away before any task of the job has run. The callback must still come, with
  // kManagerGone and no data.
  contents_.reset();
  RunUntil(job);
  ASSERT_TRUE(job.result);
  EXPECT_EQ(*job.result, static_cast<int32_t>(PrintResult::kManagerGone));
  EXPECT_TRUE(job.data.empty());
}

TEST_F(PrintManagerTest, TheFrameToPrintIsAFocusedFrameWithASelectionElseTheMainFrame) {
  content::RenderFrameHost* main = contents_->GetPrimaryMainFrame();
  content::RenderFrameHost* child = nullptr;
  // The child frame comes once the main document has run.
  for (int i = 0; i < 500 && !child; ++i) {
    base::RunLoop().RunUntilIdle();
    contents_->ForEachRenderFrameHost(base::BindRepeating(
        [](content::RenderFrameHost* main, content::RenderFrameHost** child, content::RenderFrameHost* frame) {
          // Keeps the last frame that is not the main one, which is enough for a page with a
          // single child.
          if (frame != main) *child = frame;
        },
        main, &child));
    if (!child) usleep(1000);
  }
  ASSERT_TRUE(child);
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), main);
  contents_->NotifyFrameFocused(child);
  // Focus alone is not enough without a selection.
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), main);
  manager_->SetFrameHasSelection(child, true);
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), child);
  manager_->SetFrameHasSelection(child, false);
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), main);
  // A selection in a frame that is not focused does not count.
  manager_->SetFrameHasSelection(child, true);
  contents_->NotifyFrameFocused(main);
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), main);
  // Each frame's state is its own: another frame's selection coming and
  // going leaves the focused child's.
  contents_->NotifyFrameFocused(child);
  // Comes through the page's notification instead of the manager's setter. The child still has the
  // selection set above, so clearing the main frame's must not touch it.
  contents_->NotifyTextSelectionChanged(main, true);
  contents_->NotifyTextSelectionChanged(main, false);
  EXPECT_EQ(PrintManager::GetFrameToPrint(contents_.get()), child);
}

}  // namespace
}  // namespace brivanel
