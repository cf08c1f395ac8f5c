/*
 * Answers the Win32 registry calls from in-memory hives and keeps the current user's hive in a
 * JSON file as well. A typical call locks the Store's mutex, has UseHandle check the HKEY, its
 * rights and its key, then reads through FindKey or edits through WriteHive and Change. Change
 * rereads the file if needed, applies the edit and saves the hive whole under a file lock. The
 * classes root is a merged view of one subtree in both hives. RegKey, RegistryValueIterator and
 * the association lookup are built on these pieces and take the mutex anew for each step.
 */
#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "platform/base/base64.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/content/content_paths.h"
#include "platform/win/desktop_entries.h"
#include "platform/win/win_command_line.h"

namespace platform::win {
namespace {


// ---- Names and paths ------------------------------------------------------------

std::u16string Fold(std::u16string_view text) { return base::ToLowerASCII(text); }

// Folding covers ASCII letters alone: "Software" equals "SOFTWARE", while names that differ in the
// case of an accented letter stay distinct. Comparing the lengths first avoids two lowered copies
// when they differ.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && Fold(a) == Fold(b);
}

// Well-formed UTF-16: every surrogate in a pair. Persisted names and texts
// go through UTF-8, which a lone surrogate would not survive.
bool IsWellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one right after it: D83D DE00 passes and both units are
      // consumed, while D83D at the end or before a plain letter fails.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A low surrogate seen here was not consumed together with a high one, so it stands alone.
      return false;
    }
  }
  return true;
}

