// The protocol object of a session: the application's script face of the
// session's scheme handler table. Every method converts its arguments and
// runs one table operation.
#pragma once

#include <string>

#include <v8-forward.h>

#include "browser/net/scheme_handler_table.h"
#include "common/bindings/bound_method.h"

namespace brivanel {

class SessionContext;

class Protocol : public PlatformWrappable<Protocol> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The protocol object of `context`'s table (one per context).
  static v8::MaybeLocal<v8::Object> GetOrCreate(v8::Isolate* isolate, SessionContext* context);

  const char* GetTypeName() override;

  bool Register(HandlerKind kind, ScriptArguments* args);
  bool Intercept(HandlerKind kind, ScriptArguments* args);
  bool Unregister(ScriptArguments* args);
  bool Unintercept(ScriptArguments* args);
  bool IsRegistered(const std::string& scheme);
  bool IsIntercepted(const std::string& scheme);
  v8::Local<v8::Promise> IsHandled(v8::Isolate* isolate, const std::string& scheme);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit Protocol(SchemeHandlerTable* table) : table_(table) {}
  ~Protocol() override = default;

  SchemeHandlerTable* const table_;
};

// A handler that runs `function` with (request, answer function). A handler
// that throws before answering is reported as an uncaught exception and
// its load fails.
ProtocolHandler MakeProtocolHandler(v8::Isolate* isolate, v8::Local<v8::Function> function);

}  // namespace brivanel
