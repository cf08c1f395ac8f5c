/*
 * Turns a frame into a PDF, either for the caller or for a printer, through a chain of one-shot
 * callbacks: RequestRecord fetches the content from the frame's renderer, a pool thread runs
 * WritePdf, and printer jobs then go to SubmitPdfJob on the printer task runner. The manager hangs
 * on its contents as user data and observes them, so that GetFrameToPrint knows the focus and the
 * selections. PDF jobs keep their cookie in document_cookies_ from start to end, and ScriptedPrint
 * reads that list. Printer jobs need nothing of the manager once they have started.
 */
#include "browser/page/print_manager.h"

#include <algorithm>
#include <utility>

#include "browser/page/print_names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/thread_pool.h"
#include "platform/base/url.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/print/names.h"
#include "platform/print/pdf_writer.h"
#include "platform/print/print_settings.h"
#include "platform/printing/print_backend.h"
#include "browser/page/printer_queries.h"

namespace brivanel {

namespace content = platform::content;
namespace print = platform::print;
using platform::base::BindOnce;

namespace {

// Only the address matters: it identifies the manager among the contents' user data. The value is
// never read.
const char kPrintManagerKey = 0;

// A link the PDF may carry: web and mail links only, in canonical form. A
// renderer's other targets (script URLs, local files) stay plain text.
std::string SafeLinkTarget(const std::string& href) {
  // An empty result means no link, while the block keeps its text. The canonical spec is returned
  // instead of href, so the form that passed the check is the one written.
  platform::base::Url url(href);
  if (!url.is_valid() || !(url.SchemeIsHTTPOrHTTPS() || url.SchemeIs("mailto"))) return std::string();
  return url.spec();
}


// No setting is refused: a missing one takes a default and most numbers are clamped, so 0 copies
// become 1 and 5000 become 999. The two resolutions pass through as they are, with 0 for a missing
// one.
platform::printing::PrintJobOptions JobOptionsFromSettings(const platform::base::Value::Dict& settings) {
  platform::printing::PrintJobOptions options;
  options.copies = std::clamp(settings.FindInt(print::kSettingCopies).value_or(1), 1, 999);
  options.collate = settings.FindBool(print::kSettingCollate).value_or(true);
  options.duplex_mode = std::clamp(settings.FindInt(print::kSettingDuplexMode).value_or(0), 0, 2);
  // Any value but the gray model counts as color, an unknown one included.
  options.color = settings.FindInt(print::kSettingColor).value_or(print::kColorModelColor) != print::kColorModelGray;
  options.number_up = std::clamp(settings.FindInt(print::kSettingPagesPerSheet).value_or(1), 1, 16);
  options.landscape = settings.FindBool(print::kSettingLandscape).value_or(false);
  options.dpi_horizontal = settings.FindInt(print::kSettingDpiHorizontal).value_or(0);
  options.dpi_vertical = settings.FindInt(print::kSettingDpiVertical).value_or(0);
  return options;
}

}  // namespace

PrintManager* PrintManager::CreateForWebContents(content::WebContents* contents) {
  if (!contents) return nullptr;
  if (PrintManager* existing = FromWebContents(contents)) return existing;
  // The constructor is private, so make_unique cannot reach it. The raw pointer is taken before
  // the move, which hands ownership to the contents.
  auto manager = std::unique_ptr<PrintManager>(new PrintManager(contents));
  PrintManager* raw = manager.get();
  contents->SetUserData(&kPrintManagerKey, std::move(manager));
  return raw;
}

PrintManager* PrintManager::FromWebContents(const content::WebContents* contents) {
  // The cast holds because CreateForWebContents is the one place that stores data under this key,
  // and it stores a PrintManager.
  return contents ? static_cast<PrintManager*>(contents->GetUserData(&kPrintManagerKey)) : nullptr;
}

void PrintManager::RemoveForTesting(content::WebContents* contents) {
  if (contents) contents->RemoveUserData(&kPrintManagerKey);
}

PrintManager::PrintManager(content::WebContents* contents)
    : contents_(contents), printer_task_runner_(CreatePrinterTaskRunner()) {
  // Paired with RemoveObserver in the destructor, which therefore needs contents_ to be still
  // usable at that point.
  contents_->AddObserver(this);
}

PrintManager::~PrintManager() {
  document_cookies_.clear();
  contents_->RemoveObserver(this);
}

// The pointer is not owned; RenderFrameDeleted must clear it before the frame's memory goes.
void PrintManager::OnFrameFocused(content::RenderFrameHost* frame) { focused_frame_ = frame; }

void PrintManager::DidChangeTextSelection(content::RenderFrameHost* frame, bool has_selection) {
  SetFrameHasSelection(frame, has_selection);
}

// A navigation that does not commit, or that stays within the document, leaves the noted selection
// alone.
void PrintManager::DidFinishNavigation(content::NavigationHandle* handle) {
  // A new document starts without a selection; its renderer reports one
  // it makes.
  if (handle->HasCommitted() && !handle->IsSameDocument() && handle->GetRenderFrameHost())
    selection_frames_.erase(handle->GetRenderFrameHost());
}

// Both members hold bare frame pointers. Without this, GetFrameToPrint could return a deleted
// frame, and a new frame at the same address would inherit the old one's selection.
void PrintManager::RenderFrameDeleted(content::RenderFrameHost* frame) {
  if (focused_frame_ == frame) focused_frame_ = nullptr;
  selection_frames_.erase(frame);
}

void PrintManager::WebContentsDestroyed() {
  focused_frame_ = nullptr;
  selection_frames_.clear();
}

void PrintManager::SetFrameHasSelection(content::RenderFrameHost* frame, bool has_selection) {
  if (!frame) return;
  // The frames form a set, so repeated reports of the same state change nothing.
  if (has_selection)
    selection_frames_.insert(frame);
  else
    selection_frames_.erase(frame);
}

content::RenderFrameHost* PrintManager::GetFrameToPrint(content::WebContents* contents) {
  if (!contents) return nullptr;
  // No document viewer runs in a frame here, so a focused frame with a
  // selection is the first choice.
  if (PrintManager* manager = FromWebContents(contents)) {
    // Focus and selection must meet in one frame. With a selection in frame A and the focus in
    // frame B, the main frame is printed.
    if (manager->focused_frame_ && manager->selection_frames_.count(manager->focused_frame_))
      return manager->focused_frame_;
  }
  return contents->GetPrimaryMainFrame();
}

// The callback may run before this returns, when there is no live renderer to ask. Callers must
// have their own state in order before the call.
void PrintManager::RequestRecord(content::RenderFrameHost* frame, int32_t cookie, RecordCallback callback) {
  content::RenderProcessHost* process = frame ? frame->GetProcess() : nullptr;
  content::Renderer* renderer = process ? process->GetRenderer() : nullptr;
  // The renderer is tested first on purpose: a null frame leaves it null, so the frame is not
  // dereferenced then.
  if (!renderer || !frame->IsRenderFrameLive()) return std::move(callback).Run(std::nullopt);
  // Address and title are read now, so a navigation before the reply cannot change what the record
  // says about the page.
  std::string url = frame->GetLastCommittedURL().spec();
  std::string title = platform::base::UTF16ToUTF8(contents_->GetTitle());
  // The answer, however the request ends: a reply dropped unrun (the page
  // and its renderer host went first) still answers "no record", from a
  // task of its own.
  struct Reply {
    explicit Reply(RecordCallback callback) : callback(std::move(callback)) {}
    ~Reply() {
      // Empty once the reply has taken the callback out, so the answer is given once.
      if (!callback) return;
      // Running the callback inside a destructor would enter the caller's code in the middle of a
      // teardown, hence the posted task.
      platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, BindOnce([](RecordCallback callback) { std::move(callback).Run(std::nullopt); },
                              std::move(callback)));
    }
    RecordCallback callback;
  };
  // The bound callback owns the Reply, so dropping it unrun destroys the Reply and triggers its
  // "no record" answer.
  renderer->GetPrintRecord(
      frame->GetRoutingID(), cookie,
      BindOnce(
          [](std::string url, std::string title, std::unique_ptr<Reply> reply, bool answered, std::string,
             std::string, std::string page_size, std::vector<content::PrintBlockData> blocks) {
            // Moving the callback out first disarms the Reply's destructor for both outcomes
            // below.
            RecordCallback callback = std::move(reply->callback);
            if (!answered) return std::move(callback).Run(std::nullopt);
            print::PrintRecord record;
            // Title and address come from the values bound at the request; the reply's two unnamed
            // strings are ignored.
            record.title = std::move(title);
            record.url = std::move(url);
            record.page_size = std::move(page_size);
            record.blocks.reserve(blocks.size());
            for (content::PrintBlockData& data : blocks) {
              print::PrintBlock block;
              block.kind = static_cast<print::PrintBlockKind>(data.kind);
              block.text = std::move(data.text);
              block.href = SafeLinkTarget(data.href);
              block.break_before = data.break_before;
              record.blocks.push_back(std::move(block));
            }
            std::move(callback).Run(std::move(record));
          },
          std::move(url), std::move(title), std::make_unique<Reply>(std::move(callback))));
}


