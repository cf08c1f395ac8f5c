// A window's shell property store, as SHGetPropertyStoreForWindow opens it:
// the application id that groups taskbar buttons and the relaunch entries
// the shell offers for a pinned button. State only, on the shim's thread:
// values are text (VT_LPWSTR) or empty (VT_EMPTY, which removes the key);
// SetValue changes the opened store, Commit hands its changes to the window,
// where GetWindowPropertiesForTesting reads them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/win/taskbar.h"
#include "platform/win/types.h"

namespace platform::win {

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
static_assert(sizeof(PROPERTYKEY) == 20);
constexpr bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) {
  return a.fmtid == b.fmtid && a.pid == b.pid;
}
bool operator<(const PROPERTYKEY& a, const PROPERTYKEY& b);

// The application-user-model keys the shell reads from a window.
inline constexpr GUID kAppUserModelFormat = {
    0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
inline constexpr PROPERTYKEY PKEY_AppUserModel_RelaunchCommand = {kAppUserModelFormat, 2};
inline constexpr PROPERTYKEY PKEY_AppUserModel_RelaunchIconResource = {kAppUserModelFormat, 3};
inline constexpr PROPERTYKEY PKEY_AppUserModel_RelaunchDisplayNameResource = {kAppUserModelFormat,
                                                                              4};
inline constexpr PROPERTYKEY PKEY_AppUserModel_ID = {kAppUserModelFormat, 5};

inline constexpr IID IID_IPropertyStore = {
    0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_LPWSTR = 31;

// Only the text member of the union is used.
struct PROPVARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD wReserved1 = 0;
  WORD wReserved2 = 0;
  WORD wReserved3 = 0;
  union {
    LPWSTR pwszVal;
    uint64_t uhVal;
  };
  uint64_t padding = 0;
  PROPVARIANT() : uhVal(0) {}
};
static_assert(sizeof(PROPVARIANT) == 24);

// A VT_LPWSTR value holding a copy of `text` (freed by PropVariantClear).
HRESULT InitPropVariantFromString(LPCWSTR text, PROPVARIANT* value);
// Frees what the value holds; it becomes VT_EMPTY.
HRESULT PropVariantClear(PROPVARIANT* value);

class IPropertyStore {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetCount(DWORD* count) = 0;
  virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) = 0;
  // A copy the caller clears; VT_EMPTY for a key without a value.
  virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
  // VT_LPWSTR or VT_EMPTY; other types are E_INVALIDARG.
  virtual HRESULT SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) = 0;
  // Fails with E_HANDLE once the window is gone.
  virtual HRESULT Commit() = 0;

 protected:
  virtual ~IPropertyStore() = default;
};

// The store of a live window with the values committed so far; only
// IID_IPropertyStore is known (else E_NOINTERFACE), a handle that is not a
// window is E_INVALIDARG.
HRESULT SHGetPropertyStoreForWindow(HWND hwnd, const IID& iid, void** store);

// --- The shim's own controls -------------------------------------------------

struct WindowPropertiesState {
  int opened = 0;  // successful SHGetPropertyStoreForWindow calls
  std::map<PROPERTYKEY, std::u16string> values;  // committed
};
// False when no store was ever opened for the window.
bool GetWindowPropertiesForTesting(HWND hwnd, WindowPropertiesState* state);
// Property stores not yet released.
int LivePropertyStoreCount();

}  // namespace platform::win
