// The application's view of the system theme ("nativeTheme"): dark or light
// colours, high contrast and related preferences from the native UI's
// theme, the theme source it may force on the native UI and web content,
// and an event after each change of the native UI's theme (on a later
// task, never inside the theme's notification).
#pragma once

#include <string>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/screen.h"

namespace brivanel {

class ColorSchemeWatcher : public PlatformWrappable<ColorSchemeWatcher>,
                           public EventSourceMixin<ColorSchemeWatcher>,
                           public platform::ui::NativeTheme::Observer {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  bool UsesDarkColors() const;
  std::string GetThemeSource() const;
  void SetThemeSource(platform::ui::NativeTheme::ThemeSource source);
  bool HasContrastPreference() const;
  bool QueryHighContrastScheme() const;
  bool IsForcedColorsMode() const;
  bool PrefersReducedTransparency() const;

  // NativeTheme::Observer:
  void OnNativeThemeUpdated(platform::ui::NativeTheme* theme) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  ColorSchemeWatcher();
  ~ColorSchemeWatcher() override;

  void EmitUpdated();

  platform::ui::NativeTheme* ui_theme_;
  platform::ui::NativeTheme* web_theme_;
  platform::base::WeakPtrFactory<ColorSchemeWatcher> weak_factory_{this};
};

// "dark", "light", else "system".
std::string_view ThemeSourceToText(platform::ui::NativeTheme::ThemeSource source);
// The three texts exactly; false for anything else.
bool V8ToThemeSource(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::NativeTheme::ThemeSource* out);

void RegisterColorSchemeWatcherModule();

}  // namespace brivanel
