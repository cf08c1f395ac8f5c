// What a page opened by another page's script was opened with: the URL,
// frame name, referrer, features text and form body it asked for. Kept on
// the child's platform page from its creation, read when the child is
// announced. UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/supports_user_data.h"
#include "platform/base/url.h"
#include "platform/content/referrer.h"
#include "platform/content/web_contents.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

class ChildContentsTracker : public platform::base::SupportsUserData::Data {
 public:
  // The tracker of `contents`, attached when it has none.
  static ChildContentsTracker* GetOrCreate(platform::content::WebContents* contents);
  static ChildContentsTracker* FromWebContents(const platform::content::WebContents* contents);

  platform::base::Url url;
  std::string frame_name;
  platform::content::Referrer referrer;
  std::string raw_features;
  std::shared_ptr<platform::net::ResourceRequestBody> body;

 private:
  ChildContentsTracker() = default;
};

}  // namespace brivanel
