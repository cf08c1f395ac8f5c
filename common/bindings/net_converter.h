// Conversions between script values and the network records that request
// hooks, sessions, the host resolver and login prompts hand to script or
// read back: headers, HTTP versions, redirects, end points, authentication
// challenges and host-resolution options.
//
// Objects for script are new plain objects whose keys are written in a
// fixed order (script sees it when it enumerates them). Conversions from
// script return a success flag and never throw.
//
// Headers from script must be valid lines: a name that is not a token, or a
// value holding CR, LF or NUL, fails the conversion, so that script can
// never end a header line early or add one of its own.
#pragma once

#include <memory>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "platform/net/auth_challenge_info.h"
#include "platform/net/host_resolver_params.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/http_version.h"
#include "platform/net/ip_endpoint.h"
#include "platform/net/redirect_info.h"

namespace brivanel {

// {lower-case name: [values in line order]}, names in byte order; absent
// headers give {}.
v8::Local<v8::Value> ResponseHeadersToV8(v8::Isolate* isolate,
                                         const platform::net::HttpResponseHeaders* headers);
// Adds a line per value of every own enumerable property: an array gives
// one line per element, any other value one line; values take script's
// string conversion. Names and values are added as they are (no case
// change, no merging). False for a non-object, when script throws, and for
// an invalid name or value; the lines added before the failure stay.
bool V8ToResponseHeaders(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         platform::net::HttpResponseHeaders* out);

// {name: value} in the collection's order.
v8::Local<v8::Value> RequestHeadersToV8(v8::Isolate* isolate,
                                        const platform::net::HttpRequestHeaders& headers);
// Sets every string-valued property (other values are skipped). False, and
// `out` untouched, for a value that is not a dictionary or when any name or
// string value is invalid.
bool V8ToRequestHeaders(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        platform::net::HttpRequestHeaders* out);

// {major, minor}.
v8::Local<v8::Value> HttpVersionToV8(v8::Isolate* isolate, platform::net::HttpVersion version);

v8::Local<v8::Value> RedirectInfoToV8(v8::Isolate* isolate,
                                      const platform::net::RedirectInfo& info);

// {address, family}; an address family outside the known three writes no
// family.
v8::Local<v8::Value> IpEndpointToV8(v8::Isolate* isolate, const platform::net::IPEndPoint& end);

v8::Local<v8::Value> AuthChallengeToV8(v8::Isolate* isolate,
                                       const platform::net::AuthChallengeInfo& info);

// A new record with the platform's defaults and the options that name a
// known text (exact, case-sensitive); unknown or non-string options keep
// their default. False, and *out untouched, for a non-object.
bool V8ToResolveHostOptions(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            std::unique_ptr<platform::net::ResolveHostParameters>* out);

}  // namespace brivanel
