/*
 * Keeps one hidden background page per ready extension and ends it on unload or shutdown. The
 * registry's ready notice picks a document path from the manifest, builds the page, records its id
 * in pages_ and starts the load; the unload notice takes the id out and destroys the page. Pages
 * are looked up by id and never kept as pointers, so a page that ended by another road shows up as
 * null. Both notices also have the function dispatcher send the session's extension pages a fresh
 * extension list.
 */
#include "browser/extensions/extension_background_hosts.h"

#include <memory>
#include <utility>

#include "browser/api/page/web_page.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/extension_names.h"
#include "browser/session_context.h"
#include "common/bindings/isolate_host.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"

namespace brivanel {

using platform::content::WebContents;

ExtensionBackgroundHosts::ExtensionBackgroundHosts(SessionContext* context,
                                                   platform::extensions::ExtensionRegistry* registry)
    : context_(context), registry_(registry) {
  registry_->AddObserver(this);
}

ExtensionBackgroundHosts::~ExtensionBackgroundHosts() {
  Shutdown();
}

// May run twice, since the destructor calls it again: a null registry_ skips the second removal,
// and the map is empty by then. The ids are moved out first, so GetBackgroundPage finds nothing
// while the pages are being destroyed.
void ExtensionBackgroundHosts::Shutdown() {
  if (registry_) registry_->RemoveObserver(this);
  registry_ = nullptr;
  std::map<std::string, int32_t> pages = std::move(pages_);
  pages_.clear();
  for (const auto& [id, page_id] : pages) {
    if (WebPage* page = WebPage::FromId(page_id)) page->Destroy();
  }
}

std::string ExtensionBackgroundHosts::BackgroundPagePath(
    const platform::extensions::Extension& extension) {
  const platform::base::Value::Dict* background =
      extension.manifest().FindDict(platform::extensions::kBackgroundKey);
  if (!background) return {};
  // A named page wins over scripts, and scripts win over a worker. An empty scripts list counts as
  // none, so the worker is still looked at.
  if (const std::string* page = background->FindString("page")) return *page;
  if (const platform::base::Value::List* scripts = background->FindList("scripts");
      scripts && !scripts->empty())
    return std::string(kGeneratedBackgroundPage);
  if (!BackgroundWorkerPath(extension).empty()) return std::string(kGeneratedBackgroundPage);
  return {};
}

std::string ExtensionBackgroundHosts::BackgroundWorkerPath(
    const platform::extensions::Extension& extension) {
  const platform::base::Value::Dict* background =
      extension.manifest().FindDict(platform::extensions::kBackgroundKey);
  const std::string* worker = background ? background->FindString("service_worker") : nullptr;
  return worker ? *worker : std::string();
}

WebPage* ExtensionBackgroundHosts::GetBackgroundPage(const std::string& extension_id) const {
  auto it = pages_.find(extension_id);
  return it == pages_.end() ? nullptr : WebPage::FromId(it->second);
}

void ExtensionBackgroundHosts::OnExtensionReady(const platform::extensions::Extension& extension) {
  ExtensionFunctionDispatcher::Get()->OnExtensionsChanged(context_);
  const std::string path = BackgroundPagePath(extension);
  // A repeated ready notice keeps the live page. If the recorded id no longer leads to a page, a
  // new one is made and its id replaces the old.
  if (path.empty() || GetBackgroundPage(extension.id())) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The page's script wrapper needs a V8 isolate on this thread; without one no background page is
  // made.
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  WebContents::CreateParams params(context_);
  // The dispatcher reads this view type to tell the background page from the extension's other
  // pages and to give it no tab id.
  params.extension_view_type = WebContents::kExtensionViewTypeBackgroundPage;
  std::unique_ptr<WebContents> contents = WebContents::Create(params);
  // Taken before the contents move into the page, because the load below still needs them.
  WebContents* raw = contents.get();
  auto* page = new WebPage(isolate, std::move(contents), PageKind::kBackgroundPage);
  page->PinWrapper();
  pages_[extension.id()] = page->GetId();
  platform::content::LoadURLParams load(platform::base::Url(extension.GetResourceUrl(path)));
  raw->GetController().LoadURLWithParams(load);
}

void ExtensionBackgroundHosts::OnExtensionUnloaded(const platform::extensions::Extension& extension,
                                                   platform::extensions::UnloadedReason) {
  Close(extension.id());
  ExtensionFunctionDispatcher::Get()->OnExtensionsChanged(context_);
}

void ExtensionBackgroundHosts::Close(const std::string& extension_id) {
  auto it = pages_.find(extension_id);
  if (it == pages_.end()) return;
  const int32_t page_id = it->second;
  // The entry goes before the page is destroyed, so a lookup made during the teardown gets null.
  pages_.erase(it);
  if (WebPage* page = WebPage::FromId(page_id)) page->Destroy();
}

}  // namespace brivanel
