/*
 * Exposes the native UI's theme to script as one event-emitting object. The getters read ui_theme_
 * at the moment of the call, so nothing is cached here. Setting the source writes it to both the
 * native UI and web themes, but only ui_theme_ is observed: its notification reaches
 * OnNativeThemeUpdated, which posts EmitUpdated, and that raises the script event.
 */
#include "browser/api/system/color_scheme_watcher.h"

#include <v8.h>

#include "browser/api/system/color_scheme_watcher_names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"

namespace platform::binding {
// Lets the binding turn a script value into the ThemeSource that SetThemeSource takes. It must be
// declared before GetObjectTemplateBuilder binds that setter. The getter needs no counterpart, as
// it returns a string.
template <>
struct Converter<platform::ui::NativeTheme::ThemeSource> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     platform::ui::NativeTheme::ThemeSource* out) {
    return brivanel::V8ToThemeSource(isolate, value, out);
  }
};
}  // namespace platform::binding

namespace brivanel {

namespace ui = platform::ui;
using ThemeSource = ui::NativeTheme::ThemeSource;

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new one; until it gets a case, it reads as system.
std::string_view ThemeSourceToText(ThemeSource source) {
  switch (source) {
    case ThemeSource::kForcedDark:
      return kThemeSourceDark;
    case ThemeSource::kForcedLight:
      return kThemeSourceLight;
    case ThemeSource::kSystem:
      break;
  }
  return kThemeSourceSystem;
}

// Writes to out only on success. Nothing is coerced: "Dark" fails on its case, and new
// String("dark") fails because IsString accepts primitive strings only.
bool V8ToThemeSource(v8::Isolate* isolate, v8::Local<v8::Value> value, ThemeSource* out) {
  if (value.IsEmpty() || !value->IsString()) return false;
  const std::string text = platform::binding::V8ToString(isolate, value);
  if (text == kThemeSourceSystem) *out = ThemeSource::kSystem;
  else if (text == kThemeSourceDark) *out = ThemeSource::kForcedDark;
  else if (text == kThemeSourceLight) *out = ThemeSource::kForcedLight;
  else return false;
  return true;
}

platform::binding::WrapperInfo ColorSchemeWatcher::kWrapperInfo{kColorSchemeClassName.data()};

// Only the native UI's theme is observed, so a notification from web_theme_ alone raises no script
// event.
ColorSchemeWatcher::ColorSchemeWatcher()
    : ui_theme_(ui::NativeTheme::GetInstance()), web_theme_(ui::NativeTheme::GetInstanceForWeb()) {
  ui_theme_->AddObserver(this);
}

ColorSchemeWatcher::~ColorSchemeWatcher() {
  ui_theme_->RemoveObserver(this);
  ui_theme_ = nullptr;
  web_theme_ = nullptr;
}

v8::MaybeLocal<v8::Object> ColorSchemeWatcher::Create(v8::Isolate* isolate) {
  return (new ColorSchemeWatcher())->GetWrapper(isolate);
}

const char* ColorSchemeWatcher::GetTypeName() { return kColorSchemeClassName.data(); }

ColorSchemeWatcher::Builder ColorSchemeWatcher::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kColorSchemeClassName))
      .SetProperty(kUsesDarkColorsProperty, &ColorSchemeWatcher::UsesDarkColors)
      .SetProperty(kThemeSourceProperty, &ColorSchemeWatcher::GetThemeSource,
                   &ColorSchemeWatcher::SetThemeSource)
      .SetProperty(kHasContrastPreferenceProperty, &ColorSchemeWatcher::HasContrastPreference)
      .SetProperty(kInvertedColorSchemeProperty, &ColorSchemeWatcher::QueryHighContrastScheme)
      .SetProperty(kForcedColorsProperty, &ColorSchemeWatcher::IsForcedColorsMode)
      .SetProperty(kReducedTransparencyProperty, &ColorSchemeWatcher::PrefersReducedTransparency);
}

bool ColorSchemeWatcher::UsesDarkColors() const { return ui_theme_->ShouldUseDarkColors(); }

std::string ColorSchemeWatcher::GetThemeSource() const {
  return std::string(ThemeSourceToText(ui_theme_->theme_source()));
}

void ColorSchemeWatcher::SetThemeSource(ThemeSource source) {
  // Each instance notifies its own observers, and only when its answer
  // changed: the same source again tells nobody.
  for (ui::NativeTheme* theme : {ui_theme_, web_theme_}) {
    // The old answer must be read before the source is set. If the system is dark, going from
    // system to dark leaves the answer true and notifies nobody, although the stored source
    // changes; going on to light turns it false and notifies.
    const bool before = theme->ShouldUseDarkColors();
    theme->set_theme_source(source);
    if (theme->ShouldUseDarkColors() != before) theme->NotifyOnNativeThemeUpdated();
  }
}

bool ColorSchemeWatcher::HasContrastPreference() const {
  return ui_theme_->GetPreferredContrast() != ui::NativeTheme::PreferredContrast::kNoPreference;
}

bool ColorSchemeWatcher::QueryHighContrastScheme() const {
  return ui_theme_->GetHighContrastColorScheme() == ui::NativeTheme::HighContrastColorScheme::kDark;
}

bool ColorSchemeWatcher::IsForcedColorsMode() const { return ui_theme_->InForcedColorsMode(); }

bool ColorSchemeWatcher::PrefersReducedTransparency() const {
  return ui_theme_->GetPrefersReducedTransparency();
}

// Each notification posts its own task, so two in quick succession give two events. Listeners that
// read the properties see the theme as it is when the event runs, not as it was at the
// notification.
void ColorSchemeWatcher::OnNativeThemeUpdated(ui::NativeTheme* theme) {
  // Listeners run on a later task, never inside the theme's notification;
  // a task that outlives the object does nothing.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      platform::base::BindOnce(&ColorSchemeWatcher::EmitUpdated, weak_factory_.GetWeakPtr()));
}

void ColorSchemeWatcher::EmitUpdated() { EmitFromNative(kColorSchemeUpdatedEvent); }

namespace {

void InitColorSchemeWatcherModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                  v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object;
  // Stays undefined if the object can't be created, so the export is still set, without a usable
  // value.
  v8::Local<v8::Value> value = v8::Undefined(isolate);
  if (ColorSchemeWatcher::Create(isolate).ToLocal(&object)) value = object;
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kColorSchemeExportKey),
                     value);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterColorSchemeWatcherModule, kColorSchemeModule,
                       InitColorSchemeWatcherModule)

}  // namespace brivanel
