/*
 * Defines out of line the special members of the records handed to a page's delegate, and the
 * delegate's default answers to lock requests, which refuse by calling back into the WebContents
 * that asked.
 */
#include "platform/content/web_contents.h"

namespace platform::content {

CreateNewWindowParams::CreateNewWindowParams() = default;
CreateNewWindowParams::CreateNewWindowParams(const CreateNewWindowParams&) = default;
CreateNewWindowParams& CreateNewWindowParams::operator=(const CreateNewWindowParams&) = default;
CreateNewWindowParams::~CreateNewWindowParams() = default;

OpenURLParams::OpenURLParams() = default;
OpenURLParams::OpenURLParams(const OpenURLParams&) = default;
OpenURLParams& OpenURLParams::operator=(const OpenURLParams&) = default;
OpenURLParams::~OpenURLParams() = default;

ExecuteScriptResult::ExecuteScriptResult() = default;
ExecuteScriptResult::ExecuteScriptResult(ExecuteScriptResult&&) noexcept = default;
ExecuteScriptResult& ExecuteScriptResult::operator=(ExecuteScriptResult&&) noexcept = default;
ExecuteScriptResult::~ExecuteScriptResult() = default;

// Answers inside the call itself, so the WebContents must already have stored its reply callback
// before it asks the delegate.
void WebContentsDelegate::RequestPointerLock(WebContents* source, bool user_gesture,
                                             bool last_unlocked_by_target) {
  source->GotResponseToPointerLockRequest(PointerLockResult::kUserRejected);
}

// Refuses at once, like the pointer lock above; an override may answer later instead.
void WebContentsDelegate::RequestKeyboardLock(WebContents* source, bool esc_key_locked) {
  source->GotResponseToKeyboardLockRequest(false);
}

}  // namespace platform::content
