/*
 * Keeps a map from random id to a capture source and the frame it was registered for.
 * RegisterStream adds an entry with its time, and RequestMediaForStreamId hands the source back
 * and erases the entry. Both sweep out expired entries first, so the map shrinks through use and
 * not by a timer. PeekStream is const and cannot sweep, so it checks the age itself.
 */
#include "platform/content/desktop_streams_registry.h"

#include "platform/base/unguessable_token.h"

namespace platform::content {

DesktopStreamsRegistry* DesktopStreamsRegistry::GetInstance() {
  // The instance is never deleted, so the pointer stays valid until the process ends.
  static auto* registry = new DesktopStreamsRegistry();
  return registry;
}

std::string DesktopStreamsRegistry::RegisterStream(int32_t render_process_id,
                                                   int32_t render_frame_id,
                                                   const std::string& origin,
                                                   const DesktopMediaId& source,
                                                   DesktopStreamType type) {
  DropExpired();
  std::string id = base::UnguessableToken::Create().ToString();
  streams_[id] = {{source, render_process_id, render_frame_id, origin, type},
                  base::TimeTicks::Now()};
  return id;
}

DesktopMediaId DesktopStreamsRegistry::RequestMediaForStreamId(const std::string& id,
                                                               int32_t render_process_id,
                                                               int32_t render_frame_id,
                                                               const std::string& origin,
                                                               DesktopStreamType type) {
  DropExpired();
  auto it = streams_.find(id);
  if (it == streams_.end()) return {};
  // A mismatch below leaves the entry in place, so a wrong caller does not use up the id.
  const DesktopStream& stream = it->second.stream;
  // Only the frame it was made for may redeem it, and only once.
  if (stream.render_process_id != render_process_id || stream.render_frame_id != render_frame_id ||
      stream.origin != origin || stream.type != type)
    return {};
  // Copied out first, since stream refers into the entry that the erase destroys.
  DesktopMediaId source = stream.source;
  streams_.erase(it);
  return source;
}

std::optional<DesktopStream> DesktopStreamsRegistry::PeekStream(const std::string& id) const {
  auto it = streams_.find(id);
  if (it == streams_.end() || base::TimeTicks::Now() - it->second.registered > kLifetime)
    return std::nullopt;
  return it->second.stream;
}

void DesktopStreamsRegistry::DropExpired() {
  const base::TimeTicks now = base::TimeTicks::Now();
  for (auto it = streams_.begin(); it != streams_.end();) {
    // An entry aged exactly 10 seconds is kept, as in PeekStream.
    if (now - it->second.registered > kLifetime)
      it = streams_.erase(it);
    else
      ++it;
  }
}

}  // namespace platform::content
