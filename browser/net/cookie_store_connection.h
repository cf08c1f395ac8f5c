// A session's cookie store (the cookie manager of its default partition's
// network context) in the terms of the script forms: each call finds the
// store anew, so a store made again after a network service restart is
// the one asked. A callback the store never answers (its pipe closed) is
// destroyed unrun; callers that must settle wrap a ClosedPipeGuard in it.
// UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/net/cookie_change_fanout.h"
#include "common/bindings/cookie_converter.h"
#include "platform/base/callback.h"
#include "platform/base/url.h"

namespace brivanel {

class SessionContext;

namespace cookie_store {

using ListCallback = platform::base::OnceCallback<void(std::vector<CookieFields> cookies)>;
// No reason in the status: the cookie was stored.
using SetCallback = platform::base::OnceCallback<void(CookieStatusText status)>;

// Every cookie of the store, or (for a non-empty url) those the store
// selects for that URL: HttpOnly ones too, any same-site context, access
// times untouched.
void GetCookies(SessionContext* context, const std::string& url, ListCallback reply);
// The store's own rules first: a cookie it would not create fails at once
// (false, with the refused cookie's message in *error) and nothing is sent.
bool SetCookie(SessionContext* context, const CookieDetails& details, SetCallback reply,
               std::string* error);
void DeleteCookies(SessionContext* context, const platform::base::Url& url,
                   const std::string& name, platform::base::OnceClosure done);
void FlushStore(SessionContext* context, platform::base::OnceClosure done);

// A registration for every change of the store; destroying it unregisters.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
};
// Null when the store cannot be reached now (on_closed is not run then).
std::unique_ptr<ChangeListener> ListenForChanges(
    SessionContext* context, platform::base::RepeatingCallback<void(const CookieChange&)> on_change,
    platform::base::OnceClosure on_closed);

}  // namespace cookie_store
}  // namespace brivanel
