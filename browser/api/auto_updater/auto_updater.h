// The auto-updater script object. This platform has no update engine: the
// check and the feed do nothing (the feed URL is empty), and quit-and-install
// announces itself and closes every window. The object is also the updater
// delegate through which an update engine would report to the application,
// each report an event of the object.
#pragma once

#include <string>

#include <v8-forward.h>

#include "browser/ui/all_windows_list.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"

namespace brivanel {

// What an update engine reports.
class AutoUpdaterDelegate {
 public:
  virtual void OnError(const std::string& message) = 0;
  virtual void OnError(const std::string& message, int32_t code, const std::string& domain) = 0;
  // The three notifications: true when a listener prevented the default.
  virtual bool OnCheckingForUpdate() = 0;
  virtual bool OnUpdateAvailable() = 0;
  virtual bool OnUpdateNotAvailable() = 0;
  virtual void OnUpdateDownloaded(const std::string& release_notes,
                                  const std::string& release_name, platform::base::Time release_date,
                                  const std::string& update_url) = 0;

 protected:
  virtual ~AutoUpdaterDelegate() = default;
};

// The current delegate (the newest updater object), or null.
AutoUpdaterDelegate* GetAutoUpdaterDelegate();

class AutoUpdater : public PlatformWrappable<AutoUpdater>,
                    public EventSourceMixin<AutoUpdater>,
                    public AutoUpdaterDelegate,
                    public AllWindowsListObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new updater, which becomes the current delegate, and its wrapper.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  // How many times the platform install step ran in this process.
  static int install_steps_run();

  const char* GetTypeName() override;

  // Emits the before-quit event, then installs at once when no window is
  // open, else closes every window.
  void QuitAndInstall();

  // AutoUpdaterDelegate:
  void OnError(const std::string& message) override;
  void OnError(const std::string& message, int32_t code, const std::string& domain) override;
  bool OnCheckingForUpdate() override;
  bool OnUpdateAvailable() override;
  bool OnUpdateNotAvailable() override;
  void OnUpdateDownloaded(const std::string& release_notes, const std::string& release_name,
                          platform::base::Time release_date, const std::string& update_url) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  AutoUpdater();
  ~AutoUpdater() override;

  void EmitError(v8::Isolate* isolate, v8::Local<v8::Object> error, const std::string& message);

  bool observing_windows_ = false;
  platform::base::WeakPtrFactory<AutoUpdater> weak_factory_{this};
};

void RegisterAutoUpdaterModule();
// The platform placeholder of the browser's module list: an empty module.
void RegisterPlatformStubModule();

}  // namespace brivanel
