// Where the application stands in its life: launching, ready, quitting,
// exiting and shutting down. The lifecycle keeps the observers (the
// application object first among them), raises their notifications in a
// fixed order, runs the quit and exit sequences together with the window
// list, and hands the main loop's quit closure back when shutdown is
// reached. Browser process, UI thread only; the start-up stages own it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8-forward.h>

#include "browser/ui/all_windows_list.h"
#include "browser/win/jump_list_builder.h"
#include "common/records/startup_entry_settings.h"
#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"

namespace platform::win {
class FileVersionInfo;
}

namespace brivanel {

class IconLoadTracker;
class PendingPromise;

class TaskbarController;

// The version-information reader of the running executable; null when its
// path is not known (or it carries none). Reads the file on this thread.
std::unique_ptr<platform::win::FileVersionInfo> CreateExecutableVersionInfo();

class AppLifecycleObserver {
 public:
  virtual void OnBeforeQuit(bool* prevent_default) {}
  virtual void OnWillQuit(bool* prevent_default) {}
  virtual void OnAllWindowsClosed() {}
  virtual void OnQuit() {}
  virtual void OnLaunchStarting() {}
  virtual void OnLaunchFinished(const platform::base::Value::Dict& launch_info) {}
  virtual void OnAccessibilityChanged() {}
  virtual void OnMainLoopStarting() {}
  virtual void OnThreadsStarting() {}

 protected:
  virtual ~AppLifecycleObserver() = default;
};

// The code the process exits with for `code`: the system keeps only its
// low 8 bits, so a non-zero code whose low 8 bits are 0 becomes 1 rather
// than reporting success.
int NormalizeExitCode(int code);

// Ends the process at once with `code` (normalised), after flushing what
// was written to the standard streams.
[[noreturn]] void ExitProcessNow(int code);

class AppLifecycle : public AllWindowsListObserver {
 public:
  // Stores an exit code for the end of the main loop; false while none can
  // be stored yet (the main loop is not about to run), and the exit then
  // happens at once.
  using ExitCodeSink = std::function<bool(int code)>;

  // Emits Node.js's exit event for an exit that happens at once (before
  // the main loop) and returns the code to end with.
  using ExitEventEmitter = std::function<int(int code)>;

  explicit AppLifecycle(ExitCodeSink set_exit_code);
  ~AppLifecycle() override;
  AppLifecycle(const AppLifecycle&) = delete;
  AppLifecycle& operator=(const AppLifecycle&) = delete;

  // The one lifecycle; null outside the life of its owner.
  static AppLifecycle* Get();

  void set_exit_event_emitter(ExitEventEmitter emitter) { emit_exit_event_ = std::move(emitter); }

  void AddObserver(AppLifecycleObserver* observer);
  void RemoveObserver(AppLifecycleObserver* observer);

  void Quit();
  // Script form: an optional first argument is the exit code (0 without).
  void Exit(platform::binding::ScriptArguments* args);
  void ExitWithCode(int code);
  void Focus();

  std::string GetVersion() const;
  void SetVersion(const std::string& version);
  std::string GetName() const;
  void SetName(const std::string& name);

  // The same promise on every call; resolved once launch has finished.
  v8::Local<v8::Promise> WhenReady(v8::Isolate* isolate);

  bool is_ready() const { return ready_; }
  bool is_quitting() const { return quitting_; }
  bool is_shutting_down() const { return shutting_down_; }

  void NotifyThreadsStarting();
  void NotifyLaunchStarting();
  void NotifyLaunchFinished(const platform::base::Value::Dict& launch_info);
  void NotifyMainLoopStarting();
  void NotifyAccessibilityChanged();

  void SetMainLoopQuitClosure(platform::base::OnceClosure quit_closure);

  // AllWindowsListObserver:
  void OnWindowCloseCancelled(HostWindow* window) override;
  void OnWindowAllClosed() override;

