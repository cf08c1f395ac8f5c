// The device choosers' events on a session's script object.
#pragma once

#include <string_view>

#include "common/bindings/script_function.h"
#include "platform/base/values.h"

namespace platform::content {
class BrowserContext;
class RenderFrameHost;
class WebContents;
}  // namespace platform::content

namespace brivanel {

// Emits `name` on the session of `context` with (event, details[,
// callback]); `details` gains the frame key (the frame's object, null when
// it is gone) when `with_frame`. Returns whether a listener prevented the
// default; false, with nothing emitted, when the context has no session
// object. `heard`, when given, is whether any listener ran.
bool EmitDeviceEvent(platform::content::BrowserContext* context, std::string_view name,
                     platform::base::Value::Dict details, bool with_frame,
                     platform::content::RenderFrameHost* frame,
                     NativeFunctionCallback callback = {});

// Emits `name` on the session of `context` with (event, value, page[,
// callback]): the page is the script object of `contents` (null when it
// has none). The same answer as EmitDeviceEvent.
bool EmitPortEvent(platform::content::BrowserContext* context, std::string_view name,
                   platform::base::Value value, platform::content::WebContents* contents,
                   NativeFunctionCallback callback = {});

// Whether the context has a session object to hear events.
bool HasSessionObject(platform::content::BrowserContext* context);

// The process warning for a chosen id that was not listed; in the browser
// process's Node.js environment.
void WarnDeviceNotFound(std::string_view id);

}  // namespace brivanel
