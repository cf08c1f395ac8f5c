// One call of an extension API function: the base every function class
// derives from, the answer it gives and the registry that makes a function
// object per call by name. UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/values.h"

namespace platform::content {
class BrowserContext;
}

namespace platform::extensions {

class Extension;

// What a call answers: nothing, its results in order, an error text the
// extension sees as the call's error, or the arguments refused.
struct ResponseValue {
  enum class Kind { kNoResult, kResults, kError, kBadArguments };

  static ResponseValue NoResult() { return ResponseValue{Kind::kNoResult, {}, {}}; }
  static ResponseValue Results(base::Value::List results) {
    return ResponseValue{Kind::kResults, std::move(results), {}};
  }
  static ResponseValue OneResult(base::Value result) {
    base::Value::List list;
    list.Append(std::move(result));
    return Results(std::move(list));
  }
  static ResponseValue Error(std::string text) {
    return ResponseValue{Kind::kError, {}, std::move(text)};
  }
  // `why` names what did not parse; it becomes the error text.
  static ResponseValue BadArguments(std::string why) {
    return ResponseValue{Kind::kBadArguments, {}, std::move(why)};
  }

  Kind kind = Kind::kNoResult;
  base::Value::List results;
  std::string error;
};

// What Run gives back: an answer now, or a promise to call Respond later.
struct ResponseAction {
  static ResponseAction RespondNow(ResponseValue value) {
    return ResponseAction{false, std::move(value)};
  }
  static ResponseAction RespondLater() { return ResponseAction{true, {}}; }

  bool later = false;
  ResponseValue value;
};

// Who made the call, as the browser knows it (never as the renderer claims).
struct FunctionCaller {
  platform::content::BrowserContext* context = nullptr;
  int process_id = -1;
  // The calling frame's routing id in its process; -1 for a worker.
  int frame_routing_id = -1;
  // The page (tab) id of the calling frame's page, -1 when none.
  int tab_id = -1;
  // 0 for a main frame, else the frame tree node id; -1 for a worker.
  int frame_id = -1;
  std::string document_id;
  std::string url;
  bool is_service_worker = false;
};

class ExtensionFunction : public std::enable_shared_from_this<ExtensionFunction> {
 public:
  using ResponseCallback = std::function<void(const ResponseValue&)>;

  ExtensionFunction() = default;
  virtual ~ExtensionFunction() = default;
  ExtensionFunction(const ExtensionFunction&) = delete;
  ExtensionFunction& operator=(const ExtensionFunction&) = delete;

  // The one operation each function class overrides.
  virtual ResponseAction Run() = 0;

  void SetUp(std::string name, base::Value::List args,
             std::shared_ptr<const Extension> extension, FunctionCaller caller,
             ResponseCallback callback) {
    name_ = std::move(name);
    args_ = std::move(args);
    extension_ = std::move(extension);
    caller_ = std::move(caller);
    callback_ = std::move(callback);
  }

  // Runs the call; an answer given now is sent at once. A function that
  // answers later keeps itself alive (hold shared_from_this()) until it
  // calls Respond.
  void Start() {
    ResponseAction action = Run();
    if (!action.later) Respond(std::move(action.value));
  }

  // Answers exactly once: later answers are ignored.
  void Respond(ResponseValue value) {
    if (responded_) return;
    responded_ = true;
    ResponseCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback(value);
  }

  bool did_respond() const { return responded_; }
  const std::string& name() const { return name_; }
  const base::Value::List& args() const { return args_; }
  const std::shared_ptr<const Extension>& extension() const { return extension_; }
  const FunctionCaller& caller() const { return caller_; }
  platform::content::BrowserContext* browser_context() const { return caller_.context; }

 private:
  std::string name_;
  base::Value::List args_;
  std::shared_ptr<const Extension> extension_;
  FunctionCaller caller_;
  ResponseCallback callback_;
  bool responded_ = false;
};

// The functions an extension may call, by name ("tabs.query").
class ExtensionFunctionRegistry {
 public:
  using Factory = std::function<std::shared_ptr<ExtensionFunction>()>;

  struct Entry {
    Factory factory;
    int histogram_value = 0;
    // A JSON schema (our validator's subset) for the argument list, or
    // empty when the function parses its own arguments.
    std::string parameters_schema;
  };

  static ExtensionFunctionRegistry& GetInstance() {
    static ExtensionFunctionRegistry registry;
    return registry;
  }

  // A second registration under a name replaces the first.
  void Register(const std::string& name, int histogram_value, Factory factory,
                std::string parameters_schema = {}) {
    entries_[name] = Entry{std::move(factory), histogram_value, std::move(parameters_schema)};
  }
  bool IsRegistered(const std::string& name) const { return entries_.count(name) != 0; }
  const Entry* Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::shared_ptr<ExtensionFunction> Create(const std::string& name) const {
    const Entry* entry = Find(name);
    return entry && entry->factory ? entry->factory() : nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
  }
  void ClearForTesting() { entries_.clear(); }

 private:
  std::map<std::string, Entry> entries_;
};

}  // namespace platform::extensions
