/*
 * Writes a window's taskbar details into its shell property store. SetText wraps each text in a
 * property variant and hands it to the store, and a single Commit at the end closes the set of
 * changes. An empty text leaves its entry as it was rather than clearing it.
 */
#include "browser/win/shell_properties.h"

#include <string>

#include "browser/win/names.h"
#include "platform/base/strings.h"
#include "platform/win/property_store.h"

namespace brivanel {

namespace win = platform::win;

namespace {

bool SetText(win::IPropertyStore* store, const win::PROPERTYKEY& key, std::u16string_view text) {
  // A string view need not end in a NUL, and InitPropVariantFromString reads up to one.
  const std::u16string copy(text);
  win::PROPVARIANT value;
  if (win::FAILED(win::InitPropVariantFromString(copy.c_str(), &value))) return false;
  const bool ok = win::SUCCEEDED(store->SetValue(key, value));
  win::PropVariantClear(&value);
  return ok;
}

}  // namespace

bool SetAppDetailsForWindow(std::u16string_view app_id, std::u16string_view icon_path,
                            int32_t icon_index, std::u16string_view relaunch_command,
                            std::u16string_view relaunch_display_name, win::HWND hwnd) {
  void* object = nullptr;
  if (win::FAILED(win::SHGetPropertyStoreForWindow(hwnd, win::IID_IPropertyStore, &object)))
    return false;
  auto* store = static_cast<win::IPropertyStore*>(object);
  bool ok = true;
  if (!app_id.empty()) ok &= SetText(store, win::PKEY_AppUserModel_ID, app_id);
  if (!icon_path.empty()) {
    std::u16string resource(icon_path);
    resource += kIconResourceSeparator;
    resource += platform::base::UTF8ToUTF16(std::to_string(icon_index));
    ok &= SetText(store, win::PKEY_AppUserModel_RelaunchIconResource, resource);
  }
  if (!relaunch_command.empty())
    ok &= SetText(store, win::PKEY_AppUserModel_RelaunchCommand, relaunch_command);
  if (!relaunch_display_name.empty())
    ok &= SetText(store, win::PKEY_AppUserModel_RelaunchDisplayNameResource, relaunch_display_name);
  // Unlike &&, this form runs its right side even when ok is already false, so the accepted values
  // are committed after another one failed.
  ok &= win::SUCCEEDED(store->Commit());
  store->Release();
  return ok;
}

}  // namespace brivanel
