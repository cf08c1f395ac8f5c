// The cookie store of one network context as the service serves it: the
// CookieManager pipes of the browser, the change listeners, the loaders'
// Cookie and Set-Cookie, and when the store is written: at a flush, a
// little while after a change (kWriteDelay), and when the context goes.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "platform/ipc/interface_pipe.h"
#include "platform/net/cookies/cookie_store.h"
#include "platform/net/network_interfaces.h"

namespace platform::net::service {

class CookieManagerImpl : public CookieManager {
 public:
  static constexpr std::chrono::seconds kWriteDelay{10};

  // `file` empty: nothing is written (a context in memory).
  CookieManagerImpl(const base::FilePath& file, bool encrypt);
  ~CookieManagerImpl() override;

  void AddReceiver(PendingReceiver<CookieManager> receiver);
  cookies::CookieStore* store() { return store_.get(); }

  // CookieManager
  void GetCookieList(base::Url url, CookieOptions options, GetCookieListCallback callback) override;
  void GetAllCookies(GetAllCookiesCallback callback) override;
  void SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url, CookieOptions options,
                          SetCookieCallback callback) override;
  void DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) override;
  void FlushCookieStore(FlushCallback callback) override;
  void AddGlobalChangeListener(PendingRemote<CookieChangeListener> listener) override;

 private:
  void OnChange(const CookieChangeInfo& change);
  void ScheduleWrite();

  std::unique_ptr<cookies::CookieStore> store_;
  std::map<ipc::Receiver<CookieManager>*, std::unique_ptr<ipc::Receiver<CookieManager>>> receivers_;
  std::vector<std::unique_ptr<ipc::Remote<CookieChangeListener>>> listeners_;
  std::unique_ptr<boost::asio::steady_timer> write_timer_;
  bool write_scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::net::service
