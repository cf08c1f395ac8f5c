/*
 * Shows a page together with its DevTools, either docked in the same view or in a separate window.
 * Whether devtools_window_ exists selects the mode: SetIsDocked closes what is showing, creates
 * the window if undocked, and then calls ShowDevTools, which fills whichever place applies. When
 * docked, StrategyLayout computes both rectangles from the stored strategy; each PageWebView
 * reports its new size and display to its contents as its bounds change. The embedder keeps the
 * window's bounds between showings, and front ends are held weakly because they may go first.
 */
#include "browser/ui/devtools_embedder_view.h"

#include "browser/devtools/devtools_embedder.h"
#include "platform/views/widget_delegate.h"

#include <algorithm>
#include <memory>

#include "browser/ui/embedder_view_names.h"
#include "platform/ui/screen.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"

namespace brivanel {

namespace views = platform::views;
using platform::ui::Rect;

// In a 1000 by 600 container, an asked rectangle at 200, 0 of 900 by 600 gives the page 800 by 600
// at 200, 0. An empty asked rectangle means that no placement is known yet and the page fills the
// container, unless the strategy hides the page; then it goes through the clamping and stays
// empty.
EmbedderLayout ApplyContentsResizingStrategy(const ContentsResizingStrategy& strategy,
                                             int32_t width, int32_t height) {
  // std::clamp below needs its upper limit to be no less than 0.
  width = std::max(width, 0);
  height = std::max(height, 0);
  EmbedderLayout layout;
  layout.devtools = Rect(0, 0, width, height);
  const Rect& asked = strategy.bounds;
  if ((asked.width() == 0 || asked.height() == 0) && !strategy.hide_inspected_contents) {
    layout.contents = layout.devtools;
    return layout;
  }
  // The asked rectangle, clamped into the container; an origin beyond it
  // leaves an empty page at its edge, one before it starts at the edge.
  int32_t x = std::clamp(asked.x(), 0, width);
  int32_t y = std::clamp(asked.y(), 0, height);
  // Measured from the clamped origin, so an origin moved in to the edge does not shorten the page:
  // x of -50 with width 300 gives 0 and 300. An origin past the far edge leaves width - x at 0.
  int32_t w = std::max(0, std::min(width - x, asked.width()));
  int32_t h = std::max(0, std::min(height - y, asked.height()));
  layout.contents = Rect(x, y, w, h);
  return layout;
}

// Keeps the distance to the edge but swaps the side: x 200 and width 300 in a container of 1000
// give 1000 - 200 - 300 = 500. Mirroring twice gives the original back.
Rect MirrorInContainer(const Rect& rect, int32_t width) {
  return Rect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
}

PageWebView::PageWebView() { SetFocusable(true); }

void PageWebView::SetWebContents(platform::content::WebContents* contents) {
  contents_ = contents ? contents->GetWeakPtr() : platform::base::WeakPtr<platform::content::WebContents>();
  // The view may have its final size already, in which case no bounds change would follow to
  // inform the new contents.
  TellViewGeometry();
}

void PageWebView::OnBoundsChanged(const Rect&) { TellViewGeometry(); }

void PageWebView::TellViewGeometry() {
  platform::content::WebContents* contents = contents_.get();
  // Before the first layout there is no useful size to report; OnBoundsChanged brings it later.
  if (!contents || width() <= 0 || height() <= 0) return;
  const views::Widget* widget = GetWidget();
  // The display is the one matching the whole window, not this view. Outside a widget there is no
  // window to match, so the primary display stands in.
  const platform::ui::Display display = widget
      ? platform::ui::Screen::GetScreen()->GetDisplayMatching(widget->GetWindowBoundsInScreen())
      : platform::ui::Screen::GetScreen()->GetPrimaryDisplay();
  platform::content::ViewGeometry geometry;
  geometry.width = width();
  geometry.height = height();
  geometry.screen_width = display.bounds().width();
  geometry.screen_height = display.bounds().height();
  geometry.avail_width = display.work_area().width();
  geometry.avail_height = display.work_area().height();
  geometry.scale = display.device_scale_factor() > 0 ? display.device_scale_factor() : 1.0;
  contents->UpdateViewGeometry(geometry);
  contents->UpdateRefreshRate(display.display_frequency());
}

namespace {

// Stands in for a page this view cannot show.
class PlaceholderLabel : public views::View {
 public:
  static constexpr std::string_view kClassName = "Label";
  explicit PlaceholderLabel(std::u16string text) : text_(std::move(text)) {}
  std::string_view GetClassName() const override { return kClassName; }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
};

}  // namespace

// The view's own layout: with docked DevTools the strategy places both
// children; otherwise the page fills the contents bounds.
class DevToolsEmbedderView::StrategyLayout : public views::LayoutManager {
 public:
  // Reads the owner's children without null checks, so both must be set before it is installed.
  explicit StrategyLayout(DevToolsEmbedderView* owner) : owner_(owner) {}

