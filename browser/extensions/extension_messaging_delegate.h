// The runtime's answers to the framework's messaging questions: the tab
// record of a message's sender, the page of a tab id, which frames of a
// tab a tab message reaches, and the connections it never allows. The
// API client owns one and attaches the runtime's helpers to pages. UI
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/values.h"

namespace platform::content {
class RenderFrameHost;
class WebContents;
}  // namespace platform::content

namespace brivanel {

class ExtensionMessagingDelegate {
 public:
  // The frames of a tab a message goes to; none when the target names no
  // frame (or names two different ones).
  struct TabReceiver {
    platform::content::RenderFrameHost* frame = nullptr;
    // The frame's children too (no frame nor document named).
    bool include_children = false;
  };

  // The sender's tab: none for a page without a script page object.
  std::optional<platform::base::Value::Dict> GetTabInformation(
      platform::content::WebContents* contents) const;
  platform::content::WebContents* GetWebContentsByTabId(int tab_id) const;
  // Frame id -1 and an empty document id: not given.
  std::optional<TabReceiver> GetReceiverForTab(platform::content::WebContents* contents,
                                               int frame_id, const std::string& document_id) const;
  // Native applications are never reached.
  bool HasNativeMessageReceiver() const { return false; }
  // Pages of in-memory sessions may not connect: answered at once.
  template <typename Reply>
  void QueryIncognitoConnectability(Reply reply) const {
    reply(false);
  }
};

class ExtensionApiClient {
 public:
  // The process's client, made on first use.
  static ExtensionApiClient* Get();

  // The runtime's helpers of a page: a print manager and the extension
  // page observer, each once.
  void AttachWebContentsHelpers(platform::content::WebContents* contents) const;
  // Made on first request.
  ExtensionMessagingDelegate* GetMessagingDelegate();

 private:
  std::unique_ptr<ExtensionMessagingDelegate> messaging_delegate_;
};

}  // namespace brivanel
