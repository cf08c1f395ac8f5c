// The notification script object: fields set from an options object and
// properties, show and close, and the notification's fate as events. It
// asks the browser client for the presenter at each show (creation may
// have failed and be retried, and the client may have destroyed it) and
// holds only a weak pointer to its current notification. Showing does not
// keep the object alive. UI thread only.
#pragma once

#include <string>
#include <vector>

#include <v8-forward.h>

#include "browser/ui/notifications/desktop_notification.h"
#include "browser/ui/notifications/desktop_notification_delegate.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ui/image.h"

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

class ExceptionRaiser;

class Notification : public ScriptObjectBase,
                     public ExitCleanupMember,
                     public EventSourceMixin<Notification>,
                     public DesktopNotificationDelegate {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);
  static void Create(platform::binding::ScriptArguments* args);
  // Whether a presenter can be had (the first call makes it).
  static bool IsSupported();

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  // ---- Script members -------------------------------------------------------------
  void Show();
  void Close();
  std::u16string title() const { return title_; }
  void set_title(std::u16string value) { title_ = std::move(value); }
  std::u16string subtitle() const { return subtitle_; }
  void set_subtitle(std::u16string value) { subtitle_ = std::move(value); }
  std::u16string body() const { return body_; }
  void set_body(std::u16string value) { body_ = std::move(value); }
  bool silent() const { return silent_; }
  void SetSilent(v8::Local<v8::Value> value);
  bool has_reply() const { return has_reply_; }
  void SetHasReply(v8::Local<v8::Value> value);
  std::u16string timeout_type() const { return timeout_type_; }
  void set_timeout_type(std::u16string value) { timeout_type_ = std::move(value); }
  std::u16string reply_placeholder() const { return reply_placeholder_; }
  void set_reply_placeholder(std::u16string value) { reply_placeholder_ = std::move(value); }
  std::u16string urgency() const { return urgency_; }
  void set_urgency(std::u16string value) { urgency_ = std::move(value); }
  std::u16string sound() const { return sound_; }
  void set_sound(std::u16string value) { sound_ = std::move(value); }
  v8::Local<v8::Value> GetActions(v8::Isolate* isolate) const;
  void SetActions(platform::binding::ScriptArguments* args);
  std::u16string close_button_text() const { return close_button_text_; }
  void set_close_button_text(std::u16string value) { close_button_text_ = std::move(value); }
  std::u16string toast_xml() const { return toast_xml_; }
  void set_toast_xml(std::u16string value) { toast_xml_ = std::move(value); }

  // ---- DesktopNotificationDelegate ------------------------------------------------
  void OnFailed(const std::string& error) override;
  void OnAction(int32_t index) override;
  void OnReplied(const std::string& reply) override;
  void OnClicked() override;
  void OnClosed() override;
  void OnShown() override;

  // A script array of {type, text} objects; false (list unchanged) when
  // the value is no array or an element does not convert.
  static bool V8ToNotificationActions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                      std::vector<NotificationAction>* actions);
  static v8::Local<v8::Value> NotificationActionsToV8(
      v8::Isolate* isolate, const std::vector<NotificationAction>& actions);

 private:
  explicit Notification(platform::binding::ScriptArguments* args);
  ~Notification() override;

  template <typename... Args>
  void EmitEvent(std::string_view name, Args&&... values);

  std::u16string title_;
  std::u16string subtitle_;
  std::u16string body_;
  platform::ui::Image icon_;
  bool silent_ = false;
  bool has_reply_ = false;
  std::u16string timeout_type_;
  std::u16string reply_placeholder_;
  std::u16string sound_;
  std::u16string urgency_;
  std::vector<NotificationAction> actions_;
  std::u16string close_button_text_;
  std::u16string toast_xml_;
  platform::base::WeakPtr<DesktopNotification> notification_;
};

void RegisterNotificationModule();

}  // namespace brivanel
