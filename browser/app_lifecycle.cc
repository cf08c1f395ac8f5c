#include "browser/app_lifecycle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <v8.h>

#include "browser/ui/host_window.h"
#include "common/api/script_image.h"
#include "browser/win/badge.h"
#include "browser/win/taskbar_controller.h"
#include "common/application_identity.h"
#include "common/archive/vesk_cache.h"
#include "common/bindings/pending_promise.h"
#include "common/node/names.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/task_runner.h"
#include "platform/content/content_paths.h"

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
  if (platform::base::PathService::Get(platform::content::DIR_USER_DATA, &user_data))
    platform::base::CreateDirectory(user_data, platform::base::kPrivateDirectoryMode);
  ready_ = true;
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
