// Structured clone: how a script value travels between script contexts,
// threads and processes. One byte format everywhere: an envelope (0xFF and
// version 19), then V8's value serializer's header and value, with native
// images as host objects. Every message written begins FF 13 FF 0F.
//
// All of it runs on the isolate's thread with the isolate entered and a
// context current.
#pragma once

#include <cstdint>
#include <span>

#include <v8-forward.h>

namespace platform::ipc {
struct CloneableMessage;
}

namespace brivanel {

// Writes `value` into `message` (its owned bytes, the view onto them and the
// sender token; its ports are the caller's and stay as they are). On failure
// returns false, leaves the message untouched and leaves an Error with the
// fixed clone-failure text pending (nothing while the isolate terminates).
// In the browser process pending microtasks run first, unless script is on
// the stack (a native method called from script serialising).
bool SerializeValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                    platform::ipc::CloneableMessage* message);

// True when `message` (its clone, with `extra_bytes` of texts beside it)
// fits in one IPC message; else false with a RangeError of the
// too-large text raised. Senders check before they send anything.
bool CheckFitsOneMessage(v8::Isolate* isolate, const platform::ipc::CloneableMessage& message,
                         size_t extra_bytes = 0);

// Reads the value of `bytes` in the current context. Empty bytes carry no
// value and read as null. Damaged or truncated bytes give an empty handle
// with no exception left pending: the caller drops such a message.
v8::MaybeLocal<v8::Value> DeserializeValueFromBytes(v8::Isolate* isolate,
                                                    std::span<const uint8_t> bytes);
// The same for the encoded bytes of a message.
v8::MaybeLocal<v8::Value> DeserializeValue(v8::Isolate* isolate,
                                           const platform::ipc::CloneableMessage& message);

}  // namespace brivanel
