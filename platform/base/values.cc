/*
 * Implements a move-only tree whose nodes each hold one kind of data in a variant, with
 * dictionaries and lists as the branching nodes. The variant's index doubles as the type tag, so
 * reading a kind, comparing and error messages depend on the variant's alternatives and the Type
 * enumerators staying in the same order. Reads come in two strengths: the GetIf and Find families
 * report a missing or different kind as null, while the Get and Take families stop the program
 * through CHECK. Dotted-path calls split the path once, walk nested dictionaries to the parent,
 * then do an ordinary single-key operation there. Clone recurses through the containers, and
 * printing is handed to the JSON code.
 */
#include "platform/base/values.h"

#include <algorithm>
#include <ostream>

#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace platform::base {

// ---- Value ------------------------------------------------------------------

Value::Value() noexcept = default;

// Assigning a value of the exact C++ type is what selects the variant alternative, and with it
// what type() reports. NONE needs no assignment because a default-constructed variant already
// holds monostate.
Value::Value(Type type) {
  switch (type) {
    case Type::NONE: break;
    case Type::BOOLEAN: data_ = false; break;
    case Type::INTEGER: data_ = 0; break;
    case Type::DOUBLE: data_ = 0.0; break;
    case Type::STRING: data_ = std::string(); break;
    case Type::BINARY: data_ = BlobStorage(); break;
    case Type::DICT: data_ = Dict(); break;
    case Type::LIST: data_ = List(); break;
  }
}

Value::Value(bool value) : data_(value) {}
Value::Value(int value) : data_(value) {}
Value::Value(double value) : data_(value) {}
// Reads up to the first NUL, so the pointer must not be null; text with embedded NULs has to come
// in through the string_view constructor.
Value::Value(const char* value) : data_(std::string(value)) {}
Value::Value(std::string_view value) : data_(std::string(value)) {}
Value::Value(std::string&& value) noexcept : data_(std::move(value)) {}
Value::Value(const char16_t* value) : data_(UTF16ToUTF8(value)) {}
Value::Value(std::u16string_view value) : data_(UTF16ToUTF8(value)) {}
Value::Value(BlobStorage&& value) noexcept : data_(std::move(value)) {}
// Copies the bytes, so the span only has to stay valid during the call.
Value::Value(std::span<const uint8_t> value)
    : data_(BlobStorage(value.begin(), value.end())) {}
Value::Value(Dict&& value) noexcept : data_(std::move(value)) {}
Value::Value(List&& value) noexcept : data_(std::move(value)) {}

Value::~Value() = default;
// A moved-from variant keeps its alternative, so a moved-from string Value still answers true to
// is_string(); only its contents are unspecified. It does not turn into null.
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(Value&& other) noexcept = default;

Value Value::Clone() const {
  switch (type()) {
    case Type::NONE: return Value();
    case Type::BOOLEAN: return Value(GetBool());
    case Type::INTEGER: return Value(GetInt());
    case Type::DOUBLE: return Value(std::get<double>(data_));
    case Type::STRING: return Value(GetString());
    // The inner BlobStorage(...) makes the one real copy, which the rvalue constructor then takes
    // over. The DICT and LIST cases clone their children, which come back here, so recursion goes
    // as deep as the tree.
    case Type::BINARY: return Value(BlobStorage(GetBlob()));
    case Type::DICT: return Value(GetDict().Clone());
    case Type::LIST: return Value(GetList().Clone());
  }
  // Reached only when the tag matches none of the enumerators above.
  NOTREACHED();
  return Value();
}

const char* Value::GetTypeName(Type type) {
  switch (type) {
    case Type::NONE: return "null";
    case Type::BOOLEAN: return "boolean";
    case Type::INTEGER: return "integer";
    case Type::DOUBLE: return "double";
    case Type::STRING: return "string";
    case Type::BINARY: return "binary";
    case Type::DICT: return "dictionary";
    case Type::LIST: return "list";
  }
  return "unknown";
}

