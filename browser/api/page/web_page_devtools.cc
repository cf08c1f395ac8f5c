// The page's DevTools: its events, and the methods that open, close and
// query them.
#include "browser/api/page/web_page.h"

#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/devtools/devtools_names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "browser/names.h"
#include "browser/session_context.h"
#include "browser/win/file_dialogs.h"
#include "common/bindings/exception_raiser.h"
#include "common/records/file_dialog_options.h"
#include "platform/base/base64.h"
#include "platform/base/json.h"
#include "platform/binding/converter.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/thread_pool.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

// Connects the page to its DevTools front end in both directions. Host notices become page events,
// script calls open, close or toggle the front end, and requests about files, folders, searches
// and colours are answered through CallFrontEndMethod on devtools_host_. Slow work runs on one
// lazily created task runner or waits on a dialog, so those answers hold a weak pointer and check
// the page and its host again before use. Saved URLs, the workspace folders preference and running
// indexing jobs are the state these calls share: an append needs an earlier save, and indexing or
// searching needs a stored folder.
void WebPage::OnDevToolsOpened() {
  if (!devtools_host_) return;
  platform::content::WebContents* front_end = devtools_host_->GetFrontEndContents();
  // Dropped first, so that a missing front end or an empty wrapper leaves no object from an
  // earlier opening behind.
  front_end_page_.Reset();
  if (front_end && isolate_) {
    // The handles made below are locals and need a scope; the wrapper outlives it only because
    // front_end_page_ is reset to hold it.
    v8::HandleScope scope(isolate_);
    Wrapped wrapped = FromOrCreate(isolate_, front_end);
    if (!wrapped.wrapper.IsEmpty()) front_end_page_.Reset(isolate_, wrapped.wrapper);
    // The front end takes this page's window only if it has none yet, so a front end already
    // placed in a window keeps that one.
    if (wrapped.page && owner_window() && !WebPage::FromContents(front_end)->owner_window())
      wrapped.page->SetOwnerWindowForContents(front_end, owner_window());
  }
  platform::base::Value id(GetId());
  devtools_host_->CallFrontEndMethod(kSetInspectedTabIdMethod, &id);
  // Emitted last: a listener that asks for the DevTools page object already gets the new wrapper.
  EmitEvent(kDevToolsOpenedEvent);
}

// The wrapper is released before the event, so during the closed event GetDevToolsPageObject
// already returns undefined.
void WebPage::OnDevToolsClosed() {
  front_end_page_.Reset();
  EmitEvent(kDevToolsClosedEvent);
}

void WebPage::OnDevToolsFrontEndNotice() { EmitEvent(kDevToolsFocusedEvent); }

// Nothing is reloaded here; the event is all this does.
void WebPage::OnDevToolsSpecialMessage() { EmitEvent(kDevToolsReloadPageEvent); }

// Takes one optional options object. The call is dropped without an exception for a remote page,
// when DevTools are not allowed, or when there is no host.
void WebPage::OpenDevTools(platform::binding::ScriptArguments* args) {
  if (IsRemote() || !devtools_allowed_ || !devtools_host_) return;
  // Without a window to dock in, they open undocked.
  std::string mode;
  if (kind_ == PageKind::kBackgroundPage || kind_ == PageKind::kWebview || !owner_window())
    mode = std::string(kDockStateDetach);
  // Another page's window shows them: there is nothing to dock into.
  const bool hosted = devtools_host_->external_front_end() != nullptr;
  // DevTools are activated on opening unless the options say otherwise.
  bool activate = true;
  std::string title;
  // Options count only when they are the sole argument. Null is tested apart from IsObject, and
  // with two arguments even a valid first object is ignored.
  if (args->Length() == 1 && args->PeekNext()->IsObject() && !args->PeekNext()->IsNull()) {
    ScriptDictionary options(args->isolate(), args->PeekNext().As<v8::Object>());
    // Read after the default above, so a script can pick a dock mode even for a page that would
    // open undocked.
    options.Get(kDevToolsModeOption, &mode);
    options.Get(kDevToolsActivateOption, &activate);
    options.Get(kDevToolsTitleOption, &title);
  }
  // Comes after the options, so it has the last word: a script that names a docked mode still gets
  // kDockStateDetach while another page shows the front end.
  if (hosted) mode = std::string(kDockStateDetach);
  devtools_host_->SetDockSide(mode);
  devtools_host_->SetFrontEndTitle(platform::base::UTF8ToUTF16(title));
  devtools_host_->OpenFrontEnd(activate);
}

