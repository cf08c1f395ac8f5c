// The push-notifications object: one process-wide event emitter with no
// members. This platform delivers no push messages, so it never emits; it
// exists so that an application can load it and attach listeners alike
// everywhere. It lives as long as its script object.
#pragma once

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"

namespace brivanel {

class PushNotifications : public PlatformWrappable<PushNotifications>,
                          public EventSourceMixin<PushNotifications> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The process's object (made when there is none) and its wrapper; empty
  // when no wrapper can be made.
  static v8::MaybeLocal<v8::Object> GetOrCreate(v8::Isolate* isolate);
  // The process's object; null while there is none.
  static PushNotifications* Get();

  const char* GetTypeName() override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  PushNotifications();
  ~PushNotifications() override;
};

void RegisterPushNotificationsModule();

}  // namespace brivanel