std::optional<bool> Value::GetIfBool() const {
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}
std::optional<int> Value::GetIfInt() const {
  if (const int* i = std::get_if<int>(&data_)) return *i;
  return std::nullopt;
}
// Double is tried first, then int. Widening a 32-bit int to double is exact, so Value(3) reads as
// 3.0 with nothing lost.
std::optional<double> Value::GetIfDouble() const {
  if (const double* d = std::get_if<double>(&data_)) return *d;
  if (const int* i = std::get_if<int>(&data_)) return *i;
  return std::nullopt;
}
const std::string* Value::GetIfString() const {
  return std::get_if<std::string>(&data_);
}
std::string* Value::GetIfString() { return std::get_if<std::string>(&data_); }
const Value::BlobStorage* Value::GetIfBlob() const {
  return std::get_if<BlobStorage>(&data_);
}
const Value::Dict* Value::GetIfDict() const {
  return std::get_if<Dict>(&data_);
}
Value::Dict* Value::GetIfDict() { return std::get_if<Dict>(&data_); }
const Value::List* Value::GetIfList() const {
  return std::get_if<List>(&data_);
}
Value::List* Value::GetIfList() { return std::get_if<List>(&data_); }

namespace {

// Variant is deduced with its constness, so one template serves both the const and the mutable
// getters: const data yields a const reference. T and `wanted` must name the same kind, because T
// decides what is fetched while `wanted` only words the failure message.
template <typename T, typename Variant>
auto& GetChecked(Variant& data, Value::Type wanted) {
  auto* p = std::get_if<T>(&data);
  // The cast relies on the shared order of variant and enum: index 4 is std::string and STRING is
  // 4. Asking an integer for a bool fails with "Value is integer, not boolean".
  CHECK(p) << "Value is " << Value::GetTypeName(static_cast<Value::Type>(data.index()))
           << ", not " << Value::GetTypeName(wanted);
  return *p;
}

}  // namespace

bool Value::GetBool() const { return GetChecked<bool>(data_, Type::BOOLEAN); }
int Value::GetInt() const { return GetChecked<int>(data_, Type::INTEGER); }
double Value::GetDouble() const {
  // Ints must be handled before GetChecked, which would treat them as the wrong kind and stop the
  // program.
  if (const int* i = std::get_if<int>(&data_)) return *i;
  return GetChecked<double>(data_, Type::DOUBLE);
}
const std::string& Value::GetString() const {
  return GetChecked<std::string>(data_, Type::STRING);
}
std::string& Value::GetString() {
  return GetChecked<std::string>(data_, Type::STRING);
}
const Value::BlobStorage& Value::GetBlob() const {
  return GetChecked<BlobStorage>(data_, Type::BINARY);
}
const Value::Dict& Value::GetDict() const {
  return GetChecked<Dict>(data_, Type::DICT);
}
Value::Dict& Value::GetDict() { return GetChecked<Dict>(data_, Type::DICT); }
const Value::List& Value::GetList() const {
  return GetChecked<List>(data_, Type::LIST);
}
Value::List& Value::GetList() { return GetChecked<List>(data_, Type::LIST); }

// The && qualifier makes callers write std::move(v).TakeString(), so the loss of contents shows at
// the call. Inside, *this is not const, so the mutable GetString() is chosen and the text is
// moved, not copied.
std::string Value::TakeString() && { return std::move(GetString()); }
// Calls GetChecked directly because GetBlob() exists only as a const getter, and std::move on a
// const reference would copy the bytes.
Value::BlobStorage Value::TakeBlob() && {
  return std::move(GetChecked<BlobStorage>(data_, Type::BINARY));
}
Value::Dict Value::TakeDict() && { return std::move(GetDict()); }
Value::List Value::TakeList() && { return std::move(GetList()); }

std::string Value::DebugString() const {
  return internal::ValueToDebugString(*this);
}

// The variant compares the index first and the contents only when the kinds agree. A double
// holding NaN is unequal even to itself, so a tree containing one does not equal its own clone.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

// ---- Dict -------------------------------------------------------------------

Value::Dict::Dict() = default;
// Dict is declared inside Value, where Value is still incomplete; its special members are defined
// here, where the map's element type is complete.
Value::Dict::~Dict() = default;
Value::Dict::Dict(Dict&& other) noexcept = default;
Value::Dict& Value::Dict::operator=(Dict&& other) noexcept = default;

