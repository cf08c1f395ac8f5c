// The view that shows one page: a view whose toolkit view shows the page
// (and its docked DevTools), made from web preferences or around a page
// given to it. It answers its window's draggable-region hit tests, hands its
// background colour to the page, and destroys the page when it is destroyed
// itself. Page windows make theirs through the same constructor. UI thread.
#pragma once

#include <v8-forward.h>

#include "browser/api/view/view.h"
#include "browser/api/page/web_page.h"
#include "browser/ui/devtools_embedder_view.h"
#include "browser/ui/draggable_region_provider.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class WebPageView : public View,
                    public platform::content::WebContentsObserver,
                    public DraggableRegionProvider,
                    public DevToolsEmbedderView::Delegate {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // The constructor function in the current context; its template is made
  // once.
  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  // `new PageView({webPreferences})`, as a page window makes its view; both
  // empty when construction raised (the exception stays pending).
  struct Created {
    v8::Local<v8::Object> wrapper;
    WebPageView* view = nullptr;
  };
  static Created CreateWithPreferences(v8::Isolate* isolate, v8::Local<v8::Object> preferences);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  // Script members.
  void SetBackgroundColor(ScriptArguments* args);
  v8::Local<v8::Value> GetWebPage(v8::Isolate* isolate) const;

  // The page shown; null once its platform page has gone.
  WebPage* page() const { return page_.get(); }
  DevToolsEmbedderView* embedder_view() const {
    return static_cast<DevToolsEmbedderView*>(view());
  }

  // The toolkit gives no notice when an ancestor joins a widget: whoever
  // puts the view into a window (the page window) tells it.
  void OnAddedToWindow(HostWindow* window);
  void OnRemovedFromWindow(HostWindow* window);

  // DraggableRegionProvider: a point (window coordinates) inside the page's
  // draggable region drags a frameless window; nothing else does.
  int32_t NonClientHitTest(const platform::ui::Point& point) override;

 private:
  WebPageView(v8::Isolate* isolate, WebPage::Wrapped page);
  ~WebPageView() override;

  static void New(ScriptArguments* args);

  // WebContentsObserver.
  void WebContentsDestroyed() override;
  // DevToolsEmbedderView::Delegate.
  void OnDevToolsResized() override;

  v8::Global<v8::Object> page_object_;
  platform::base::WeakPtr<WebPage> page_;
  platform::base::WeakPtr<platform::content::WebContents> observed_;
};

// The page of a page view's web preferences: the page under the page key
// (which must be alive and shown in no window: raised otherwise, and the
// result is empty), its preferences read again from `preferences`; else a
// new page made from them.
WebPage::Wrapped ReadWebPageViewOptions(v8::Isolate* isolate, v8::Local<v8::Object> preferences);

void RegisterPageViewModule();

}  // namespace brivanel
