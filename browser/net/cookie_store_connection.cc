/*
 * Turns the session's cookie calls into calls on the cookie manager and turns the answers back
 * into the shared cookie records. Nothing is cached between calls: each one looks the manager up
 * through ManagerOf. The caller's reply travels bound into the callback given to the manager; it
 * runs on a net error of 0 and is otherwise destroyed unrun, just as when no manager is found.
 * Changes flow the other way, from the manager over a pipe to ServiceChangeListener and on to the
 * listening callback.
 */
#include "browser/net/cookie_store_connection.h"

#include <utility>

#include "browser/session_context.h"
#include "platform/content/browser_context.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/network_interfaces.h"

namespace brivanel::cookie_store {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// Null for a missing context, one being destroyed, or one without a partition, so callers test the
// result before use. The teardown check comes before the partition is asked for.
net::CookieManager* ManagerOf(SessionContext* context) {
  if (!context || context->is_being_destroyed()) return nullptr;
  platform::content::StoragePartition* partition = context->GetDefaultStoragePartition();
  return partition ? partition->GetCookieManager() : nullptr;
}

// Times cross as microseconds since the Windows epoch (1601-01-01 UTC), and TimeOf is the inverse:
// 1,000,000 is one second after that epoch.
int64_t Micros(base::Time time) { return time.ToDeltaSinceWindowsEpoch().InMicroseconds(); }
base::Time TimeOf(int64_t micros) {
  return base::Time::FromDeltaSinceWindowsEpoch(base::TimeDelta::FromMicroseconds(micros));
}

// Used for listings and change records alike, so a cookie looks the same in both. same_site
// crosses as the enum's number, and SetCookie casts such a number straight back, so both
// directions depend on the enum's values. Creation and last access times are not carried over.
CookieFields FieldsOf(const net::CanonicalCookie& cookie) {
  CookieFields fields;
  fields.name = cookie.name;
  fields.value = cookie.value;
  fields.domain = cookie.domain;
  fields.path = cookie.path;
  fields.secure = cookie.secure;
  fields.http_only = cookie.httponly;
  fields.same_site = static_cast<int32_t>(cookie.same_site);
  fields.expiry = Micros(cookie.expiry);
  return fields;
}

// Serves both the refusal made before sending and the store's own answer, so the two read alike.
CookieStatusText TextOf(const net::CookieInclusionStatus& status) {
  return {status.exclusion_reasons(), status.GetDebugString()};
}

// The receiving end of the change pipe. The owner holds it as an opaque ChangeListener, while the
// manager reaches it through the net interface; as it owns the receiver, destroying it closes the
// pipe.
class ServiceChangeListener : public ChangeListener, public net::CookieChangeListener {
 public:
  ServiceChangeListener(base::RepeatingCallback<void(const CookieChange&)> on_change,
                        base::OnceClosure on_closed)
      : on_change_(std::move(on_change)), on_closed_(std::move(on_closed)) {}

  // Returns the end meant for the manager, or an empty one when the pipe cannot be made or bound.
  // The disconnect handler is set after a successful bind, so a failed one never runs on_closed_.
  ipc::PendingRemote<net::CookieChangeListener> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::CookieChangeListener>();
    if (!remote || !receiver_.Bind(std::move(receiver))) return {};
    // Unretained holds because the handler belongs to receiver_, a member that goes with this
    // object. on_closed_ is moved out before it runs, so it fires at most once.
    receiver_.set_disconnect_handler(base::BindOnce(
        [](ServiceChangeListener* self) {
          // Run last: the owner destroys this listener from it.
          if (self->on_closed_) std::move(self->on_closed_).Run();
        },
        base::Unretained(this)));
    return std::move(remote);
  }

  void OnCookieChange(net::CookieChangeInfo change) override {
    CookieChange record;
    record.cookie = FieldsOf(change.cookie);
    record.cause = static_cast<int32_t>(change.cause);
    on_change_.Run(record);
  }

 private:
  base::RepeatingCallback<void(const CookieChange&)> on_change_;
  base::OnceClosure on_closed_;
  ipc::Receiver<net::CookieChangeListener> receiver_{this};
};

}  // namespace