  // The default protocol client. The protocol must be a scheme (a letter,
  // then letters, digits, '+', '-' or '.'): anything else answers false and
  // touches nothing. `args` holds the optional program path and argument
  // list. The registration is mirrored to the desktop (a desktop entry and
  // the mimeapps.list default); removal takes back only ours.
  bool IsDefaultProtocolClient(const std::string& protocol,
                               platform::binding::ScriptArguments* args);
  bool SetAsDefaultProtocolClient(const std::string& protocol,
                                  platform::binding::ScriptArguments* args);
  bool RemoveAsDefaultProtocolClient(const std::string& protocol,
                                     platform::binding::ScriptArguments* args);
  // The program registered for the URL's scheme: a promise of {icon, name,
  // path}, and its name (empty when none).
  v8::Local<v8::Promise> GetApplicationInfoForProtocol(v8::Isolate* isolate,
                                                       const platform::base::Url& url);
  std::u16string GetApplicationNameForProtocol(const platform::base::Url& url);

  // Login items: the application's run entry and its approval, mirrored
  // to an autostart entry.
  void SetStartupEntrySettings(const StartupEntrySettings& settings);
  // Reads the run entries for the program of `options` (its path and
  // arguments only).
  v8::Local<v8::Value> GetStartupEntrySettings(v8::Isolate* isolate,
                                               const StartupEntrySettings& options);

  // Stores the badge request's count (0 for no badge and for a badge
  // without a number, which an absent count asks for) and puts the badge
  // on every window's taskbar button, in list order; always true. Windows
  // opened later get it when it is set again.
  bool SetBadgeCount(std::optional<int32_t> count);
  // The count last stored; 0 before any.
  int32_t GetBadgeCount() const { return badge_count_; }
  // The taskbar state the lifecycle itself puts on windows (the badge).
  TaskbarController* taskbar_controller();
  platform::base::Value::Dict& about_panel_options() { return about_panel_options_; }

  // The desktop's recent documents of this application: adds an existing
  // file (anything else is ignored silently), or forgets all it added.
  void AddRecentDocument(const platform::base::FilePath& path);
  void ClearRecentDocuments();
  // The identity the desktop files the application under.
  std::u16string GetAppUserModelId();
  void SetAppUserModelId(const std::u16string& id);
  // Replaces the user tasks of the jump list; true only when every task
  // was added and the list was committed.
  bool SetTaskbarTasks(const std::vector<TaskbarTask>& tasks);
  // Replaces the stored about-panel options whole.
  void SetAboutPanelOptions(platform::base::Value::Dict options);
  // The executable's name and version lines, overridden and extended by
  // the stored options, in an information box of its own (asynchronous).
  void ShowAboutPanel();
  // The system's emoji panel, by its keyboard shortcut.
  void ShowEmojiPanel();
  // The version the executable's version information carries; a fixed
  // text when the executable's path is not known or it carries none.
  std::string GetExecutableFileVersion();
  // Whether the system is a later release than the one the runtime's
  // version table numbers 11 (10.0.16299).
  bool IsWindowsVersionAbove11();

 private:
  // True when no observer prevented the default.
  bool NotifyBeforeQuit();
  void NotifyWillQuitAndShutdown();
  void Shutdown();

  // Calls `notify` on every observer in list order, those added meanwhile
  // included, those removed meanwhile skipped.
  void ForEachObserver(const std::function<void(AppLifecycleObserver*)>& notify);

  ExitCodeSink set_exit_code_;
  ExitEventEmitter emit_exit_event_;
  bool quitting_ = false;
  std::vector<AppLifecycleObserver*> observers_;
  int notifying_ = 0;
  bool exiting_ = false;
  bool ready_ = false;
  bool shutting_down_ = false;
  platform::base::OnceClosure quit_closure_;
  int32_t badge_count_ = 0;
  std::unique_ptr<TaskbarController> taskbar_controller_;
  std::unique_ptr<PendingPromise> ready_promise_;
  // The icon loads of protocol handlers' information; made on first use.
  std::unique_ptr<IconLoadTracker> protocol_icon_tracker_;
  platform::base::Value::Dict about_panel_options_;
};

}  // namespace brivanel
