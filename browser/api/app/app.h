// The application object: what the application's main script gets as
// require('brivanel').app. It turns the lifecycle's notifications into its
// events, keeps a record of every process of the application for the
// metrics, holds the single-instance lock and the application's folder, and
// answers for paths, locales, the GPU, accessibility and the sandbox.
//
// One per browser process, made on first use and kept for the life of the
// process (its wrapper too: the object is never collected). UI thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <v8-persistent-handle.h>

#include "browser/app_lifecycle.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"
#include "platform/content/browser_child_process_observer.h"
#include "platform/content/gpu_data_manager.h"

namespace platform::base {
class Url;
}
namespace platform::binding {
class DisposableGlobal;
}
namespace platform::content {
class ProcessSingleton;
class RenderFrameHost;
class RenderProcessHost;
class WebContents;
struct CreateNewWindowParams;
enum class WindowContainerType : int32_t;
}

namespace brivanel {

class IconLoadTracker;
class ProcessMetric;

class App : public PlatformWrappable<App>,
            public EventSourceMixin<App>,
            public AppLifecycleObserver,
            public platform::content::GpuDataManagerObserver,
            public platform::content::BrowserChildProcessObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static App* Get();

  // The application's event for a new session object, which it carries
  // alone; nothing before the application object has a wrapper.
  void EmitSessionCreated(v8::Local<v8::Object> session);

  const char* GetTypeName() override;

  // Keeps `wrapper` (this object's) alive for the life of its isolate; the
  // module's initialiser calls it. Events are emitted from then on.
  void KeepWrapper(v8::Isolate* isolate, v8::Local<v8::Object> wrapper);

  // The jump list: its settings (the shell's slot count and what the user
  // removed; 10 and none when the shell's list cannot be begun), and
  // replacing it with categories (null deletes it), answered as the
  // builder's result text.
  v8::Local<v8::Value> GetJumpListSettings(v8::Isolate* isolate);
  v8::Local<v8::Value> SetJumpList(ExceptionRaiser raiser, v8::Local<v8::Value> value);

  // The application's folder; empty until set.
  platform::base::FilePath GetAppPath() const { return app_path_; }
  void SetAppPath(const platform::base::FilePath& path);

  // Named paths.
  platform::base::FilePath GetNamedPath(ExceptionRaiser raiser, const std::string& name);
  void SetNamedPath(ExceptionRaiser raiser, const std::string& name,
                    const platform::base::FilePath& path);
  void SetAppDataSubdirectory(ExceptionRaiser raiser,
                              std::optional<platform::base::FilePath> path);

  // Locales.
  std::string GetApplicationLocale();
  std::string GetSystemLocale(ExceptionRaiser raiser);
  std::string GetLocaleCountryCode();

  // The single-instance lock.
  bool RequestSingleInstanceLock(ScriptArguments* args);
  bool HasSingleInstanceLock() const { return singleton_ != nullptr; }
  void ReleaseSingleInstanceLock();

  // Starts the relauncher, which starts the application again once this
  // process has ended: with the options' program and arguments when the
  // first argument is an object that has either, otherwise with the
  // arguments this process was started with. True when it was started.
  bool Relaunch(ScriptArguments* args);

  // Processes, the GPU, accessibility and the sandbox.
  v8::Local<v8::Value> GetProcessMetrics(v8::Isolate* isolate);
  platform::base::Value::Dict GetGpuFeatureStatus();
  v8::Local<v8::Promise> GetGpuInfo(v8::Isolate* isolate, const std::string& kind);
  bool IsAccessibilitySupportEnabled();
  void SetAccessibilitySupportEnabled(ExceptionRaiser raiser, v8::Local<v8::Value> enabled);
  void DisableHardwareAcceleration(ExceptionRaiser raiser);
  void DisableDomainBlockingFor3DAPIs(ExceptionRaiser raiser);
  void EnableSandbox(ExceptionRaiser raiser);

  // The icon the desktop shows for `path` (its type's), at the size the
  // options ask: a promise of an image, rejected when the path does not
  // exist. Answered at once from the loader's cache, else after a load.
  v8::Local<v8::Promise> GetPathIcon(const platform::base::FilePath& path, ScriptArguments* args);
  bool IsRunningUnderTranslation();

  // The process-wide network settings: the system network context's
  // proxy (promises settled on a later turn) and its proxy lookups, in
  // call order.
  v8::Local<v8::Promise> SetProxy(ScriptArguments* args);
  v8::Local<v8::Promise> ResolveProxy(ScriptArguments* args);

  std::string GetUserAgentOverride();
  void SetUserAgentOverride(const std::string& user_agent);

