// The browser's end of a document helper's reports about a frame: its
// content restrictions reach the frame's outermost page as the page's
// extension notice. UI thread.
#pragma once

#include <cstdint>

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

class ExtensionFrameReceiver {
 public:
  // Restriction bits whose report the page does not hear.
  static constexpr uint32_t kSilentRestrictionBit = 1u << 3;

  static void OnContentRestrictions(platform::content::RenderFrameHost* frame, uint32_t restrictions);
};

}  // namespace brivanel
