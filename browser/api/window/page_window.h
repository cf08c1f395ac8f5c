// The top-level window that shows one page. It makes a page view (which
// makes or takes the page), puts it beneath the window's content view and
// ties the lifetimes together: the page's end closes the window, the
// window's end destroys the page. The window's close goes through the page
// (its before-unload handlers first); the page's title becomes the
// window's unless a listener prevents it; a page that does not answer a
// close is reported unresponsive after a delay. UI thread only.
#pragma once

#include "browser/api/window/top_level_window.h"
#include "browser/api/page/web_page.h"
#include "platform/base/callback.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class WebPageView;

// One pending report at a time, run on the current thread's default task
// runner: a second schedule while one is pending keeps the earlier
// deadline; cancelling drops the pending one for good.
class UnresponsiveReport {
 public:
  explicit UnresponsiveReport(platform::base::RepeatingClosure report)
      : report_(std::move(report)) {}
  void Schedule(platform::base::TimeDelta delay);
  void Cancel();
  bool scheduled() const { return scheduled_; }

 private:
  void Run();

  platform::base::RepeatingClosure report_;
  bool scheduled_ = false;
  platform::base::WeakPtrFactory<UnresponsiveReport> weak_factory_{this};
};

class PageWindow : public TopLevelWindow,
                   public platform::content::WebContentsObserver,
                   public WebPageObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // The constructor's work; null when nothing was made (an error may be
  // pending).
  static PageWindow* New(ScriptArguments* args);
  static v8::Local<v8::FunctionTemplate> GetConstructorTemplate(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  // Script members, in binding order.
  void FocusOnPage();
  void BlurPage();
  bool IsPageFocused() const;
  v8::Local<v8::Value> GetWebPageObject(v8::Isolate* isolate) const;

  // TopLevelWindow.
  void Focus() override;
  void Blur() override;
  void SetBackgroundColor(const std::string& color) override;
  void CloseImmediately() override;

  // HostWindowObserver.
  void OnWindowCloseButtonClicked(bool* prevent_default) override;
  void OnWindowBlur() override;
  void OnWindowFocus() override;
  void OnWindowShow() override;
  void OnWindowHide() override;
  void OnWindowMinimize() override;
  void OnWindowRestore() override;
  // The window-controls overlay's rectangle, for the page.
  void OnWindowOverlayRectChanged(const platform::ui::Rect& overlay) override;

  // WebPageObserver.
  void OnContentBoundsRequested(const platform::ui::Rect& bounds) override;
  void OnContentsActivationRequested() override;
  void OnPageTitleUpdated(const std::u16string& title, bool explicit_set) override;
  void OnCloseRefused() override;
  void OnWebPageDestroyed(WebPage* page) override;
  // The page's renderer hangs, or answers again.
  void OnRendererUnresponsive() override;
  void OnRendererResponsive() override;

  // WebContentsObserver.
  void WebContentsDestroyed() override;

  WebPage* page() const { return page_.get(); }
  bool unresponsive_report_scheduled() const { return unresponsive_.scheduled(); }

 private:
  PageWindow(v8::Isolate* isolate, const ScriptDictionary& options);
  ~PageWindow() override;

  void NotifyWindowUnresponsive();
  // Emits on the wrapper in its creation context; true when prevented.
  template <typename... Args>
  bool EmitOnWrapper(std::string_view name, Args&&... args);

  v8::Isolate* const isolate_;
  UnresponsiveReport unresponsive_;
  v8::Global<v8::Object> page_object_;
  v8::Global<v8::Object> page_view_object_;
  WebPageView* page_view_ = nullptr;
  platform::base::WeakPtr<WebPage> page_;
  platform::base::WeakPtr<platform::content::WebContents> observed_;
  platform::base::WeakPtrFactory<PageWindow> weak_factory_{this};
};

void RegisterPageWindowModule();

}  // namespace brivanel
