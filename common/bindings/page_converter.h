// Conversions for pages and frames and the page layer's small records:
// frame identifier objects, permission kinds, the stop-find and menu-source
// names, permission answers, referrers, resource usage and cloneable
// messages.
#pragma once

#include <cstdint>
#include <string_view>

#include <v8-forward.h>

#include "common/bindings/frame_ids.h"
#include "platform/content/permission_type.h"
#include "platform/content/referrer.h"
#include "platform/content/resource_usage.h"
#include "platform/ipc/cloneable_message.h"

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

// ---- Frame identifier objects -----------------------------------------------

// A frame by its (process id, routing id): a script object with no
// properties that outlives the frame's script object and resolves to the
// frame again while it lives. Only objects made here are identifier
// objects: every wrapper has two internal fields too, and theirs hold
// pointers.
v8::Local<v8::Value> FrameIdsToIdObject(v8::Isolate* isolate, int32_t process_id,
                                        int32_t routing_id);
// False for anything but an identifier object, and for ids that are not
// finite numbers within the signed 32-bit range (fractions are truncated).
bool IdObjectToFrameIds(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* process_id,
                        int32_t* routing_id);
// The identifier object of `frame`; null for no frame.
v8::Local<v8::Value> FrameHostToIdObject(v8::Isolate* isolate,
                                         platform::content::RenderFrameHost* frame);

// The script object of the frame (process id, routing id), or an empty
// handle when there is no such frame any more. The frame object's module
// installs one at start; until then frame getters read as undefined.
using FrameScriptObjectResolver = v8::Local<v8::Value> (*)(v8::Isolate* isolate,
                                                           int32_t process_id,
                                                           int32_t routing_id);
void SetFrameScriptObjectResolver(FrameScriptObjectResolver resolver);
// The frame object behind an identifier object; empty for anything else,
// for a frame that has gone, and before a resolver is installed.
v8::Local<v8::Value> IdObjectToFrameObject(v8::Isolate* isolate, v8::Local<v8::Value> value);

// ---- Names ------------------------------------------------------------------

std::string_view PermissionKindText(platform::content::PermissionType kind);
v8::Local<v8::Value> PermissionKindToV8(v8::Isolate* isolate,
                                        platform::content::PermissionType kind);

// What a find in a page leaves selected when it stops.
enum class StopFindAction : int32_t {
  kClearSelection = 0,
  kKeepSelection = 1,
  kActivateSelection = 2,
};
bool V8ToPageOptionEnum(v8::Isolate* isolate, v8::Local<v8::Value> value, StopFindAction* out);

// Menu source types 0 to 10.
bool V8ToMenuOptionEnum(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* out);
// The name of a menu source type; kMenuSourceNames[0] out of range.
std::string_view MenuSourceTypeText(int32_t type);

// A permission answer: a truthy value grants (0), any other denies (1).
bool V8ToInvertedFlag(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* out);

// ---- Referrers, resource usage, messages ------------------------------------

std::string_view ReferrerPolicyText(platform::content::ReferrerPolicy policy);
v8::Local<v8::Value> ReferrerPolicyToV8(v8::Isolate* isolate,
                                        platform::content::ReferrerPolicy policy);
v8::Local<v8::Value> ReferrerToV8(v8::Isolate* isolate,
                                  const platform::content::Referrer& referrer);
// Needs the URL key (a string; a text that is no URL still converts) and a
// policy name. A policy that is not a known name fails, with the URL
// already written.
bool V8ToReferrer(v8::Isolate* isolate, v8::Local<v8::Value> value,
                  platform::content::Referrer* out);

v8::Local<v8::Value> ResourceUsageToV8(v8::Isolate* isolate,
                                       const platform::content::ResourceUsage& usage);

// The structured clone of the value; false (with the clone error pending)
// for a value that cannot be cloned.
bool V8ToCloneableMessage(v8::Isolate* isolate, v8::Local<v8::Value> value,
                          platform::ipc::CloneableMessage* out);
// The value a message holds; null for one that does not read.
v8::Local<v8::Value> CloneableMessageToV8(v8::Isolate* isolate,
                                          const platform::ipc::CloneableMessage& message);

}  // namespace brivanel
