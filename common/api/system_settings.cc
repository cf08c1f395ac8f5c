/*
 * Answers script queries about colours, media access and animation, and turns two native
 * notifications into script events. Loading the module runs Create, which in the browser process
 * sets up the hidden window and then, once the application is ready, the colour subscription.
 * Accent changes arrive through the window, system colour changes through the subscription, and
 * both leave through EmitFromNative. The object's callbacks hold weak pointers, so one that fires
 * after destruction does nothing.
 */
#include "common/api/system_settings.h"

#include <v8.h>

#include "common/api/script_image.h"
#include "common/api/system_settings_names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_scopes.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "common/node/process_kind.h"
#include "platform/base/command_line.h"
#include "platform/binding/converter.h"
#include "platform/win/shim.h"
#include "platform/win/system_settings.h"

namespace brivanel {

namespace win = platform::win;

namespace {

// The system's client-area animation setting; none when it cannot be read.
std::optional<bool> ClientAreaAnimation() {
  win::BOOL on = win::TRUE;
  if (!win::SystemParametersInfoW(win::SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return std::nullopt;
  return on != win::FALSE;
}

// The switches win over the system, and the reducing one wins when both are given. Without them
// the animation setting is inverted: animations off gives true.
bool PrefersReducedMotion() {
  const platform::base::CommandLine* command_line = platform::base::CommandLine::ForCurrentProcess();
  if (command_line->HasSwitch(kForceReducedMotionSwitch)) return true;
  if (command_line->HasSwitch(kForceNoReducedMotionSwitch)) return false;
  // Read once and kept for the process; a failed read counts as on.
  static const bool reduced = !ClientAreaAnimation().value_or(true);
  // A setting changed while the process runs does not show here, though GetAnimationSettings reads
  // it afresh for its other two keys.
  return reduced;
}

}  // namespace

platform::binding::WrapperInfo SystemSettings::kWrapperInfo{kSystemSettingsClassName.data()};

SystemSettings::SystemSettings() = default;

SystemSettings::~SystemSettings() {
  // The window first: no later message finds this object; a ready
  // callback still queued finds its weak pointer empty.
  DestroySystemSettingsWindow(&window_);
  weak_factory_.InvalidateWeakPtrs();
  color_subscription_.reset();
}

// An empty result means the wrapper could not be made; the module initialiser then exports
// undefined.
v8::MaybeLocal<v8::Object> SystemSettings::Create(v8::Isolate* isolate) {
  auto* settings = new SystemSettings();
  settings->StartColorWatch();
  return settings->GetWrapper(isolate);
}

void SystemSettings::StartColorWatch() {
  // Outside the browser process the window and the subscription stay unset, which the query
  // methods do not depend on.
  if (!IsBrowserProcess()) return;
  // Without its window the object still answers; it only tells nothing.
  if (!CreateSystemSettingsWindow(this, &window_)) return;
  if (IsApplicationReady()) {
    SubscribeToColorChanges();
  } else {
    // The object may be gone before the application is ready, so the callback must not hold a raw
    // pointer.
    RunWhenApplicationReady(platform::base::BindOnce(
        [](platform::base::WeakPtr<SystemSettings> self) {
          if (self) self->SubscribeToColorChanges();
        },
        weak_factory_.GetWeakPtr()));
  }
}

void SystemSettings::SubscribeToColorChanges() {
  // The returned subscription is owned by the object and kept until the destructor resets it.
  color_subscription_ = win::SubscribeToSysColorChanges(platform::base::BindRepeating(
      [](platform::base::WeakPtr<SystemSettings> self) {
        if (self) self->HandleSysColorChange();
      },
      weak_factory_.GetWeakPtr()));
}

const char* SystemSettings::GetTypeName() { return kSystemSettingsClassName.data(); }

// Binds the methods on top of the event emitter template, which gives script the means to listen
// for the two events. The composition query is bound to a method that answers true without asking
// the system.
SystemSettings::Builder SystemSettings::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kSystemSettingsClassName))
      .SetMethod(kGetColorMethod, &SystemSettings::GetColor)
      .SetMethod(kGetAccentColorMethod, &SystemSettings::GetAccent)
      .SetMethod(kGetMediaAccessStatusMethod, &SystemSettings::GetMediaAccess)
      .SetMethod(kIsCompositionEnabledMethod, &SystemSettings::ConstantTrueQuery)
      .SetMethod(kGetAnimationSettingsMethod, &SystemSettings::GetAnimationSettings);
}

std::string SystemSettings::GetColor(ExceptionRaiser raiser, std::string name) const {
  return GetSystemColorByName(raiser, name);
}

std::string SystemSettings::GetAccent() const { return GetAccentColor(); }

std::string SystemSettings::GetMediaAccess(ExceptionRaiser raiser, std::string media_type) const {
  return GetMediaAccessStatus(raiser, media_type);
}

// The first two keys share one value. With no switch given, a setting that reads as off yields
// false, false, true. If it cannot be read in a remote session, the first two are false while
// reduced motion is also false, because that fallback ignores the session.
v8::Local<v8::Value> SystemSettings::GetAnimationSettings(v8::Isolate* isolate) const {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Where the setting cannot be read, animations are rich unless the
  // session is a remote one.
  const bool rich = ClientAreaAnimation().value_or(win::GetSystemMetrics(win::SM_REMOTESESSION) == 0);
  v8::Local<v8::Object> settings = v8::Object::New(isolate);
  auto set = [&](std::string_view key, bool value) {
    (void)settings->Set(context, platform::binding::StringToSymbol(isolate, key),
                        v8::Boolean::New(isolate, value));
  };
  set(kRichAnimationKey, rich);
  set(kScrollAnimationsKey, rich);
  set(kReducedMotionKey, PrefersReducedMotion());
  return settings;
}

// Compares the formatted text, so repeated notifications of one colour emit a single event. The
// stored text starts empty, not at the current colour, so the first notification is emitted even
// if nothing changed.
void SystemSettings::OnColorizationColorChanged(uint32_t colorization) {
  std::string text = FormatAccentColor(colorization);
  if (text == last_accent_color_) return;
  // Stored before emitting, so a notification that arrives while listeners run is compared with
  // the new colour.
  last_accent_color_ = text;
  EmitFromNative(kAccentColorChangedEvent, text);
}

// Carries no value and filters no repeats; listeners have to query the colours they need.
void SystemSettings::HandleSysColorChange() { EmitFromNative(kColorChangedEvent); }

namespace {

// The fixed texts the scripts read from `names`.
constexpr ScriptName kSystemSettingsScriptNames[] = {
    {"systemSettingsModule", kSystemSettingsModule},
    {"systemSettingsExportKey", kSystemSettingsExportKey},
};

// Sets the export key even when creation fails, so script finds undefined there.
void InitSystemSettingsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                              v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object;
  v8::Local<v8::Value> value = v8::Undefined(isolate);
  if (SystemSettings::Create(isolate).ToLocal(&object)) value = object;
  (void)exports->Set(context, platform::binding::StringToSymbol(isolate, kSystemSettingsExportKey),
                     value);
}

}  // namespace

void InstallSystemSettingsModuleNames() { AddScriptNames(kSystemSettingsScriptNames); }

BRIVANEL_LINKED_MODULE(RegisterSystemSettingsModule, kSystemSettingsModule,
                       InitSystemSettingsModule)

}  // namespace brivanel
