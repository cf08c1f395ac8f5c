/*
 * Turns groups of entries into shell items and shell links and hands them to the shell's
 * destination list. Begin sets the application id and opens a list, the append methods fill it,
 * and Commit or Abort ends it; Delete stands apart and removes the list stored for the id.
 * AppendCategories sends custom and task groups through AppendCategory, while the frequent and
 * recent ones are requested from the shell directly. All methods share the one COM object made in
 * the constructor, and without it they answer false or kJumpListError.
 */
#include "browser/win/jump_list_builder.h"

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/win/jump_list.h"

namespace brivanel {

namespace win = platform::win;
namespace base = platform::base;
using win::FAILED;
using win::SUCCEEDED;

namespace {

std::u16string Wide(const base::FilePath& path) { return base::UTF8ToUTF16(path.value()); }
std::string Narrow(const std::u16string& text) { return base::UTF16ToUTF8(text); }

// Releases a COM-style object when it goes out of scope.
template <typename T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_) p_->Release();
  }
  // A copy would release the same reference a second time.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // For calls that return an object through a pointer. It does not release what is already held,
  // so it must be used on an empty Ref only.
  void** out() { return reinterpret_cast<void**>(&p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The text `link`'s property store holds under `key`, when it holds one.
bool ReadLinkProperty(win::IShellLinkW* link, const win::PROPERTYKEY& key, std::u16string* out) {
  // `out` is written only when the value is a string; otherwise it keeps what the caller had in
  // it.
  Ref<win::IPropertyStore> store;
  if (FAILED(link->QueryInterface(win::IID_IPropertyStore, store.out())) || !store) return false;
  win::PROPVARIANT value;
  if (FAILED(store->GetValue(key, &value))) return false;
  const bool text = value.vt == win::VT_LPWSTR && value.pwszVal;
  // Copied before PropVariantClear frees the string.
  if (text) *out = value.pwszVal;
  win::PropVariantClear(&value);
  return text;
}

bool SetLinkProperty(win::IShellLinkW* link, const win::PROPERTYKEY& key,
                     const win::PROPVARIANT& value) {
  Ref<win::IPropertyStore> store;
  if (FAILED(link->QueryInterface(win::IID_IPropertyStore, store.out())) || !store) return false;
  // Both steps must succeed: SetValue only changes the store, and Commit saves the change.
  return SUCCEEDED(store->SetValue(key, value)) && SUCCEEDED(store->Commit());
}

// A failed creation shows only as an empty Ref. Returning the argument lets callers create and
// test the link within one condition.
Ref<win::IShellLinkW>* NewLink(Ref<win::IShellLinkW>* link) {
  win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                        win::IID_IShellLinkW, link->out());
  return link;
}

// A task's link with every field set; false when one step failed.
bool MakeTaskLink(const JumpEntry& item, win::IShellLinkW* link) {
  if (FAILED(link->SetPath(Wide(item.path).c_str())) ||
      FAILED(link->SetArguments(item.arguments.c_str())) ||
      FAILED(link->SetWorkingDirectory(Wide(item.working_directory).c_str())))
    return false;
  // A description of exactly 260 characters is still accepted; one of 261 fails the whole task
  // before the shell sees it.
  if (item.description.size() > kMaxJumpTaskDescription ||
      FAILED(link->SetDescription(item.description.c_str())))
    return false;
  // Without an icon path the icon is left unset, which is no failure.
  if (!item.icon_path.empty() &&
      FAILED(link->SetIconLocation(Wide(item.icon_path).c_str(), item.icon_index)))
    return false;
  // A shell link has no setter for its title, so it goes through the property store. The variant
  // owns a copy of the text and is cleared whether or not setting it worked.
  win::PROPVARIANT title;
  if (FAILED(win::InitPropVariantFromString(item.title.c_str(), &title))) return false;
  const bool set = SetLinkProperty(link, win::PKEY_Title, title);
  win::PropVariantClear(&title);
  return set;
}

// A removed link as an entry; false when its path cannot be read.
bool LinkToEntry(win::IShellLinkW* link, JumpEntry* entry) {
  // One buffer serves all the fields in turn, so each text is copied into the entry before the
  // next call overwrites it.
  char16_t buffer[win::kInfoTipSize];
  if (FAILED(link->GetPath(buffer, win::kJumpMaxPath, nullptr, 0))) return false;
  entry->type = kJumpEntryTask;
  entry->path = base::FilePath(Narrow(buffer));
  // From here on a field that cannot be read keeps its default; only the path is required.
  ReadLinkProperty(link, win::PKEY_Link_Arguments, &entry->arguments);
  ReadLinkProperty(link, win::PKEY_Title, &entry->title);
  if (SUCCEEDED(link->GetWorkingDirectory(buffer, win::kJumpMaxPath)))
    entry->working_directory = base::FilePath(Narrow(buffer));
  int index = 0;
  if (SUCCEEDED(link->GetIconLocation(buffer, win::kJumpMaxPath, &index))) {
    entry->icon_path = base::FilePath(Narrow(buffer));
    entry->icon_index = index;
  }
  if (SUCCEEDED(link->GetDescription(buffer, win::kInfoTipSize))) entry->description = buffer;
  return true;
}

}  // namespace

