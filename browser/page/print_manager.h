// The print manager of a page's contents: it runs the page's print-to-PDF
// and print jobs (the frame's print record from its renderer, laid out on
// a pool thread, then sent to a printer for print jobs), keeps the
// document cookie of every PDF job under way, and answers a page script's
// print request.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/supports_user_data.h"
#include "platform/base/task_runner.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"
#include "platform/print/pdf_params.h"
#include "platform/print/print_record.h"

namespace brivanel {

class PrintManager : public platform::base::SupportsUserData::Data,
                     public platform::content::WebContentsObserver {
 public:
  // (result code of platform::print::PrintResult, the PDF).
  using PdfCallback = platform::base::OnceCallback<void(int32_t, std::vector<uint8_t>)>;
  // (success, failure reason).
  using PrintCallback = platform::base::OnceCallback<void(bool, std::string)>;

  // Attaches a manager to the contents when they have none; answers the
  // contents' manager either way.
  static PrintManager* CreateForWebContents(platform::content::WebContents* contents);
  static PrintManager* FromWebContents(const platform::content::WebContents* contents);
  // For tests: the contents lose their manager (its jobs still answer).
  static void RemoveForTesting(platform::content::WebContents* contents);
  ~PrintManager() override;

  // A fresh document cookie for a job.
  int32_t NextDocumentCookie() { return ++last_cookie_; }

  // Prints the frame to PDF with the parameters (their document cookie is
  // the job's). The callback always runs: with the PDF, or with a failure
  // code when the frame, its renderer or this manager goes first.
  void PrintFrame(platform::content::RenderFrameHost* frame, const std::string& page_ranges,
                  platform::print::PdfParams params, PdfCallback callback);

  // Prints the frame on a printer with a page's print settings (device
  // name, resolution and the rest already filled in).
  void PrintToPrinter(platform::content::RenderFrameHost* frame, platform::base::Value::Dict settings,
                      PrintCallback callback);

  // A page script's print request for a document: while a PDF job of that
  // document runs it gets empty parameters (and an error is logged); else
  // the ordinary answer, which without a print dialog is "cancelled".
  struct ScriptedPrintAnswer {
    bool cancelled = true;
    bool empty_parameters = false;
  };
  ScriptedPrintAnswer ScriptedPrint(int32_t document_cookie);

  const std::vector<int32_t>& document_cookies() const { return document_cookies_; }
  const std::shared_ptr<platform::base::SequencedTaskRunner>& printer_task_runner() const {
    return printer_task_runner_;
  }

  // The frame printing uses: a focused frame with a selection, else the
  // main frame. Focus and selection come from the frames' renderers, each
  // frame's own state (a frame may hold a selection while another has the
  // focus).
  static platform::content::RenderFrameHost* GetFrameToPrint(platform::content::WebContents* contents);
  void SetFrameHasSelection(platform::content::RenderFrameHost* frame, bool has_selection);

  // WebContentsObserver:
  void OnFrameFocused(platform::content::RenderFrameHost* frame) override;
  void DidChangeTextSelection(platform::content::RenderFrameHost* frame, bool has_selection) override;
  void DidFinishNavigation(platform::content::NavigationHandle* handle) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void WebContentsDestroyed() override;

 private:
  explicit PrintManager(platform::content::WebContents* contents);

  using RecordCallback = platform::base::OnceCallback<void(std::optional<platform::print::PrintRecord>)>;
  // Asks the frame's renderer for its print record; the browser's own URL
  // and title replace what the renderer claims.
  void RequestRecord(platform::content::RenderFrameHost* frame, int32_t cookie, RecordCallback callback);
  void OnPdfJobDone(int32_t cookie, PdfCallback callback, int32_t result, std::vector<uint8_t> data);

  platform::content::WebContents* contents_;
  std::vector<int32_t> document_cookies_;
  int32_t last_cookie_ = 0;
  platform::content::RenderFrameHost* focused_frame_ = nullptr;
  // Frames whose document holds a text selection.
  std::set<platform::content::RenderFrameHost*> selection_frames_;
  std::shared_ptr<platform::base::SequencedTaskRunner> printer_task_runner_;
  platform::base::WeakPtrFactory<PrintManager> weak_factory_{this};
};

}  // namespace brivanel
