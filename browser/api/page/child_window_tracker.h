// What a page asked for when it opened a child window (target URL, frame
// name, referrer, the features text as given, a form post's body), kept on
// the child's platform page from its creation until the opener page is
// asked to add it, where the window-creation event reads it. The child's
// page owns the record. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/supports_user_data.h"
#include "platform/base/url.h"
#include "platform/content/referrer.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

class ChildPageTracker : public platform::base::SupportsUserData::Data {
 public:
  // Overwrites the record on `child` (made when there is none) with the
  // request's parameters; an earlier body is released.
  static void Record(platform::base::SupportsUserData* child,
                     const platform::content::CreateNewWindowParams& params);
  // The record on `child`, or null.
  static const ChildPageTracker* Get(const platform::base::SupportsUserData* child);

  const platform::base::Url& url() const { return url_; }
  const std::string& frame_name() const { return frame_name_; }
  const platform::content::Referrer& referrer() const { return referrer_; }
  const std::string& raw_features() const { return raw_features_; }
  // Null for a plain open.
  const std::shared_ptr<platform::net::ResourceRequestBody>& body() const { return body_; }

 private:
  ChildPageTracker() = default;

  platform::base::Url url_;
  std::string frame_name_;
  platform::content::Referrer referrer_;
  std::string raw_features_;
  std::shared_ptr<platform::net::ResourceRequestBody> body_;
};

}  // namespace brivanel
