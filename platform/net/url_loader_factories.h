// Loader factories that live in the process that serves them: the
// self-owned factory shape, the plain-file factory and the map of
// non-network factories by scheme.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/url_loader_interfaces.h"

namespace platform::net {

// A factory that owns itself: it lives while at least one pipe to it is
// open (the first one and every clone) and deletes itself when the last
// one closes. Subclasses give CreateLoaderAndStart.
class SelfDeletingURLLoaderFactory : public URLLoaderFactory {
 public:
  SelfDeletingURLLoaderFactory(const SelfDeletingURLLoaderFactory&) = delete;
  SelfDeletingURLLoaderFactory& operator=(const SelfDeletingURLLoaderFactory&) = delete;

  void Clone(PendingReceiver<URLLoaderFactory> receiver) override;

  // Deletes the factories of the calling thread that are still bound: at
  // the end of a thread's loop nothing would hear their peers close any
  // more (a renderer child holds its frames' factories to the end).
  static void DeleteAllOnThisThread();

 protected:
  // Bound to `receiver`; deletes itself at once if that is not a pipe.
  explicit SelfDeletingURLLoaderFactory(PendingReceiver<URLLoaderFactory> receiver);
  ~SelfDeletingURLLoaderFactory() override;

  size_t receiver_count() const { return receivers_.size(); }

 private:
  void OnDisconnect(ipc::Receiver<URLLoaderFactory>* receiver);
  void DeleteIfUnbound();

  std::vector<std::unique_ptr<ipc::Receiver<URLLoaderFactory>>> receivers_;
};

// Plain file: URLs (CreateFileURLLoader), each load with a new header
// object.
class FileURLLoaderFactory : public SelfDeletingURLLoaderFactory {
 public:
  static PendingRemote<URLLoaderFactory> Create();

  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t request_id,
                            uint32_t options, ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override;

 private:
  using SelfDeletingURLLoaderFactory::SelfDeletingURLLoaderFactory;
};

// The factories for schemes the network does not serve (file, the
// application's own schemes), by lower-case scheme.
class NonNetworkURLLoaderFactoryMap {
 public:
  NonNetworkURLLoaderFactoryMap();
  ~NonNetworkURLLoaderFactoryMap();
  NonNetworkURLLoaderFactoryMap(NonNetworkURLLoaderFactoryMap&&) noexcept;
  NonNetworkURLLoaderFactoryMap& operator=(NonNetworkURLLoaderFactoryMap&&) noexcept;

  // Replaces any factory of the scheme; the scheme is lower-cased.
  void Set(std::string_view scheme, PendingRemote<URLLoaderFactory> factory);
  // False (and the factory dropped) when the scheme already has one.
  bool SetIfAbsent(std::string_view scheme, PendingRemote<URLLoaderFactory> factory);
  bool Contains(std::string_view scheme) const;
  // Hands the factory out of the map (the map no longer has it).
  PendingRemote<URLLoaderFactory> Take(std::string_view scheme);
  bool empty() const { return factories_.empty(); }
  size_t size() const { return factories_.size(); }
  std::vector<std::string> Schemes() const;

 private:
  std::map<std::string, PendingRemote<URLLoaderFactory>, std::less<>> factories_;
};

}  // namespace platform::net
