// The renderer's host of plug-in instances, as far as an embedder meets it:
// the instances it holds, the filters that may make a resource host for a
// plug-in's creation message (asked in the order they were added), and the
// message filters of its instances. No plug-in runs in this engine; the
// host only keeps and dispatches. Render thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::content {

// Plug-in protocol result codes.
inline constexpr int32_t kPluginOk = 0;
inline constexpr int32_t kPluginFailed = -2;

struct PluginMessage {
  uint32_t type = 0;
  // The message's parameters, serialised: a sequence of 32-bit
  // little-endian length prefixes, each followed by that many bytes.
  std::string params;
};

class PluginResourceHost {
 public:
  PluginResourceHost(int32_t instance, int32_t resource) : instance_(instance), resource_(resource) {}
  virtual ~PluginResourceHost() = default;
  virtual int32_t OnMessage(const PluginMessage& message) = 0;
  int32_t instance() const { return instance_; }
  int32_t resource() const { return resource_; }

 private:
  int32_t instance_;
  int32_t resource_;
};

class PluginHost;

class PluginHostFactoryFilter {
 public:
  virtual ~PluginHostFactoryFilter() = default;
  // A resource host for the creation message, or null (another filter may).
  virtual std::unique_ptr<PluginResourceHost> CreateHost(PluginHost* host, int32_t resource,
                                                         int32_t instance,
                                                         const PluginMessage& message) = 0;
};

class PluginInstanceMessageFilter {
 public:
  virtual ~PluginInstanceMessageFilter() = default;
};

class PluginHost {
 public:
  void AddInstance(int32_t instance) { instances_.insert(instance); }
  bool IsValidInstance(int32_t instance) const { return instances_.count(instance) != 0; }

  void AddHostFactoryFilter(std::unique_ptr<PluginHostFactoryFilter> filter) {
    factories_.push_back(std::move(filter));
  }
  void AddInstanceMessageFilter(std::unique_ptr<PluginInstanceMessageFilter> filter) {
    message_filters_.push_back(std::move(filter));
  }
  const std::vector<std::unique_ptr<PluginHostFactoryFilter>>& factories() const { return factories_; }
  const std::vector<std::unique_ptr<PluginInstanceMessageFilter>>& message_filters() const {
    return message_filters_;
  }

  // The first filter's host for the creation message, or null.
  std::unique_ptr<PluginResourceHost> CreateResourceHost(int32_t resource, int32_t instance,
                                                         const PluginMessage& message) {
    for (const auto& filter : factories_)
      if (auto made = filter->CreateHost(this, resource, instance, message)) return made;
    return nullptr;
  }

 private:
  std::set<int32_t> instances_;
  std::vector<std::unique_ptr<PluginHostFactoryFilter>> factories_;
  std::vector<std::unique_ptr<PluginInstanceMessageFilter>> message_filters_;
};

// The engine's own filters every plug-in host of a frame gets first and
// last: they make no hosts of their own here.
class EnginePluginHostFactory : public PluginHostFactoryFilter {
 public:
  std::unique_ptr<PluginResourceHost> CreateHost(PluginHost*, int32_t, int32_t,
                                                 const PluginMessage&) override {
    return nullptr;
  }
};
class EnginePluginInstanceMessageFilter : public PluginInstanceMessageFilter {};

// Reads `count` length-prefixed fields of `params`, each as a text; false
// when the parameters hold fewer, or more than that.
inline bool DecodePluginParams(const std::string& params, size_t count,
                               std::vector<std::string>* fields) {
  fields->clear();
  size_t at = 0;
  while (at < params.size()) {
    if (params.size() - at < 4) return false;
    uint32_t length = static_cast<uint8_t>(params[at]) | static_cast<uint8_t>(params[at + 1]) << 8 |
                      static_cast<uint8_t>(params[at + 2]) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>(params[at + 3])) << 24;
    at += 4;
    if (params.size() - at < length) return false;
    fields->push_back(params.substr(at, length));
    at += length;
  }
  return fields->size() == count;
}

}  // namespace platform::content
