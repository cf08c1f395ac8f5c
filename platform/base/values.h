// A tree of JSON-like data: the currency of settings, IPC payloads, manifests
// and anything else the runtime reads from or hands to JSON.
//
// A Value is null, a bool, an int (32-bit), a double, a UTF-8 string, a
// binary blob, a list or a dictionary. Values are move-only: copying a tree
// is spelled Clone(), so that a deep copy of a large document is always a
// visible decision. Dictionaries keep their keys sorted (byte order), so
// iteration and serialisation are deterministic.
//
// Ints and doubles are different kinds: Value(1) != Value(1.0). The double
// getters accept an int (converting it), the int getters do not accept a
// double.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::base {

class Value {
 public:
  // The order matches the storage and is what GetTypeName reports.
  enum class Type : unsigned char {
    NONE = 0,
    BOOLEAN,
    INTEGER,
    DOUBLE,
    STRING,
    BINARY,
    DICT,
    LIST,
  };

  using BlobStorage = std::vector<uint8_t>;

  class List;

  // Keys are unique and sorted; setting an existing key replaces its value.
  class Dict {
   public:
    using Storage = std::map<std::string, Value, std::less<>>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;

    Dict();
    ~Dict();
    Dict(Dict&& other) noexcept;
    Dict& operator=(Dict&& other) noexcept;
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;

    Dict Clone() const;

    bool empty() const { return storage_.empty(); }
    size_t size() const { return storage_.size(); }
    void clear() { storage_.clear(); }
    iterator begin() { return storage_.begin(); }
    iterator end() { return storage_.end(); }
    const_iterator begin() const { return storage_.begin(); }
    const_iterator end() const { return storage_.end(); }
    const_iterator cbegin() const { return storage_.cbegin(); }
    const_iterator cend() const { return storage_.cend(); }

    bool contains(std::string_view key) const;

    // Lookups by a single key; nullptr / nullopt if the key is missing or
    // holds another kind (FindDouble also takes an int).
    const Value* Find(std::string_view key) const;
    Value* Find(std::string_view key);
    std::optional<bool> FindBool(std::string_view key) const;
    std::optional<int> FindInt(std::string_view key) const;
    std::optional<double> FindDouble(std::string_view key) const;
    const std::string* FindString(std::string_view key) const;
    std::string* FindString(std::string_view key);
    const BlobStorage* FindBlob(std::string_view key) const;
    const Dict* FindDict(std::string_view key) const;
    Dict* FindDict(std::string_view key);
    const List* FindList(std::string_view key) const;
    List* FindList(std::string_view key);

    // Stores `value` under `key`, replacing what was there, and returns a
    // pointer to the stored value (valid until the entry is removed).
    // Anything a Value can be constructed from is accepted: Set("n", 1),
    // Set("s", "text"), Set("d", std::move(dict)).
    Value* Set(std::string_view key, Value&& value);
    template <typename T>
      requires std::constructible_from<Value, T&&>
    Value* Set(std::string_view key, T&& value) {
      return Set(key, Value(std::forward<T>(value)));
    }

    // Returns whether the key was there.
    bool Remove(std::string_view key);
    std::optional<Value> Extract(std::string_view key);
    iterator erase(const_iterator pos) { return storage_.erase(pos); }

    // Paths are keys joined with '.', each naming a nested dictionary until
    // the last: "window.bounds.width". Empty components never match, and keys
    // that contain '.' are reachable only through Find.
    const Value* FindByDottedPath(std::string_view path) const;
    Value* FindByDottedPath(std::string_view path);
    std::optional<bool> FindBoolByDottedPath(std::string_view path) const;
    std::optional<int> FindIntByDottedPath(std::string_view path) const;
    std::optional<double> FindDoubleByDottedPath(std::string_view path) const;
    const std::string* FindStringByDottedPath(std::string_view path) const;
    const Dict* FindDictByDottedPath(std::string_view path) const;
    Dict* FindDictByDottedPath(std::string_view path);
    const List* FindListByDottedPath(std::string_view path) const;
    List* FindListByDottedPath(std::string_view path);

    // Creates missing intermediate dictionaries. Fails (nullptr, nothing
    // changed) if the path is malformed or an intermediate component exists
    // but is not a dictionary.
    Value* SetByDottedPath(std::string_view path, Value&& value);
    template <typename T>
      requires std::constructible_from<Value, T&&>
    Value* SetByDottedPath(std::string_view path, T&& value) {
      return SetByDottedPath(path, Value(std::forward<T>(value)));
    }
    // Removes the last component; emptied parents stay.
    bool RemoveByDottedPath(std::string_view path);

    // Deep merge: keys of `other` overwrite ours, except that where both
    // sides hold a dictionary the two are merged recursively.
    void Merge(Dict&& other);

