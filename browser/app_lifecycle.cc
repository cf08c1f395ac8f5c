#include "browser/app_lifecycle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <v8.h>

#include "browser/file_icon_loader.h"
#include "browser/ui/host_window.h"
#include "common/api/script_image.h"
#include "browser/names.h"
#include "browser/win/badge.h"
#include "browser/win/dark_mode.h"
#include "browser/win/message_box.h"
#include "common/api/image_loading.h"
#include "platform/os_crypt/os_crypt.h"
#include "browser/win/taskbar_controller.h"
#include "common/application_identity.h"
#include "common/archive/vesk_cache.h"
#include "common/bindings/pending_promise.h"
#include "common/node/names.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/task_runner.h"
#include "platform/base/strings.h"
#include "platform/content/content_paths.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/win/input.h"
#include "platform/win/recent_docs.h"
#include "platform/win/version_info.h"

namespace brivanel {
namespace {

AppLifecycle* g_lifecycle = nullptr;

void PostToCurrentThread(platform::base::OnceClosure closure) {
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                                        std::move(closure));
}

}  // namespace

int NormalizeExitCode(int code) {
  const int low = code & 0xFF;
  return (code != 0 && low == 0) ? 1 : low;
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  // No exit handlers run past here: the archives' temporary copies go now.
  DeleteVeskTempCopies();
  _exit(NormalizeExitCode(code));
}

AppLifecycle::AppLifecycle(ExitCodeSink set_exit_code)
    : set_exit_code_(std::move(set_exit_code)) {
  AllWindowsList::AddObserver(this);
  g_lifecycle = this;
  // Images made before readiness offer their resources at 1x only.
  SetApplicationReadyQuery([] { return g_lifecycle && g_lifecycle->is_ready(); });
}

AppLifecycle::~AppLifecycle() {
  AllWindowsList::RemoveObserver(this);
  if (g_lifecycle == this) g_lifecycle = nullptr;
  // The ready promise goes unsettled: its isolate may be on its way out.
  ready_promise_.reset();
}

TaskbarController* AppLifecycle::taskbar_controller() {
  if (!taskbar_controller_) taskbar_controller_ = std::make_unique<TaskbarController>();
  return taskbar_controller_.get();
}

bool AppLifecycle::SetBadgeCount(std::optional<int32_t> count) {
  std::optional<std::string> text;
  if (count && *count == 0) {
    badge_count_ = 0;
  } else if (!count) {
    badge_count_ = 0;
    text = FormatBadgeText(std::nullopt);
  } else {
    // Kept as asked: 150 reads back as 150, though the badge shows 99+.
    badge_count_ = *count;
    text = FormatBadgeText(count);
  }
  const std::string description = FormatBadgeDescription(count);
  for (HostWindow* window : AllWindowsList::GetWindows())
    SetBadgeOverlayIcon(taskbar_controller(), window->GetAcceleratedWidget(), text, description);
  return true;
}

AppLifecycle* AppLifecycle::Get() { return g_lifecycle; }

// ---- The Windows application functions -------------------------------------

std::unique_ptr<platform::win::FileVersionInfo> CreateExecutableVersionInfo() {
  const platform::base::FilePath exe = platform::base::ExecutablePath();
  if (exe.empty()) return nullptr;
  return platform::win::FileVersionInfo::CreateFileVersionInfo(exe);
}

void AppLifecycle::AddRecentDocument(const platform::base::FilePath& path) {
  const std::u16string wide = platform::base::UTF8ToUTF16(path.value());
  platform::win::IShellItem* item = nullptr;
  if (platform::win::SHCreateItemFromParsingName(wide.c_str(), nullptr, &item) !=
          platform::win::S_OK ||
      !item)
    return;
  const platform::win::SHARDAPPIDINFO info{item, ::brivanel::GetAppUserModelId().c_str()};
  platform::win::SHAddToRecentDocs(platform::win::SHARD_APPIDINFO, &info);
  item->Release();
}

void AppLifecycle::ClearRecentDocuments() {
  // The system clears the entries of the process's id: make sure it has
  // the one additions are filed under (made up on first use otherwise).
  ::brivanel::GetAppUserModelId();
  platform::win::SHAddToRecentDocs(platform::win::SHARD_APPIDINFO, nullptr);
}

std::u16string AppLifecycle::GetAppUserModelId() { return ::brivanel::GetAppUserModelId(); }

void AppLifecycle::SetAppUserModelId(const std::u16string& id) { SetProcessAppUserModelId(id); }

