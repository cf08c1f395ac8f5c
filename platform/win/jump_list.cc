/*
 * Implements the COM objects a program uses to build its jump list, and stores the committed lists
 * as JSON by application id. A caller collects shell items and links in an ObjectCollection, opens
 * a list with BeginList, appends sections and calls CommitList, which hands them to StoreList.
 * Objects are turned into plain JumpDestination records as they are appended, so what is stored
 * does not depend on the COM objects living on. One mutex guards the process-wide state, and a
 * lock file orders writers in different processes. Without a usable file the lists live in memory.
 */
#include "platform/win/jump_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/content/content_paths.h"
#include "platform/win/internal.h"
#include "platform/win/shell.h"

namespace platform::win {

// Whether the registry gives the file's type to the application
// (jump_list_assoc.cc).
bool IsJumpListTypeRegistered(const base::FilePath& file, std::u16string_view app_id);

namespace {

// Keys of the lists' file.
constexpr std::string_view kSectionKindKey = "kind";
constexpr std::string_view kSectionNameKey = "name";
constexpr std::string_view kSectionKnownKey = "known";
constexpr std::string_view kSectionItemsKey = "items";
constexpr std::string_view kCustomKind = "custom";
constexpr std::string_view kKnownKind = "known";
constexpr std::string_view kTasksKind = "tasks";
constexpr std::string_view kItemKind = "item";
constexpr std::string_view kLinkKind = "link";
constexpr std::string_view kSeparatorKind = "separator";
constexpr std::string_view kPathKey = "path";
constexpr std::string_view kArgumentsKey = "arguments";
constexpr std::string_view kTitleKey = "title";
constexpr std::string_view kDescriptionKey = "description";
constexpr std::string_view kWorkingDirectoryKey = "workingDirectory";
constexpr std::string_view kIconPathKey = "iconPath";
constexpr std::string_view kIconIndexKey = "iconIndex";
// ERROR_CANTWRITE as an HRESULT.
constexpr HRESULT kCannotWrite = HRESULT_FROM_WIN32(1013);

std::string U8(std::u16string_view text) { return base::UTF16ToUTF8(std::u16string(text)); }
std::u16string U16(std::string_view text) { return base::UTF8ToUTF16(std::string(text)); }

// Copies `text` with its null into `out` of `size` characters.
HRESULT CopyOut(const std::u16string& text, LPWSTR out, int size) {
  if (!out || size <= 0) return E_INVALIDARG;
  // One place is kept for the null, and longer text is cut without an error: "hello" into a size
  // of 4 gives "hel" and S_OK.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = u'\0';
  return S_OK;
}

// Null reads as empty text, so passing null to the setters that use this clears the field.
std::u16string FromW(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Process-wide settings and fallback storage, shared by the list objects and the test controls.
// `mutex` guards the other fields; it is not recursive, so code that already holds it must not
// call a function that takes it.
struct State {
  std::mutex mutex;
  // The step that is made to fail. Reading it does not clear it, so the step keeps failing until a
  // test sets another value or resets.
  JumpListFailure failure = JumpListFailure::kNone;
  // Handed out by BeginList as the minimum slot count; the sections appended later are not cut to
  // it.
  UINT slots = 10;
  bool custom_off = false;
  // What the user is said to have removed, by application id. Committing a list leaves it as it
  // is, so the next BeginList reports the same entries.
  std::map<std::u16string, std::vector<JumpDestination>> removed;
  // The lists while there is no user-data folder.
  std::map<std::u16string, std::vector<JumpListSection>> in_memory;
};

// Allocated once and not deleted, so objects released late in process exit still find the mutex
// and the maps.
State& S() {
  static State* state = new State();
  return *state;
}

// An empty path means there is no user-data folder; StoreList and GetCommittedJumpList then use
// the lists in memory. The folder is asked for on each call, so a folder set later is picked up.
base::FilePath ListsFile() {
  base::FilePath folder;
  if (!base::PathService::Peek(content::DIR_USER_DATA, &folder) || folder.empty())
    return base::FilePath();
  return folder.Append(kJumpListsFileName);
}

// An item keeps its path alone and a separator keeps nothing but its kind; a link keeps its full
// set of fields. DestinationFromValue must understand whatever is written here.
base::Value::Dict DestinationToValue(const JumpDestination& d) {
  base::Value::Dict out;
  switch (d.kind) {
    case JumpDestination::Kind::kItem:
      out.Set(kSectionKindKey, std::string(kItemKind));
      out.Set(kPathKey, U8(d.path));
      return out;
    case JumpDestination::Kind::kSeparator:
      out.Set(kSectionKindKey, std::string(kSeparatorKind));
      return out;
    case JumpDestination::Kind::kLink:
      break;
  }
  out.Set(kSectionKindKey, std::string(kLinkKind));
  out.Set(kPathKey, U8(d.path));
  out.Set(kArgumentsKey, U8(d.arguments));
  // The key is written for an empty title too, because its presence is what has_title is read back
  // from.
  if (d.has_title) out.Set(kTitleKey, U8(d.title));
  out.Set(kDescriptionKey, U8(d.description));
  out.Set(kWorkingDirectoryKey, U8(d.working_directory));
  out.Set(kIconPathKey, U8(d.icon_path));
  out.Set(kIconIndexKey, d.icon_index);
  return out;
}

// Gives no value for a missing or unknown kind. Other gaps are tolerated: a missing text reads as
// empty and a missing icon index as 0.
std::optional<JumpDestination> DestinationFromValue(const base::Value::Dict& v) {
  const std::string* kind = v.FindString(kSectionKindKey);
  if (!kind) return std::nullopt;
  JumpDestination d;
  auto text = [&](std::string_view key) {
    const std::string* s = v.FindString(key);
    return s ? U16(*s) : std::u16string();
  };
  if (*kind == kItemKind) {
    d.kind = JumpDestination::Kind::kItem;
  } else if (*kind == kSeparatorKind) {
    d.kind = JumpDestination::Kind::kSeparator;
    return d;
  } else if (*kind == kLinkKind) {
    d.kind = JumpDestination::Kind::kLink;
  } else {
    return std::nullopt;
  }
  d.path = text(kPathKey);
  if (d.kind == JumpDestination::Kind::kItem) return d;
  d.arguments = text(kArgumentsKey);
  // Tells a title that was set to empty text from one that was not set; `title` alone is empty in
  // both cases.
  d.has_title = v.FindString(kTitleKey) != nullptr;
  d.title = text(kTitleKey);
  d.description = text(kDescriptionKey);
  d.working_directory = text(kWorkingDirectoryKey);
  d.icon_path = text(kIconPathKey);
  d.icon_index = v.FindInt(kIconIndexKey).value_or(0);
  return d;
}

// The order of the sections and of the items within them is kept, since both are written as JSON
// lists.
base::Value::List SectionsToValue(const std::vector<JumpListSection>& sections) {
  base::Value::List list;
  for (const JumpListSection& section : sections) {
    base::Value::Dict out;
    switch (section.kind) {
      case JumpListSection::Kind::kCustom:
        out.Set(kSectionKindKey, std::string(kCustomKind));
        out.Set(kSectionNameKey, U8(section.name));
        break;
      case JumpListSection::Kind::kKnown:
        out.Set(kSectionKindKey, std::string(kKnownKind));
        out.Set(kSectionKnownKey, section.known);
        break;
      case JumpListSection::Kind::kTasks:
        out.Set(kSectionKindKey, std::string(kTasksKind));
        break;
    }
    base::Value::List items;
    for (const JumpDestination& d : section.items) items.Append(DestinationToValue(d));
    out.Set(kSectionItemsKey, std::move(items));
    list.Append(std::move(out));
  }
  return list;
}

// All or nothing: one section or item that cannot be understood rejects the whole list, so a
// caller does not get a list with silent gaps. A section without an items list is accepted as
// empty, which is also how a known category reads back.
std::optional<std::vector<JumpListSection>> SectionsFromValue(const base::Value::List& list) {
  std::vector<JumpListSection> sections;
  for (const base::Value& value : list) {
    const base::Value::Dict* dict = value.GetIfDict();
    if (!dict) return std::nullopt;
    const std::string* kind = dict->FindString(kSectionKindKey);
    if (!kind) return std::nullopt;
    JumpListSection section;
    if (*kind == kCustomKind) {
      section.kind = JumpListSection::Kind::kCustom;
      const std::string* name = dict->FindString(kSectionNameKey);
      if (name) section.name = U16(*name);
    } else if (*kind == kKnownKind) {
      section.kind = JumpListSection::Kind::kKnown;
      section.known = dict->FindInt(kSectionKnownKey).value_or(0);
    } else if (*kind == kTasksKind) {
      section.kind = JumpListSection::Kind::kTasks;
    } else {
      return std::nullopt;
    }
    if (const base::Value::List* items = dict->FindList(kSectionItemsKey)) {
      for (const base::Value& item : *items) {
        const base::Value::Dict* d = item.GetIfDict();
        std::optional<JumpDestination> dest = d ? DestinationFromValue(*d) : std::nullopt;
        if (!dest) return std::nullopt;
        section.items.push_back(std::move(*dest));
      }
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

// The lists' file as a dictionary by application id. `*state` says
// whether the file was there and read, could not be read (it is then left
// alone and the lists live in memory) or is malformed (kept aside first).
enum class ListsFileState { kRead, kUnreadable, kMalformed };
base::Value::Dict ReadListsFile(const base::FilePath& file, ListsFileState* state,
                                bool report = true) {
  *state = ListsFileState::kRead;
  std::string json;
  std::string reason;
  switch (base::ReadStateFile(file, &json, &reason)) {
    case base::StateFileRead::kMissing:
      // A missing file counts as read and empty, so the first commit goes on to create it.
      return {};
    case base::StateFileRead::kUnreadable:
      if (report) base::ReportUnreadableStateFile(file, reason);
      *state = ListsFileState::kUnreadable;
      return {};
    case base::StateFileRead::kRead:
      break;
  }
  std::optional<base::Value::Dict> root = base::JSONReader::ReadDict(json);
  if (!root) {
    *state = ListsFileState::kMalformed;
    return {};
  }
  return std::move(*root);
}

// Replaces (or, with none, removes) the list of `app_id`; false when the
// file cannot be written. Caller holds the state's lock.
bool StoreList(std::u16string_view app_id, const std::vector<JumpListSection>* sections) {
  const base::FilePath file = ListsFile();
  if (file.empty()) {
    if (sections)
      S().in_memory[std::u16string(app_id)] = *sections;
    else
      S().in_memory.erase(std::u16string(app_id));
    return true;
  }
  // Another process of the application may write its list meanwhile: the
  // file is read, changed and written under its lock, so neither change
  // is lost.
  base::CreatePrivateDirectory(file.DirName());
  // The lock is taken on a neighbouring file, so it does not depend on the lists' file existing
  // yet or on how the write below replaces it.
  const std::string lock_path = file.value() + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  // Closing the descriptor gives up the flock on every way out, the early returns included. It has
  // to outlive the write at the end, or another process could read the old lists in between.
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);
    }
  } unlock{lock};
  ListsFileState state;
  base::Value::Dict root = ReadListsFile(file, &state);
  // If the malformed file cannot be set aside, it is treated like an unreadable one, so that its
  // contents are not overwritten.
  if (state == ListsFileState::kMalformed && !base::SetAsideMalformedStateFile(file))
    state = ListsFileState::kUnreadable;
  if (state == ListsFileState::kUnreadable) {
    // Never written over: the list is kept in memory instead.
    if (sections)
      S().in_memory[std::u16string(app_id)] = *sections;
    else
      S().in_memory.erase(std::u16string(app_id));
    return true;
  }
  // False here means that a malformed file was just set aside. `root` is then empty, and even a
  // delete goes on to write a fresh file in its place.
  const bool readable = state == ListsFileState::kRead;
  // The UTF-8 form of the application id is the key of the list; GetCommittedJumpList must look it
  // up in the same form.
  const std::string key = U8(app_id);
  if (sections)
    root.Set(key, SectionsToValue(*sections));
  else if (!root.Remove(key) && readable)
    return true;  // nothing to delete, nothing to write
  std::optional<std::string> json = base::WriteJson(root, base::JSONWriter::OPTIONS_PRETTY_PRINT);
  return json && base::WritePrivateFileAtomically(file, *json);
}

// The result of the call is not checked: `id` starts empty, and an empty id is what callers get
// when the process has none set.
std::u16string ProcessAppId() {
  std::u16string id;
  GetCurrentProcessExplicitAppUserModelID(&id);
  return id;
}

}  // namespace

HRESULT InitPropVariantFromBoolean(BOOL value, PROPVARIANT* variant) {
  if (!variant) return E_POINTER;
  *variant = PROPVARIANT();
  variant->vt = VT_BOOL;
  // VARIANT_TRUE is -1, so the cast to 16 bits stores 0xFFFF without sign bits above them.
  // Store::SetValue reads the flag back from the same low 16 bits.
  variant->uhVal = static_cast<uint16_t>(value ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

// --- Shell links ---------------------------------------------------------------

// The link's own property store: text and boolean values.
class IShellLinkW::Store : public IPropertyStore {
 public:
  // The store has no reference count of its own. AddRef and Release go to the link, so a caller
  // holding just the store keeps the whole link alive, and the link deletes the store in its
  // destructor.
  explicit Store(IShellLinkW* link) : link_(link) {}
  ULONG AddRef() override { return link_->AddRef(); }
  ULONG Release() override { return link_->Release(); }
  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(values_.size());
    return S_OK;
  }
  // The index follows the order of the keys in the map, not the order of setting, so adding or
  // erasing a key can shift the indexes after it.
  HRESULT GetAt(DWORD index, PROPERTYKEY* key) override {
    if (!key || index >= values_.size()) return E_INVALIDARG;
    auto it = values_.begin();
    std::advance(it, index);
    *key = it->first;
    return S_OK;
  }
  HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    *value = PROPVARIANT();
    auto it = values_.find(key);
    // A key that is not set is not an error: the caller gets S_OK and the freshly reset variant.
    if (it == values_.end()) return S_OK;
    if (it->second.vt == VT_BOOL) return InitPropVariantFromBoolean(it->second.flag, value);
    // The caller clears the variant with PropVariantClear when done with the text.
    return InitPropVariantFromString(it->second.text.c_str(), value);
  }
  HRESULT SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) override {
    // An empty variant erases the key, and types other than text and boolean are refused with the
    // old value left in place.
    switch (value.vt) {
      case VT_EMPTY:
        values_.erase(key);
        return S_OK;
      case VT_LPWSTR:
        values_[key] = Held{VT_LPWSTR, FromW(value.pwszVal), false};
        return S_OK;
      case VT_BOOL:
        // Only the low 16 bits belong to a boolean, so the rest of the field is masked off: 0xFFFF
        // becomes -1 and counts as true, 0 as false.
        values_[key] = Held{VT_BOOL, {}, static_cast<int16_t>(value.uhVal & 0xFFFF) != 0};
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  }
  // SetValue has already changed the values that readers see, so there is nothing left to write.
  HRESULT Commit() override { return S_OK; }

  // What JumpDestination needs to know.
  const std::u16string* Text(const PROPERTYKEY& key) const {
    // The pointer returned leads into the map, so it holds only until the key is set again or
    // erased. A key holding a boolean gives null, as a missing one does.
    auto it = values_.find(key);
    return it != values_.end() && it->second.vt == VT_LPWSTR ? &it->second.text : nullptr;
  }
  bool Flag(const PROPERTYKEY& key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.vt == VT_BOOL && it->second.flag;
  }

 private:
  // `vt` says which of the other two members counts: `text` for VT_LPWSTR, `flag` for VT_BOOL.
  struct Held {
    VARTYPE vt;
    std::u16string text;
    bool flag;
  };
  // A plain pointer without a reference. The link owns the store, so a counted reference back
  // would keep both alive for good.
  IShellLinkW* const link_;
  std::map<PROPERTYKEY, Held> values_;
};

IShellLinkW::IShellLinkW() : store_(new Store(this)) {}
IShellLinkW::~IShellLinkW() { delete store_; }

ULONG IShellLinkW::AddRef() { return ++references_; }
ULONG IShellLinkW::Release() {
  // The count is copied first because the member is gone once the object has deleted itself.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// Either interface adds a reference to the link itself, so the caller can release through
// whichever pointer it got. The out pointer is cleared first and stays null when the interface is
// not supported.
HRESULT IShellLinkW::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IPropertyStore) {
    AddRef();
    *object = static_cast<IPropertyStore*>(store_);
    return S_OK;
  }
  if (iid == IID_IShellLinkW) {
    AddRef();
    *object = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT IShellLinkW::SetPath(LPCWSTR path) {
  // Null is refused here, while SetArguments and SetWorkingDirectory take it as empty text.
  if (!path) return E_INVALIDARG;
  path_ = path;
  return S_OK;
}
HRESULT IShellLinkW::GetPath(LPWSTR out, int size, void*, DWORD) {
  const HRESULT hr = CopyOut(path_, out, size);
  if (FAILED(hr)) return hr;
  // An empty path is still copied out as an empty string; S_FALSE tells the caller that there was
  // none.
  return path_.empty() ? S_FALSE : S_OK;
}
HRESULT IShellLinkW::SetArguments(LPCWSTR arguments) {
  arguments_ = FromW(arguments);
  return S_OK;
}
HRESULT IShellLinkW::GetArguments(LPWSTR out, int size) { return CopyOut(arguments_, out, size); }
HRESULT IShellLinkW::SetWorkingDirectory(LPCWSTR directory) {
  working_directory_ = FromW(directory);
  return S_OK;
}
HRESULT IShellLinkW::GetWorkingDirectory(LPWSTR out, int size) {
  return CopyOut(working_directory_, out, size);
}
HRESULT IShellLinkW::SetDescription(LPCWSTR description) {
  std::u16string text = FromW(description);
  // The limit counts the closing null, so the longest text accepted has kInfoTipSize - 1
  // characters. A longer one is refused, not cut, and the old description stays.
  if (text.size() >= static_cast<size_t>(kInfoTipSize)) return E_INVALIDARG;
  description_ = std::move(text);
  return S_OK;
}
HRESULT IShellLinkW::GetDescription(LPWSTR out, int size) {
  return CopyOut(description_, out, size);
}
HRESULT IShellLinkW::SetIconLocation(LPCWSTR path, int index) {
  icon_path_ = FromW(path);
  icon_index_ = index;
  return S_OK;
}
HRESULT IShellLinkW::GetIconLocation(LPWSTR out, int size, int* index) {
  // The index is written before the copy, so it is filled in even when the text buffer is then
  // refused.
  if (!index) return E_POINTER;
  *index = icon_index_;
  return CopyOut(icon_path_, out, size);
}

// Reads and makes links as the stand-in keeps them.
class JumpLinkAccess {
 public:
  static JumpDestination ToDestination(IShellLinkW* link) {
    JumpDestination d;
    // The separator mark is tested first and wins: a path, title or arguments set on the same link
    // are dropped.
    if (link->store_->Flag(PKEY_AppUserModel_IsDestListSeparator)) {
      d.kind = JumpDestination::Kind::kSeparator;
      return d;
    }
    d.kind = JumpDestination::Kind::kLink;
    d.path = link->path_;
    // The shell starts a task with the arguments of the link itself.
    d.arguments = link->arguments_;
    // The title comes from the property store, not from a field of the link. When it is not set,
    // has_title stays false and the description is not used in its place.
    const std::u16string* title = link->store_->Text(PKEY_Title);
    d.has_title = title != nullptr;
    if (title) d.title = *title;
    d.description = link->description_;
    d.working_directory = link->working_directory_;
    d.icon_path = link->icon_path_;
    d.icon_index = link->icon_index_;
    return d;
  }
  // Builds the link the other way round, for the removed-destinations array. The caller owns the
  // reference it comes with and has to release it.
  static IShellLinkW* FromDestination(const JumpDestination& d) {
    IShellLinkW* link = new IShellLinkW();
    PROPVARIANT value;
    if (d.kind == JumpDestination::Kind::kSeparator) {
      InitPropVariantFromBoolean(TRUE, &value);
      link->store_->SetValue(PKEY_AppUserModel_IsDestListSeparator, value);
      return link;
    }
    link->path_ = d.path;
    link->arguments_ = d.arguments;
    link->description_ = d.description;
    link->working_directory_ = d.working_directory;
    link->icon_path_ = d.icon_path;
    link->icon_index_ = d.icon_index;
    if (d.has_title) {
      InitPropVariantFromString(d.title.c_str(), &value);
      link->store_->SetValue(PKEY_Title, value);
      // The store has copied the text into its own map, so the variant's copy can be freed at
      // once.
      PropVariantClear(&value);
    }
    // The arguments are put into the property store as well, for callers that read
    // PKEY_Link_Arguments there. ToDestination takes them from the link's field, so this copy does
    // not affect what is stored.
    if (!d.arguments.empty()) {
      InitPropVariantFromString(d.arguments.c_str(), &value);
      link->store_->SetValue(PKEY_Link_Arguments, value);
      PropVariantClear(&value);
    }
    return link;
  }
};

namespace {

// --- Object collections ------------------------------------------------------------

class ObjectCollection : public IObjectCollection {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(elements_.size());
    return S_OK;
  }
  HRESULT GetAt(UINT index, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (index >= elements_.size()) return E_INVALIDARG;
    const Element& e = elements_[index];
    // An element answers for what it is: asking for a link where an item sits, or the reverse,
    // falls through to E_NOINTERFACE. The reference added belongs to the caller.
    if (iid == IID_IShellItem && e.item) {
      e.item->AddRef();
      *object = e.item;
      return S_OK;
    }
    if (iid == IID_IShellLinkW && e.link) {
      e.link->AddRef();
      *object = e.link;
      return S_OK;
    }
    // The link adds the reference itself here, so there is no AddRef beside this call.
    if (iid == IID_IPropertyStore && e.link) return e.link->QueryInterface(iid, object);
    return E_NOINTERFACE;
  }
  // The collection takes a reference of its own, so the caller can release the item straight after
  // adding it. AddShellLink works the same way.
  HRESULT AddShellItem(IShellItem* item) override {
    if (!item) return E_INVALIDARG;
    item->AddRef();
    elements_.push_back({item, nullptr});
    return S_OK;
  }
  HRESULT AddShellLink(IShellLinkW* link) override {
    if (!link) return E_INVALIDARG;
    link->AddRef();
    elements_.push_back({nullptr, link});
    return S_OK;
  }
  HRESULT Clear() override {
    // Gives back the one reference taken for each element when it was added. The destructor relies
    // on this too.
    for (Element& e : elements_) {
      if (e.item) e.item->Release();
      if (e.link) e.link->Release();
    }
    elements_.clear();
    return S_OK;
  }
  HRESULT QueryArray(IObjectArray** array) override {
    if (!array) return E_POINTER;
    // The array is this same object, not a snapshot, so elements added or cleared later show
    // through it.
    AddRef();
    *array = this;
    return S_OK;
  }

  // The elements as the stand-in keeps them.
  std::vector<JumpDestination> Destinations() const {
    // Copies the fields out of the items and links, so changes made to them after this call do not
    // reach a section already appended.
    std::vector<JumpDestination> out;
    for (const Element& e : elements_) {
      if (e.item) {
        JumpDestination d;
        d.kind = JumpDestination::Kind::kItem;
        d.path = U16(e.item->path().value());
        out.push_back(std::move(d));
      } else {
        out.push_back(JumpLinkAccess::ToDestination(e.link));
      }
    }
    return out;
  }
  std::vector<base::FilePath> ItemPaths() const {
    std::vector<base::FilePath> out;
    // Links are skipped, so the file-type check in AppendCategory applies to shell items alone.
    for (const Element& e : elements_)
      if (e.item) out.push_back(e.item->path());
    return out;
  }

 private:
  // Private, so that the object goes away through Release and not through a plain delete or on a
  // stack.
  ~ObjectCollection() override { Clear(); }
  // Exactly one of the two pointers is set. Destinations relies on it: an element without an item
  // is taken to have a link.
  struct Element {
    IShellItem* item;
    IShellLinkW* link;
  };
  // Starts at 1: the creator holds the first reference and passes it on or releases it.
  ULONG references_ = 1;
  std::vector<Element> elements_;
};

// Every array handed to the list is one of ours.
const ObjectCollection* Ours(IObjectArray* array) { return static_cast<ObjectCollection*>(array); }

// Comes back with one reference, which passes to the caller. No entries give an empty array, not
// null.
ObjectCollection* RemovedArray(const std::vector<JumpDestination>& removed) {
  ObjectCollection* array = new ObjectCollection();
  for (const JumpDestination& d : removed) {
    if (d.kind == JumpDestination::Kind::kItem) {
      IShellItem* item = IShellItem::ForKeptPath(base::FilePath(U8(d.path)));
      array->AddShellItem(item);
      // The array holds its own reference by now, so the one from creation is given back; without
      // this the item would outlive the array.
      item->Release();
    } else {
      IShellLinkW* link = JumpLinkAccess::FromDestination(d);
      array->AddShellLink(link);
      link->Release();
    }
  }
  return array;
}

// --- The destination list ------------------------------------------------------------

class DestinationList : public ICustomDestinationList {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetAppID(LPCWSTR id) override {
    internal::LogCall("ICustomDestinationList::SetAppID", id ? U8(id) : std::string());
    if (!id || !*id) return E_INVALIDARG;
    // The id cannot change while a list is open, so sections checked and collected for one
    // application are not committed under another.
    if (in_list_) return E_UNEXPECTED;
    app_id_ = id;
    return S_OK;
  }
  HRESULT BeginList(UINT* min_slots, const IID& iid, void** removed) override {
    internal::LogCall("ICustomDestinationList::BeginList", U8(Id()));
    if (!min_slots || !removed) return E_POINTER;
    *removed = nullptr;
    if (!(iid == IID_IObjectArray)) return E_NOINTERFACE;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().failure == JumpListFailure::kBegin) return E_FAIL;
    *min_slots = S().slots;
    *removed = static_cast<IObjectArray*>(RemovedArray(S().removed[Id()]));
    in_list_ = true;
    // Calling BeginList again without a commit starts over: sections collected so far are dropped.
    sections_.clear();
    return S_OK;
  }
  HRESULT AppendCategory(LPCWSTR name, IObjectArray* objects) override {
    internal::LogCall("ICustomDestinationList::AppendCategory", name ? U8(name) : std::string());
    if (!in_list_) return E_UNEXPECTED;
    if (!name || !*name || !objects) return E_INVALIDARG;
    // The items first, then the user's setting.
    for (const base::FilePath& path : Ours(objects)->ItemPaths())
      if (!IsJumpListTypeRegistered(path, Id())) return DESTS_E_NO_MATCHING_ASSOC_HANDLER;
    {
      // The lock covers this one flag and is let go at once. The sections being built belong to
      // this object, not to the shared state.
      std::lock_guard<std::mutex> lock(S().mutex);
      if (S().custom_off) return E_ACCESSDENIED;
    }
    JumpListSection section;
    section.kind = JumpListSection::Kind::kCustom;
    section.name = name;
    // Reached once every check has passed, so a refused category leaves the list as it was and the
    // caller can go on without it.
    section.items = Ours(objects)->Destinations();
    sections_.push_back(std::move(section));
    return S_OK;
  }
  HRESULT AppendKnownCategory(int category) override {
    internal::LogCall("ICustomDestinationList::AppendKnownCategory", std::to_string(category));
    if (!in_list_) return E_UNEXPECTED;
    if (category != KDC_FREQUENT && category != KDC_RECENT) return E_INVALIDARG;
    JumpListSection section;
    section.kind = JumpListSection::Kind::kKnown;
    // Just the category number is kept; no entries are looked up for it, so the section is stored
    // with an empty item list.
    section.known = category;
    sections_.push_back(std::move(section));
    return S_OK;
  }
  HRESULT AddUserTasks(IObjectArray* objects) override {
    internal::LogCall("ICustomDestinationList::AddUserTasks", std::string());
    if (!in_list_) return E_UNEXPECTED;
    if (!objects) return E_INVALIDARG;
    std::vector<JumpDestination> items = Ours(objects)->Destinations();
    // The shell keeps one tasks section; later tasks join it.
    for (JumpListSection& section : sections_) {
      // The tasks keep the place of the first call. Tasks A and B, then a category, then task C
      // give the sections (A, B, C), category.
      if (section.kind != JumpListSection::Kind::kTasks) continue;
      section.items.insert(section.items.end(), items.begin(), items.end());
      return S_OK;
    }
    JumpListSection section;
    section.kind = JumpListSection::Kind::kTasks;
    section.items = std::move(items);
    sections_.push_back(std::move(section));
    return S_OK;
  }
  HRESULT CommitList() override {
    internal::LogCall("ICustomDestinationList::CommitList", U8(Id()));
    if (!in_list_) return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().failure == JumpListFailure::kCommit) return E_FAIL;
    // On failure the list stays open with its sections, so the caller can commit again or call
    // AbortList.
    if (!StoreList(Id(), &sections_)) return kCannotWrite;
    in_list_ = false;
    sections_.clear();
    return S_OK;
  }
  // Gives the same entries as BeginList but neither needs an open list nor opens one.
  HRESULT GetRemovedDestinations(const IID& iid, void** removed) override {
    if (!removed) return E_POINTER;
    *removed = nullptr;
    if (!(iid == IID_IObjectArray)) return E_NOINTERFACE;
    std::lock_guard<std::mutex> lock(S().mutex);
    *removed = static_cast<IObjectArray*>(RemovedArray(S().removed[Id()]));
    return S_OK;
  }
  HRESULT DeleteList(LPCWSTR id) override {
    // Null or empty means this object's own id, or the process's when none was set.
    const std::u16string which = id && *id ? std::u16string(id) : Id();
    internal::LogCall("ICustomDestinationList::DeleteList", U8(which));
    if (which.empty()) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(S().mutex);
    // Deleting a list that does not exist succeeds. Sections being collected in this object are
    // not touched and can still be committed.
    return StoreList(which, nullptr) ? S_OK : kCannotWrite;
  }
  HRESULT AbortList() override {
    internal::LogCall("ICustomDestinationList::AbortList", U8(Id()));
    if (!in_list_) return E_UNEXPECTED;
    // Only the collected sections go; the list committed earlier stays in force.
    in_list_ = false;
    sections_.clear();
    return S_OK;
  }