void GetCookies(SessionContext* context, const std::string& url, ListCallback reply) {
  net::CookieManager* manager = ManagerOf(context);
  if (!manager) return;
  if (url.empty()) {
    manager->GetAllCookies(base::BindOnce(
        [](ListCallback reply, int32_t net_error, std::vector<net::CanonicalCookie> cookies) {
          // The store went away: the reply is dropped (its caller hears of
          // the closed pipe).
          if (net_error != 0) return;
          std::vector<CookieFields> fields;
          fields.reserve(cookies.size());
          for (const net::CanonicalCookie& cookie : cookies) fields.push_back(FieldsOf(cookie));
          std::move(reply).Run(std::move(fields));
        },
        std::move(reply)));
    return;
  }
  net::CookieOptions options = net::CookieOptions::MakeAllInclusive();
  options.update_access_time = false;
  // The second, unnamed list holds the cookies the store left out; it is ignored.
  manager->GetCookieList(
      base::Url(url), options,
      base::BindOnce(
          [](ListCallback reply, int32_t net_error,
             std::vector<net::CookieWithAccessResult> included,
             std::vector<net::CookieWithAccessResult>) {
            if (net_error != 0) return;
            std::vector<CookieFields> fields;
            fields.reserve(included.size());
            for (const net::CookieWithAccessResult& entry : included)
              fields.push_back(FieldsOf(entry.cookie));
            std::move(reply).Run(std::move(fields));
          },
          std::move(reply)));
}

// True means the cookie was not refused here, not that it was stored: the store may still report a
// reason through the status, or the reply may be dropped. On false the reply is destroyed unrun as
// well, so a ClosedPipeGuard bound into it posts its closure too.
bool SetCookie(SessionContext* context, const CookieDetails& details, SetCallback reply,
               std::string* error) {
  net::CookieInclusionStatus status;
  std::optional<net::CanonicalCookie> cookie = net::CanonicalCookie::CreateSanitizedCookie(
      details.url, details.name, details.value, details.domain, details.path,
      TimeOf(details.creation), TimeOf(details.expiry), TimeOf(details.last_access),
      details.secure, details.http_only, static_cast<net::CookieSameSite>(details.same_site),
      net::kDefaultCookiePriority, &status);
  if (!cookie || !cookie->IsCanonical()) {
    // A cookie can be made and still not be canonical while the status says it is included. The
    // added reason keeps the message from being built out of a status that reports no failure.
    if (status.IsInclude()) status.AddExclusionReason(net::CookieExclusionReason::kFailureToStore);
    *error = CookieFailureMessage(TextOf(status));
    return false;
  }
  net::CookieManager* manager = ManagerOf(context);
  if (!manager) return true;  // The reply is dropped: a closed pipe.
  // HttpOnly cookies are off limits unless the new one is one itself.
  net::CookieOptions options = net::CookieOptions::MakeAllInclusive();
  options.include_httponly = details.http_only;
  options.update_access_time = true;
  manager->SetCanonicalCookie(
      std::move(*cookie), details.url, options,
      base::BindOnce(
          [](SetCallback reply, int32_t net_error, net::CookieAccessResult result) {
            if (net_error != 0) return;
            std::move(reply).Run(TextOf(result.status));
          },
          std::move(reply)));
  return true;
}

// The url and the name go into one filter. The number the store answers with is ignored, so done
// also runs when nothing matched.
void DeleteCookies(SessionContext* context, const base::Url& url, const std::string& name,
                   base::OnceClosure done) {
  net::CookieManager* manager = ManagerOf(context);
  if (!manager) return;
  net::CookieDeletionFilter filter;
  filter.url = url;
  filter.cookie_name = name;
  manager->DeleteCookies(std::move(filter),
                         base::BindOnce(
                             [](base::OnceClosure done, int32_t net_error, uint32_t) {
                               if (net_error == 0) std::move(done).Run();
                             },
                             std::move(done)));
}

void FlushStore(SessionContext* context, base::OnceClosure done) {
  net::CookieManager* manager = ManagerOf(context);
  if (!manager) return;
  manager->FlushCookieStore(base::BindOnce(
      [](base::OnceClosure done, int32_t net_error) {
        if (net_error == 0) std::move(done).Run();
      },
      std::move(done)));
}

// The listener is bound before its remote end is handed over, so the first change already has a
// receiver. The registration itself gives no answer here: a later failure shows up as a
// disconnect, through on_closed.
std::unique_ptr<ChangeListener> ListenForChanges(
    SessionContext* context, base::RepeatingCallback<void(const CookieChange&)> on_change,
    base::OnceClosure on_closed) {
  net::CookieManager* manager = ManagerOf(context);
  if (!manager) return nullptr;
  auto listener = std::make_unique<ServiceChangeListener>(std::move(on_change), std::move(on_closed));
  ipc::PendingRemote<net::CookieChangeListener> remote = listener->Bind();
  if (!remote) return nullptr;
  manager->AddGlobalChangeListener(std::move(remote));
  return listener;
}

}  // namespace brivanel::cookie_store
