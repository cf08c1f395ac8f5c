// Script functions as the native deciders a session asks later.
#pragma once

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "browser/session_cert_verifier.h"

namespace brivanel {

// The function is called with (request, answer) and itself as receiver;
// `answer` is one-time and takes an integer result code. An answer that is
// no number raises the argument error and refuses the certificate at once;
// a procedure that throws refuses it too. False, nothing stored, for a
// value that is not a function.
bool V8ToCertVerifyProc(v8::Isolate* isolate, v8::Local<v8::Value> value, CertVerifyProc* out);

}  // namespace brivanel