  views::ProposedLayout CalculateProposedLayout(const views::SizeBounds&) const override {
    views::ProposedLayout proposed;
    proposed.host_size = owner_->size();
    if (owner_->devtools_web_view_->GetVisible()) {
      EmbedderLayout layout =
          ApplyContentsResizingStrategy(owner_->strategy_, owner_->width(), owner_->height());
      // The DevTools rectangle spans the container and comes out of mirroring unchanged; only the
      // page moves. The width is floored at 0 just as the strategy does, so both work with the
      // same container.
      if (owner_->right_to_left_) {
        const int32_t width = std::max(owner_->width(), 0);
        layout.devtools = MirrorInContainer(layout.devtools, width);
        layout.contents = MirrorInContainer(layout.contents, width);
      }
      // The DevTools get the whole container and the page a rectangle within it, so the two
      // children overlap.
      proposed.child_layouts.push_back({owner_->devtools_web_view_, true, layout.devtools});
      proposed.child_layouts.push_back({owner_->contents_view_, true, layout.contents});
    } else {
      proposed.child_layouts.push_back({owner_->contents_view_, true, owner_->GetContentsBounds()});
    }
    return proposed;
  }

  void Layout(views::View* host) override {
    // Runs first, so that the delegate is told after the children have been placed.
    views::LayoutManager::Layout(host);
    // Only a layout with the DevTools beside the page tells the page.
    if (owner_->devtools_web_view_->GetVisible() && owner_->delegate_)
      owner_->delegate_->OnDevToolsResized();
  }

 private:
  DevToolsEmbedderView* const owner_;
};

DevToolsEmbedderView::DevToolsEmbedderView(platform::content::WebContents* contents,
                                           bool webview_guest)
    : title_(kDefaultDevToolsTitle) {
  devtools_web_view_ = new PageWebView();
  // Whatever the reason for the label, contents_view_ is never null, and the layout can place it
  // like a page.
  if (webview_guest || !contents) {
    contents_view_ = new PlaceholderLabel(std::u16string(kGuestPagePlaceholder));
  } else {
    auto* web_view = new PageWebView();
    web_view->SetWebContents(contents);
    contents_view_ = web_view;
  }
  devtools_web_view_->SetVisible(false);
  AddChildView(devtools_web_view_);
  AddChildView(contents_view_);
  SetLayoutManager(std::make_unique<StrategyLayout>(this));
}

DevToolsEmbedderView::~DevToolsEmbedderView() {
  // Keeps the teardown below from calling out to the delegate.
  delegate_ = nullptr;
  if (devtools_window_) {
    if (embedder_) embedder_->SaveFrontEndBounds(devtools_window_->GetWindowBoundsInScreen());
    // Taken out of the member before closing, so that code reached during CloseNow finds no window
    // and does not close it twice.
    std::unique_ptr<views::Widget> window = std::move(devtools_window_);
    window_web_view_ = nullptr;
    window->CloseNow();
  }
  // The embedder may already have been given another view, which must not be cleared.
  if (embedder_ && embedder_->view() == this) embedder_->SetView(nullptr);
}

namespace {

// The separate DevTools window's delegate: the title is the view's, the
// web view fills it, and a close asks the embedder to close the front end.
class DevToolsWindowDelegate : public views::WidgetDelegate {
 public:
  DevToolsWindowDelegate(DevToolsEmbedderView* owner, PageWebView* web_view)
      : owner_(owner), web_view_(web_view) {
    SetCanResize(true);
    SetCanMaximize(true);
    SetCanMinimize(true);
    // Pairs with the bare new in SetIsDocked: the widget frees this delegate.
    SetOwnedByWidget(true);
  }
  std::u16string GetWindowTitle() const override { return owner_->GetTitle(); }
  views::View* GetContentsView() override { return web_view_; }
  views::View* GetInitiallyFocusedView() override { return web_view_; }
  bool OnCloseRequested(ClosedReason) override {
    owner_->OnDevToolsWindowCloseRequested();
    // Refuses the close itself; the window stays until the embedder's closing of the front end
    // leads back to the view.
    return false;
  }

