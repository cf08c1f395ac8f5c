/*
 * Puts one notification-area icon into script as a class: calls from script go down to the icon,
 * and what the user does with the icon comes back up as events. Construction checks readiness,
 * image and GUID before the object starts to observe its icon and takes a hold on its own script
 * object. From then on a non-null icon_ is the mark of a live tray, which the script methods that
 * need the icon test through CheckAlive. Notifications enter the script context first and emit
 * only if that worked. Two converters turn script values into a GUID or a balloon icon kind and
 * answer none for what they cannot read.
 */
#include "browser/api/tray.h"

#include <algorithm>

#include <v8.h>

#include "browser/api/event_flags.h"
#include "browser/api/menu.h"
#include "browser/api/tray_names.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/tray_icon_win.h"
#include "common/api/script_image.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/script_class.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"
#include "platform/win/notify_icon.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

// Handed by address to GetClassConstructor as the key of the constructor; it is an object apart
// from Tray::kWrapperInfo, which describes the instances.
const platform::binding::WrapperInfo kConstructorTemplateKey{"TrayConstructor"};

// The kinds by name, sorted by name in byte order for the halving search.
struct IconKindEntry {
  // Views into kBalloonIconKindNames, so the spelling of a kind is kept in one place.
  std::string_view name;
  BalloonIconKind kind;
};
// The indexes look shuffled because kBalloonIconKindNames is ordered by kind value while this
// table is ordered by text: custom is 4, error 3, info 1, none 0, warning 2.
constexpr IconKindEntry kIconKinds[] = {
    {kBalloonIconKindNames[4], BalloonIconKind::kCustom},
    {kBalloonIconKindNames[3], BalloonIconKind::kError},
    {kBalloonIconKindNames[1], BalloonIconKind::kInfo},
    {kBalloonIconKindNames[0], BalloonIconKind::kNone},
    {kBalloonIconKindNames[2], BalloonIconKind::kWarning},
};
// Checked while compiling: a kind added at the wrong place breaks the build instead of making
// std::lower_bound miss names at run time.
static_assert(std::is_sorted(std::begin(kIconKinds), std::end(kIconKinds),
                             [](const IconKindEntry& a, const IconKindEntry& b) {
                               return a.name < b.name;
                             }));

// A lifecycle object that does not exist counts as not ready, so construction is refused then too.
bool IsReady() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  return lifecycle && lifecycle->is_ready();
}

}  // namespace

const platform::binding::WrapperInfo Tray::kWrapperInfo{kTrayClassName.data(),
                                                        &ScriptObjectBase::kWrapperInfo};

Tray::Tray(std::unique_ptr<TrayIconBase> icon) : icon_(std::move(icon)) {}

Tray::~Tray() {
  // The icon leaves the notification area first; its observers are not
  // told.
  icon_.reset();
  menu_.reset();
  self_.reset();
}

v8::Local<v8::Function> Tray::GetConstructor(v8::Isolate* isolate) {
  return GetClassConstructor(isolate, &kConstructorTemplateKey, &ConstructCallback<&Tray::New>,
                             kTrayClassName, true, &Tray::BuildPrototype);
}

void Tray::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kTrayDestroyMember, &Tray::DestroyIcon)
      .SetMethod(kTrayIsDestroyedMember, &Tray::IsDestroyed)
      .SetMethod(kTraySetImageMember, &Tray::SetImage)
      .SetMethod(kTraySetPressedImageMember, &Tray::SetPressedImage)
      .SetMethod(kTraySetToolTipMember, &Tray::SetToolTip)
      .SetMethod(kTraySetTitleMember, &Tray::SetTitle)
      .SetMethod(kTrayGetTitleMember, &Tray::GetTitle)
      .SetMethod(kTraySetIgnoreDoubleClickMember, &Tray::SetIgnoreDoubleClickEvents)
      .SetMethod(kTrayGetIgnoreDoubleClickMember, &Tray::GetIgnoreDoubleClickEvents)
      .SetMethod(kTrayDisplayBalloonMember, &Tray::DisplayBalloon)
      .SetMethod(kTrayRemoveBalloonMember, &Tray::RemoveBalloon)
      .SetMethod(kTrayFocusMember, &Tray::Focus)
      .SetMethod(kTrayPopUpContextMenuMember, &Tray::PopUpContextMenu)
      .SetMethod(kTrayCloseContextMenuMember, &Tray::CloseContextMenu)
      .SetMethod(kTraySetContextMenuMember, &Tray::SetContextMenu)
      .SetMethod(kTrayGetBoundsMember, &Tray::GetBounds)
      .Build();
}

