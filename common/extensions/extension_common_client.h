// The extensions client of every process (browser and renderers): the
// embedder's name, a list of strings the framework keeps with it, the
// fixed URLs it asks for, and the permissions of the runtime's own APIs.
// One per process, installed by its creator and kept to the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/url.h"

namespace brivanel {

class ExtensionCommonClient {
 public:
  ExtensionCommonClient();
  ~ExtensionCommonClient();
  ExtensionCommonClient(const ExtensionCommonClient&) = delete;
  ExtensionCommonClient& operator=(const ExtensionCommonClient&) = delete;

  // The installed client, or null.
  static ExtensionCommonClient* Get();
  static void Set(ExtensionCommonClient* client);

  std::string_view GetProductName() const;
  // A copy of `list`; nothing happens when it is the list already held.
  void SetStringList(const std::vector<std::string>& list);
  const std::vector<std::string>& GetStringList() const { return string_list_; }
  const platform::base::Url& GetGalleryUrl() const { return gallery_url_; }
  const platform::base::Url& GetUpdateUrl() const { return update_url_; }
  const platform::base::Url& GetNewItemUrl() const { return new_item_url_; }
  // The permissions of the runtime's own APIs.
  static std::vector<std::string_view> ApiPermissions();

 private:
  std::vector<std::string> string_list_;
  platform::base::Url gallery_url_;
  platform::base::Url new_item_url_;
  platform::base::Url update_url_;
};

}  // namespace brivanel