Value::Dict Value::Dict::Clone() const {
  Dict copy;
  for (const auto& [key, value] : storage_) {
    // The source is walked in key order, so each key belongs at the end of the copy. The end()
    // hint makes each insertion amortised constant time instead of a search.
    copy.storage_.emplace_hint(copy.storage_.end(), key, value.Clone());
  }
  return copy;
}

bool Value::Dict::contains(std::string_view key) const {
  return storage_.find(key) != storage_.end();
}

const Value* Value::Dict::Find(std::string_view key) const {
  // The map's std::less<> comparator accepts a string_view directly, so a lookup builds no
  // temporary std::string.
  auto it = storage_.find(key);
  return it == storage_.end() ? nullptr : &it->second;
}
Value* Value::Dict::Find(std::string_view key) {
  auto it = storage_.find(key);
  return it == storage_.end() ? nullptr : &it->second;
}

// This and the other typed finders give the same answer for a missing key and for a key of another
// kind; use Find() or contains() to tell them apart.
std::optional<bool> Value::Dict::FindBool(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfBool() : std::nullopt;
}
std::optional<int> Value::Dict::FindInt(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfInt() : std::nullopt;
}
std::optional<double> Value::Dict::FindDouble(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfDouble() : std::nullopt;
}
const std::string* Value::Dict::FindString(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfString() : nullptr;
}
std::string* Value::Dict::FindString(std::string_view key) {
  Value* v = Find(key);
  return v ? v->GetIfString() : nullptr;
}
const Value::BlobStorage* Value::Dict::FindBlob(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfBlob() : nullptr;
}
const Value::Dict* Value::Dict::FindDict(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfDict() : nullptr;
}
Value::Dict* Value::Dict::FindDict(std::string_view key) {
  Value* v = Find(key);
  return v ? v->GetIfDict() : nullptr;
}
const Value::List* Value::Dict::FindList(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->GetIfList() : nullptr;
}
Value::List* Value::Dict::FindList(std::string_view key) {
  Value* v = Find(key);
  return v ? v->GetIfList() : nullptr;
}

Value* Value::Dict::Set(std::string_view key, Value&& value) {
  auto it = storage_.find(key);
  if (it != storage_.end()) {
    // Assigns into the existing node, so a pointer returned by an earlier Set or Find stays valid
    // and now sees the new value. Pointers into the old value's contents do not survive.
    it->second = std::move(value);
    return &it->second;
  }
  // Here `it` is end(), which is a useful hint when the key sorts last and otherwise falls back to
  // a normal search. The key is copied into the map, so the caller's text need not outlive the
  // call.
  return &storage_.emplace_hint(it, std::string(key), std::move(value))->second;
}

bool Value::Dict::Remove(std::string_view key) {
  auto it = storage_.find(key);
  if (it == storage_.end()) return false;
  storage_.erase(it);
  return true;
}

// An absent key gives nullopt, while a key holding null gives an engaged optional containing a
// null Value. The value is moved out before the erase, which destroys the node.
std::optional<Value> Value::Dict::Extract(std::string_view key) {
  auto it = storage_.find(key);
  if (it == storage_.end()) return std::nullopt;
  Value value = std::move(it->second);
  storage_.erase(it);
  return value;
}

namespace {

// Splits "a.b.c" into the path to the parent ("a.b") and the last key ("c").
// False if any component is empty.
bool SplitDottedPath(std::string_view path, std::string_view* parent,
                     std::string_view* leaf) {
  // Rejects "", ".a", "a." and "a..b". The walkers depend on this: they treat an empty remaining
  // parent as the end of the path, so an empty component must never reach them.
  if (path.empty() || path.front() == '.' || path.back() == '.' ||
      path.find("..") != path.npos) {
    return false;
  }
  size_t dot = path.rfind('.');
  // A path without a dot, such as "a", has an empty parent, meaning the starting dictionary
  // itself.
  if (dot == path.npos) {
    *parent = std::string_view();
    *leaf = path;
  } else {
    *parent = path.substr(0, dot);
    *leaf = path.substr(dot + 1);
  }
  return true;
}

// Walks the components of an already validated parent path.
template <typename DictT>
DictT* WalkToParent(DictT* dict, std::string_view parent) {
  // For "a.b" the first pass looks up "a" and leaves "b"; the second finds no dot, so substr(0,
  // npos) takes all of "b" and the parent becomes empty. A missing or non-dictionary component
  // makes `dict` null and ends the loop.
  while (dict && !parent.empty()) {
    size_t dot = parent.find('.');
    dict = dict->FindDict(parent.substr(0, dot));
    parent = dot == parent.npos ? std::string_view() : parent.substr(dot + 1);
  }
  return dict;
}

}  // namespace