// Refusals come in a fixed order: application not ready, image missing, GUID unreadable, image not
// convertible. The first three happen before an icon is created, so only the last has something to
// undo.
void Tray::New(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  ExceptionRaiser raise(isolate);
  if (!IsReady()) return raise.ThrowError(kTrayBeforeReadyError);
  v8::Local<v8::Value> image;
  if (!args->TakeNext(&image)) return args->ThrowError();
  std::optional<win::GUID> guid;
  if (args->Length() >= 2) {
    // A second argument that names no GUID (undefined too) is refused:
    // an icon the application meant to name must not go unnamed.
    guid = ConvertValueToGuid(isolate, args->info()[1]);
    if (!guid) return raise.ThrowError(kTrayGuidError);
  }

  // Held by a bare pointer, so a failure before InitWithArgs has to delete the object here.
  Tray* tray = new Tray(CreateTrayIcon(guid));
  // A failed conversion has raised its error: the tray goes, and its icon
  // leaves the area again.
  if (!tray->ApplyImage(raise, image, /*pressed=*/false)) {
    delete tray;
    return;
  }
  // Observing starts only after the image was accepted; a tray that is deleted above never gets a
  // notification.
  tray->icon_->AddObserver(tray);
  tray->InitWithArgs(args);
  tray->self_ = std::make_unique<ScriptObjectHold>(isolate, args->This());
}

// On false the exception is already pending, so a caller must not touch icon_ and has nothing more
// to raise.
bool Tray::CheckAlive(const ExceptionRaiser& raise) const {
  if (icon_) return true;
  raise.ThrowError(kTrayDestroyedError);
  return false;
}

// The conversion comes before any use of icon_, so a value that is no image leaves the present
// picture in place. The caller must make sure that icon_ is not null: the setters ask CheckAlive,
// New has just created it.
bool Tray::ApplyImage(const ExceptionRaiser& raise, v8::Local<v8::Value> image, bool pressed) {
  ScriptImage::Created created;
  if (!ScriptImage::FromScriptValue(raise.isolate(), image, &created, kImageErrorThrow))
    return false;
  // SM_CXSMICON is the system's width for small icons, 16 pixels at 100% scaling, so the handle is
  // asked for in the size the system uses.
  win::HICON handle = created.image->GetHIcon(win::GetSystemMetrics(win::SM_CXSMICON));
  if (pressed)
    icon_->SetPressedImage(handle);
  else
    icon_->SetImage(handle);
  return true;
}

// A second call does nothing, since resetting an empty pointer has no effect; that is why no
// CheckAlive stands here. Clearing icon_ is what makes IsDestroyed answer true and the other
// methods raise.
void Tray::DestroyIcon() {
  // The script object may be collected from here on; this object goes
  // with it.
  menu_.reset();
  icon_.reset();
  self_.reset();
}

// The answer of ApplyImage can be dropped: on failure its error is already raised for the script.
void Tray::SetImage(ExceptionRaiser raise, v8::Local<v8::Value> image) {
  if (CheckAlive(raise)) ApplyImage(raise, image, false);
}

void Tray::SetPressedImage(ExceptionRaiser raise, v8::Local<v8::Value> image) {
  if (CheckAlive(raise)) ApplyImage(raise, image, true);
}

void Tray::SetToolTip(ExceptionRaiser raise, std::string tool_tip) {
  if (CheckAlive(raise)) icon_->SetToolTip(tool_tip);
}

// Takes the raw arguments and reads none of them, so a missing or odd title raises nothing; only a
// destroyed tray does.
void Tray::SetTitle(ScriptArguments* args) { CheckAlive(ExceptionRaiser(args->isolate())); }

// The empty text is returned on both paths. For a destroyed tray the script sees the pending
// exception and not the value.
std::string Tray::GetTitle(ExceptionRaiser raise) {
  CheckAlive(raise);
  return std::string();
}

// The flag has no name because it is not stored; the getter below answers false even after a call
// with true.
void Tray::SetIgnoreDoubleClickEvents(ExceptionRaiser raise, bool) { CheckAlive(raise); }

bool Tray::GetIgnoreDoubleClickEvents(ExceptionRaiser raise) {
  CheckAlive(raise);
  return false;
}

