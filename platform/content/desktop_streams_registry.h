// The streams a page may capture, registered under an unguessable id: the
// source, and who may redeem the id (the requesting frame by its process
// and routing ids, its origin) for which kind of stream. The id is the
// one text handed to the requester; an id is redeemed at most once and
// expires after a while unredeemed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/base/time.h"
#include "platform/content/desktop_media_id.h"

namespace platform::content {

enum class DesktopStreamType : int32_t { kDesktop = 0, kTab = 1 };

struct DesktopStream {
  DesktopMediaId source;
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  std::string origin;
  DesktopStreamType type = DesktopStreamType::kDesktop;
};

class DesktopStreamsRegistry {
 public:
  // An unredeemed id lasts this long.
  static constexpr base::TimeDelta kLifetime = base::Seconds(10);

  static DesktopStreamsRegistry* GetInstance();

  // The id of the new stream.
  std::string RegisterStream(int32_t render_process_id, int32_t render_frame_id,
                             const std::string& origin, const DesktopMediaId& source,
                             DesktopStreamType type);
  // The source of the stream `id` when this frame, origin and type are the
  // ones it was registered for (the id is used up then); null otherwise.
  DesktopMediaId RequestMediaForStreamId(const std::string& id, int32_t render_process_id,
                                         int32_t render_frame_id, const std::string& origin,
                                         DesktopStreamType type);
  // The stream as registered, without redeeming it (for tests).
  std::optional<DesktopStream> PeekStream(const std::string& id) const;

 private:
  void DropExpired();

  struct Entry {
    DesktopStream stream;
    base::TimeTicks registered;
  };
  std::map<std::string, Entry> streams_;
};

}  // namespace platform::content
