// The system-settings script object ("systemPreferences"), one per process:
// named system colours, the accent colour, media access, the animation
// settings. In the browser process it also tells when the accent colour
// changes (through its hidden window) and when the system colours change
// (through the platform's subscription, which it takes once the
// application is ready); a utility process answers and watches nothing.
#pragma once

#include <memory>
#include <string>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_event.h"
#include "common/win/system_colors.h"
#include "platform/base/weak_ptr.h"

namespace platform::win {
class SysColorChangeSubscription;
}

namespace brivanel {

class SystemSettings : public PlatformWrappable<SystemSettings>,
                       public EventSourceMixin<SystemSettings>,
                       public AccentColorSink {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  std::string GetColor(ExceptionRaiser raiser, std::string name) const;
  std::string GetAccent() const;
  std::string GetMediaAccess(ExceptionRaiser raiser, std::string media_type) const;
  bool ConstantTrueQuery() const { return true; }
  v8::Local<v8::Value> GetAnimationSettings(v8::Isolate* isolate) const;

  // AccentColorSink:
  void OnColorizationColorChanged(uint32_t colorization) override;

  const SystemSettingsWindowHandles& window() const { return window_; }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  SystemSettings();
  ~SystemSettings() override;

  void StartColorWatch();
  void SubscribeToColorChanges();
  void HandleSysColorChange();

  SystemSettingsWindowHandles window_;
  std::string last_accent_color_;
  std::unique_ptr<platform::win::SysColorChangeSubscription> color_subscription_;
  platform::base::WeakPtrFactory<SystemSettings> weak_factory_{this};
};

void RegisterSystemSettingsModule();
// The module's names for the scripts of the process kinds that have it.
void InstallSystemSettingsModuleNames();

}  // namespace brivanel