void PrintManager::PrintFrame(content::RenderFrameHost* frame, const std::string& page_ranges,
                              print::PdfParams params, PdfCallback callback) {
  (void)page_ranges;  // already parsed into the parameters
  const int32_t cookie = params.document_cookie;
  // Noted before the record is requested, because a failing request can answer at once. Added
  // afterwards, the cookie would miss its removal in OnPdfJobDone, and ScriptedPrint would treat
  // the document as busy from then on.
  document_cookies_.push_back(cookie);
  // Every road ends in OnPdfJobDone while the manager lives; once it is
  // gone, in the callback with the manager's failure code.
  auto finish = [](platform::base::WeakPtr<PrintManager> manager, int32_t cookie, PdfCallback callback,
                   print::PdfOutput output) {
    // The cookie list went with the manager, so nothing is left to remove. A PDF already written
    // is dropped and the caller gets empty data.
    if (!manager) {
      std::move(callback).Run(static_cast<int32_t>(print::PrintResult::kManagerGone), {});
      return;
    }
    manager->OnPdfJobDone(cookie, std::move(callback), static_cast<int32_t>(output.result), std::move(output.data));
  };
  RequestRecord(
      frame, cookie,
      BindOnce(
          [](decltype(finish) finish, platform::base::WeakPtr<PrintManager> manager, int32_t cookie,
             print::PdfParams params, PdfCallback callback, std::optional<print::PrintRecord> record) {
            if (!record) {
              print::PdfOutput gone;
              gone.result = print::PrintResult::kFrameGone;
              return finish(manager, cookie, std::move(callback), std::move(gone));
            }
            platform::base::ThreadPool* pool = platform::base::ThreadPool::Get();
            // Even without a pool the job ends through finish, so that its cookie is taken off the
            // list.
            if (!pool) return finish(manager, cookie, std::move(callback), print::PdfOutput());
            // The pool task owns its record and parameters and touches nothing of the manager; the
            // weak pointer is only tested in finish.
            pool->PostTaskAndReplyWithResult(
                BindOnce([](print::PrintRecord record, print::PdfParams params) {
                  return print::WritePdf(record, params);
                }, std::move(*record), std::move(params)),
                BindOnce(finish, manager, cookie, std::move(callback)));
          },
          finish, weak_factory_.GetWeakPtr(), cookie, std::move(params), std::move(callback)));
}