// Null and empty are treated alike: as a sub-key they mean the key itself, as a value name the
// unnamed default value.
std::u16string_view View(LPCWSTR text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// Checks `sub_key` and appends it to `path`.
LSTATUS JoinPath(std::u16string_view path, LPCWSTR sub_key, std::u16string* out) {
  std::u16string_view sub = View(sub_key);
  *out = std::u16string(path);
  // The output already holds the parent path at this point, so an empty sub-key yields the parent
  // unchanged. It is also overwritten when a later check fails.
  if (sub.empty()) return ERROR_SUCCESS;
  if (!IsWellFormed(sub)) return ERROR_INVALID_PARAMETER;
  size_t start = 0;
  while (true) {
    const size_t end = sub.find(u'\\', start);
    const std::u16string_view part =
        sub.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    // An empty part comes from a leading, trailing or doubled backslash: "A\" splits into "A" and
    // "".
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxRegistryKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  // The root's path is empty, and a separator there would give paths with a leading backslash that
  // no stored key matches.
  if (!out->empty()) *out += u'\\';
  *out += sub;
  return ERROR_SUCCESS;
}

LSTATUS CheckValueName(std::u16string_view name) {
  if (name.size() > kMaxRegistryValueNameLength || !IsWellFormed(name))
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// `child` lies below `parent` (the root's path is empty).
bool IsBelow(std::u16string_view child, std::u16string_view parent) {
  if (parent.empty()) return !child.empty();
  // The backslash test keeps siblings with a common prefix apart: "Soft\X" lies below "Soft", but
  // "Software\X" does not, because its character at index 4 is "w". The size test asks for at
  // least one character after the separator and keeps the index in range.
  return child.size() > parent.size() + 1 && child[parent.size()] == u'\\' &&
         SameName(child.substr(0, parent.size()), parent);
}

bool IsChild(std::u16string_view child, std::u16string_view parent) {
  if (!IsBelow(child, parent)) return false;
  // The search starts behind the parent's separator. For "A\B\C" under "A" it starts at 2 and
  // finds the backslash at 3, so this is a deeper descendant and not a child.
  const size_t start = parent.empty() ? 0 : parent.size() + 1;
  return child.find(u'\\', start) == std::u16string_view::npos;
}

std::u16string LastComponent(std::u16string_view path) {
  const size_t at = path.rfind(u'\\');
  return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

// ---- The hives -------------------------------------------------------------------

struct ValueRecord {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// The path is the full one from the hive's root, and it is the sole record of the tree's shape:
// parents and children are found by comparing paths.
struct KeyRecord {
  std::u16string path;
  std::vector<ValueRecord> values;

  ValueRecord* FindValue(std::u16string_view name) {
    // Names are unique within a key under SameName, so the first match is the one. The pointer
    // goes into the vector and is void once values are added or removed.
    for (ValueRecord& v : values)
      if (SameName(v.name, name)) return &v;
    return nullptr;
  }
};

// A flat list of keys whose tree shape follows from their paths. Create adds missing parents and
// EraseTree removes whole subtrees, so a key's ancestors are present as long as the key is.
// Pointers to records become invalid when keys are added or removed.
class Hive {
 public:
  Hive() { Clear(); }

  // The root record is put back at once, because lookups of the empty path and EraseTree count on
  // it being at index 0.
  void Clear() {
    keys_.clear();
    keys_.push_back(KeyRecord{});
  }

  KeyRecord* Find(std::u16string_view path) {
    for (KeyRecord& key : keys_)
      if (SameName(key.path, path)) return &key;
    return nullptr;
  }

  // Creates the key and its missing parents.
  KeyRecord* Create(std::u16string_view path, bool* created) {
    *created = false;
    if (KeyRecord* key = Find(path)) return key;
    size_t at = 0;
    while (true) {
      // For "A\B" the first round takes the prefix "A" and the second, with no backslash left, the
      // whole path. Parents are therefore appended before their children.
      at = path.find(u'\\', at);
      const std::u16string_view prefix = path.substr(0, at);
      if (!Find(prefix)) {
        keys_.push_back(KeyRecord{std::u16string(prefix), {}});
        *created = true;
      }
      if (at == std::u16string_view::npos) break;
      ++at;
    }
    // Appending may have moved the records, so the key is looked up again instead of keeping a
    // pointer from the loop.
    return Find(path);
  }

  // Names come in the order the keys were created, and this order decides the index that
  // RegEnumKeyExW uses.
  std::vector<std::u16string> ChildNames(std::u16string_view path) const {
    std::vector<std::u16string> names;
    for (const KeyRecord& key : keys_)
      if (IsChild(key.path, path)) names.push_back(LastComponent(key.path));
    return names;
  }

  // Any descendant counts, not just direct children; as parents are present whenever a descendant
  // is, the answer is the same.
  bool HasChildren(std::u16string_view path) const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [&](const KeyRecord& key) { return IsBelow(key.path, path); });
  }

  // The key and everything below it; the root only loses its contents.
  void EraseTree(std::u16string_view path) {
    // The argument may be a view into one of the records about to be moved or erased, so the
    // comparison works on a copy.
    const std::u16string kept(path);
    std::erase_if(keys_, [&](const KeyRecord& key) {
      return !key.path.empty() && (SameName(key.path, kept) || IsBelow(key.path, kept));
    });
    // The predicate spares the record with the empty path, so the root is still at index 0 and
    // just its values remain to be cleared.
    if (kept.empty()) keys_[0].values.clear();
  }

  const std::vector<KeyRecord>& keys() const { return keys_; }
  std::vector<KeyRecord>& keys() { return keys_; }

 private:
  // keys_[0] is the root; the others in creation order.
  std::vector<KeyRecord> keys_;
};

// ---- The file of HKEY_CURRENT_USER --------------------------------------------------

constexpr int kFileFormat = 1;
// These names make up the file's layout. Changing one makes Deserialize reject files written
// before, or lose track of what they hold.
constexpr std::string_view kFormatKey = "format";
constexpr std::string_view kKeysKey = "keys";
constexpr std::string_view kPathKey = "path";
constexpr std::string_view kValuesKey = "values";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kTypeKey = "type";
constexpr std::string_view kTextKey = "text";
constexpr std::string_view kBytesKey = "bytes";

// A string value is kept as text when that gives its bytes back exactly:
// UTF-16 code units ending in one null, none before it.
std::optional<std::u16string> AsPlainText(const ValueRecord& value) {
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  // The bytes 61 00 00 00 become "a" on a little-endian machine. Zero bytes, an odd count, a
  // missing terminator or an inner null give no text, and Serialize then stores the raw bytes as
  // Base64.
  if (value.data.size() < 2 || value.data.size() % 2) return std::nullopt;
  std::u16string text(value.data.size() / 2, u'\0');
  std::memcpy(text.data(), value.data.data(), value.data.size());
  if (text.back() != u'\0') return std::nullopt;
  text.pop_back();
  if (text.find(u'\0') != std::u16string::npos || !IsWellFormed(text)) return std::nullopt;
  return text;
}

// The extra code unit is the terminator that AsPlainText took off: "ab" gives (2 + 1) * 2 = 6
// bytes, the last two zero.
std::vector<uint8_t> TextBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

std::string Serialize(const Hive& hive) {
  base::Value::List keys;
  for (const KeyRecord& key : hive.keys()) {
    base::Value::List values;
    for (const ValueRecord& value : key.values) {
      base::Value::Dict entry;
      entry.Set(kNameKey, base::UTF16ToUTF8(value.name));
      // A type can be as large as 4294967295, which does not fit an int, while a double holds it
      // exactly.
      entry.Set(kTypeKey, static_cast<double>(value.type));
      if (std::optional<std::u16string> text = AsPlainText(value))
        entry.Set(kTextKey, base::UTF16ToUTF8(*text));
      else
        entry.Set(kBytesKey, base::Base64Encode(value.data));
      values.Append(std::move(entry));
    }
    base::Value::Dict record;
    record.Set(kPathKey, base::UTF16ToUTF8(key.path));
    record.Set(kValuesKey, std::move(values));
    keys.Append(std::move(record));
  }
  base::Value::Dict root;
  root.Set(kFormatKey, kFileFormat);
  root.Set(kKeysKey, std::move(keys));
  // A failed conversion gives an empty string, which Save treats as an error before it touches the
  // disk.
  return base::WriteJson(root, base::JSONWriter::OPTIONS_PRETTY_PRINT).value_or(std::string());
}

bool Deserialize(std::string_view json, Hive* hive) {
  std::optional<base::Value::Dict> root = base::JSONReader::ReadDict(json);
  if (!root || root->FindInt(kFormatKey) != kFileFormat) return false;
  const base::Value::List* keys = root->FindList(kKeysKey);
  if (!keys) return false;
  // The hive is built apart and moved into place at the end, so one malformed entry rejects the
  // file as a whole and leaves the caller's hive as it was.
  Hive result;
  for (const base::Value& item : *keys) {
    const base::Value::Dict* record = item.GetIfDict();
    const std::string* path = record ? record->FindString(kPathKey) : nullptr;
    const base::Value::List* values = record ? record->FindList(kValuesKey) : nullptr;
    if (!path || !values) return false;
    std::u16string checked;
    const std::u16string wide = base::UTF8ToUTF16(*path);
    // JoinPath reads a C string and would check just the part before a NUL, so the NUL is looked
    // for first. Its joined result is not needed; the call serves as the check of the path's
    // parts.
    if (wide.find(u'\0') != std::u16string::npos ||
        (!wide.empty() && JoinPath(u"", wide.c_str(), &checked) != ERROR_SUCCESS))
      return false;
    bool created = false;
    // Missing parents are added, so the file need not list them, and a path that occurs twice gets
    // the values of both records.
    KeyRecord* key = result.Create(wide, &created);
    for (const base::Value& value_item : *values) {
      const base::Value::Dict* v = value_item.GetIfDict();
      const std::string* name = v ? v->FindString(kNameKey) : nullptr;
      std::optional<double> type = v ? v->FindDouble(kTypeKey) : std::nullopt;
      // The range is tested before the cast, because converting a double that DWORD cannot hold is
      // undefined.
      if (!name || !type || *type < 0 || *type > 0xFFFFFFFFu) return false;
      ValueRecord out{base::UTF8ToUTF16(*name), static_cast<DWORD>(*type), {}};
      if (out.name.find(u'\0') != std::u16string::npos || CheckValueName(out.name)) return false;
      if (const std::string* text = v->FindString(kTextKey)) {
        out.data = TextBytes(base::UTF8ToUTF16(*text));
      } else if (const std::string* bytes = v->FindString(kBytesKey)) {
        std::optional<std::vector<uint8_t>> decoded = base::Base64DecodeToBytes(*bytes);
        if (!decoded) return false;
        out.data = std::move(*decoded);
      } else {
        return false;
      }
      // A name that occurs again, even in other letter case, replaces the earlier value, which
      // keeps names unique within the key.
      if (ValueRecord* existing = key->FindValue(out.name))
        *existing = std::move(out);
      else
        key->values.push_back(std::move(out));
    }
  }
  *hive = std::move(result);
  return true;
}

// The defaults stand for a file that cannot be examined. The size -1 differs from that of an empty
// file, so a file that appears or vanishes changes the stamp.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const base::FilePath& file) {
  struct stat info;
  // Device and inode reveal a file that was replaced by another of the same size. Seconds and
  // nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
  if (::stat(file.value().c_str(), &info) != 0) return FileStamp{};
  return FileStamp{info.st_dev, info.st_ino, info.st_size,
                   static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// ---- Handles and the store ------------------------------------------------------------

enum class Root { kUser, kMachine, kClasses };

// A handle names its key by path and holds no pointer to a record, so it survives a reload of the
// hive. Whether the key still exists is asked on use.
struct Handle {
  Root root;
  std::u16string path;
  REGSAM access;
};

constexpr std::u16string_view kClassesPath = u"Software\\Classes";

// Holds the hives, the open handles and the state of the user's file. Its methods do not lock:
// callers take mutex() first and hold it for as long as they use a record pointer. The mutex is
// not recursive, so a public registry function must not be called while it is held.
class Store {
 public:
  static Store& Get() {
    // Created on first use and never destroyed, so registry calls still work while static objects
    // are being torn down.
    static Store* store = new Store();
    return *store;
  }

  std::mutex& mutex() { return mutex_; }

  // ---- Handles ----
  HKEY AddHandle(Handle handle) {
    // Numbers are handed out in rising order and not used again, so a closed handle does not come
    // to name a key opened later.
    const uintptr_t id = next_handle_;
    next_handle_ += 4;
    handles_.emplace(id, std::move(handle));
    return reinterpret_cast<HKEY>(id);
  }
  bool RemoveHandle(HKEY key) { return handles_.erase(reinterpret_cast<uintptr_t>(key)) != 0; }

  // The handle behind `key` (the predefined roots have full access).
  std::optional<Handle> Resolve(HKEY key) {
    if (key == HKEY_CURRENT_USER) return Handle{Root::kUser, u"", KEY_ALL_ACCESS};
    if (key == HKEY_LOCAL_MACHINE) return Handle{Root::kMachine, u"", KEY_ALL_ACCESS};
    if (key == HKEY_CLASSES_ROOT) return Handle{Root::kClasses, u"", KEY_ALL_ACCESS};
    // The handle is returned as a copy, so it does not depend on the map entry staying there.
    auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
    if (it == handles_.end()) return std::nullopt;
    return it->second;
  }

  // ---- Hives ----
  // The hive and path that hold `path` of `root` for reading; null when the
  // key does not exist.
  KeyRecord* FindKey(Root root, std::u16string_view path, Hive** hive_out = nullptr) {
    Hive* hive = nullptr;
    std::u16string full(path);
    switch (root) {
      case Root::kUser:
        hive = &User();
        break;
      case Root::kMachine:
        hive = &machine_;
        break;
      case Root::kClasses: {
        full = ClassesPath(path);
        // The whole key comes from one hive: if the user has it, the machine's key of the same
        // path is hidden along with its values. Values of the two are not mixed, unlike the child
        // names in ChildNames.
        if (User().Find(full)) {
          hive = &User();
        } else {
          hive = &machine_;
        }
        break;
      }
    }
    // The hive is reported even when the key is missing; ChildNames relies on that.
    if (hive_out) *hive_out = hive;
    return hive->Find(full);
  }

  // Where a write to `path` of `root` goes: the merged view writes to the
  // user's classes unless only the machine has the key.
  Hive* WriteHive(Root root, std::u16string_view path, std::u16string* full) {
    switch (root) {
      case Root::kUser:
        *full = std::u16string(path);
        return &User();
      case Root::kMachine:
        *full = std::u16string(path);
        return &machine_;
      case Root::kClasses:
        *full = ClassesPath(path);
        // A key that neither hive has yet goes to the user's classes, so new associations end up
        // in the file.
        if (!User().Find(*full) && machine_.Find(*full)) return &machine_;
        return &User();
    }
    return nullptr;
  }

  std::vector<std::u16string> ChildNames(Root root, std::u16string_view path) {
    if (root != Root::kClasses) {
      Hive* hive = nullptr;
      // Called for its choice of hive; the record it returns is not needed.
      FindKey(root, path, &hive);
      return hive->ChildNames(path);
    }
    const std::u16string full = ClassesPath(path);
    std::vector<std::u16string> names = User().ChildNames(full);
    // The user's names come first, and a machine name is added if no user name equals it: with
    // "txtfile" in the user's hive, the machine's "TXTFILE" is left out.
    for (std::u16string& name : machine_.ChildNames(full)) {
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::u16string& n) { return SameName(n, name); }))
        names.push_back(std::move(name));
    }
    return names;
  }

  bool KeyExists(Root root, std::u16string_view path) {
    if (root == Root::kClasses)
      return User().Find(ClassesPath(path)) || machine_.Find(ClassesPath(path));
    return FindKey(root, path) != nullptr;
  }

  // Runs `change` on `hive`; a change of the user's hive is made on what
  // the file holds now and written back whole, under the file's lock.
  LSTATUS Change(Hive* hive, const std::function<LSTATUS()>& change) {
    // The machine hive has no file behind it, so its change is applied in memory and done.
    if (hive != &user_) return change();
    const base::FilePath file = CurrentFile();
    if (file.empty()) return change();
    base::CreatePrivateDirectory(file.DirName());
    // The lock sits on a file of its own, so replacing the registry file does not disturb who
    // holds it.
    const std::string lock_path = file.value() + ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would keep
    // the lock held after the close below.
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    // Another process may have written while this one waited for the lock. The reload can replace
    // the records, so a change has to look up its key itself and not use pointers found before.
    SyncUser();
    LSTATUS status = change();
    // A change that returns an error is neither saved nor undone, so it must leave the hive
    // untouched in that case.
    if (status == ERROR_SUCCESS && !Save(file)) {
      // What memory holds is no longer what the file holds: read it again.
      loaded_ = false;
      status = ERROR_CANTWRITE;
    }
    // Closing the descriptor releases the lock, after the save and not before it.
    if (lock >= 0) ::close(lock);
    return status;
  }

  Hive& User() {
    // Checking on access lets readers see what other processes wrote. While the file is unchanged
    // this costs one stat.
    SyncUser();
    return user_;
  }
  Hive& Machine() { return machine_; }

  void SetFileOverride(const base::FilePath& file) {
    file_overridden_ = true;
    override_file_ = file;
    // Makes the next use read the new file even if its path and stamp happen to match the old
    // ones.
    loaded_ = false;
  }

  void Reset() {
    user_.Clear();
    machine_.Clear();
    handles_.clear();
    // The file and a path override stay, so the user's hive is read from the file again on next
    // use. The handle counter goes on too, so handles from before the reset are unknown and do not
    // name new keys.
    loaded_ = false;
  }

  // An empty result means there is no file at present: Change then applies edits in memory and
  // SyncUser reads nothing.
  base::FilePath CurrentFile() {
    if (file_overridden_) return override_file_;
    base::FilePath folder;
    if (!base::PathService::Peek(content::DIR_USER_DATA, &folder) || folder.empty())
      return base::FilePath();
    return folder.Append(kRegistryFileName);
  }

 private:
  Store() = default;

  static std::u16string ClassesPath(std::u16string_view path) {
    std::u16string full(kClassesPath);
    if (!path.empty()) {
      full += u'\\';
      full += path;
    }
    return full;
  }

  // Reads the file again when it is another file or another writer changed
  // it since it was read.
  void SyncUser() {
    const base::FilePath file = CurrentFile();
    const FileStamp stamp = file.empty() ? FileStamp{} : StampOf(file);
    if (loaded_ && file == loaded_file_ && stamp == stamp_) return;
    loaded_ = true;
    loaded_file_ = file;
    // The stamp was taken before the content is read. If a writer gets in between, the remembered
    // stamp is the older one and the next call reads again, so the newer content is not missed.
    stamp_ = stamp;
    corrupt_ = false;
    if (file.empty()) {
      // In memory: what is there stays, unless the hive came from a file.
      return;
    }
    user_.Clear();
    unreadable_ = false;
    std::string json;
    std::string reason;
    switch (base::ReadStateFile(file, &json, &reason)) {
      case base::StateFileRead::kMissing:
        // A missing file is an empty hive and no error; the first saved change creates it.
        return;
      case base::StateFileRead::kUnreadable:
        // The hive lives in memory from now on; the file is the user's.
        base::ReportUnreadableStateFile(file, reason);
        unreadable_ = true;
        return;
      case base::StateFileRead::kRead:
        break;
    }
    // The session goes on with an empty hive, and corrupt_ tells Save to move the malformed file
    // away before it writes.
    if (!Deserialize(json, &user_)) {
      LOG(WARNING) << "the registry file " << file.value()
                   << " is malformed; it is kept aside when the registry is next written";
      user_.Clear();
      corrupt_ = true;
    }
  }

  bool Save(const base::FilePath& file) {
    // A file that could not be read is never written over: the change
    // stays in memory.
    if (unreadable_) return true;
    const std::string json = Serialize(user_);
    if (json.empty()) return false;
    if (corrupt_) {
      // Nothing of the malformed file is lost: it stays beside the new one.
      if (!base::SetAsideMalformedStateFile(file)) {
        // When the malformed file cannot be moved away, it is treated like an unreadable one from
        // here on: changes succeed in memory and the file is not written over.
        unreadable_ = true;
        return true;
      }
      corrupt_ = false;
    }
    if (!base::WritePrivateFileAtomically(file, json)) return false;
    // Remembering the stamp of our own write keeps SyncUser from reading back what memory already
    // holds.
    stamp_ = StampOf(file);
    loaded_file_ = file;
    return true;
  }

  std::mutex mutex_;
  Hive user_;
  Hive machine_;
  std::map<uintptr_t, Handle> handles_;
  // Starting above zero means that a null HKEY is never found in the table.
  uintptr_t next_handle_ = 0x1000;
  bool file_overridden_ = false;
  base::FilePath override_file_;
  bool loaded_ = false;
  bool corrupt_ = false;
  // While this is set, Save reports success without writing. SyncUser clears it just before it
  // reads a file again.
  bool unreadable_ = false;
  base::FilePath loaded_file_;
  FileStamp stamp_;
};

// The open handle `key` with `needed` rights on a key that still exists.
LSTATUS UseHandle(Store& store, HKEY key, REGSAM needed, Handle* out) {
  std::optional<Handle> handle = store.Resolve(key);
  if (!handle) return ERROR_INVALID_HANDLE;
  // All the requested bits must be there; a needed value of 0 asks for no right and passes for any
  // open handle.
  if ((handle->access & needed) != needed) return ERROR_ACCESS_DENIED;
  // A handle can outlive its key, for instance after a delete through another handle, so existence
  // is checked on each use.
  if (!store.KeyExists(handle->root, handle->path)) return ERROR_KEY_DELETED;
  *out = std::move(*handle);
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // Types without a flag of their own map to 0, which matches no filter, so RegGetValueW refuses
    // them as unsupported.
    default: return 0;
  }
}

