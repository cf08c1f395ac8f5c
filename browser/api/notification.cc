/*
 * Gives script a class whose objects gather a notification's texts, icon and choices and put one
 * desktop notification at a time on the screen. The constructor fills the fields from an options
 * object, setters change them, and Show copies them out, so a later change is seen only at the
 * next Show. The object is the notification's delegate but holds it weakly, so Close and the
 * destructor both detach before letting go. Platform reports arrive through the delegate methods
 * and leave as script events, which need a live wrapper.
 */
#include "browser/api/notification.h"

#include <v8.h>

#include "browser/api/notification_names.h"
#include "browser/app_lifecycle.h"
#include "browser/browser_client.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"
#include "common/api/script_image.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_class.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"
#include "platform/base/unguessable_token.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

namespace {

// GetConstructor caches its function template under this object's address, one template for each
// isolate.
const platform::binding::WrapperInfo kConstructorTemplateKey{"NotificationConstructor"};

// False as well while no lifecycle object exists, so Create refuses then too.
bool IsReady() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  return lifecycle && lifecycle->is_ready();
}

// Null when there is no client or the client gives no presenter. Callers must test it: Show turns
// null into a failed event, IsSupported into false.
DesktopNotificationPresenter* CurrentPresenter() {
  BrowserClient* client = BrowserClient::Get();
  return client ? client->GetNotificationPresenter() : nullptr;
}

// The icon option: an image object, or a path loaded as an image (an
// unreadable path gives none). Anything else leaves the icon alone.
void ReadIcon(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::ui::Image* icon) {
  if (ScriptImage* image = ScriptImage::FromWrapper(value)) {
    *icon = image->image();
    return;
  }
  if (!value->IsString()) return;
  std::string path;
  if (!platform::binding::ConvertFromV8(isolate, value, &path)) return;
  ScriptImage::Created loaded = ScriptImage::LoadFromPath(isolate, platform::base::FilePath(path));
  if (loaded.image) *icon = loaded.image->image();
}

// The type is required, while a missing text is accepted: {type: "button"} converts with the text
// left empty. Only a throw while reading the text fails the action. On false the action may be
// half filled, so the caller must discard it.
bool V8ToNotificationAction(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            NotificationAction* action) {
  if (value.IsEmpty() || !value->IsObject()) return false;
  ScriptDictionary dict(isolate, value.As<v8::Object>());
  if (dict.Read(kNotificationActionTypeKey, &action->type) != ReadResult::kConverted) return false;
  if (dict.Read(kNotificationActionTextKey, &action->text) == ReadResult::kThrew) return false;
  return true;
}

}  // namespace

// data() passes a bare pointer without a length. That works because the name views a whole string
// literal, which ends in a null character.
const platform::binding::WrapperInfo Notification::kWrapperInfo{kNotificationClassName.data(),
                                                                &ScriptObjectBase::kWrapperInfo};

// Without an options object every field keeps its default and the object is still usable. No read
// returns early, so the keys after a failed one are still tried.
Notification::Notification(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> options_value;
  if (!args->TakeNext(&options_value) || !options_value->IsObject()) return;
  ScriptDictionary options(isolate, options_value.As<v8::Object>());
  // A key that is missing or does not convert keeps its field; nothing
  // raises. Reading runs getters, which may throw: that only stops here.
  v8::TryCatch try_catch(isolate);
  options.Read(kNotificationTitleKey, &title_);
  options.Read(kNotificationSubtitleKey, &subtitle_);
  options.Read(kNotificationBodyKey, &body_);
  v8::Local<v8::Value> value;
  if (options.Read(kNotificationIconKey, &value) == ReadResult::kConverted)
    ReadIcon(isolate, value, &icon_);
  // Read as a raw value so that script truthiness decides, as in SetSilent: 0 gives false, but the
  // string "false" gives true.
  if (options.Read(kNotificationSilentKey, &value) == ReadResult::kConverted)
    silent_ = value->BooleanValue(isolate);
  options.Read(kNotificationReplyPlaceholderKey, &reply_placeholder_);
  options.Read(kNotificationUrgencyKey, &urgency_);
  if (options.Read(kNotificationHasReplyKey, &value) == ReadResult::kConverted)
    has_reply_ = value->BooleanValue(isolate);
  options.Read(kNotificationTimeoutTypeKey, &timeout_type_);
  // The result is ignored on purpose of leniency: a bad list leaves actions_ empty here, whereas
  // assigning the same list to the property throws.
  if (options.Read(kNotificationActionsKey, &value) == ReadResult::kConverted)
    V8ToNotificationActions(isolate, value, &actions_);
  options.Read(kNotificationSoundKey, &sound_);
  options.Read(kNotificationCloseButtonTextKey, &close_button_text_);
  options.Read(kNotificationToastXmlKey, &toast_xml_);
}