const Value* Value::Dict::FindByDottedPath(std::string_view path) const {
  std::string_view parent, leaf;
  if (!SplitDottedPath(path, &parent, &leaf)) return nullptr;
  const Dict* dict = WalkToParent(this, parent);
  return dict ? dict->Find(leaf) : nullptr;
}
Value* Value::Dict::FindByDottedPath(std::string_view path) {
  // as_const selects the const overload; without it this function would call itself endlessly.
  // Casting const away is valid because this object is itself non-const.
  return const_cast<Value*>(std::as_const(*this).FindByDottedPath(path));
}

// For this and the other typed path finders, a malformed path, a missing component and a value of
// another kind all give the same empty result.
std::optional<bool> Value::Dict::FindBoolByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfBool() : std::nullopt;
}
std::optional<int> Value::Dict::FindIntByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfInt() : std::nullopt;
}
std::optional<double> Value::Dict::FindDoubleByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfDouble() : std::nullopt;
}
const std::string* Value::Dict::FindStringByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfString() : nullptr;
}
const Value::Dict* Value::Dict::FindDictByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfDict() : nullptr;
}
Value::Dict* Value::Dict::FindDictByDottedPath(std::string_view path) {
  Value* v = FindByDottedPath(path);
  return v ? v->GetIfDict() : nullptr;
}
const Value::List* Value::Dict::FindListByDottedPath(
    std::string_view path) const {
  const Value* v = FindByDottedPath(path);
  return v ? v->GetIfList() : nullptr;
}
Value::List* Value::Dict::FindListByDottedPath(std::string_view path) {
  Value* v = FindByDottedPath(path);
  return v ? v->GetIfList() : nullptr;
}

Value* Value::Dict::SetByDottedPath(std::string_view path, Value&& value) {
  std::string_view parent, leaf;
  if (!SplitDottedPath(path, &parent, &leaf)) return nullptr;
  Dict* dict = this;
  // Walks like WalkToParent but creates what is missing. With {"a": {}} and "a.b.c", "a" is found,
  // "b" is created inside it, and "c" is set there after the loop.
  while (!parent.empty()) {
    size_t dot = parent.find('.');
    std::string_view key = parent.substr(0, dot);
    parent = dot == parent.npos ? std::string_view() : parent.substr(dot + 1);
    Value* child = dict->Find(key);
    if (!child) {
      // Everything below a new dictionary is new too, so from here on nothing
      // can fail and leave a half-made path behind.
      child = dict->Set(key, Value(Type::DICT));
    } else if (!child->is_dict()) {
      // An explicit null counts as a non-dictionary too, so {"a": null} blocks "a.b". `value` has
      // not been moved from at this point, so a caller of this overload still owns its contents.
      return nullptr;
    }
    dict = &child->GetDict();
  }
  // Whatever the last key held is replaced, even a whole dictionary; Merge is the call that
  // combines them.
  return dict->Set(leaf, std::move(value));
}

bool Value::Dict::RemoveByDottedPath(std::string_view path) {
  std::string_view parent, leaf;
  if (!SplitDottedPath(path, &parent, &leaf)) return false;
  // Unlike SetByDottedPath, this walk creates nothing, so a missing parent simply yields false.
  Dict* dict = WalkToParent(this, parent);
  return dict && dict->Remove(leaf);
}