// Does not look at devtools_allowed_: that flag stops opening, while DevTools already open can
// still be closed.
void WebPage::CloseDevTools() {
  if (!IsRemote() && devtools_host_) devtools_host_->CloseFrontEnd();
}

bool WebPage::IsDevToolsOpened() const {
  return !IsRemote() && devtools_host_ && devtools_host_->IsFrontEndVisible();
}

// Opens with an empty title and activation on, or closes if visible. A remote page enters the
// first branch and leaves it with nothing done. The dock side depends here on the owner window and
// the external front end, not on the page's kind.
void WebPage::ToggleDevTools() {
  if (IsRemote() || !IsDevToolsOpened()) {
    if (!IsRemote() && devtools_allowed_ && devtools_host_) {
      devtools_host_->SetDockSide(owner_window() && !devtools_host_->external_front_end()
                                      ? std::string()
                                      : std::string(kDockStateDetach));
      devtools_host_->SetFrontEndTitle(std::u16string());
      devtools_host_->OpenFrontEnd(true);
    }
    return;
  }
  CloseDevTools();
}

// Makes another page's contents show the front end. A null or remote host, or one without
// contents, changes nothing. OpenDevTools and ToggleDevTools look at the external front end when
// they run, so the host belongs before them.
void WebPage::SetDevToolsHostPage(WebPage* host) {
  if (IsRemote() || !devtools_host_ || !host || host->IsRemote()) return;
  platform::content::WebContents* contents = host->web_contents();
  if (contents) devtools_host_->SetExternalFrontEndContents(contents);
}

// Holds a value only between the opened and closed notices, and only if a wrapper could be made;
// otherwise undefined.
v8::Local<v8::Value> WebPage::GetDevToolsPageObject(v8::Isolate* isolate) const {
  if (front_end_page_.IsEmpty()) return v8::Undefined(isolate);
  return front_end_page_.Get(isolate);
}

}  // namespace brivanel

// ---- Files and workspace folders of the front end ---------------------------------

