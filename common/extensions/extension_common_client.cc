/*
 * Keeps one process-wide client pointer and the values that client hands out, its URLs being built
 * once in the constructor. Set stores the pointer without taking ownership, so the creator must
 * keep the object alive while it is installed.
 */
#include "common/extensions/extension_common_client.h"

#include "common/extensions/extension_names.h"
#include "platform/extensions/manifest_schema.h"

namespace brivanel {

namespace {
ExtensionCommonClient* g_client = nullptr;
}  // namespace

ExtensionCommonClient::ExtensionCommonClient()
    : gallery_url_(std::string(kExtensionsGalleryUrl)),
      new_item_url_(std::string(kExtensionsNewItemUrl)),
      update_url_(std::string(kExtensionsUpdateUrl)) {}

ExtensionCommonClient::~ExtensionCommonClient() {
  // Destroying an instance that is not the installed one leaves the installed one in place.
  if (g_client == this) g_client = nullptr;
}

ExtensionCommonClient* ExtensionCommonClient::Get() { return g_client; }

void ExtensionCommonClient::Set(ExtensionCommonClient* client) { g_client = client; }

std::string_view ExtensionCommonClient::GetProductName() const { return kExtensionsEmbedderName; }

void ExtensionCommonClient::SetStringList(const std::vector<std::string>& list) {
  if (&list == &string_list_) return;
  string_list_ = list;
}

std::vector<std::string_view> ExtensionCommonClient::ApiPermissions() {
  // The braces hold a begin and an end pointer, so the vector copies that range,
  // kKnownPermissionCount entries.
  return {platform::extensions::kKnownPermissions,
          platform::extensions::kKnownPermissions + platform::extensions::kKnownPermissionCount};
}

}  // namespace brivanel