bool AppLifecycle::SetTaskbarTasks(const std::vector<TaskbarTask>& tasks) {
  JumpListBuilder builder(GetAppUserModelId());
  if (!builder.Begin()) return false;
  JumpEntryGroup group;
  group.type = kJumpCategoryTasks;
  for (const TaskbarTask& task : tasks) {
    JumpEntry entry;
    entry.type = kJumpEntryTask;
    entry.path = task.program;
    entry.arguments = task.arguments;
    entry.title = task.title;
    entry.description = task.description;
    entry.working_directory = task.working_directory;
    entry.icon_path = task.icon_path;
    entry.icon_index = task.icon_index;
    group.items.push_back(std::move(entry));
  }
  // The list is committed whatever the append gave (the tasks it could add
  // are kept), but a dropped task is no success.
  const JumpListResult appended = builder.AppendCategory(group);
  const bool committed = builder.Commit();
  return committed && appended == kJumpListOk;
}

void AppLifecycle::SetAboutPanelOptions(platform::base::Value::Dict options) {
  about_panel_options_ = std::move(options);
}

void AppLifecycle::ShowAboutPanel() {
  platform::base::Value::Dict shown;
  if (std::unique_ptr<platform::win::FileVersionInfo> info = CreateExecutableVersionInfo()) {
    shown.Set(kAboutApplicationNameKey, platform::base::UTF16ToUTF8(info->file_description()));
    shown.Set(kAboutApplicationVersionKey, platform::base::UTF16ToUTF8(info->file_version()));
  }
  for (const auto& [key, value] : about_panel_options_) shown.Set(key, value.Clone());

  MessageBoxOptions options;
  options.type = 1;
  for (std::string_view key : {kAboutApplicationNameKey, kAboutApplicationVersionKey,
                               kAboutCopyrightKey, kAboutCreditsKey}) {
    if (const std::string* line = shown.FindString(key)) {
      options.message += *line;
      options.message += kAboutLineEnd;
    }
  }
  if (const std::string* icon_path = shown.FindString(kAboutIconPathKey)) {
    platform::ui::Image image;
    if (PopulateImageFromPath(&image, platform::base::FilePath(*icon_path)))
      options.icon = image.AsMultiScaleImage();
  }
  StartMessageBox(options, platform::base::BindOnce([](int32_t, bool) {}));
}

void AppLifecycle::ShowEmojiPanel() {
  namespace win = platform::win;
  // The system's shortcut: the Windows key with the period key.
  const win::WORD windows_key = platform::ui::VK_LWIN;
  const win::WORD period_key = platform::ui::VK_OEM_PERIOD;
  win::INPUT inputs[4] = {};
  const win::WORD keys[4] = {windows_key, period_key, windows_key, period_key};
  for (int i = 0; i < 4; ++i) {
    inputs[i].type = win::INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    inputs[i].ki.dwFlags = i < 2 ? 0 : win::KEYEVENTF_KEYUP;
  }
  win::SendInput(4, inputs, sizeof(win::INPUT));
}

std::string AppLifecycle::GetExecutableFileVersion() {
  std::unique_ptr<platform::win::FileVersionInfo> info = CreateExecutableVersionInfo();
  if (!info) return std::string(kUnknownExecutableVersion);
  return platform::base::UTF16ToUTF8(info->file_version());
}

bool AppLifecycle::IsWindowsVersionAbove11() {
  // The release the version table numbers 12 and every later one.
  constexpr int32_t kFirstVersionAbove11 = 12;
  return GetWindowsVersionValue() >= kFirstVersionAbove11;
}

void AppLifecycle::AddObserver(AppLifecycleObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void AppLifecycle::RemoveObserver(AppLifecycleObserver* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end()) return;
  // During a notification the slot is only emptied, so that the walk's
  // positions stay valid; it is compacted when the walk ends.
  if (notifying_ > 0)
    *it = nullptr;
  else
    observers_.erase(it);
}

void AppLifecycle::ForEachObserver(const std::function<void(AppLifecycleObserver*)>& notify) {
  ++notifying_;
  // The size is read on every step, so observers added meanwhile are
  // notified in this walk too.
  for (size_t i = 0; i < observers_.size(); ++i) {
    if (AppLifecycleObserver* observer = observers_[i]) notify(observer);
  }
  if (--notifying_ == 0)
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
}

void AppLifecycle::Quit() {
  if (quitting_) return;
  // Marked first, so that a request from a listener of the notification
  // does nothing.
  quitting_ = true;
  if (!NotifyBeforeQuit()) {
    quitting_ = false;
    return;
  }
  if (!AllWindowsList::IsEmpty()) {
    // Goes on when the last window has gone, or stops when one refuses.
    AllWindowsList::CloseAllWindows();
    return;
  }
  NotifyWillQuitAndShutdown();
}