namespace brivanel {

namespace {

// Runs on the file task runner, hence the arguments by value. Text that is not valid base64 is
// logged and nothing is written, so a file already at the path keeps its content.
void WriteDevToolsFile(platform::base::FilePath path, std::string content, bool is_base64) {
  if (is_base64) {
    std::string decoded;
    if (!platform::base::Base64Decode(content, &decoded)) {
      LOG(ERROR) << kBadBase64SaveError << path.value();
      return;
    }
    content = std::move(decoded);
  }
  platform::base::WriteFile(path, std::string_view(content));
}

void AppendDevToolsFile(platform::base::FilePath path, std::string content) {
  platform::base::AppendToFile(path, std::string_view(content));
}

}  // namespace

void WebPage::DevToolsSaveToFile(const std::string& url, const std::string& content, bool save_as,
                                 bool is_base64) {
  // Captures nothing and takes all it needs as arguments, so the same steps serve the direct call
  // below and the dialog's answer, which may come after the page is gone.
  auto save = [](platform::base::WeakPtr<WebPage> self, std::string url, std::string content,
                 bool is_base64, platform::base::FilePath path) {
    if (!self || !self->devtools_host_) return;
    // Remembers the choice per URL: the next save of the same URL without save_as goes to this
    // path with no dialog, and DevToolsAppendToFile finds its target here.
    self->saved_files_[url] = path;
    platform::base::Value url_value(url), path_value(path.AsUTF8Unsafe());
    self->devtools_host_->CallFrontEndMethod(kSavedUrlMethod, &url_value, &path_value);
    if (!self->file_task_runner_)
      self->file_task_runner_ = platform::base::ThreadPool::Get()->CreateSequencedTaskRunner();
    // The runner is sequenced, so tasks run in the order posted: an append asked for after this
    // save cannot reach the file before the write.
    self->file_task_runner_->PostTask(
        platform::base::BindOnce(&WriteDevToolsFile, std::move(path), std::move(content), is_base64));
  };
  auto it = saved_files_.find(url);
  // A known URL skips the dialog; save_as asks again, and the new path then replaces the old one
  // in saved_files_.
  if (it != saved_files_.end() && !save_as) return save(GetWeakPtr(), url, content, is_base64, it->second);
  FileDialogOptions options;
  options.parent_window = owner_window();
  options.title = url;
  options.default_path = platform::base::FilePath(url);
  StartSaveFileDialog(options, platform::base::BindOnce(
                                   [](platform::base::WeakPtr<WebPage> self, std::string url,
                                      std::string content, bool is_base64, decltype(save) save,
                                      bool chosen, platform::base::FilePath path) {
                                     if (!self || !self->devtools_host_) return;
                                     // On cancel the front end is told so, and a path remembered
                                     // from an earlier save stays in force.
                                     if (!chosen || path.empty()) {
                                       platform::base::Value url_value(url);
                                       self->devtools_host_->CallFrontEndMethod(kCanceledSaveUrlMethod,
                                                                                &url_value);
                                       return;
                                     }
                                     save(self, url, std::move(content), is_base64, std::move(path));
                                   },
                                   GetWeakPtr(), url, content, is_base64, save));
}

// Works only for URLs saved earlier in this page. For others it returns without a dialog and
// without a notice to the front end.
void WebPage::DevToolsAppendToFile(const std::string& url, const std::string& content) {
  auto it = saved_files_.find(url);
  if (it == saved_files_.end() || !devtools_host_) return;
  platform::base::Value url_value(url);
  devtools_host_->CallFrontEndMethod(kAppendedToUrlMethod, &url_value);
  if (!file_task_runner_) file_task_runner_ = platform::base::ThreadPool::Get()->CreateSequencedTaskRunner();
  file_task_runner_->PostTask(platform::base::BindOnce(&AppendDevToolsFile, it->second, content));
}

// Builds the description of one folder that the front end receives, both in the full list and when
// a folder is added. Name and root URL carry the same id, so both must be built from the one
// value.
platform::base::Value::Dict WebPage::FileSystemRecord(const std::string& path,
                                                       const std::string& type) {
  // The folder's id: stable for the path, as the front end keys on it.
  char id[17];
  // Zero padding gives a fixed width: a hash of 0x2a becomes 000000000000002a, whose 16 digits and
  // the terminator exactly fill the 17 bytes.
  snprintf(id, sizeof(id), "%016zx", std::hash<std::string>()(path));
  std::string origin = "devtools://" + std::string(kDevToolsHost);
  platform::base::Value::Dict record;
  record.Set(kFileSystemTypeKey, type);
  record.Set(kFileSystemNameKey, std::string(kIsolatedFileSystemPrefix) + id);
  record.Set(kFileSystemRootUrlKey, "filesystem:" + origin + "/isolated/" + id + "/" +
                                        std::string(kIsolatedRootName) + "/");
  record.Set(kFileSystemPathKey, path);
  return record;
}

// Sends the whole stored list in one call, and an empty list when no folders are stored, so the
// front end gets an answer either way.
void WebPage::DevToolsRequestFileSystems() {
  if (!devtools_host_ || !browser_context_ || !browser_context_->prefs()) return;
  platform::base::Value::List list;
  if (const platform::base::Value::Dict* folders =
          browser_context_->prefs()->GetDict(kWorkspaceFoldersPreference))
    for (const auto& [path, type] : *folders)
      list.Append(FileSystemRecord(path, type.is_string() ? type.GetString() : std::string()));
  platform::base::Value value(std::move(list));
  devtools_host_->CallFrontEndMethod(kFileSystemsLoadedMethod, &value);
}

// With an empty path it asks for a folder and calls itself again with the first one chosen; that
// path is not empty, so the dialog does not come up twice. A cancelled dialog ends it without a
// notice.
void WebPage::DevToolsAddFileSystem(const std::string& type, const platform::base::FilePath& path) {
  if (!devtools_host_ || !browser_context_ || !browser_context_->prefs()) return;
  if (path.empty()) {
    FileDialogOptions options;
    options.parent_window = owner_window();
    options.properties = 2;  // folders
    StartOpenFileDialog(options, platform::base::BindOnce(
                                     [](platform::base::WeakPtr<WebPage> self, std::string type, bool chosen,
                                        std::vector<platform::base::FilePath> paths) {
                                       if (self && chosen && !paths.empty() && !paths[0].empty())
                                         self->DevToolsAddFileSystem(type, paths[0]);
                                     },
                                     GetWeakPtr(), type));
    return;
  }
  platform::prefs::PrefService* prefs = browser_context_->prefs();
  const platform::base::Value::Dict* current = prefs->GetDict(kWorkspaceFoldersPreference);
  // The stored dictionary is const, so a copy is changed and the whole preference written back.
  platform::base::Value::Dict folders = current ? current->Clone() : platform::base::Value::Dict();
  const std::string key = path.AsUTF8Unsafe();
  // A folder already stored is left as it is: its type is not updated and the front end gets no
  // second notice.
  if (folders.Find(key)) return;
  folders.Set(key, type);
  prefs->Set(kWorkspaceFoldersPreference, platform::base::Value(std::move(folders)));
  platform::base::Value error{std::string()}, record(FileSystemRecord(key, type));
  devtools_host_->CallFrontEndMethod(kFileSystemAddedMethod, &error, &record);
}

// Removing a path that is not stored is no error: the preference is written back and the front end
// is still notified. The key must be spelled as when added, since both use AsUTF8Unsafe.
void WebPage::DevToolsRemoveFileSystem(const platform::base::FilePath& path) {
  if (!devtools_host_ || !browser_context_ || !browser_context_->prefs()) return;
  platform::prefs::PrefService* prefs = browser_context_->prefs();
  const platform::base::Value::Dict* current = prefs->GetDict(kWorkspaceFoldersPreference);
  platform::base::Value::Dict folders = current ? current->Clone() : platform::base::Value::Dict();
  folders.Remove(path.AsUTF8Unsafe());
  prefs->Set(kWorkspaceFoldersPreference, platform::base::Value(std::move(folders)));
  platform::base::Value value(path.AsUTF8Unsafe());
  devtools_host_->CallFrontEndMethod(kFileSystemRemovedMethod, &value);
}

// The script's way in. An empty path must be refused here, because DevToolsAddFileSystem would
// take it as a request to show the folder dialog.
void WebPage::AddWorkspaceFolder(v8::Isolate* isolate, const platform::base::FilePath& path) {
  if (path.empty()) return ExceptionRaiser(isolate).ThrowError(kEmptyWorkspacePathError);
  DevToolsAddFileSystem(std::string(), path);
}

void WebPage::RemoveWorkspaceFolder(v8::Isolate* isolate, const platform::base::FilePath& path) {
  if (path.empty()) return ExceptionRaiser(isolate).ThrowError(kEmptyWorkspacePathError);
  DevToolsRemoveFileSystem(path);
}

}  // namespace brivanel

