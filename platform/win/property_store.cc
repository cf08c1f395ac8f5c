/*
 * Gives windows a set of text properties, edited through reference-counted store objects.
 * SHGetPropertyStoreForWindow copies the window's committed values into a new store, GetValue and
 * SetValue work on that copy, and Commit writes it back to the shared map. Edits that are not
 * committed are lost with the store. The shared map and the count of live stores have no lock, so
 * use stays on one thread.
 */
#include "platform/win/property_store.h"

#include <cstring>
#include <iterator>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {

// A byte order for use as a map key, not a numeric one: on a little-endian machine pid 256 sorts
// before pid 1. It relies on the struct having no padding, which its asserted size of 20 (16 + 4)
// ensures.
bool operator<(const PROPERTYKEY& a, const PROPERTYKEY& b) {
  return std::memcmp(&a, &b, sizeof(PROPERTYKEY)) < 0;
}

namespace {

struct PropertyStoreState {
  int live = 0;
  std::map<HWND, WindowPropertiesState> windows;
};

PropertyStoreState& P() {
  static PropertyStoreState* state = new PropertyStoreState();
  return *state;
}

class WindowPropertyStore : public IPropertyStore {
 public:
  WindowPropertyStore(HWND hwnd, std::map<PROPERTYKEY, std::u16string> values)
      : hwnd_(hwnd), values_(std::move(values)) {
    ++P().live;
  }

  ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because refs_ is gone after the delete. A store starts with one
  // reference, the caller's.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(values_.size());
    return S_OK;
  }
  HRESULT GetAt(DWORD index, PROPERTYKEY* key) override {
    if (!key) return E_POINTER;
    if (index >= values_.size()) return E_INVALIDARG;
    // Indexes follow the key order of the map, so adding or removing a key can shift them between
    // calls.
    auto it = values_.begin();
    std::advance(it, index);
    *key = it->first;
    return S_OK;
  }
  HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    *value = PROPVARIANT();
    // The output was overwritten above without being freed, so a caller must clear a used value
    // before passing it in again.
    auto it = values_.find(key);
    if (it == values_.end()) return S_OK;
    return InitPropVariantFromString(it->second.c_str(), value);
  }
  HRESULT SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) override {
    internal::LogCall("IPropertyStore::SetValue", base::StringPrintf("pid %u", key.pid));
    if (value.vt == VT_EMPTY) {
      values_.erase(key);
      return S_OK;
    }
    if (value.vt != VT_LPWSTR || !value.pwszVal) return E_INVALIDARG;
    values_[key] = value.pwszVal;
    return S_OK;
  }
  HRESULT Commit() override {
    internal::LogCall("IPropertyStore::Commit", HandleText(hwnd_));
    if (!IsWindow(hwnd_)) return E_HANDLE;
    // Replaces the window's whole set rather than merging. If two stores are opened together and
    // each sets a different key, the second Commit drops the key of the first.
    P().windows[hwnd_].values = values_;
    return S_OK;
  }

 private:
  ~WindowPropertyStore() override { --P().live; }

  const HWND hwnd_;
  std::map<PROPERTYKEY, std::u16string> values_;
  ULONG refs_ = 1;
};

}  // namespace

HRESULT InitPropVariantFromString(LPCWSTR text, PROPVARIANT* value) {
  if (!text || !value) return E_POINTER;
  const size_t length = std::char_traits<WCHAR>::length(text);
  auto* copy = new WCHAR[length + 1];
  // The terminating zero is copied too: "ab" takes three units.
  std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  *value = PROPVARIANT();
  value->vt = VT_LPWSTR;
  value->pwszVal = copy;
  return S_OK;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_POINTER;
  // Matches the new[] in InitPropVariantFromString; text allocated in another way must not be put
  // in a value cleared here.
  if (value->vt == VT_LPWSTR) delete[] value->pwszVal;
  *value = PROPVARIANT();
  return S_OK;
}

HRESULT SHGetPropertyStoreForWindow(HWND hwnd, const IID& iid, void** store) {
  internal::LogCall("SHGetPropertyStoreForWindow", HandleText(hwnd));
  if (!store) return E_POINTER;
  *store = nullptr;
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  if (!(iid == IID_IPropertyStore)) return E_NOINTERFACE;
  // Creates the window's entry on first opening, so it is known to GetWindowPropertiesForTesting
  // even if nothing is committed.
  WindowPropertiesState& window = P().windows[hwnd];
  ++window.opened;
  *store = static_cast<IPropertyStore*>(new WindowPropertyStore(hwnd, window.values));
  return S_OK;
}

bool GetWindowPropertiesForTesting(HWND hwnd, WindowPropertiesState* state) {
  auto it = P().windows.find(hwnd);
  if (it == P().windows.end()) return false;
  if (state) *state = it->second;
  return true;
}

int LivePropertyStoreCount() { return P().live; }

namespace internal {
// Stores still held keep working on their own copies.
void ResetPropertyStoresForTesting() {
  // The live count is carried over because stores still held will lower it when they are released;
  // starting from zero would take it negative.
  const int live = P().live;
  P() = PropertyStoreState();
  P().live = live;
}
}  // namespace internal

}  // namespace platform::win
