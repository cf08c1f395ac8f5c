// What the HID, serial and USB services share about the frames that ask
// them: whose grants a frame uses, its browser context, and the frames
// that hear connect and disconnect notices.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace platform::content {

// Grants are the page's: the main frame's origin decides for every frame.
inline std::string DeviceGrantOrigin(RenderFrameHost* frame) {
  WebContents* contents = frame->GetWebContents();
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  return (main ? main : frame)->GetLastCommittedOrigin();
}

inline BrowserContext* DeviceContextOf(RenderFrameHost* frame) {
  WebContents* contents = frame->GetWebContents();
  return contents ? contents->GetBrowserContext() : nullptr;
}

// The frames of one browser context that used a device API. A frame that
// went, or whose page now belongs to another context, is forgotten when
// the next notice looks for it.
class DeviceNoticeFrames {
 public:
  void Add(RenderFrameHost* frame) {
    frames_.insert({frame->GetProcess()->GetID(), frame->GetRoutingID()});
  }

  template <typename Tell>
  void ForEachLive(BrowserContext* context, Tell tell) {
    for (auto it = frames_.begin(); it != frames_.end();) {
      RenderFrameHost* frame = RenderFrameHost::FromID(it->first, it->second);
      if (!frame || DeviceContextOf(frame) != context) {
        it = frames_.erase(it);
        continue;
      }
      ++it;
      tell(frame);
    }
  }

 private:
  std::set<std::pair<int, int>> frames_;
};

}  // namespace platform::content
