// The shell's jump lists: the custom destination list an application
// builds (custom categories, the shell's own frequent and recent
// categories, user tasks), the object collections it hands over, and shell
// links that live only in memory with their property store.
//
// A committed list is kept per application id in a JSON file in the
// user-data folder (kJumpListsFileName), written whole to a temporary file
// and renamed over the old one, so a list is never half written and it
// survives a restart. Without a user-data folder the lists live in memory.
// Nothing is shown: the list is state the tests read.
//
// What the user does to a list in the shell is state the shim's controls
// set: destinations the user removed (reported by BeginList), the slot
// count, and the setting that turns custom categories off (AppendCategory
// then answers E_ACCESSDENIED). A file in a custom category must be of a
// type the registry associates with the application
// (DESTS_E_NO_MATCHING_ASSOC_HANDLER otherwise): HKEY_CLASSES_ROOT\<ext>
// names (as its default value or under OpenWithProgids) a ProgID whose
// AppUserModelID is the list's id or whose shell\open\command starts the
// running executable, or the SupportedTypes key of
// Applications\<executable's file name> lists the extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/win/property_store.h"
#include "platform/win/recent_docs.h"
#include "platform/win/shell_link.h"
#include "platform/win/taskbar.h"
#include "platform/win/types.h"

namespace platform::win {

inline constexpr CLSID CLSID_DestinationList = {
    0x77F10CF0, 0x3DB5, 0x4966, {0xB5, 0x20, 0xB7, 0xC5, 0x4F, 0xD3, 0x5E, 0xD6}};
inline constexpr CLSID CLSID_EnumerableObjectCollection = {
    0x2D3468C1, 0x36A7, 0x43B6, {0xAC, 0x24, 0xD3, 0xF0, 0x2F, 0xD9, 0x60, 0x7A}};
inline constexpr IID IID_ICustomDestinationList = {
    0x6332DEBF, 0x87B5, 0x4670, {0x90, 0xC0, 0x5E, 0x57, 0xB4, 0x08, 0xA4, 0x9E}};
inline constexpr IID IID_IObjectArray = {
    0x92CA9DCD, 0x5622, 0x4BBA, {0xA8, 0x05, 0x5E, 0x9F, 0x54, 0x1B, 0xD8, 0xC9}};
inline constexpr IID IID_IObjectCollection = {
    0x5632B1A4, 0xE38A, 0x400A, {0x92, 0x8A, 0xD4, 0xCD, 0x63, 0x23, 0x02, 0x95}};
inline constexpr IID IID_IShellLinkW = {
    0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IShellItem = {
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};

constexpr DWORD CLSCTX_ALL = 0x17;
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT DESTS_E_NO_MATCHING_ASSOC_HANDLER = static_cast<HRESULT>(0x80040F03);

// The property keys a jump list's links carry.
inline constexpr PROPERTYKEY PKEY_Title = {
    {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};
inline constexpr PROPERTYKEY PKEY_Link_Arguments = {
    {0x436F2667, 0x14E2, 0x4FEB, {0xB3, 0x0A, 0x14, 0x6C, 0x53, 0xB5, 0xB6, 0x74}}, 100};
inline constexpr PROPERTYKEY PKEY_AppUserModel_IsDestListSeparator = {kAppUserModelFormat, 6};

constexpr VARTYPE VT_BOOL = 11;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
// A VT_BOOL value (held in the variant's integer member).
HRESULT InitPropVariantFromBoolean(BOOL value, PROPVARIANT* variant);

// The longest path a link's getters copy out, with its null.
constexpr int kJumpMaxPath = 260;
// The longest description a link takes (INFOTIPSIZE).
constexpr int kInfoTipSize = 1024;

// A shell link in memory: the fields a jump-list task has. Reference
// counted; its property store (PKEY_Title, PKEY_Link_Arguments and the
// separator flag, text or boolean values) lives as long as the link.
class IShellLinkW {
 public:
  ULONG AddRef();
  ULONG Release();
  // IID_IPropertyStore (the link's store, AddRef'ed) or IID_IShellLinkW.
  HRESULT QueryInterface(const IID& iid, void** object);

  HRESULT SetPath(LPCWSTR path);
  // The path copied into `out` (`size` characters with the null);
  // E_INVALIDARG for no room, S_FALSE for a link without a path.
  HRESULT GetPath(LPWSTR out, int size, void* find_data, DWORD flags);
  HRESULT SetArguments(LPCWSTR arguments);
  HRESULT GetArguments(LPWSTR out, int size);
  HRESULT SetWorkingDirectory(LPCWSTR directory);
  HRESULT GetWorkingDirectory(LPWSTR out, int size);
  // E_INVALIDARG past kInfoTipSize - 1 characters.
  HRESULT SetDescription(LPCWSTR description);
  HRESULT GetDescription(LPWSTR out, int size);
  HRESULT SetIconLocation(LPCWSTR path, int index);
  HRESULT GetIconLocation(LPWSTR out, int size, int* index);

 private:
  friend HRESULT CoCreateJumpListObject(const CLSID&, const IID&, void**);
  friend class JumpLinkAccess;
  class Store;
  IShellLinkW();
  ~IShellLinkW();

  ULONG references_ = 1;
  std::u16string path_;
  std::u16string arguments_;
  std::u16string working_directory_;
  std::u16string description_;
  std::u16string icon_path_;
  int icon_index_ = 0;
  Store* store_;
};

// A fixed list of shell items and shell links.
class IObjectArray {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetCount(UINT* count) = 0;
  // The element at `index` as IID_IShellItem or IID_IShellLinkW (AddRef'ed);
  // E_NOINTERFACE when it is the other kind.
  virtual HRESULT GetAt(UINT index, const IID& iid, void** object) = 0;

 protected:
  virtual ~IObjectArray() = default;
};

class IObjectCollection : public IObjectArray {
 public:
  // Exactly one of the two is given; the collection keeps a reference.
  virtual HRESULT AddShellItem(IShellItem* item) = 0;
  virtual HRESULT AddShellLink(IShellLinkW* link) = 0;
  virtual HRESULT Clear() = 0;
  // The collection as its array interface (AddRef'ed).
  virtual HRESULT QueryArray(IObjectArray** array) = 0;
};

// KNOWNDESTCATEGORY.
constexpr int KDC_FREQUENT = 1;
constexpr int KDC_RECENT = 2;

// Every list operation but SetAppID and DeleteList answers E_UNEXPECTED
// outside BeginList ... CommitList/AbortList.
class ICustomDestinationList {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetAppID(LPCWSTR id) = 0;
  // Starts a list; the slot count and the removed destinations (as
  // IID_IObjectArray) are reported.
  virtual HRESULT BeginList(UINT* min_slots, const IID& iid, void** removed) = 0;
  // A custom category: an empty name is E_INVALIDARG.
  virtual HRESULT AppendCategory(LPCWSTR name, IObjectArray* objects) = 0;
  virtual HRESULT AppendKnownCategory(int category) = 0;
  virtual HRESULT AddUserTasks(IObjectArray* objects) = 0;
  // Replaces the application's committed list with the one begun.
  virtual HRESULT CommitList() = 0;
  virtual HRESULT GetRemovedDestinations(const IID& iid, void** removed) = 0;
  // The committed list of `id` (null: the id set, else the process's).
  virtual HRESULT DeleteList(LPCWSTR id) = 0;
  virtual HRESULT AbortList() = 0;

 protected:
  virtual ~ICustomDestinationList() = default;
};

// CLSID_DestinationList (ICustomDestinationList), CLSID_EnumerableObject-
// Collection (IObjectCollection) and CLSID_ShellLink (IShellLinkW); other
// classes are REGDB_E_CLASSNOTREG. CoCreateInstance hands these classes on
// to it.
HRESULT CoCreateJumpListObject(const CLSID& clsid, const IID& iid, void** object);

// --- The shim's own controls -------------------------------------------------

inline constexpr std::string_view kJumpListsFileName = "JumpLists.json";

// One destination as the stand-in keeps it.
struct JumpDestination {
  enum class Kind { kItem, kLink, kSeparator };
  Kind kind = Kind::kItem;
  std::u16string path;  // the item's file, the link's target
  std::u16string arguments;
  std::u16string title;
  std::u16string description;
  std::u16string working_directory;
  std::u16string icon_path;
  int icon_index = 0;
  // A link whose property store holds no title.
  bool has_title = true;
};

struct JumpListSection {
  enum class Kind { kCustom, kKnown, kTasks };
  Kind kind = Kind::kCustom;
  std::u16string name;  // custom
  int known = 0;        // KDC_FREQUENT or KDC_RECENT
  std::vector<JumpDestination> items;
};

// The committed list of `app_id`, sections in the order they were added;
// none when the application has none.
std::optional<std::vector<JumpListSection>> GetCommittedJumpList(std::u16string_view app_id);

enum class JumpListFailure {
  kNone,
  kCreate,  // CoCreateInstance of the destination list fails
  kBegin,   // BeginList answers E_FAIL
  kCommit,  // CommitList answers E_FAIL
};
void SetJumpListFailureForTesting(JumpListFailure failure);
// What the user removed from the list of `app_id` (reported by BeginList).
void SetRemovedDestinationsForTesting(std::u16string_view app_id,
                                      std::vector<JumpDestination> removed);
// The shell's minimum slot count (10 unless set).
void SetJumpListSlotsForTesting(UINT slots);
// The user's setting that keeps custom categories out of jump lists.
void SetCustomCategoriesOffForTesting(bool off);
// Forgets the state above and the lists in memory (the file stays).
void ResetJumpListsForTesting();

}  // namespace platform::win
