// The Web Cryptography API of a page or worker context: crypto.subtle,
// SubtleCrypto and CryptoKey, on OpenSSL. Secure contexts only; every
// context gets isSecureContext.
//
// A CryptoKey's material lives in C++ behind the key object; script reaches
// it only by exporting (or wrapping) a key made extractable. Every argument
// a page passes is checked as the standard says and a bad one rejects the
// promise with the error the standard names; nothing a page passes may
// crash the renderer.
//
// The operations run on the context's thread and settle their promise at
// once (its reactions run as microtasks, as always).
#pragma once

#include <string>
#include <string_view>

#include <v8.h>

namespace platform::content {

// Defines isSecureContext on the context's global and, when `secure`,
// crypto.subtle (on the global's crypto object) and the SubtleCrypto and
// CryptoKey interfaces. Call once, before page script runs.
void InstallSecureContextGlobals(v8::Local<v8::Context> context, bool secure);

// Structured clone of keys (postMessage, structuredClone). Whether
// `object` is a CryptoKey.
bool IsCryptoKey(v8::Isolate* isolate, v8::Local<v8::Object> object);
// The key's clone record (its algorithm, usages and material) into *out;
// false for anything but a key.
bool WriteCryptoKey(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string* out);
// A key of the current context made from a clone record, every field and
// the material checked as an import checks them (the record may come from
// another renderer); empty, with nothing pending, for a bad record or in a
// context that is not secure.
v8::MaybeLocal<v8::Object> ReadCryptoKey(v8::Local<v8::Context> context, std::string_view bytes);

}  // namespace platform::content