bool AppLifecycle::NotifyBeforeQuit() {
  bool prevent = false;
  ForEachObserver([&](AppLifecycleObserver* observer) { observer->OnBeforeQuit(&prevent); });
  return !prevent;
}

void AppLifecycle::NotifyWillQuitAndShutdown() {
  if (shutting_down_) return;
  bool prevent = false;
  ForEachObserver([&](AppLifecycleObserver* observer) { observer->OnWillQuit(&prevent); });
  if (prevent) {
    quitting_ = false;
    return;
  }
  Shutdown();
}

void AppLifecycle::Exit(platform::binding::ScriptArguments* args) {
  int32_t code = 0;
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && !platform::binding::ConvertFromV8(args->isolate(), value, &code))
    code = 0;
  ExitWithCode(code);
}

void AppLifecycle::ExitWithCode(int code) {
  code = NormalizeExitCode(code);
  if (!set_exit_code_ || !set_exit_code_(code)) {
    // No main loop to end yet: nothing to notify, no window to close; only
    // Node.js's exit event, as process.exit() would emit it.
    if (emit_exit_event_) code = emit_exit_event_(code);
    ExitProcessNow(code);
  }
  quitting_ = true;
  exiting_ = true;
  if (AllWindowsList::IsEmpty())
    Shutdown();
  else
    AllWindowsList::DestroyAllWindows();  // the last one's removal shuts down
}

void AppLifecycle::Shutdown() {
  if (shutting_down_) return;
  shutting_down_ = true;
  quitting_ = true;
  ForEachObserver([](AppLifecycleObserver* observer) { observer->OnQuit(); });
  if (quit_closure_) PostToCurrentThread(std::move(quit_closure_));
}

void AppLifecycle::SetMainLoopQuitClosure(platform::base::OnceClosure quit_closure) {
  if (shutting_down_) {
    PostToCurrentThread(std::move(quit_closure));
    return;
  }
  quit_closure_ = std::move(quit_closure);
}

void AppLifecycle::OnWindowAllClosed() {
  if (exiting_)
    Shutdown();
  else if (quitting_)
    NotifyWillQuitAndShutdown();
  else
    ForEachObserver([](AppLifecycleObserver* observer) { observer->OnAllWindowsClosed(); });
}

void AppLifecycle::OnWindowCloseCancelled(HostWindow*) {
  if (quitting_) quitting_ = false;
}

void AppLifecycle::Focus() {
  for (HostWindow* window : AllWindowsList::GetWindows()) {
    if (window->IsVisible()) {
      window->Focus(true);
      return;
    }
  }
}

std::string AppLifecycle::GetVersion() const { return GetApplicationVersion(); }

void AppLifecycle::SetVersion(const std::string& version) { GetOverriddenAppVersion() = version; }

std::string AppLifecycle::GetName() const { return GetApplicationName(); }

void AppLifecycle::SetName(const std::string& name) { GetOverriddenAppName() = name; }

v8::Local<v8::Promise> AppLifecycle::WhenReady(v8::Isolate* isolate) {
  if (!ready_promise_) {
    ready_promise_ = std::make_unique<PendingPromise>(isolate);
    if (ready_) ready_promise_->Resolve();
  }
  return ready_promise_->GetPromise();
}

void AppLifecycle::NotifyThreadsStarting() {
  ForEachObserver([](AppLifecycleObserver* observer) { observer->OnThreadsStarting(); });
}

void AppLifecycle::NotifyLaunchStarting() {
  ForEachObserver([](AppLifecycleObserver* observer) { observer->OnLaunchStarting(); });
}

void AppLifecycle::NotifyLaunchFinished(const platform::base::Value::Dict& launch_info) {
  platform::base::FilePath user_data;
  if (platform::base::PathService::Get(platform::content::DIR_USER_DATA, &user_data)) {
    platform::base::CreatePrivateDirectory(user_data);
    // The folder is final now: the encryption key lives there (read or
    // made when first needed, so a run that encrypts nothing makes none).
    platform::os_crypt::SetKeyFolder(user_data);
  }
  ready_ = true;
  NotifyApplicationReady();
  if (ready_promise_) ready_promise_->Resolve();
  ForEachObserver([&](AppLifecycleObserver* observer) {
    platform::base::Value::Dict copy = launch_info.Clone();
    observer->OnLaunchFinished(copy);
  });
}

void AppLifecycle::NotifyMainLoopStarting() {
  ForEachObserver([](AppLifecycleObserver* observer) { observer->OnMainLoopStarting(); });
}

void AppLifecycle::NotifyAccessibilityChanged() {
  ForEachObserver([](AppLifecycleObserver* observer) { observer->OnAccessibilityChanged(); });
}

}  // namespace brivanel