Notification::~Notification() {
  // Nothing that happens to the notification reaches this object again.
  // One already closed is no use to anyone: it goes; one still on the
  // screen stays with the presenter until the user acts on it.
  if (DesktopNotification* notification = notification_.get()) {
    // Show handed out a raw pointer to this object, and a notification still on the screen
    // outlives it.
    notification->set_delegate(nullptr);
    if (notification->is_closed()) notification->Destroy();
  }
}

// Builds the template on the first call in an isolate and reuses it afterwards. The function
// itself belongs to the current context; an empty handle comes back when it cannot be made.
v8::Local<v8::Function> Notification::GetConstructor(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(&kConstructorTemplateKey);
  if (constructor.IsEmpty()) {
    constructor = v8::FunctionTemplate::New(isolate, &ConstructCallback<&Notification::Create>);
    constructor->SetClassName(platform::binding::StringToSymbol(isolate, kNotificationClassName));
    // Inheritance, internal fields and prototype must all be set before GetFunction below, since
    // V8 does not allow a template to change once it has been instantiated.
    constructor->Inherit(GetEventEmitterTemplate(isolate));
    constructor->InstanceTemplate()->SetInternalFieldCount(
        platform::binding::kNumberOfWrapperFields);
    BuildPrototype(isolate, constructor->PrototypeTemplate());
    data->SetFunctionTemplate(&kConstructorTemplateKey, constructor);
  }
  return constructor->GetFunction(isolate->GetCurrentContext())
      .FromMaybe(v8::Local<v8::Function>());
}

// The icon has no property here: it can be given only in the constructor's options.
void Notification::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kNotificationShowMember, &Notification::Show)
      .SetMethod(kNotificationCloseMember, &Notification::Close)
      .SetProperty(kNotificationTitleKey, &Notification::title, &Notification::set_title)
      .SetProperty(kNotificationSubtitleKey, &Notification::subtitle, &Notification::set_subtitle)
      .SetProperty(kNotificationBodyKey, &Notification::body, &Notification::set_body)
      .SetProperty(kNotificationSilentKey, &Notification::silent, &Notification::SetSilent)
      .SetProperty(kNotificationHasReplyKey, &Notification::has_reply, &Notification::SetHasReply)
      .SetProperty(kNotificationTimeoutTypeKey, &Notification::timeout_type,
                   &Notification::set_timeout_type)
      .SetProperty(kNotificationReplyPlaceholderKey, &Notification::reply_placeholder,
                   &Notification::set_reply_placeholder)
      .SetProperty(kNotificationUrgencyKey, &Notification::urgency, &Notification::set_urgency)
      .SetProperty(kNotificationSoundKey, &Notification::sound, &Notification::set_sound)
      .SetProperty(kNotificationActionsKey, &Notification::GetActions, &Notification::SetActions)
      .SetProperty(kNotificationCloseButtonTextKey, &Notification::close_button_text,
                   &Notification::set_close_button_text)
      .SetProperty(kNotificationToastXmlKey, &Notification::toast_xml,
                   &Notification::set_toast_xml)
      .Build();
}

// Readiness is tested before the allocation, so a refused call leaves no object behind. The
// constructor has already taken the options from args when InitWithArgs receives them.
void Notification::Create(platform::binding::ScriptArguments* args) {
  ExceptionRaiser raise(args->isolate());
  if (!IsReady()) return raise.ThrowError(kNotificationBeforeReadyError);
  auto* notification = new Notification(args);
  notification->InitWithArgs(args);
}

// True does not promise that a later Show succeeds, because Show asks for the presenter again.
bool Notification::IsSupported() { return CurrentPresenter() != nullptr; }

// Changes the stored field only; a notification already on the screen is not touched.
void Notification::SetSilent(v8::Local<v8::Value> value) {
  silent_ = value->BooleanValue(IsolateHost::CurrentIsolate());
}

void Notification::SetHasReply(v8::Local<v8::Value> value) {
  has_reply_ = value->BooleanValue(IsolateHost::CurrentIsolate());
}

// Makes a new array at each read. Pushing to the result does not change actions_; script has to
// assign the list back.
v8::Local<v8::Value> Notification::GetActions(v8::Isolate* isolate) const {
  return NotificationActionsToV8(isolate, actions_);
}

// A missing or unusable value throws and the old list stays.
void Notification::SetActions(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !V8ToNotificationActions(args->isolate(), value, &actions_))
    args->ThrowError();
}