void Value::Dict::Merge(Dict&& other) {
  // Without this check, merging a dictionary into itself would end with the clear() below emptying
  // it.
  if (&other == this) return;
  for (auto& [key, value] : other.storage_) {
    Value* mine = Find(key);
    // Merging {"a": {"y": 3}, "b": {"z": 4}} into {"a": {"x": 1}, "b": 2} gives {"a": {"x": 1,
    // "y": 3}, "b": {"z": 4}}: "a" is a dictionary on both sides and recurses, "b" is not and is
    // replaced. Lists are replaced rather than joined, and a null in `other` overwrites the value
    // without removing the key.
    if (mine && mine->is_dict() && value.is_dict()) {
      mine->GetDict().Merge(std::move(value.GetDict()));
    } else {
      Set(key, std::move(value));
    }
  }
  // The loop leaves moved-from values behind; clearing gives the caller a plainly empty
  // dictionary.
  other.storage_.clear();
}

std::string Value::Dict::DebugString() const {
  return internal::ValueToDebugString(*this);
}

bool operator==(const Value::Dict& a, const Value::Dict& b) {
  return a.storage_ == b.storage_;
}

// ---- List -------------------------------------------------------------------

Value::List::List() = default;
Value::List::~List() = default;
Value::List::List(List&& other) noexcept = default;
Value::List& Value::List::operator=(List&& other) noexcept = default;

Value::List Value::List::Clone() const {
  List copy;
  // The final size is known, so one allocation is enough and no clone is moved again while the
  // list grows.
  copy.storage_.reserve(storage_.size());
  for (const Value& value : storage_) copy.storage_.push_back(value.Clone());
  return copy;
}

const Value& Value::List::operator[](size_t index) const {
  // The index is unsigned, so a negative argument wraps to a huge number and fails this check as
  // well.
  CHECK_LT(index, storage_.size());
  return storage_[index];
}
Value& Value::List::operator[](size_t index) {
  CHECK_LT(index, storage_.size());
  return storage_[index];
}
// Goes through operator[], so an empty list fails its check as 0 < 0.
const Value& Value::List::front() const { return (*this)[0]; }
Value& Value::List::front() { return (*this)[0]; }
const Value& Value::List::back() const {
  // vector::back() on an empty vector is undefined behaviour, so emptiness has to be caught first.
  CHECK(!storage_.empty());
  return storage_.back();
}
Value& Value::List::back() {
  CHECK(!storage_.empty());
  return storage_.back();
}

// Growing may reallocate, which invalidates references, pointers and iterators to the elements.
// Dictionary entries, by contrast, stay put when others are added.
void Value::List::Append(Value&& value) { storage_.push_back(std::move(value)); }

// Inserts before `pos`, which must belong to this list and may be end(); the result points at the
// new element.
Value::List::iterator Value::List::Insert(const_iterator pos, Value&& value) {
  return storage_.insert(pos, std::move(value));
}

// Returns the position after the removed element, so a loop that erases should continue from the
// result. `pos` must refer to an element, not end().
Value::List::iterator Value::List::erase(const_iterator pos) {
  return storage_.erase(pos);
}
Value::List::iterator Value::List::erase(const_iterator first,
                                         const_iterator last) {
  return storage_.erase(first, last);
}

size_t Value::List::EraseValue(const Value& value) {
  // `value` may be one of our own elements, which the erase moves over.
  Value target = value.Clone();
  // With [1, 2, 1] and `value` referring to the first element, erasing without the clone would
  // move 2 into that slot and then compare the last 1 with 2, keeping it. With the clone both 1s
  // go and the result is 2.
  return std::erase(storage_, target);
}

bool Value::List::contains(const Value& value) const {
  // A linear scan using Value's equality, so a list holding 1 does not contain 1.0, and a NaN is
  // not found.
  return std::find(storage_.begin(), storage_.end(), value) != storage_.end();
}

std::string Value::List::DebugString() const {
  return internal::ValueToDebugString(*this);
}

bool operator==(const Value::List& a, const Value::List& b) {
  return a.storage_ == b.storage_;
}

// ---- Printing ---------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const Value& value) {
  // The text is complete before it reaches the stream, so the stream's number formatting flags do
  // not affect values inside it.
  return out << value.DebugString();
}
std::ostream& operator<<(std::ostream& out, const Value::Dict& dict) {
  return out << dict.DebugString();
}
std::ostream& operator<<(std::ostream& out, const Value::List& list) {
  return out << list.DebugString();
}
std::ostream& operator<<(std::ostream& out, Value::Type type) {
  return out << Value::GetTypeName(type);
}

}  // namespace platform::base