    std::string DebugString() const;

    friend bool operator==(const Dict& a, const Dict& b);

   private:
    Storage storage_;
  };

  class List {
   public:
    using Storage = std::vector<Value>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;

    List();
    ~List();
    List(List&& other) noexcept;
    List& operator=(List&& other) noexcept;
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    List Clone() const;

    bool empty() const { return storage_.empty(); }
    size_t size() const { return storage_.size(); }
    void clear() { storage_.clear(); }
    void reserve(size_t capacity) { storage_.reserve(capacity); }
    iterator begin() { return storage_.begin(); }
    iterator end() { return storage_.end(); }
    const_iterator begin() const { return storage_.begin(); }
    const_iterator end() const { return storage_.end(); }
    const_iterator cbegin() const { return storage_.cbegin(); }
    const_iterator cend() const { return storage_.cend(); }

    // Out-of-range indices are a fatal error (CHECK).
    const Value& operator[](size_t index) const;
    Value& operator[](size_t index);
    const Value& front() const;
    Value& front();
    const Value& back() const;
    Value& back();

    // Like Dict::Set, accepts anything a Value can be constructed from.
    void Append(Value&& value);
    template <typename T>
      requires std::constructible_from<Value, T&&>
    void Append(T&& value) {
      Append(Value(std::forward<T>(value)));
    }
    iterator Insert(const_iterator pos, Value&& value);

    iterator erase(const_iterator pos);
    iterator erase(const_iterator first, const_iterator last);
    // Remove every element equal to `value` / matching `pred`; return how
    // many went.
    size_t EraseValue(const Value& value);
    template <typename Predicate>
    size_t EraseIf(Predicate pred) {
      return std::erase_if(storage_, pred);
    }
    bool contains(const Value& value) const;

    std::string DebugString() const;

    friend bool operator==(const List& a, const List& b);

   private:
    Storage storage_;
  };

  Value() noexcept;
  // The empty value of `type`: false, 0, 0.0, "", an empty blob or container.
  explicit Value(Type type);
  explicit Value(bool value);
  explicit Value(int value);
  explicit Value(double value);
  explicit Value(const char* value);
  explicit Value(std::string_view value);
  explicit Value(std::string&& value) noexcept;
  explicit Value(const char16_t* value);       // stored as UTF-8
  explicit Value(std::u16string_view value);  // stored as UTF-8
  explicit Value(BlobStorage&& value) noexcept;
  explicit Value(std::span<const uint8_t> value);
  explicit Value(Dict&& value) noexcept;
  explicit Value(List&& value) noexcept;
  // Without this, any pointer would quietly become a bool.
  Value(const void*) = delete;

  ~Value();
  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  Value Clone() const;

  Type type() const { return static_cast<Type>(data_.index()); }
  static const char* GetTypeName(Type type);

  bool is_none() const { return type() == Type::NONE; }
  bool is_bool() const { return type() == Type::BOOLEAN; }
  bool is_int() const { return type() == Type::INTEGER; }
  bool is_double() const { return type() == Type::DOUBLE; }
  bool is_string() const { return type() == Type::STRING; }
  bool is_blob() const { return type() == Type::BINARY; }
  bool is_dict() const { return type() == Type::DICT; }
  bool is_list() const { return type() == Type::LIST; }

  // nullopt / nullptr if the value is of another kind.
  std::optional<bool> GetIfBool() const;
  std::optional<int> GetIfInt() const;
  std::optional<double> GetIfDouble() const;  // ints convert
  const std::string* GetIfString() const;
  std::string* GetIfString();
  const BlobStorage* GetIfBlob() const;
  const Dict* GetIfDict() const;
  Dict* GetIfDict();
  const List* GetIfList() const;
  List* GetIfList();

  // The value of the kind asked for; any other kind is a fatal error.
  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;  // ints convert
  const std::string& GetString() const;
  std::string& GetString();
  const BlobStorage& GetBlob() const;
  const Dict& GetDict() const;
  Dict& GetDict();
  const List& GetList() const;
  List& GetList();

  // Move the contents out, leaving this value in a valid but unspecified
  // state; any other kind is a fatal error.
  std::string TakeString() &&;
  BlobStorage TakeBlob() &&;
  Dict TakeDict() &&;
  List TakeList() &&;

  // Pretty-printed JSON-like text for logs and test failures. Binary values
  // show as <binary: N bytes>; non-finite doubles as inf / nan.
  std::string DebugString() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int, double, std::string, BlobStorage,
               Dict, List>
      data_;
};

// For logs and for test-failure messages.
std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Value::Dict& dict);
std::ostream& operator<<(std::ostream& out, const Value::List& list);
std::ostream& operator<<(std::ostream& out, Value::Type type);

}  // namespace platform::base
