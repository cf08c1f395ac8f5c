#include "browser/net/cookie_store_connection.h"

// Until the network service has a cookie store, every request is answered
// as a closed pipe would: its callback is destroyed unrun.
namespace brivanel::cookie_store {

void GetCookies(SessionContext*, const std::string&, ListCallback) {}

bool SetCookie(SessionContext*, const CookieDetails&, SetCallback, std::string*) { return true; }

void DeleteCookies(SessionContext*, const platform::base::Url&, const std::string&,
                   platform::base::OnceClosure) {}

void FlushStore(SessionContext*, platform::base::OnceClosure) {}

std::unique_ptr<ChangeListener> ListenForChanges(
    SessionContext*, platform::base::RepeatingCallback<void(const CookieChange&)>,
    platform::base::OnceClosure) {
  return nullptr;
}

}  // namespace brivanel::cookie_store
