// Turns what reaches a page's widget and what its renderer says of the
// cursor into the page's input and cursor events. It watches the widget of
// the current main frame (moving with a new main frame host), naming the
// frame by its ids, so that a frame that has gone is never reached.
#pragma once

#include "platform/base/weak_ptr.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class WebPage;

class PageInputWatcher : public platform::content::WebContentsObserver,
                         public platform::content::InputEventObserver {
 public:
  PageInputWatcher(WebPage* page, platform::content::WebContents* contents);
  ~PageInputWatcher() override;
  PageInputWatcher(const PageInputWatcher&) = delete;
  PageInputWatcher& operator=(const PageInputWatcher&) = delete;

  // WebContentsObserver
  void RenderFrameCreated(platform::content::RenderFrameHost* frame) override;
  void RenderFrameHostChanged(platform::content::RenderFrameHost* old_host,
                              platform::content::RenderFrameHost* new_host) override;
  void RenderFrameDeleted(platform::content::RenderFrameHost* frame) override;
  void DidChangeCursor(const platform::content::WebCursor& cursor) override;
  void WebContentsDestroyed() override;

  // InputEventObserver
  void OnInputEvent(const platform::ui::InputEvent& event) override;

 private:
  void Watch(platform::content::RenderFrameHost* main);
  void Unwatch();

  WebPage* const page_;
  platform::base::WeakPtr<platform::content::WebContents> contents_;
  // The watched main frame's ids; -1 when none.
  int process_id_ = -1;
  int routing_id_ = -1;
};

}  // namespace brivanel
