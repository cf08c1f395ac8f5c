/*
 * Lets a test stop page saves in progress by walking the downloads of every session context and
 * cancelling the matching items.
 */
#include "browser/test_hooks/save_page_test_hooks.h"

#include "common/api/test_hooks_module.h"

#include <v8.h>

#include "browser/session_context.h"
#include "common/bindings/module_function.h"
#include "platform/content/download/download_item.h"
#include "platform/content/download/download_manager.h"

namespace brivanel {
namespace {

namespace content = platform::content;

int32_t CancelSavePages() {
  int32_t cancelled = 0;
  for (auto& [key, context] : SessionContext::GetContextMap()) {
    content::DownloadManager* manager = context->GetDownloadManager();
    // A context may have no download manager; it is skipped.
    if (!manager) continue;
    for (content::DownloadItem* item : manager->GetAllDownloads()) {
      // Ordinary downloads and saves that are already finished or cancelled are left alone and not
      // counted, so a result of 0 means nothing was under way.
      if (!item->IsSavePackageDownload() || item->GetState() != content::DownloadState::kInProgress)
        continue;
      item->Cancel(true);
      ++cancelled;
    }
  }
  return cancelled;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kCancelSavePagesHook, &CancelSavePages);
}

}  // namespace

void InstallSavePageTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel
