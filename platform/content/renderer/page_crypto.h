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

#include <v8.h>

namespace platform::base {
class Url;
}

namespace platform::content {

// Whether a document or worker of `url` is a secure context: file:,
// https:, wss:, the schemes registered as secure, loopback hosts, and the
// origins of the secure-origin allow-list.
bool IsSecureContextUrl(const base::Url& url);

// Defines isSecureContext on the context's global and, when `secure`,
// crypto.subtle (on the global's crypto object) and the SubtleCrypto and
// CryptoKey interfaces. Call once, before page script runs.
void InstallSecureContextGlobals(v8::Local<v8::Context> context, bool secure);

}  // namespace platform::content
