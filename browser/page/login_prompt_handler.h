// Answers one authentication challenge of a page's load: the page's login
// event carries the request's details, the challenge and a callback that
// takes a user name and a password; without both, or without a listener
// that prevents the default, the challenge is cancelled (the challenge's
// own response is the answer). The callback answers once; collected
// uncalled, it cancels. Owned by the platform, which destroys it once the
// answer ran or the page's partition goes. UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/content_client.h"
#include "platform/content/web_contents.h"
#include "platform/net/auth_challenge_info.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/network_interfaces.h"

namespace brivanel {

class LoginPromptHandler : public platform::content::LoginDelegate,
                           public platform::content::WebContentsObserver {
 public:
  LoginPromptHandler(const platform::net::AuthChallengeInfo& challenge,
                     platform::content::WebContents* contents, bool is_main_frame,
                     const platform::base::Url& url,
                     std::shared_ptr<const platform::net::HttpResponseHeaders> response_headers,
                     bool first_auth_attempt,
                     platform::content::LoginAuthRequiredCallback completion);
  ~LoginPromptHandler() override;
  LoginPromptHandler(const LoginPromptHandler&) = delete;
  LoginPromptHandler& operator=(const LoginPromptHandler&) = delete;

  // WebContentsObserver
  void WebContentsDestroyed() override;

  // Runs the completion when it has not run yet; later calls do nothing.
  void Complete(std::optional<platform::net::AuthCredentials> credentials);

 private:
  void EmitLoginEvent(const platform::net::AuthChallengeInfo& challenge, bool is_main_frame,
                      const platform::base::Url& url,
                      std::shared_ptr<const platform::net::HttpResponseHeaders> response_headers,
                      bool first_auth_attempt);
  platform::content::WebContents* contents_;
  platform::content::LoginAuthRequiredCallback completion_;
  platform::base::WeakPtrFactory<LoginPromptHandler> weak_factory_{this};
};

}  // namespace brivanel
