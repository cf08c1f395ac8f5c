/*
 * Ties the life of a loader factory to the pipes that reach it, and keeps unbound factory pipes by
 * scheme. A self-owned factory has one receiver for each open pipe: the constructor and Clone add
 * them, a receiver's disconnect handler takes it out, and the removal that leaves none deletes the
 * object. A set for each thread lists the live factories, so that a thread can delete what is left
 * before it ends. The scheme map holds the remote ends and lower-cases the scheme on each access,
 * so "FILE" and "file" share an entry.
 */
#include "platform/net/url_loader_factories.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/base/strings.h"
#include "platform/net/file_url_loader.h"

namespace platform::net {
namespace {

// The self-owned factories alive on this thread.
std::set<SelfDeletingURLLoaderFactory*>& LiveFactories() {
  // One set for each thread needs no lock, but a factory must die on the thread that made it: the
  // destructor erases from the set of the thread it runs on.
  thread_local std::set<SelfDeletingURLLoaderFactory*> live;
  return live;
}

}  // namespace

SelfDeletingURLLoaderFactory::SelfDeletingURLLoaderFactory(
    PendingReceiver<URLLoaderFactory> receiver) {
  LiveFactories().insert(this);
  Clone(std::move(receiver));
}

SelfDeletingURLLoaderFactory::~SelfDeletingURLLoaderFactory() { LiveFactories().erase(this); }

// The loop ends because each destructor erases its own entry. It asks for begin() anew each time,
// since a kept iterator could point at a factory that went with another.
void SelfDeletingURLLoaderFactory::DeleteAllOnThisThread() {
  // Deleting one can close pipes that end others: take them one by one.
  while (!LiveFactories().empty()) delete *LiveFactories().begin();
}

void SelfDeletingURLLoaderFactory::Clone(PendingReceiver<URLLoaderFactory> receiver) {
  // Held by pointer, so that the receiver keeps its address while the vector grows; OnDisconnect
  // finds it by that address.
  auto bound = std::make_unique<ipc::Receiver<URLLoaderFactory>>(this);
  if (!bound->Bind(std::move(receiver))) {
    // Only the first one can leave the factory with nothing bound.
    DeleteIfUnbound();
    return;
  }
  // Unretained relies on the factory owning the receiver that holds this handler.
  bound->set_disconnect_handler(base::BindOnce(&SelfDeletingURLLoaderFactory::OnDisconnect,
                                               base::Unretained(this), bound.get()));
  receivers_.push_back(std::move(bound));
}

void SelfDeletingURLLoaderFactory::OnDisconnect(ipc::Receiver<URLLoaderFactory>* receiver) {
  auto it = std::find_if(receivers_.begin(), receivers_.end(),
                         [receiver](const auto& r) { return r.get() == receiver; });
  if (it != receivers_.end()) {
    // Not inside its own endpoint's callback: the endpoint goes later.
    std::unique_ptr<ipc::Receiver<URLLoaderFactory>> gone = std::move(*it);
    receivers_.erase(it);
    base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE, std::move(gone));
  }
  // This can delete the factory, so nothing may touch a member after it. With two pipes open, the
  // first disconnect leaves one receiver and the second deletes.
  DeleteIfUnbound();
}

void SelfDeletingURLLoaderFactory::DeleteIfUnbound() {
  if (receivers_.empty()) delete this;
}

PendingRemote<URLLoaderFactory> FileURLLoaderFactory::Create() {
  auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  if (!remote) return {};
  // No pointer is kept: the factory owns itself and goes when the returned remote and its clones
  // have closed.
  new FileURLLoaderFactory(std::move(receiver));
  return std::move(remote);
}

void FileURLLoaderFactory::CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t,
                                                uint32_t, ResourceRequest request,
                                                PendingRemote<URLLoaderClient> client) {
  CreateFileURLLoader(std::move(request), std::move(loader), std::move(client),
                      HttpResponseHeaders::Create(names::kDefaultStatusLine));
}

NonNetworkURLLoaderFactoryMap::NonNetworkURLLoaderFactoryMap() = default;
NonNetworkURLLoaderFactoryMap::~NonNetworkURLLoaderFactoryMap() = default;
NonNetworkURLLoaderFactoryMap::NonNetworkURLLoaderFactoryMap(
    NonNetworkURLLoaderFactoryMap&&) noexcept = default;
NonNetworkURLLoaderFactoryMap& NonNetworkURLLoaderFactoryMap::operator=(
    NonNetworkURLLoaderFactoryMap&&) noexcept = default;

void NonNetworkURLLoaderFactoryMap::Set(std::string_view scheme,
                                        PendingRemote<URLLoaderFactory> factory) {
  factories_[base::ToLowerASCII(scheme)] = std::move(factory);
}

bool NonNetworkURLLoaderFactoryMap::SetIfAbsent(std::string_view scheme,
                                                PendingRemote<URLLoaderFactory> factory) {
  // When the scheme is taken, try_emplace leaves the stored factory as it is and returns false in
  // second.
  return factories_.try_emplace(base::ToLowerASCII(scheme), std::move(factory)).second;
}

bool NonNetworkURLLoaderFactoryMap::Contains(std::string_view scheme) const {
  return factories_.find(base::ToLowerASCII(scheme)) != factories_.end();
}

PendingRemote<URLLoaderFactory> NonNetworkURLLoaderFactoryMap::Take(std::string_view scheme) {
  auto it = factories_.find(base::ToLowerASCII(scheme));
  if (it == factories_.end()) return {};
  // Moved out first, because erase destroys the entry.
  PendingRemote<URLLoaderFactory> factory = std::move(it->second);
  factories_.erase(it);
  return factory;
}

// The map is ordered by key, so the schemes come out sorted.
std::vector<std::string> NonNetworkURLLoaderFactoryMap::Schemes() const {
  std::vector<std::string> schemes;
  for (const auto& [scheme, factory] : factories_) schemes.push_back(scheme);
  return schemes;
}

}  // namespace platform::net