JumpListBuilder::JumpListBuilder(const std::u16string& app_user_model_id)
    : app_id_(app_user_model_id) {
  // A failure is not reported here: list_ stays null, and each method checks it first.
  if (FAILED(win::CoCreateInstance(win::CLSID_DestinationList, nullptr, win::CLSCTX_ALL,
                                   win::IID_ICustomDestinationList,
                                   reinterpret_cast<void**>(&list_))))
    list_ = nullptr;
}

JumpListBuilder::~JumpListBuilder() {
  if (list_) list_->Release();
}

// Must come before the append methods, which add to the list it opens. `removed` is appended to,
// not cleared.
bool JumpListBuilder::Begin(int* min_slots, std::vector<JumpEntry>* removed) {
  if (!list_) return false;
  if (FAILED(list_->SetAppID(app_id_.c_str()))) return false;
  win::UINT slots = 0;
  Ref<win::IObjectArray> array;
  if (FAILED(list_->BeginList(&slots, win::IID_IObjectArray, array.out()))) return false;
  if (min_slots) *min_slots = static_cast<int>(slots);
  if (!removed || !array) return true;
  win::UINT count = 0;
  // The list has already begun, so failing to read the removed entries does not turn the result
  // into false.
  if (FAILED(array->GetCount(&count))) return true;
  removed->reserve(removed->size() + count);
  for (win::UINT i = 0; i < count; ++i) {
    JumpEntry entry;
    Ref<win::IShellItem> item;
    // A removed object is either a file or a link, and asking for each interface in turn finds out
    // which. One that is neither, or a link whose path cannot be read, is left out.
    if (SUCCEEDED(array->GetAt(i, win::IID_IShellItem, item.out())) && item) {
      entry.type = kJumpEntryFile;
      entry.path = item->path();
      removed->push_back(std::move(entry));
      continue;
    }
    Ref<win::IShellLinkW> link;
    if (SUCCEEDED(array->GetAt(i, win::IID_IShellLinkW, link.out())) && link &&
        LinkToEntry(link.get(), &entry))
      removed->push_back(std::move(entry));
  }
  return true;
}