 private:
  ~DestinationList() override = default;
  // The id set, else the process's.
  std::u16string Id() const { return app_id_.empty() ? ProcessAppId() : app_id_; }

  ULONG references_ = 1;
  std::u16string app_id_;
  // True from BeginList until a successful CommitList or an AbortList. The calls that add sections
  // answer E_UNEXPECTED outside that span.
  bool in_list_ = false;
  // The sections in the order they were appended, private to this object until CommitList stores
  // them.
  std::vector<JumpListSection> sections_;
};

}  // namespace

// Picks the class by clsid and then the interface by iid: an unknown class gives
// REGDB_E_CLASSNOTREG, a known class with another interface E_NOINTERFACE. The new object's first
// reference goes to the caller.
HRESULT CoCreateJumpListObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_DestinationList) {
    {
      std::lock_guard<std::mutex> lock(S().mutex);
      if (S().failure == JumpListFailure::kCreate) return REGDB_E_CLASSNOTREG;
    }
    if (!(iid == IID_ICustomDestinationList)) return E_NOINTERFACE;
    *object = static_cast<ICustomDestinationList*>(new DestinationList());
    return S_OK;
  }
  if (clsid == CLSID_EnumerableObjectCollection) {
    if (iid == IID_IObjectCollection) {
      *object = static_cast<IObjectCollection*>(new ObjectCollection());
      return S_OK;
    }
    // The same class serves a request for the plain array, which the cast in Ours depends on.
    if (iid == IID_IObjectArray) {
      *object = static_cast<IObjectArray*>(new ObjectCollection());
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  if (clsid == CLSID_ShellLink) {
    if (iid == IID_IShellLinkW) {
      *object = new IShellLinkW();
      return S_OK;
    }
    if (iid == IID_IPropertyStore) {
      IShellLinkW* link = new IShellLinkW();
      const HRESULT hr = link->QueryInterface(iid, object);
      // QueryInterface has added a reference for the caller, so the one from creation is dropped:
      // the count goes 1, 2, 1. Had the query failed, this would delete the link.
      link->Release();
      return hr;
    }
    return E_NOINTERFACE;
  }
  return REGDB_E_CLASSNOTREG;
}

std::optional<std::vector<JumpListSection>> GetCommittedJumpList(std::u16string_view app_id) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const base::FilePath file = ListsFile();
  // Starts as unreadable so that a missing user-data folder takes the in-memory path below,
  // matching where StoreList put the list.
  ListsFileState state = ListsFileState::kUnreadable;
  base::Value::Dict root;
  if (!file.empty()) root = ReadListsFile(file, &state, /*report=*/false);
  if (state != ListsFileState::kRead) {
    auto it = S().in_memory.find(std::u16string(app_id));
    if (it == S().in_memory.end()) return std::nullopt;
    return it->second;
  }
  const base::Value::List* list = root.FindList(U8(app_id));
  if (!list) return std::nullopt;
  // A stored list that cannot be understood gives no value, the same answer as for an application
  // without a list.
  return SectionsFromValue(*list);
}

void SetJumpListFailureForTesting(JumpListFailure failure) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().failure = failure;
}

void SetRemovedDestinationsForTesting(std::u16string_view app_id,
                                      std::vector<JumpDestination> removed) {
  std::lock_guard<std::mutex> lock(S().mutex);
  // Replaces what was set before for this id; an empty vector means that nothing was removed.
  S().removed[std::u16string(app_id)] = std::move(removed);
}

void SetJumpListSlotsForTesting(UINT slots) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().slots = slots;
}

void SetCustomCategoriesOffForTesting(bool off) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().custom_off = off;
}

void ResetJumpListsForTesting() {
  // Puts back the starting values and forgets the lists in memory. A lists' file on disk is left
  // alone, so a test that uses a user-data folder has to clear that itself.
  std::lock_guard<std::mutex> lock(S().mutex);
  S().failure = JumpListFailure::kNone;
  S().slots = 10;
  S().custom_off = false;
  S().removed.clear();
  S().in_memory.clear();
}

}  // namespace platform::win
