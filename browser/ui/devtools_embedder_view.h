// The toolkit view that shows one page and, while its DevTools front end is
// open and docked, the front end around it. A page view puts this view into
// a window's view tree, so the same view serves whether DevTools are open
// or not. Its two children: the DevTools web view first (hidden while
// closed), the page's web view second, so the page paints over the DevTools
// wherever the two overlap. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"
#include "platform/views/view.h"
#include "platform/views/widget.h"

namespace brivanel {

// Where the inspected page goes inside the view while docked DevTools show.
struct ContentsResizingStrategy {
  platform::ui::Rect bounds;
  bool hide_inspected_contents = false;
};

// The two rectangles of a container `width` x `height` (each clamped to at
// least 0) under `strategy`: the DevTools always fill the container; the
// page fills it too while the strategy is empty and not hiding, else takes
// the strategy's rectangle clamped into the container.
struct EmbedderLayout {
  platform::ui::Rect devtools;
  platform::ui::Rect contents;
};
EmbedderLayout ApplyContentsResizingStrategy(const ContentsResizingStrategy& strategy,
                                             int32_t width, int32_t height);
// The same rectangle mirrored in a container of `width` (right to left).
platform::ui::Rect MirrorInContainer(const platform::ui::Rect& rect, int32_t width);

// A focusable view that shows one platform page (or nothing).
class PageWebView : public platform::views::View {
 public:
  static constexpr std::string_view kClassName = "WebView";
  PageWebView();
  std::string_view GetClassName() const override { return kClassName; }

  void SetWebContents(platform::content::WebContents* contents);
  // Null when none was set or it has gone.
  platform::content::WebContents* web_contents() const { return contents_.get(); }

  // The page's viewport is this view's size, on the display that holds
  // most of its window.
  void OnBoundsChanged(const platform::ui::Rect& previous_bounds) override;
  void TellViewGeometry();

 private:
  platform::base::WeakPtr<platform::content::WebContents> contents_;
};

class DevToolsEmbedder;

class DevToolsEmbedderView : public platform::views::View {
 public:
  // What the view tells the page it shows.
  class Delegate {
   public:
    virtual void OnDevToolsResized() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // `contents` is the inspected page; a webview guest's page, or a page
  // without contents, shows the placeholder label instead.
  DevToolsEmbedderView(platform::content::WebContents* contents, bool webview_guest);
  ~DevToolsEmbedderView() override;

  void set_delegate(Delegate* delegate) { delegate_ = delegate; }
  // The page's DevTools host, which the view's window reports to; null
  // once the page let go of it.
  void set_embedder(DevToolsEmbedder* embedder) { embedder_ = embedder; }
  DevToolsEmbedder* embedder() const { return embedder_; }
  // Lays the children out mirrored (right-to-left locales).
  void set_right_to_left(bool rtl) { right_to_left_ = rtl; }

  // The front end shows: in the DevTools window when there is one (at the
  // saved bounds), else docked in the DevTools web view.
  void ShowDevTools(platform::content::WebContents* front_end, bool activate = true);
  // The window's bounds go to the embedder to be kept; the window goes.
  void CloseDevTools();
  // Closes, then shows again docked or in a window of its own.
  void SetIsDocked(bool docked, bool activate);
  // The separate DevTools window; null while docked or closed.
  platform::views::Widget* devtools_window() const { return devtools_window_.get(); }
  // The window's close button: the embedder closes the front end.
  void OnDevToolsWindowCloseRequested();
  bool IsDevToolsViewShowing() const { return devtools_visible_; }
  bool IsDevToolsViewFocused() const;
  // Lays the view out again, every time.
  void SetContentsResizingStrategy(const ContentsResizingStrategy& strategy);
  // The title belongs to a separate DevTools window; with none (docked or
  // closed) the stored title stays.
  void SetTitle(const std::u16string& title);
  std::u16string GetTitle() const { return title_; }

  PageWebView* devtools_web_view() const { return devtools_web_view_; }
  platform::views::View* contents_view() const { return contents_view_; }
  const ContentsResizingStrategy& strategy() const { return strategy_; }

 private:
  class StrategyLayout;
  friend class StrategyLayout;

  Delegate* delegate_ = nullptr;
  PageWebView* devtools_web_view_ = nullptr;  // child, owned by the tree
  platform::views::View* contents_view_ = nullptr;  // child, owned by the tree
  ContentsResizingStrategy strategy_;
  bool devtools_visible_ = false;
  DevToolsEmbedder* embedder_ = nullptr;
  platform::base::WeakPtr<platform::content::WebContents> front_end_;
  std::unique_ptr<platform::views::Widget> devtools_window_;
  PageWebView* window_web_view_ = nullptr;  // owned by the window's tree
  bool right_to_left_ = false;
  std::u16string title_;
};

}  // namespace brivanel