// Options are read one by one, and a read that threw ends the method at once with that exception
// left pending. Nothing reaches the icon until all of them have been read, so a failed call shows
// no balloon.
void Tray::DisplayBalloon(ExceptionRaiser raise, v8::Local<v8::Object> options_object) {
  if (!CheckAlive(raise)) return;
  v8::Isolate* isolate = raise.isolate();
  ScriptDictionary options(isolate, options_object);
  BalloonOptions balloon;
  const ReadResult title = options.Read(kBalloonTitleKey, &balloon.title);
  if (title == ReadResult::kThrew) return;
  const ReadResult content = options.Read(kBalloonContentKey, &balloon.content);
  if (content == ReadResult::kThrew) return;
  // Judged only after both reads, so an exception from reading the content wins over this error.
  // With {title: "a"} alone the title converts, the content does not, and the call is refused
  // here.
  if (title != ReadResult::kConverted || content != ReadResult::kConverted)
    return raise.ThrowError(kTrayBalloonOptionsError);

  // Read as a plain value so that ScriptImage does the conversion and raises its own error.
  // Without an icon, image.image stays null and the block that makes the handle is skipped.
  v8::Local<v8::Value> icon_value;
  const ReadResult icon = options.Read(kBalloonIconKey, &icon_value);
  if (icon == ReadResult::kThrew) return;
  ScriptImage::Created image;
  if (icon == ReadResult::kConverted &&
      !ScriptImage::FromScriptValue(isolate, icon_value, &image, kImageErrorThrow))
    return;

  v8::Local<v8::Value> kind_value;
  const ReadResult kind = options.Read(kBalloonIconKindKey, &kind_value);
  if (kind == ReadResult::kThrew) return;
  if (kind == ReadResult::kConverted) {
    // An unknown kind is no error: the balloon keeps the kind that BalloonOptions starts with.
    if (auto found = ConvertValueToBalloonIconKind(isolate, kind_value)) balloon.icon_kind = *found;
  }
  // Only a throwing read stops the balloon; any other result lets it go on. The chain ends at the
  // first throw, so no further option is read while an exception is pending.
  if (options.Read(kBalloonLargeIconKey, &balloon.large_icon) == ReadResult::kThrew ||
      options.Read(kBalloonNoSoundKey, &balloon.no_sound) == ReadResult::kThrew ||
      options.Read(kBalloonRespectQuietTimeKey, &balloon.respect_quiet_time) == ReadResult::kThrew)
    return;

  // Has to wait until largeIcon is read, since that flag picks the size: at 100% scaling 32 pixels
  // with it and 16 without.
  if (image.image) {
    const int32_t metric = balloon.large_icon ? win::SM_CXICON : win::SM_CXSMICON;
    balloon.icon = image.image->GetHIcon(win::GetSystemMetrics(metric));
  }
  icon_->DisplayBalloon(balloon);
}

void Tray::RemoveBalloon(ExceptionRaiser raise) {
  if (CheckAlive(raise)) icon_->RemoveBalloon();
}

void Tray::Focus(ExceptionRaiser raise) {
  if (CheckAlive(raise)) icon_->Focus();
}

// Accepts no argument, a menu, a menu and a point, or a point alone. The first argument is tried
// as a menu, and only if it is none must it convert to a point.
void Tray::PopUpContextMenu(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  if (!CheckAlive(ExceptionRaiser(isolate))) return;
  Point position;
  // Decided by the count, so an explicit undefined is an argument given and goes on to the
  // conversions below.
  if (args->Length() == 0) return icon_->PopUpContextMenu(position, nullptr);
  v8::Local<v8::Value> first;
  args->TakeNext(&first);
  if (Menu* menu = UnwrapNativeObject<Menu>(isolate, first)) {
    if (args->Length() >= 2) {
      v8::Local<v8::Value> second;
      args->TakeNext(&second);
      if (!V8ToPoint(isolate, second, &position)) return args->ThrowError();
    }
    // The icon gets a weak pointer, and menu_ stays as it was: a menu passed for one popup is not
    // kept alive by this tray.
    return icon_->PopUpContextMenu(position, menu->model()->GetWeakPtr());
  }
  if (!V8ToPoint(isolate, first, &position)) return args->ThrowError();
  icon_->PopUpContextMenu(position, nullptr);
}

void Tray::CloseContextMenu(ExceptionRaiser raise) {
  if (CheckAlive(raise)) icon_->CloseContextMenu();
}

void Tray::SetContextMenu(ExceptionRaiser raise, v8::Local<v8::Value> value) {
  if (!CheckAlive(raise)) return;
  v8::Isolate* isolate = raise.isolate();
  // Only null clears the menu; undefined goes on to the unwrapping below. The icon lets go of the
  // model before the hold on the menu is dropped.
  if (value->IsNull()) {
    icon_->SetContextMenu(nullptr);
    menu_.reset();
    return;
  }
  Menu* menu = UnwrapNativeObject<Menu>(isolate, value);
  // Refused before menu_ is touched, so the menu set earlier stays in use.
  if (!menu) return raise.ThrowTypeError(kTrayContextMenuError);
  // The icon uses the model only while this keeps the menu alive.
  menu_ = std::make_unique<ScriptObjectHold>(isolate, value.As<v8::Object>());
  icon_->SetContextMenu(menu->model());
}

// The empty rectangle only fills the return value beside the pending exception of a destroyed
// tray.
Rect Tray::GetBounds(ExceptionRaiser raise) {
  if (!CheckAlive(raise)) return Rect();
  return icon_->GetBounds();
}

