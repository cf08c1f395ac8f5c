// The broadcast channels of one session: which frames hold a channel of a
// name under an origin (their document's storage key), and the delivery
// of a message posted to one to every other such frame, in any renderer.
#ifndef PLATFORM_CONTENT_BROADCAST_CHANNEL_HUB_H_
#define PLATFORM_CONTENT_BROADCAST_CHANNEL_HUB_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/weak_ptr.h"

namespace platform::content {

class RenderProcessHost;

class BroadcastChannelHub {
 public:
  struct Member {
    base::WeakPtr<RenderProcessHost> process;
    int32_t routing_id = 0;
  };

  BroadcastChannelHub() = default;
  BroadcastChannelHub(const BroadcastChannelHub&) = delete;
  BroadcastChannelHub& operator=(const BroadcastChannelHub&) = delete;

  // The frame holds a channel `name` of `key` (once, however many it holds).
  void Join(const std::string& key, const std::u16string& name, Member member);
  void Leave(const std::string& key, const std::u16string& name, const Member& member);
  // To every member of the channel but `source`, in the order they joined.
  void Post(const std::string& key, const std::u16string& name, const Member& source,
            const std::vector<uint8_t>& message);

  // Members of channels held, for tests and for pruning checks.
  size_t MemberCountForTesting() const;

 private:
  // Drops members whose frame is gone or whose document is now of another key.
  static void Prune(const std::string& key, std::vector<Member>& members);

  std::map<std::pair<std::string, std::u16string>, std::vector<Member>> channels_;
};

}  // namespace platform::content

#endif  // PLATFORM_CONTENT_BROADCAST_CHANNEL_HUB_H_