 private:
  DevToolsEmbedderView* const owner_;
  PageWebView* const web_view_;
};

}  // namespace

void DevToolsEmbedderView::ShowDevTools(platform::content::WebContents* front_end, bool activate) {
  // A second call changes nothing, not even the front end; CloseDevTools has to come in between.
  if (devtools_visible_) return;
  devtools_visible_ = true;
  front_end_ = front_end ? front_end->GetWeakPtr() : platform::base::WeakPtr<platform::content::WebContents>();
  if (devtools_window_) {
    window_web_view_->SetWebContents(front_end);
    if (embedder_) devtools_window_->SetBounds(embedder_->saved_bounds());
    if (activate)
      devtools_window_->Show();
    else
      devtools_window_->ShowInactive();
    // The docked web view is hidden in this mode, so StrategyLayout stays silent and the delegate
    // has to be told here.
    if (delegate_) delegate_->OnDevToolsResized();
    return;
  }
  devtools_web_view_->SetVisible(true);
  devtools_web_view_->SetWebContents(front_end);
  devtools_web_view_->RequestFocus();
  // Comes after the web view is made visible, because that is what StrategyLayout looks at to
  // choose the docked arrangement.
  Layout();
}

void DevToolsEmbedderView::CloseDevTools() {
  if (!devtools_visible_) return;
  devtools_visible_ = false;
  if (devtools_window_) {
    // A minimized window's current position is no use for the next opening, so the bounds it would
    // return to are saved.
    const platform::ui::Rect bounds = devtools_window_->IsMinimized()
                                          ? devtools_window_->GetRestoredBounds()
                                          : devtools_window_->GetWindowBoundsInScreen();
    if (embedder_) embedder_->SaveFrontEndBounds(bounds);
    // The window is given up, not hidden: a ShowDevTools that follows without SetIsDocked(false)
    // shows the DevTools docked.
    std::unique_ptr<views::Widget> window = std::move(devtools_window_);
    window_web_view_ = nullptr;
    window->CloseNow();
    return;
  }
  devtools_web_view_->SetVisible(false);
  devtools_web_view_->SetWebContents(nullptr);
  Layout();
}

void DevToolsEmbedderView::SetIsDocked(bool docked, bool activate) {
  platform::content::WebContents* front_end = front_end_.get();
  // Also clears the visible flag, without which ShowDevTools at the end would return at once. As
  // that call is unconditional, the DevTools appear even if they were closed before.
  CloseDevTools();
  if (!docked) {
    if (devtools_window_) devtools_window_->CloseNow();
    devtools_window_ = std::make_unique<views::Widget>();
    window_web_view_ = new PageWebView();
    views::Widget::InitParams params;
    // devtools_window_ owns the widget, so it must outlive the use of window_web_view_, which is
    // cleared whenever the window is given up.
    params.ownership = views::Widget::InitParams::Ownership::kClientOwnsWidget;
    params.delegate = new DevToolsWindowDelegate(this, window_web_view_);
    params.bounds = embedder_ ? embedder_->saved_bounds() : platform::ui::Rect(0, 0, 800, 600);
    devtools_window_->Init(std::move(params));
  }
  ShowDevTools(front_end, activate);
}

void DevToolsEmbedderView::OnDevToolsWindowCloseRequested() {
  if (embedder_) embedder_->CloseFrontEnd();
}

bool DevToolsEmbedderView::IsDevToolsViewFocused() const {
  // While the window exists the docked web view is out of use, so only the window's one is asked.
  if (devtools_window_) return window_web_view_ && window_web_view_->HasFocus();
  return devtools_web_view_ && devtools_web_view_->HasFocus();
}

void DevToolsEmbedderView::SetContentsResizingStrategy(const ContentsResizingStrategy& strategy) {
  // Kept even while the DevTools are hidden or in their own window; it takes effect once they are
  // docked and visible.
  strategy_ = strategy;
  InvalidateLayout();
  Layout();
}

void DevToolsEmbedderView::SetTitle(const std::u16string& title) {
  // While docked there is no title bar to show it, and the text is not remembered for a later
  // window.
  if (!devtools_window_) return;
  title_ = title;
  // The window's delegate fetches the title from this view, so the new one must be stored first.
  devtools_window_->UpdateWindowTitle();
}

}  // namespace brivanel
