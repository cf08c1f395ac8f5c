/*
 * Keeps, for each pair of storage key and channel name, the frames that joined it, and hands a
 * posted message to the others. Entries go stale on their own when a renderer dies or a frame
 * navigates, so Join, Leave and Post each prune the one list they touch; a list that is not
 * touched keeps its stale entries.
 */
#include "platform/content/broadcast_channel_hub.h"

#include <algorithm>

#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {
namespace {

// Members whose processes are both gone compare equal on the routing id alone, as both pointers
// are then null; Join prunes first, so it compares against live ones.
bool Same(const BroadcastChannelHub::Member& a, const BroadcastChannelHub::Member& b) {
  return a.process.get() == b.process.get() && a.routing_id == b.routing_id;
}

}  // namespace

void BroadcastChannelHub::Prune(const std::string& key, std::vector<Member>& members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [&](const Member& m) {
                                 if (!m.process) return true;
                                 RenderFrameHost* frame = m.process->FindFrame(m.routing_id);
                                 return !frame || StorageKeyOf(frame->GetLastCommittedOriginURL()) != key;
                               }),
                members.end());
}

void BroadcastChannelHub::Join(const std::string& key, const std::u16string& name, Member member) {
  std::vector<Member>& members = channels_[{key, name}];
  Prune(key, members);
  if (std::none_of(members.begin(), members.end(), [&](const Member& m) { return Same(m, member); }))
    members.push_back(std::move(member));
}

void BroadcastChannelHub::Leave(const std::string& key, const std::u16string& name,
                                const Member& member) {
  auto it = channels_.find({key, name});
  if (it == channels_.end()) return;
  std::vector<Member>& members = it->second;
  members.erase(std::remove_if(members.begin(), members.end(),
                               [&](const Member& m) { return Same(m, member); }),
                members.end());
  // Pruning here too lets the entry go when only stale members were left beside the leaver.
  Prune(key, members);
  if (members.empty()) channels_.erase(it);
}

void BroadcastChannelHub::Post(const std::string& key, const std::u16string& name,
                               const Member& source, const std::vector<uint8_t>& message) {
  auto it = channels_.find({key, name});
  if (it == channels_.end()) return;
  Prune(key, it->second);
  // Delivery may reach back into the hub (a renderer gone meanwhile): a copy.
  const std::vector<Member> members = it->second;
  // This frees the list itself; the loop reads only the copy.
  if (it->second.empty()) channels_.erase(it);
  for (const Member& member : members) {
    // The process is tested again because delivery to an earlier member may have ended a later
    // one's host.
    if (Same(member, source) || !member.process) continue;
    member.process->NotifyBroadcastMessage(member.routing_id, name, message);
  }
}

size_t BroadcastChannelHub::MemberCountForTesting() const {
  size_t count = 0;
  for (const auto& [channel, members] : channels_) count += members.size();
  return count;
}

}  // namespace platform::content