void PrintManager::OnPdfJobDone(int32_t cookie, PdfCallback callback, int32_t result, std::vector<uint8_t> data) {
  // One entry per job: another job of the same document keeps its own.
  auto it = std::find(document_cookies_.begin(), document_cookies_.end(), cookie);
  // Erases a single match: with 7, 7, 9 in the list, the end of one job for 7 leaves 7, 9, and
  // document 7 still counts as busy.
  if (it != document_cookies_.end()) document_cookies_.erase(it);
  // Comes last, after the cookie is gone, so a callback that starts another job or drops the
  // manager finds the list settled and no member is used afterwards.
  std::move(callback).Run(result, std::move(data));
}

void PrintManager::PrintToPrinter(content::RenderFrameHost* frame, platform::base::Value::Dict settings,
                                  PrintCallback callback) {
  print::PdfParams params = print::PdfParamsFromSettings(settings);
  platform::printing::PrintJobOptions options = JobOptionsFromSettings(settings);
  const std::string* device = settings.FindString(print::kSettingDeviceName);
  std::string printer = device ? *device : std::string();
  std::string title = platform::base::UTF16ToUTF8(contents_->GetTitle());
  // Runner and title are copied for the later steps, which hold no pointer to the manager and so
  // finish without it.
  std::shared_ptr<platform::base::SequencedTaskRunner> runner = printer_task_runner_;
  // This cookie does not enter document_cookies_, so a printer job does not make ScriptedPrint
  // report a running PDF job.
  RequestRecord(
      frame, NextDocumentCookie(),
      BindOnce(
          [](print::PdfParams params, platform::printing::PrintJobOptions options, std::string printer,
             std::string title, std::shared_ptr<platform::base::SequencedTaskRunner> runner,
             PrintCallback callback, std::optional<print::PrintRecord> record) {
            if (!record) return std::move(callback).Run(false, std::string(print::kFrameGoneText));
            platform::base::ThreadPool* pool = platform::base::ThreadPool::Get();
            if (!pool || !runner) return std::move(callback).Run(false, std::string(print::kPrintFailedText));
            pool->PostTaskAndReplyWithResult(
                BindOnce([](print::PrintRecord record, print::PdfParams params) {
                  return print::WritePdf(record, params);
                }, std::move(*record), std::move(params)),
                BindOnce(
                    [](platform::printing::PrintJobOptions options, std::string printer, std::string title,
                       std::shared_ptr<platform::base::SequencedTaskRunner> runner, PrintCallback callback,
                       print::PdfOutput output) {
                      // A failed layout ends here with its reason as text, and nothing reaches the
                      // printer.
                      if (output.result != print::PrintResult::kSuccess)
                        return std::move(callback).Run(false, std::string(print::PrintResultText(output.result)));
                      // Submissions run one after another on this runner, in the order their
                      // layouts finish, which may differ from the order of the print calls.
                      runner->PostTaskAndReplyWithResult(
                          BindOnce(
                              [](std::string printer, std::string title, std::vector<uint8_t> pdf,
                                 platform::printing::PrintJobOptions options) {
                                return platform::printing::SubmitPdfJob(printer, title, pdf, options);
                              },
                              std::move(printer), std::move(title), std::move(output.data), options),
                          BindOnce(
                              [](PrintCallback callback, std::string error) {
                                // An empty error text means success. It is tested before the call
                                // below, since the text is moved away there.
                                const bool ok = error.empty();
                                std::move(callback).Run(ok, std::move(error));
                              },
                              std::move(callback)));
                    },
                    options, std::move(printer), std::move(title), runner, std::move(callback)));
          },
          std::move(params), options, std::move(printer), std::move(title), std::move(runner),
          std::move(callback)));
}

PrintManager::ScriptedPrintAnswer PrintManager::ScriptedPrint(int32_t document_cookie) {
  // Matches by cookie, so a PDF job of another document does not affect the answer.
  if (std::find(document_cookies_.begin(), document_cookies_.end(), document_cookie) != document_cookies_.end()) {
    LOG(ERROR) << kScriptedPrintDuringJobLog;
    return {false, true};
  }
  // No print dialog: the user is taken to have cancelled it.
  return {true, false};
}

}  // namespace brivanel
