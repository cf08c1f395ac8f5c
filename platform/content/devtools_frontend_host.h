// The browser end of a DevTools front end's page: made by the embedder for
// one main frame of its front end, it hands that frame's messages to the
// embedder as dictionaries. A frame's message reaches a host only when the
// frame is a main frame, its document is the built-in front end (the
// DevTools scheme and host) and a host exists for exactly that frame;
// everything else (another frame, a page that navigated elsewhere, text
// that is no JSON object) is dropped. UI thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/base/values.h"

namespace platform::content {

class RenderFrameHost;

class DevToolsFrontendHost {
 public:
  using HandleMessageCallback = base::RepeatingCallback<void(base::Value::Dict)>;

  static std::unique_ptr<DevToolsFrontendHost> Create(RenderFrameHost* frame,
                                                      HandleMessageCallback handler);
  ~DevToolsFrontendHost();
  DevToolsFrontendHost(const DevToolsFrontendHost&) = delete;
  DevToolsFrontendHost& operator=(const DevToolsFrontendHost&) = delete;

  // Whether a document at `url` is the built-in front end.
  static bool IsFrontEndUrl(const base::Url& url);
  // A frame's message, from its renderer.
  static void OnMessageFromFrame(RenderFrameHost* frame, std::string_view message);

 private:
  DevToolsFrontendHost(int process_id, int routing_id, HandleMessageCallback handler);
  const int process_id_;
  const int routing_id_;
  HandleMessageCallback handler_;
};

}  // namespace platform::content
