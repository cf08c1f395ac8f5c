/*
 * Settles a host-resolution promise from the resolver's answer: a negative error rejects it, and
 * any other value resolves it with a new object wrapping the array of converted addresses.
 */
#include "common/api/host_resolution.h"

#include <v8.h>

#include "common/api/net_names.h"
#include "common/bindings/net_converter.h"
#include "platform/binding/converter.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace net = platform::net;

void SettleHostResolution(PendingPromise promise, int error,
                          std::optional<std::vector<net::IPEndPoint>> addresses) {
  if (error < 0) {
    promise.RejectWithErrorMessage(net::ErrorToString(error));
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  // Creating objects and setting properties needs an entered context; using the promise's own
  // makes the result belong to the same realm.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  uint32_t index = 0;
  // A missing list yields an empty array, not a rejection.
  for (const net::IPEndPoint& end : addresses.value_or(std::vector<net::IPEndPoint>()))
    (void)list->Set(context, index++, IpEndpointToV8(isolate, end));
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  (void)result->Set(context, platform::binding::StringToV8(isolate, kResolvedEndpointsKey), list);
  promise.ResolveWithConverted(v8::Local<v8::Value>(result));
}

}  // namespace brivanel