// ---- Indexing, search, new tabs and the colour picker -----------------------------

namespace brivanel {

// Created on first use and then kept, so file writes and the indexer share one sequence.
std::shared_ptr<platform::base::SequencedTaskRunner> WebPage::FileTaskRunner() {
  if (!file_task_runner_)
    file_task_runner_ = platform::base::ThreadPool::Get()->CreateSequencedTaskRunner();
  return file_task_runner_;
}

// Matches the stored key exactly: with /work stored, /work/src is not a workspace folder. Without
// a context or preferences the answer is false.
bool WebPage::IsWorkspaceFolder(const std::string& path) const {
  const platform::base::Value::Dict* folders =
      browser_context_ && browser_context_->prefs()
          ? browser_context_->prefs()->GetDict(kWorkspaceFoldersPreference)
          : nullptr;
  return folders && folders->Find(path);
}

void WebPage::DevToolsIndexPath(int request_id, const std::string& path,
                                const std::string& excluded_text) {
  if (!devtools_host_) return;
  platform::base::Value id(request_id), folder(path);
  // Only stored folders are read. Any other path is reported as done at once, so the front end's
  // request still ends.
  if (!IsWorkspaceFolder(path))
    return devtools_host_->CallFrontEndMethod(kIndexingDoneMethod, &id, &folder);
  // An id whose job is still held is ignored, which keeps the running job from being overwritten
  // in the map.
  if (indexing_jobs_.count(request_id)) return;
  std::vector<std::string> excluded;
  // The exclusions come as JSON text. From ["/work/out", 3] only /work/out is kept; text that does
  // not parse, or is not a list, excludes nothing.
  if (std::optional<platform::base::Value> list = platform::base::JSONReader::ReadValue(excluded_text);
      list && list->is_list())
    for (const platform::base::Value& entry : list->GetList())
      if (entry.is_string()) excluded.push_back(entry.GetString());
  if (!indexer_) indexer_ = std::make_unique<DevToolsFileSystemIndexer>(FileTaskRunner());
  auto weak = GetWeakPtr();
  // Shared by the three callbacks. The id and path are captured by value because the callbacks
  // outlive this method; third may be null, as in the done notice.
  auto call = [weak, request_id, path](std::string_view method, const platform::base::Value* third) {
    if (!weak || !weak->devtools_host_) return;
    platform::base::Value id(request_id), folder(path);
    weak->devtools_host_->CallFrontEndMethod(method, &id, &folder, third);
  };
  indexing_jobs_[request_id] = indexer_->IndexPath(
      path, std::move(excluded),
      [call](int total) {
        platform::base::Value value(total);
        call(kIndexingTotalWorkMethod, &value);
      },
      [call](int worked) {
        platform::base::Value value(worked);
        call(kIndexingWorkedMethod, &value);
      },
      [weak, call, request_id] {
        // The job is forgotten before the front end hears of the end, so the id is free again if
        // it is reused in reply.
        if (weak) weak->indexing_jobs_.erase(request_id);
        call(kIndexingDoneMethod, nullptr);
      });
}

// Unknown or finished ids are ignored, so a stop that arrives late does no harm. No done notice is
// sent from here.
void WebPage::DevToolsStopIndexing(int request_id) {
  auto it = indexing_jobs_.find(request_id);
  if (it == indexing_jobs_.end()) return;
  it->second->Stop();
  indexing_jobs_.erase(it);
}

// Obeys the same folder rule as indexing: a path that is not stored gets an empty result at once.
// The search is not kept in indexing_jobs_, so DevToolsStopIndexing does not reach it.
void WebPage::DevToolsSearchInPath(int request_id, const std::string& path,
                                   const std::string& query) {
  if (!devtools_host_) return;
  auto answer = [weak = GetWeakPtr(), request_id, path](std::vector<std::string> files) {
    if (!weak || !weak->devtools_host_) return;
    platform::base::Value::List list;
    for (std::string& file : files) list.Append(std::move(file));
    platform::base::Value id(request_id), folder(path), found(std::move(list));
    weak->devtools_host_->CallFrontEndMethod(kSearchCompletedMethod, &id, &folder, &found);
  };
  if (!IsWorkspaceFolder(path)) return answer({});
  if (!indexer_) indexer_ = std::make_unique<DevToolsFileSystemIndexer>(FileTaskRunner());
  indexer_->SearchInPath(path, query, answer);
}

// Opens nothing itself; the URL goes out as the event's argument. The string is captured by value
// and turned into a V8 string only when the builder is given an isolate.
void WebPage::DevToolsOpenInNewTab(const std::string& url) {
  EmitBuiltEvent(kDevToolsOpenUrlEvent, [url](v8::Isolate* isolate) {
    return std::vector<v8::Local<v8::Value>>{platform::binding::StringToV8(isolate, url)};
  });
}

void WebPage::DevToolsOpenSearchResultsInNewTab(const std::string& query) {
  EmitBuiltEvent(kDevToolsSearchQueryEvent, [query](v8::Isolate* isolate) {
    return std::vector<v8::Local<v8::Value>>{platform::binding::StringToV8(isolate, query)};
  });
}

// Switching off destroys the picker, and OnColorPicked then ignores whatever still arrives.
// Switching on needs a host with inspected contents.
void WebPage::DevToolsSetEyeDropperActive(bool active) {
  if (!active) {
    eye_dropper_.reset();
    return;
  }
  if (!devtools_host_ || !devtools_host_->GetInspectedContents()) return;
  // A new picker replaces the old one: never two at once.
  eye_dropper_ = std::make_unique<EyeDropper>();
}

// Forwards the four channels unchanged. The picker is not reset here, so further picks are
// reported until it is switched off.
void WebPage::OnColorPicked(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  if (!eye_dropper_ || !devtools_host_) return;
  platform::base::Value::Dict color;
  color.Set(kColorRedKey, red);
  color.Set(kColorGreenKey, green);
  color.Set(kColorBlueKey, blue);
  color.Set(kColorAlphaKey, alpha);
  platform::base::Value value(std::move(color));
  devtools_host_->CallFrontEndMethod(kPickedColorMethod, &value);
}

}  // namespace brivanel