JumpListResult JumpListBuilder::AppendCategory(const JumpEntryGroup& group) {
  if (!list_) return kJumpListError;
  // An empty group counts as done, and the shell is not asked for a category without items.
  if (group.items.empty()) return kJumpListOk;
  Ref<win::IObjectCollection> collection;
  if (FAILED(win::CoCreateInstance(win::CLSID_EnumerableObjectCollection, nullptr,
                                   win::CLSCTX_INPROC_SERVER, win::IID_IObjectCollection,
                                   collection.out())) ||
      !collection)
    return kJumpListError;

  const bool tasks = group.type == kJumpCategoryTasks;
  // `added` counts the items the collection took, `considered` those of a known type; comparing
  // the two at the end shows whether one failed. A failing item is logged and the rest go on.
  size_t added = 0;
  size_t considered = 0;
  JumpListResult recorded = kJumpListOk;
  for (const JumpEntry& item : group.items) {
    switch (item.type) {
      case kJumpEntryFile: {
        ++considered;
        Ref<win::IShellItem> shell_item;
        if (SUCCEEDED(win::SHCreateItemFromParsingName(Wide(item.path).c_str(), nullptr,
                                                       reinterpret_cast<win::IShellItem**>(
                                                           shell_item.out()))) &&
            shell_item && SUCCEEDED(collection->AddShellItem(shell_item.get()))) {
          ++added;
        } else {
          LOG(ERROR) << "the jump list cannot hold the file " << item.path.value();
        }
        break;
      }
      case kJumpEntrySeparator: {
        ++considered;
        // Separators are accepted among the user tasks only. The refusal is recorded, and the
        // other items of the category are still added.
        if (!tasks) {
          recorded = kJumpListSeparatorError;
          LOG(ERROR) << "a separator is refused in the jump list category " << Narrow(group.name);
          break;
        }
        Ref<win::IShellLinkW> link;
        win::PROPVARIANT flag;
        // A separator is an empty link with only this property set; it has no path or title.
        win::InitPropVariantFromBoolean(win::TRUE, &flag);
        if (NewLink(&link)->get() &&
            SetLinkProperty(link.get(), win::PKEY_AppUserModel_IsDestListSeparator, flag) &&
            SUCCEEDED(collection->AddShellLink(link.get())))
          ++added;
        break;
      }
      case kJumpEntryTask: {
        ++considered;
        Ref<win::IShellLinkW> link;
        if (NewLink(&link)->get() && MakeTaskLink(item, link.get()) &&
            SUCCEEDED(collection->AddShellLink(link.get()))) {
          ++added;
        } else {
          LOG(ERROR) << "the jump list cannot hold the task " << Narrow(item.title);
        }
        break;
      }
      default:
        break;  // not counted
    }
  }
  // Nothing to append: a category whose items all failed says so (2), as
  // one failure among several does; a refused separator keeps its 3.
  if (added == 0) return considered == 0 ? recorded : (recorded ? recorded : kJumpListError);
  // Three files of which one fails give added 2 and considered 3, hence kJumpListError, yet the
  // two good ones are still appended below. With a refused separator among them the result is
  // kJumpListSeparatorError instead.
  const JumpListResult preliminary =
      added == considered ? recorded : (recorded ? recorded : kJumpListError);

  Ref<win::IObjectArray> array;
  if (FAILED(collection->QueryArray(reinterpret_cast<win::IObjectArray**>(array.out()))))
    return kJumpListError;
  // The tasks have a fixed place in the list and take no heading, so the group's name is used for
  // custom categories only.
  const win::HRESULT hr = tasks ? list_->AddUserTasks(array.get())
                                : list_->AppendCategory(group.name.c_str(), array.get());
  if (SUCCEEDED(hr)) return preliminary;
  LOG(ERROR) << "the jump list refused the category " << Narrow(group.name)
             << base::StringPrintf(" (0x%08x)", static_cast<uint32_t>(hr));
  // These two causes get codes of their own for custom categories; they win over what was recorded
  // for single items.
  if (!tasks && hr == win::E_ACCESSDENIED) return kJumpListAccessDeniedError;
  if (!tasks && hr == win::DESTS_E_NO_MATCHING_ASSOC_HANDLER) return kJumpListFileTypeError;
  // Otherwise a more exact result from the items, such as a refused separator, is kept in favour
  // of the general error.
  return preliminary ? preliminary : kJumpListError;
}

// A failing group does not stop the ones after it; each is tried, and the results are merged into
// one.
JumpListResult JumpListBuilder::AppendCategories(const std::vector<JumpEntryGroup>& groups) {
  if (!list_) return kJumpListError;
  JumpListResult total = kJumpListOk;
  for (const JumpEntryGroup& group : groups) {
    JumpListResult result = kJumpListOk;
    switch (group.type) {
      case kJumpCategoryCustom:
      case kJumpCategoryTasks:
        result = AppendCategory(group);
        break;
      case kJumpCategoryFrequent:
      case kJumpCategoryRecent: {
        // The shell fills these categories itself, so the group's name and items are not used.
        const int known =
            group.type == kJumpCategoryFrequent ? win::KDC_FREQUENT : win::KDC_RECENT;
        if (FAILED(list_->AppendKnownCategory(known))) {
          LOG(ERROR) << "the jump list refused a known category";
          result = kJumpListError;
        }
        break;
      }
      default:
        break;
    }
    // Results of 2, 5 and 3 give 5: the general error yields to the first specific one, which
    // later results no longer replace.
    if (result != kJumpListOk && (total == kJumpListOk || total == kJumpListError)) total = result;
  }
  return total;
}

// Only this call puts the appended categories into the jump list the user sees.
bool JumpListBuilder::Commit() { return list_ && SUCCEEDED(list_->CommitList()); }

bool JumpListBuilder::Abort() { return list_ && SUCCEEDED(list_->AbortList()); }

// Takes the application id directly, so it needs no Begin before it.
bool JumpListBuilder::Delete() { return list_ && SUCCEEDED(list_->DeleteList(app_id_.c_str())); }

}  // namespace brivanel