bool Notification::V8ToNotificationActions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                           std::vector<NotificationAction>* actions) {
  if (value.IsEmpty() || !value->IsArray()) return false;
  v8::Local<v8::Array> array = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Collected apart and moved over only at the end. With [{type: "button"}, 5] the first element
  // converts, the second is no object, and the caller's list keeps its old contents.
  std::vector<NotificationAction> converted;
  // The length is read on each pass because getters run by the loop can change the array. A hole
  // reads as undefined, which is no object and fails the whole list.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> element;
    if (!array->Get(context, i).ToLocal(&element)) return false;
    NotificationAction action;
    if (!V8ToNotificationAction(isolate, element, &action)) return false;
    converted.push_back(std::move(action));
  }
  *actions = std::move(converted);
  return true;
}

v8::Local<v8::Value> Notification::NotificationActionsToV8(
    v8::Isolate* isolate, const std::vector<NotificationAction>& actions) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(actions.size()));
  for (uint32_t i = 0; i < actions.size(); ++i) {
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    // Check ends the process if the property cannot be set.
    object
        ->Set(context, platform::binding::StringToV8(isolate, kNotificationActionTextKey),
              platform::binding::ConvertToV8(isolate, actions[i].text))
        .Check();
    object
        ->Set(context, platform::binding::StringToV8(isolate, kNotificationActionTypeKey),
              platform::binding::ConvertToV8(isolate, actions[i].type))
        .Check();
    array->Set(context, i, object).Check();
  }
  return array;
}

void Notification::Show() {
  // One object has at most one current notification, so a second Show replaces the first. The old
  // one is detached on the way and raises no close event.
  Close();
  // Asked at each show: a presenter that could not be made is tried
  // again, and one the client destroyed is never reached through a stale
  // pointer.
  DesktopNotificationPresenter* presenter = CurrentPresenter();
  if (!presenter) {
    // Reported as an event, not an exception, and emitted before Show returns: script must add its
    // listener before calling show.
    OnFailed(std::string(kNotificationNoPresenterError));
    return;
  }
  // Each show gets a fresh random id, so two shows of the same object never share one.
  notification_ =
      presenter->CreateNotification(this, platform::base::UnguessableToken::Create().ToString());
  DesktopNotification* notification = notification_.get();
  if (!notification) return;
  DesktopNotificationOptions options;
  options.title = title_;
  options.subtitle = subtitle_;
  options.body = body_;
  // Takes the representation nearest to scale 1. When there is none, options.icon keeps its
  // default.
  if (const platform::ui::ImageRepresentation* icon =
          icon_.AsMultiScaleImage().GetNearest(1.0f))
    options.icon = icon->bitmap;
  options.silent = silent_;
  options.has_reply = has_reply_;
  options.timeout_type = timeout_type_;
  options.reply_placeholder = reply_placeholder_;
  options.actions = actions_;
  options.sound = sound_;
  options.close_button_text = close_button_text_;
  options.urgency = urgency_;
  options.toast_xml = toast_xml_;
  // Shown or failed within this call; a failure has destroyed it.
  notification->Show(options);
}

// Does nothing when there is no current notification, so repeated calls are harmless. The member
// is cleared first, so code reached from the calls below already finds none.
void Notification::Close() {
  DesktopNotification* notification = notification_.get();
  notification_ = nullptr;
  if (!notification) return;
  // Nothing the platform reports for it later reaches this object.
  notification->set_delegate(nullptr);
  // One that has already closed is removed; one that has not is dismissed. Destroy must come last,
  // as both branches still use the pointer.
  if (notification->is_closed())
    notification->Remove();
  else
    notification->Dismiss();
  // Nothing can ask about it any more.
  notification->Destroy();
}

// ---- Events ---------------------------------------------------------------------------

template <typename... Args>
void Notification::EmitEvent(std::string_view name, Args&&... values) {
  // Events are dropped silently when the wrapper is gone or its context cannot be entered. The
  // scope has to stay open while Emit runs the listeners.
  if (!HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  Emit(name, std::forward<Args>(values)...);
}

void Notification::OnShown() { EmitEvent(kNotificationShowEvent); }
void Notification::OnClicked() { EmitEvent(kNotificationClickEvent); }
void Notification::OnClosed() { EmitEvent(kNotificationCloseEvent); }
// Reached in two ways: from the notification as its delegate, and directly from Show when there is
// no presenter.
void Notification::OnFailed(const std::string& error) { EmitEvent(kNotificationFailedEvent, error); }
void Notification::OnAction(int32_t index) { EmitEvent(kNotificationActionEvent, index); }
void Notification::OnReplied(const std::string& reply) { EmitEvent(kNotificationReplyEvent, reply); }

namespace {

void InitializeNotificationModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                  v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kNotificationExportKey,
              Notification::GetConstructor(context->GetIsolate()));
  // The support check is exported beside the class, not as a member of it, so script can call it
  // without making an object.
  SetModuleFunction(exports, kNotificationIsSupportedExport, &Notification::IsSupported);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterNotificationModule, kNotificationModule,
                       InitializeNotificationModule)

}  // namespace brivanel
