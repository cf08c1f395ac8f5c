/*
 * Makes the push-notifications object and exports it from a linked module. A global pointer, set
 * by the constructor and cleared by the destructor, lets GetOrCreate hand out the living object
 * again instead of making a second one.
 */
#include "browser/api/push_notifications.h"

#include <v8.h>

#include "browser/api/notification_names.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace {
PushNotifications* g_push_notifications = nullptr;
}  // namespace

platform::binding::WrapperInfo PushNotifications::kWrapperInfo{
    kPushNotificationsTypeName.data()};

PushNotifications::PushNotifications() { g_push_notifications = this; }

// A later load of the module makes a new object.
PushNotifications::~PushNotifications() {
  // Clears the pointer only if it is still this object's, so that destroying an old object does
  // not hide a newer one.
  if (g_push_notifications == this) g_push_notifications = nullptr;
}

PushNotifications* PushNotifications::Get() { return g_push_notifications; }

v8::MaybeLocal<v8::Object> PushNotifications::GetOrCreate(v8::Isolate* isolate) {
  // The constructor itself sets the global, so the new object is found by the next call.
  PushNotifications* object = g_push_notifications ? g_push_notifications : new PushNotifications();
  return object->GetWrapper(isolate);
}

const char* PushNotifications::GetTypeName() { return kPushNotificationsTypeName.data(); }

PushNotifications::Builder PushNotifications::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kPushNotificationsTypeName));
}

namespace {

void InitPushNotificationsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                 v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object;
  // Exported as undefined when no wrapper can be made, so loading the module still finishes.
  v8::Local<v8::Value> value = v8::Undefined(isolate);
  if (PushNotifications::GetOrCreate(isolate).ToLocal(&object)) value = object;
  (void)exports->Set(context,
                     platform::binding::StringToSymbol(isolate, kPushNotificationsExportKey), value);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterPushNotificationsModule, kPushNotificationsModule,
                       InitPushNotificationsModule)

}  // namespace brivanel