// ---- Events -------------------------------------------------------------------------------

template <typename... Args>
void Tray::EmitWithModifiers(std::string_view name, ModifierFlags modifiers, Args&&... values) {
  // Without a script object there is nobody to emit on, so the notification is dropped.
  if (!HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Isolate* isolate = scope.isolate();
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  // Set up before script runs, because a handler may call destroy, which drops the hold in self_
  // while this method is still at work.
  DeferDestroyScope defer(this);
  // The values follow the dictionary in the order the caller gave them: bounds then cursor for a
  // click, the cursor alone for a mouse move.
  EmitEventWithArguments(isolate, wrapper, name, EventFlagsToDictionary(modifiers),
                         std::forward<Args>(values)...);
}

void Tray::OnClicked(const Rect& bounds, const Point& cursor, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The arguments are converted before EmitWithModifiers enters its own scope, and V8 needs an
  // open handle scope to create them. The other notifications that convert bounds or a cursor open
  // one for the same reason.
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayClickEvent, modifiers, RectToV8(isolate, bounds),
                    PointToV8(isolate, cursor));
}

void Tray::OnDoubleClicked(const Rect& bounds, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayDoubleClickEvent, modifiers, RectToV8(isolate, bounds));
}

void Tray::OnRightClicked(const Rect& bounds, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayRightClickEvent, modifiers, RectToV8(isolate, bounds));
}

void Tray::OnMiddleClicked(const Rect& bounds, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayMiddleClickEvent, modifiers, RectToV8(isolate, bounds));
}

// Balloon events carry no modifiers and no values, so no V8 value is made before the context is
// entered and no handle scope is opened here.
void Tray::OnBalloonShow() {
  if (!HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (scope.entered()) Emit(kTrayBalloonShowEvent);
}

void Tray::OnBalloonClicked() {
  if (!HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (scope.entered()) Emit(kTrayBalloonClickEvent);
}

void Tray::OnBalloonClosed() {
  if (!HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (scope.entered()) Emit(kTrayBalloonClosedEvent);
}

void Tray::OnMouseEntered(const Point& cursor, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayMouseEnterEvent, modifiers, PointToV8(isolate, cursor));
}

void Tray::OnMouseExited(const Point& cursor, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayMouseLeaveEvent, modifiers, PointToV8(isolate, cursor));
}

void Tray::OnMouseMoved(const Point& cursor, ModifierFlags modifiers) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope handles(isolate);
  EmitWithModifiers(kTrayMouseMoveEvent, modifiers, PointToV8(isolate, cursor));
}

// ---- Conversions --------------------------------------------------------------------------

std::optional<win::GUID> Tray::ConvertValueToGuid(v8::Isolate* isolate,
                                                   v8::Local<v8::Value> value) {
  std::string text;
  if (value.IsEmpty() || !platform::binding::ConvertFromV8(isolate, value, &text)) return {};
  if (text.empty()) return {};
  // UuidFromStringA expects the bare form, so a text of 38 characters in braces becomes the 36
  // between them. One pair is cut and no more: a doubled pair leaves braces behind, and the parser
  // refuses it.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, text.size() - 2);
  win::GUID guid{};
  if (win::UuidFromStringA(text.c_str(), &guid) == win::RPC_S_INVALID_STRING_UUID) return {};
  return guid;
}

std::optional<BalloonIconKind> Tray::ConvertValueToBalloonIconKind(v8::Isolate* isolate,
                                                                    v8::Local<v8::Value> value) {
  std::string text;
  if (value.IsEmpty() || !platform::binding::ConvertFromV8(isolate, value, &text)) return {};
  // Finds the first name not below the text. For "info" the search tries info, then error, and
  // ends on info; for "Info" it ends on custom, since capitals sort before small letters in byte
  // order.
  const auto* it = std::lower_bound(
      std::begin(kIconKinds), std::end(kIconKinds), text,
      [](const IconKindEntry& entry, const std::string& name) { return entry.name < name; });
  // The end test has to come first, as a text above "warning" leaves no entry to look at. The
  // comparison then rejects a mere neighbour, such as custom for "Info".
  if (it == std::end(kIconKinds) || it->name != text) return {};
  return it->kind;
}

namespace {

// Runs with the module's exports object and puts the constructor on it under the class name.
void InitializeTrayModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                          v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kTrayExportKey, Tray::GetConstructor(context->GetIsolate()));
}

}  // namespace

// Ties the module name to the initializer under RegisterTrayModule, the function the header
// declares.
BRIVANEL_LINKED_MODULE(RegisterTrayModule, kTrayModule, InitializeTrayModule)

}  // namespace brivanel