// Copies `bytes` to the caller's buffer the registry's way.
LSTATUS CopyOut(const std::vector<uint8_t>& bytes, void* data, DWORD* data_size) {
  const DWORD needed = static_cast<DWORD>(bytes.size());
  // A null buffer is a question for the size. With both pointers null the call still succeeds,
  // which RegKey::HasValue uses as a plain test for existence.
  if (!data) {
    if (data_size) *data_size = needed;
    return ERROR_SUCCESS;
  }
  if (!data_size) return ERROR_INVALID_PARAMETER;
  // Nothing is copied when the buffer is short: a value of 6 bytes with room for 4 gives
  // ERROR_MORE_DATA and a reported size of 6, so the caller can retry.
  if (*data_size < needed) {
    *data_size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *data_size = needed;
  return ERROR_SUCCESS;
}

// The text of a string value up to its first null.
std::u16string TextOf(const std::vector<uint8_t>& data) {
  // The division drops an odd last byte: 5 bytes give 2 code units. Data without a null is kept to
  // its end.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

// Reads a value of `root` `path` under the store's lock.
LSTATUS ReadValueLocked(Store& store, const Handle& handle, std::u16string_view name,
                        ValueRecord* out) {
  KeyRecord* key = store.FindKey(handle.root, handle.path);
  if (!key) return ERROR_KEY_DELETED;
  ValueRecord* value = key->FindValue(name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  *out = *value;
  return ERROR_SUCCESS;
}

}  // namespace

// ---- The functions -------------------------------------------------------------------

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR, DWORD options,
                        REGSAM desired, void*, HKEY* result, DWORD* disposition) {
  if (!result || reserved != 0 || options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle parent;
  // No right on the parent is asked for here; creating one does need KEY_CREATE_SUB_KEY, which is
  // checked below once the key is known to be missing.
  if (LSTATUS status = UseHandle(store, key, 0, &parent)) return status;
  std::u16string path;
  if (LSTATUS status = JoinPath(parent.path, sub_key, &path)) return status;
  bool created = false;
  if (!store.KeyExists(parent.root, path)) {
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    std::u16string full;
    Hive* hive = store.WriteHive(parent.root, path, &full);
    // Change may reload the hive, and another process may have made the key since the test above.
    // Create then finds it, created stays false and the caller is told that an existing key was
    // opened.
    LSTATUS status = store.Change(hive, [&] {
      hive->Create(full, &created);
      return ERROR_SUCCESS;
    });
    if (status) return status;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = store.AddHandle(Handle{parent.root, path, desired});
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM desired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle parent;
  if (LSTATUS status = UseHandle(store, key, 0, &parent)) return status;
  std::u16string path;
  if (LSTATUS status = JoinPath(parent.path, sub_key, &path)) return status;
  // A missing sub-key is ERROR_FILE_NOT_FOUND, whereas UseHandle answers ERROR_KEY_DELETED when
  // the parent itself is gone.
  if (!store.KeyExists(parent.root, path)) return ERROR_FILE_NOT_FOUND;
  *result = store.AddHandle(Handle{parent.root, path, desired});
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  // The predefined roots are not in the handle table, so closing one succeeds without doing
  // anything and it stays usable.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  return store.RemoveHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_size) {
  // Null data is accepted with a size of zero and stores an empty value.
  if (reserved != 0 || (data_size && !data)) return ERROR_INVALID_PARAMETER;
  const std::u16string_view name = View(value_name);
  if (LSTATUS status = CheckValueName(name)) return status;
  // The two numeric types have a fixed width; the length of other types is not checked.
  if ((type == REG_DWORD && data_size != 4) || (type == REG_QWORD && data_size != 8))
    return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_SET_VALUE, &handle)) return status;
  std::u16string full;
  Hive* hive = store.WriteHive(handle.root, handle.path, &full);
  return store.Change(hive, [&] {
    bool created = false;
    // Create is used instead of Find because the reload in Change may show that another process
    // deleted the key; it is then made again.
    KeyRecord* record = hive->Create(full, &created);
    ValueRecord value{std::u16string(name), type, std::vector<uint8_t>(data, data + data_size)};
    // Only type and data are replaced, so the value keeps its place and its first spelling:
    // writing "PATH" over "Path" leaves "Path".
    if (ValueRecord* existing = record->FindValue(name)) {
      existing->type = type;
      existing->data = std::move(value.data);
    } else {
      record->values.push_back(std::move(value));
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* data_size) {
  if (reserved || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_QUERY_VALUE, &handle)) return status;
  ValueRecord value;
  if (LSTATUS status = ReadValueLocked(store, handle, View(value_name), &value)) return status;
  // The type is set before the copy, so the caller learns it from a size query and also when the
  // buffer is too small.
  if (type) *type = value.type;
  return CopyOut(value.data, data, data_size);
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD flags, DWORD* type,
                     void* data, DWORD* data_size) {
  if ((flags & RRF_RT_ANY) == 0 || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  // Reading a value of the handle's own key needs the query right; with a sub-key the handle
  // serves as a starting point and no right is asked of it.
  if (LSTATUS status = UseHandle(store, key, sub_key && *sub_key ? 0 : KEY_QUERY_VALUE, &handle))
    return status;
  std::u16string path;
  if (LSTATUS status = JoinPath(handle.path, sub_key, &path)) return status;
  if (!store.KeyExists(handle.root, path)) return ERROR_FILE_NOT_FOUND;
  ValueRecord value;
  if (LSTATUS status =
          ReadValueLocked(store, Handle{handle.root, path, KEY_READ}, View(value_name), &value))
    return status;
  // The filter comes before any output is written, so a value of the wrong type leaves the
  // caller's type, data and size alone.
  if (!(TypeFlag(value.type) & flags)) return ERROR_UNSUPPORTED_TYPE;
  if (type) *type = value.type;
  if (IsStringType(value.type)) {
    // A string comes back terminated, however it was stored.
    if (value.data.size() % 2) value.data.push_back(0);
    if (value.data.size() < 2 || value.data[value.data.size() - 1] != 0 ||
        value.data[value.data.size() - 2] != 0) {
      value.data.push_back(0);
      value.data.push_back(0);
    }
  }
  return CopyOut(value.data, data, data_size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  const std::u16string_view name = View(value_name);
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_SET_VALUE, &handle)) return status;
  std::u16string full;
  Hive* hive = store.WriteHive(handle.root, handle.path, &full);
  KeyRecord* record = hive->Find(full);
  // A value that is not there is answered here, without taking the file lock or writing the file.
  if (!record || !record->FindValue(name)) return ERROR_FILE_NOT_FOUND;
  return store.Change(hive, [&] {
    // Looked up afresh, because Change may have reloaded the hive since the check above.
    KeyRecord* now = hive->Find(full);
    if (!now) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    const size_t before = now->values.size();
    std::erase_if(now->values, [&](const ValueRecord& v) { return SameName(v.name, name); });
    // An unchanged count means that the value vanished in the reload. The error also keeps Change
    // from saving a hive that was not altered.
    return static_cast<LSTATUS>(now->values.size() == before ? ERROR_FILE_NOT_FOUND
                                                             : ERROR_SUCCESS);
  });
}

namespace {

LSTATUS DeleteKeyImpl(HKEY key, LPCWSTR sub_key, bool tree) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, 0, &handle)) return status;
  std::u16string path;
  if (LSTATUS status = JoinPath(handle.path, sub_key, &path)) return status;
  if (!store.KeyExists(handle.root, path)) return ERROR_FILE_NOT_FOUND;
  std::u16string full;
  // One hive alone loses the key. If both have a classes key, the user's copy goes and the
  // machine's then shows through the merged view.
  Hive* hive = store.WriteHive(handle.root, path, &full);
  // A plain delete refuses a key that still has keys below it in that hive; values do not stand in
  // the way.
  if (!tree && hive->HasChildren(full)) return ERROR_ACCESS_DENIED;
  if (full.empty() && !tree) return ERROR_ACCESS_DENIED;
  return store.Change(hive, [&] {
    hive->EraseTree(full);
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  // Without this check an empty name would make DeleteKeyImpl work on the handle's own key.
  if (!sub_key || !*sub_key) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(key, sub_key, /*tree=*/false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
  if (sub_key && *sub_key) return DeleteKeyImpl(key, sub_key, /*tree=*/true);
  // The key's own contents; the key stays.
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, 0, &handle)) return status;
  std::u16string full;
  Hive* hive = store.WriteHive(handle.root, handle.path, &full);
  return store.Change(hive, [&] {
    KeyRecord* record = hive->Find(full);
    if (!record) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
    // The path is copied and the record found again after the erase, because removing keys shifts
    // the records and leaves the old pointer naming another key.
    const std::u16string kept = record->path;
    std::erase_if(hive->keys(), [&](const KeyRecord& k) { return IsBelow(k.path, kept); });
    hive->Find(kept)->values.clear();
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* data_size) {
  if (!name || !name_size || reserved || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_QUERY_VALUE, &handle)) return status;
  KeyRecord* record = store.FindKey(handle.root, handle.path);
  if (!record) return ERROR_KEY_DELETED;
  if (index >= record->values.size()) return ERROR_NO_MORE_ITEMS;
  const ValueRecord& value = record->values[index];
  // The size has two meanings. For the name "Path", a short buffer gets 5 back, the room needed
  // with the null; on success it is 4, the length without it.
  if (*name_size < value.name.size() + 1) {
    *name_size = static_cast<DWORD>(value.name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(value.name.begin(), value.name.end(), name);
  name[value.name.size()] = u'\0';
  *name_size = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  return CopyOut(value.data, data, data_size);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                      LPWSTR class_name, DWORD* class_size, void*) {
  if (!name || !name_size || reserved) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_ENUMERATE_SUB_KEYS, &handle)) return status;
  // The list is built anew for each call, so an index holds just as long as the keys do not
  // change. Deleting a sub-key during a walk moves the later ones down by one.
  const std::vector<std::u16string> names = store.ChildNames(handle.root, handle.path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& child = names[index];
  if (*name_size < child.size() + 1) {
    *name_size = static_cast<DWORD>(child.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(child.begin(), child.end(), name);
  name[child.size()] = u'\0';
  *name_size = static_cast<DWORD>(child.size());
  // Keys have no class here: RegCreateKeyExW ignores the one it is given, so an empty string of
  // length 0 is reported.
  if (class_name && class_size && *class_size) *class_name = u'\0';
  if (class_size) *class_size = 0;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR class_name, DWORD* class_size, DWORD* reserved,
                         DWORD* sub_keys, DWORD* max_sub_key_length, DWORD* max_class_length,
                         DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                         DWORD* security_descriptor_size, void*) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  Handle handle;
  if (LSTATUS status = UseHandle(store, key, KEY_QUERY_VALUE, &handle)) return status;
  KeyRecord* record = store.FindKey(handle.root, handle.path);
  if (!record) return ERROR_KEY_DELETED;
  const std::vector<std::u16string> names = store.ChildNames(handle.root, handle.path);
  // Name lengths are in characters without the null, data lengths in bytes. A longest name of 4
  // therefore needs a buffer of 5 in the enumeration calls.
  DWORD longest_key = 0, longest_name = 0, longest_data = 0;
  for (const std::u16string& n : names) longest_key = std::max<DWORD>(longest_key, n.size());
  for (const ValueRecord& v : record->values) {
    longest_name = std::max<DWORD>(longest_name, v.name.size());
    longest_data = std::max<DWORD>(longest_data, v.data.size());
  }
  if (class_name && class_size && *class_size) *class_name = u'\0';
  if (class_size) *class_size = 0;
  if (sub_keys) *sub_keys = static_cast<DWORD>(names.size());
  if (max_sub_key_length) *max_sub_key_length = longest_key;
  if (max_class_length) *max_class_length = 0;
  if (values) *values = static_cast<DWORD>(record->values.size());
  if (max_value_name_length) *max_value_name_length = longest_name;
  if (max_value_length) *max_value_length = longest_data;
  if (security_descriptor_size) *security_descriptor_size = 0;
  return ERROR_SUCCESS;
}

// ---- Associations ------------------------------------------------------------

namespace {

std::optional<std::u16string> ReadClassesText(std::u16string_view path, std::u16string_view name) {
  Store& store = Store::Get();
  // The lock lasts for this one read. RegisteredAnswer makes several such reads and must not hold
  // the mutex itself.
  std::lock_guard<std::mutex> lock(store.mutex());
  KeyRecord* key = store.FindKey(Root::kClasses, path);
  if (!key) return std::nullopt;
  ValueRecord* value = key->FindValue(name);
  if (!value || !IsStringType(value->type)) return std::nullopt;
  // The text is returned as stored: variables in a REG_EXPAND_SZ are not expanded, and of a
  // REG_MULTI_SZ the first string is taken.
  return TextOf(value->data);
}

bool ClassesHasKey(std::u16string_view path) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  return store.KeyExists(Root::kClasses, path);
}

std::u16string ProgramFileName(std::u16string_view program) {
  // Both slash kinds count as separators, since a registered command may use either.
  const size_t slash = program.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? program : program.substr(slash + 1));
}

std::optional<std::u16string> RegisteredAnswer(std::u16string_view scheme, ASSOCSTR kind) {
  const std::u16string scheme_key(scheme);
  if (kind == ASSOCSTR_DEFAULTICON) return ReadClassesText(scheme_key + u"\\DefaultIcon", u"");
  std::optional<std::u16string> command =
      ReadClassesText(scheme_key + u"\\shell\\open\\command", u"");
  if (!command || command->empty()) return std::nullopt;
  if (kind == ASSOCSTR_COMMAND) return command;
  // The command line "C:\Apps\Viewer.exe" "%1" splits into two arguments, and the first is the
  // program. With no FriendlyAppName under Applications\Viewer.exe, the friendly name below ends
  // up as "Viewer".
  const std::vector<std::u16string> argv = CommandLineToArgvW(*command);
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  if (kind == ASSOCSTR_EXECUTABLE) return argv[0];
  // The friendly name: what the application registered for its program
  // file, else that file's name.
  std::u16string file = ProgramFileName(argv[0]);
  if (std::optional<std::u16string> friendly =
          ReadClassesText(u"Applications\\" + file, u"FriendlyAppName");
      friendly && !friendly->empty())
    return friendly;
  // The size test leaves a file called just ".exe" as it is, so the name does not become empty.
  if (file.size() > 4 && base::ToLowerASCII(std::u16string_view(file).substr(file.size() - 4)) ==
                             u".exe")
    file.resize(file.size() - 4);
  return file;
}

std::optional<std::u16string> DesktopAnswer(std::u16string_view scheme, ASSOCSTR kind) {
  // The desktop knows a scheme's handler under a MIME-like type in lower case: MAILTO is looked up
  // as x-scheme-handler/mailto.
  std::optional<DesktopHandler> handler =
      FindDefaultHandler("x-scheme-handler/" + base::ToLowerASCII(base::UTF16ToUTF8(scheme)));
  if (!handler) return std::nullopt;
  std::string answer;
  switch (kind) {
    case ASSOCSTR_COMMAND: answer = handler->exec; break;
    case ASSOCSTR_EXECUTABLE: answer = handler->program; break;
    case ASSOCSTR_FRIENDLYAPPNAME: answer = handler->name; break;
    case ASSOCSTR_DEFAULTICON: answer = handler->icon; break;
    default: return std::nullopt;
  }
  // An empty field of the handler counts as no answer, so the caller reports a missing association
  // and not an empty string.
  if (answer.empty()) return std::nullopt;
  return base::UTF8ToUTF16(answer);
}

}  // namespace

HRESULT AssocQueryStringW(ASSOCF flags, ASSOCSTR kind, LPCWSTR assoc, LPCWSTR, LPWSTR out,
                          DWORD* out_size) {
  if (!(flags & ASSOCF_IS_PROTOCOL) || !assoc || !out_size) return E_INVALIDARG;
  if (kind != ASSOCSTR_COMMAND && kind != ASSOCSTR_EXECUTABLE && kind != ASSOCSTR_FRIENDLYAPPNAME &&
      kind != ASSOCSTR_DEFAULTICON)
    return E_INVALIDARG;
  std::u16string scheme(assoc);
  std::u16string checked;
  // The scheme becomes a key name under the classes root, so it must be a well-formed one. A
  // backslash is refused because it would name a key further down.
  if (scheme.empty() || JoinPath(u"", scheme.c_str(), &checked) != ERROR_SUCCESS ||
      scheme.find(u'\\') != std::u16string::npos)
    return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
  // The key's existence picks the source. A scheme registered in the classes without the wanted
  // text gives no association; the desktop is not asked as a second choice.
  std::optional<std::u16string> answer =
      ClassesHasKey(scheme) ? RegisteredAnswer(scheme, kind) : DesktopAnswer(scheme, kind);
  if (!answer) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
  // Sizes here count characters with the null, on success too, unlike in RegEnumValueW: "mail"
  // gives 5.
  const DWORD needed = static_cast<DWORD>(answer->size() + 1);
  if (!out) {
    *out_size = needed;
    return S_FALSE;
  }
  if (*out_size < needed) {
    *out_size = needed;
    return E_POINTER;
  }
  std::copy(answer->begin(), answer->end(), out);
  out[answer->size()] = u'\0';
  *out_size = needed;
  return S_OK;
}

// ---- RegKey ----------------------------------------------------------------------

namespace {
// A name holding a NUL would reach the registry cut short, naming another
// key or value.
bool HasNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }
}  // namespace

RegKey::RegKey(HKEY root, std::u16string_view sub_key, REGSAM access) {
  // The status is dropped here, so a caller that needs to know why opening failed has to use
  // Create directly.
  Create(root, sub_key, access);
}

RegKey::~RegKey() { Close(); }

LSTATUS RegKey::Create(HKEY root, std::u16string_view sub_key, REGSAM access) {
  // The previous key is closed first, even if the call then fails, so after a failure the object
  // holds no key rather than the old one.
  Close();
  if (HasNul(sub_key)) return ERROR_INVALID_PARAMETER;
  // A view need not end in a null, and the registry call reads a C string, hence the copy. The
  // other methods copy their names for the same reason.
  const std::u16string sub(sub_key);
  return RegCreateKeyExW(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                         &key_, nullptr);
}

LSTATUS RegKey::Open(HKEY root, std::u16string_view sub_key, REGSAM access) {
  Close();
  if (HasNul(sub_key)) return ERROR_INVALID_PARAMETER;
  const std::u16string sub(sub_key);
  return RegOpenKeyExW(root, sub.c_str(), 0, access, &key_);
}

void RegKey::Close() {
  if (key_) RegCloseKey(key_);
  // Resetting the pointer makes a second Close harmless, such as the one in the destructor after
  // an explicit call.
  key_ = nullptr;
}

bool RegKey::HasValue(std::u16string_view name) const {
  if (HasNul(name)) return false;
  const std::u16string n(name);
  // With no place for type, data or size the call checks that the value exists. A missing query
  // right or a closed key also gives false.
  return RegQueryValueExW(key_, n.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD RegKey::GetValueCount() const {
  DWORD count = 0;
  // Any failure is reported as 0, so the result does not tell an empty key from one that cannot be
  // queried.
  if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return count;
}

DWORD RegKey::GetSubKeyCount() const {
  DWORD count = 0;
  if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return count;
}

LSTATUS RegKey::ReadValue(std::u16string_view name, std::u16string* out) const {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  DWORD size = 0;
  DWORD type = 0;
  // The first call asks for the size, the second fetches the data. If the value grows in between,
  // the second returns ERROR_MORE_DATA and the output string is not touched.
  LSTATUS status = RegGetValueW(key_, nullptr, n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ,
                                &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  std::vector<uint8_t> data(size);
  status = RegGetValueW(key_, nullptr, n.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type,
                        data.data(), &size);
  if (status != ERROR_SUCCESS) return status;
  data.resize(size);
  *out = TextOf(data);
  return ERROR_SUCCESS;
}

LSTATUS RegKey::ReadValue(std::u16string_view name, void* data, DWORD* size, DWORD* type) const {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  // Gives the stored bytes as they are, of any type; a string is not terminated here, as it would
  // be by RegGetValueW.
  return RegQueryValueExW(key_, n.c_str(), nullptr, type, static_cast<BYTE*>(data), size);
}

LSTATUS RegKey::ReadValueDW(std::u16string_view name, DWORD* out) const {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegGetValueW(key_, nullptr, n.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size);
  // The caller's variable changes on success alone, so a default put there beforehand survives a
  // missing value or one of another type.
  if (status == ERROR_SUCCESS) *out = value;
  return status;
}

LSTATUS RegKey::WriteValue(std::u16string_view name, std::u16string_view text) {
  // TextBytes adds the terminator, so the stored size includes it: "ab" is written as 6 bytes.
  const std::vector<uint8_t> bytes = TextBytes(text);
  return WriteValue(name, bytes.data(), static_cast<DWORD>(bytes.size()), REG_SZ);
}

LSTATUS RegKey::WriteValue(std::u16string_view name, DWORD value) {
  return WriteValue(name, &value, sizeof(value), REG_DWORD);
}

LSTATUS RegKey::WriteValue(std::u16string_view name, const void* data, DWORD size, DWORD type) {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  return RegSetValueExW(key_, n.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

LSTATUS RegKey::DeleteValue(std::u16string_view name) {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  return RegDeleteValueW(key_, n.c_str());
}

LSTATUS RegKey::DeleteKey(std::u16string_view name) {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  // An empty name takes the other branch of RegDeleteTreeW: this key's values and sub-keys go, but
  // the key itself stays.
  return RegDeleteTreeW(key_, n.c_str());
}

LSTATUS RegKey::DeleteEmptyKey(std::u16string_view name) {
  if (HasNul(name)) return ERROR_INVALID_PARAMETER;
  const std::u16string n(name);
  // Fails with ERROR_ACCESS_DENIED when the named key has keys below it, and rejects an empty
  // name.
  return RegDeleteKeyW(key_, n.c_str());
}

// ---- RegistryValueIterator ------------------------------------------------------------

RegistryValueIterator::RegistryValueIterator(HKEY root, std::u16string_view key) {
  RegKey opened;
  if (opened.Open(root, key, KEY_QUERY_VALUE) != ERROR_SUCCESS) return;
  // Collects the values up front, so the iterator later works on a snapshot and needs no open key.
  // The loop ends at the first failure, normally ERROR_NO_MORE_ITEMS.
  for (DWORD index = 0;; ++index) {
    // Room for the longest permitted name and its null, so a name cannot be too long for the
    // buffer.
    std::u16string name(kMaxRegistryValueNameLength + 1, u'\0');
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD data_size = 0;
    if (RegEnumValueW(opened.Handle(), index, name.data(), &name_size, nullptr, &type, nullptr,
                      &data_size) != ERROR_SUCCESS)
      break;
    name.resize(name_size);
    std::vector<uint8_t> data(data_size);
    DWORD size = data_size;
    // The enumeration supplied the name and the size, and this call fetches the bytes by name. A
    // value that cannot be read any more is skipped and the walk goes on.
    if (opened.ReadValue(name, data.data(), &size, &type) != ERROR_SUCCESS) continue;
    data.resize(size);
    values_.push_back(Entry{std::move(name), type, std::move(data)});
  }
}

RegistryValueIterator::~RegistryValueIterator() = default;

// Reads the bytes as UTF-16 text up to the first null without looking at the type, so it makes
// sense for string values.
std::u16string RegistryValueIterator::Value() const { return TextOf(Data()); }

// ---- The shim's own controls -------------------------------------------------

void SetRegistryFileForTesting(const base::FilePath& file) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  store.SetFileOverride(file);
}

void ResetRegistryForTesting() {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  store.Reset();
}

base::FilePath GetRegistryFile() {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> lock(store.mutex());
  return store.CurrentFile();
}

}  // namespace platform::win
