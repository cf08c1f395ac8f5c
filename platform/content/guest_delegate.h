// What a guest page's embedder side does for the platform: it makes the
// pages the guest's script opens, so that they belong with the embedder
// (its session, its window) rather than stand alone.
#pragma once

#include <memory>

#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"

namespace platform::content {

class GuestDelegate {
 public:
  // A page for a window the guest's script opened, made from `params`
  // (session, renderer flags, start hidden, opener cut off); null refuses
  // the window. The platform gives the page its first frame in the
  // opener's renderer and navigates it.
  virtual std::unique_ptr<WebContents> CreateNewGuestPage(const WebContents::CreateParams& params) = 0;
  virtual base::WeakPtr<GuestDelegate> GetWeakPtr() = 0;

 protected:
  virtual ~GuestDelegate() = default;
};

}  // namespace platform::content
