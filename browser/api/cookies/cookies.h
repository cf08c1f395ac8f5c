// A session's cookies object: queries, sets, deletes and flushes the cookie
// store of the session's default partition, and emits a change event for
// every change in that store, whoever made it. One per session, made with
// the session's script object, which keeps it alive. Requests sent to the
// store keep only their promise: they settle even if the object is gone,
// and a store connection lost before its answer rejects them. UI thread.
#pragma once

#include <v8-forward.h>

#include "browser/net/cookie_change_fanout.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

class SessionContext;

class Cookies : public PlatformWrappable<Cookies>, public EventSourceMixin<Cookies> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The object's wrapper; empty when none can be made.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate, SessionContext* context);

  const char* GetTypeName() override;

  v8::Local<v8::Promise> Query(ScriptArguments* args);
  v8::Local<v8::Promise> DeleteByName(ScriptArguments* args);
  v8::Local<v8::Promise> SetFromDetails(ScriptArguments* args);
  v8::Local<v8::Promise> FlushPending(v8::Isolate* isolate);

  void OnCookieChanged(const CookieChange& change);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit Cookies(SessionContext* context);
  ~Cookies() override;

  CookieChangeSubscription subscription_;
  SessionContext* context_;
};

}  // namespace brivanel