  // The browser client's question for a page without preferences: may
  // its script open a window? The request is reported on the opener's
  // page object (its new-window request event), and refused.
  bool MayCreateWindow(platform::content::RenderFrameHost* opener,
                       const platform::base::Url& opener_url,
                       const platform::base::Url& opener_top_level_url,
                       const std::string& source_origin,
                       platform::content::WindowContainerType container_type,
                       const platform::content::CreateNewWindowParams& params,
                       bool opener_suppressed, bool* no_javascript_access);

  // The process table: (id, record), ascending by id; the browser is -1.
  void TrackProcess(int id, std::unique_ptr<ProcessMetric> metric);
  void UntrackProcess(int id);
  const std::vector<std::pair<int, std::unique_ptr<ProcessMetric>>>& process_table() const {
    return process_table_;
  }

  // The browser client's news of renderers: a running one is filed as a
  // renderer under its host's id, an ended one dropped.
  void OnRendererProcessReady(platform::content::RenderProcessHost* host);
  void OnRendererProcessExited(platform::content::RenderProcessHost* host);

  // A page's navigation or sub-resource met a certificate its checks
  // refused: the event on the page and on the application, with a reply;
  // denied unless a listener prevents the default and answers yes.
  void OnCertificateError(platform::content::WebContents* contents, int error,
                          const std::vector<std::string>& chain, const platform::base::Url& url,
                          bool is_main_frame, platform::base::OnceCallback<void(bool)> callback);

  // A server asked for a client certificate: the event with the page
  // whose load made the handshake (null: none), the offered certificates
  // and a reply; `callback` takes the chosen one's index, -1 for none. Not
  // prevented: the first; released unanswered: none.
  void OnSelectClientCertificate(platform::content::WebContents* contents,
                                 const std::string& host, uint16_t port,
                                 const std::vector<std::string>& certificates,
                                 platform::base::OnceCallback<void(int32_t)> callback);

  // The single instance's notification, as the lock calls it in the first
  // instance.
  bool OnSingleInstanceNotification(const platform::base::CommandLine::StringVector& argv,
                                    const platform::base::FilePath& working_directory,
                                    std::span<const uint8_t> additional_data);

  // AppLifecycleObserver:
  void OnBeforeQuit(bool* prevent_default) override;
  void OnWillQuit(bool* prevent_default) override;
  void OnAllWindowsClosed() override;
  void OnQuit() override;
  void OnLaunchStarting() override;
  void OnLaunchFinished(const platform::base::Value::Dict& launch_info) override;
  void OnAccessibilityChanged() override;
  void OnMainLoopStarting() override;
  void OnThreadsStarting() override;

  // GpuDataManagerObserver:
  void OnGpuInfoUpdate() override;

  // BrowserChildProcessObserver:
  void BrowserChildProcessLaunchedAndConnected(
      const platform::content::ChildProcessData& data) override;
  void BrowserChildProcessHostDisconnected(
      const platform::content::ChildProcessData& data) override;
  void BrowserChildProcessCrashed(
      const platform::content::ChildProcessData& data,
      const platform::content::ChildProcessTerminationInfo& info) override;
  void BrowserChildProcessKilled(
      const platform::content::ChildProcessData& data,
      const platform::content::ChildProcessTerminationInfo& info) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:

  App();
  ~App() override;

  // Emits with the wrapper's context entered and the isolate locked;
  // nothing (false) before the object has a wrapper.
  template <typename... Args>
  bool EmitEvent(std::string_view name, Args&&... args);

  void OnSecondInstance(platform::base::CommandLine::StringVector argv,
                        platform::base::FilePath working_directory,
                        std::vector<uint8_t> additional_data);
  void OnChildProcessGone(const platform::content::ChildProcessData& data,
                          const platform::content::ChildProcessTerminationInfo& info);

  std::unique_ptr<platform::content::ProcessSingleton> singleton_;
  platform::base::FilePath app_path_;
  std::vector<std::pair<int, std::unique_ptr<ProcessMetric>>> process_table_;
  bool disable_hardware_acceleration_pending_ = false;
  bool disable_domain_blocking_pending_ = false;
  bool singleton_start_pending_ = false;
  std::unique_ptr<platform::binding::DisposableGlobal> wrapper_keeper_;
  // Icon loads still to answer; they are dropped with the object.
  std::unique_ptr<IconLoadTracker> icon_load_tracker_;
};

// The network service's resolver settings, for every context (a free
// function of the application object). Throws before ready, for an
// option that cannot be read, and for a server template that does not
// parse; nothing is applied unless every option is good.
void ConfigureHostResolver(ScriptArguments* args);

// Adds the application module to Node.js's linked modules.
void RegisterAppModule();

}  // namespace brivanel
