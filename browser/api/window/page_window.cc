/*
 * Creates the script window that hosts one page and carries notices between the two. New works in
 * a fixed order: it constructs the window with its page view and observers, calls InitWithArgs,
 * puts the view into the host window and then applies the options. Notices from the host window
 * set the page's focus and visibility, while notices from the page become events, a title or a
 * close. The page and its web contents are held by weak pointers and tested before use, since
 * either may end before the window. Close clicks and renderer hangs share one UnresponsiveReport.
 */
#include "browser/api/window/page_window.h"

#include <v8.h>

#include "browser/api/view/page_view.h"
#include "browser/api/window/page_window_names.h"
#include "browser/app_lifecycle.h"
#include "browser/page/page_services.h"
#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window_views.h"
#include "browser/ui/names.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/color_util.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "common/bindings/script_class.h"
#include "common/node/linked_module.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

// ---- Unresponsive report ---------------------------------------------------------

void UnresponsiveReport::Schedule(platform::base::TimeDelta delay) {
  // Both callers share this one slot. With a close click at 0 ms (delay 5000) and a hang notice at
  // 1000 ms (delay 50), the second call returns here and the report still runs at 5000 ms, not at
  // 1050.
  if (scheduled_) return;
  scheduled_ = true;
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      platform::base::BindOnce(&UnresponsiveReport::Run, weak_factory_.GetWeakPtr()), delay);
}

void UnresponsiveReport::Cancel() {
  scheduled_ = false;
  // The posted task can't be taken back, but it is bound to a weak pointer, so it does nothing
  // once that is invalid. The factory gives out fresh pointers afterwards, so Schedule works again
  // after a cancel.
  weak_factory_.InvalidateWeakPtrs();
}

void UnresponsiveReport::Run() {
  // Cleared before the callback runs, so that a Schedule made from within the report isn't dropped
  // as a duplicate.
  scheduled_ = false;
  report_.Run();
}

// ---- Page window -----------------------------------------------------------------

const platform::binding::WrapperInfo PageWindow::kWrapperInfo{kPageWindowClassName.data(),
                                                              &TopLevelWindow::kWrapperInfo};

namespace {

// Its address is the key under which the constructor template is cached, separate from
// kWrapperInfo.
const platform::binding::WrapperInfo kConstructorTemplateKey{"PageWindowConstructor"};

}  // namespace

template <typename... Args>
bool PageWindow::EmitOnWrapper(std::string_view name, Args&&... args) {
  // False means that nothing was prevented, which includes the case where no event could be
  // emitted for lack of a wrapper or context.
  if (!HasWrapper()) return false;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapperAndContext(&wrapper, &context))
    return false;
  v8::Context::Scope context_scope(context);
  return Emit(name, std::forward<Args>(args)...);
}

// Merges window options into the web preferences, then makes the page view from them. It has two
// early ends: without a view page_view_ stays null, which New treats as failure, and without a
// page the window stands with an empty page_.
PageWindow::PageWindow(v8::Isolate* isolate, const ScriptDictionary& options)
    : TopLevelWindow(isolate, options),
      isolate_(isolate),
      unresponsive_(platform::base::BindRepeating(
          [](PageWindow* window) { window->NotifyWindowUnresponsive(); },
          // The report is cancelled with this object (CloseImmediately and
          // the destructor), so it never runs on a gone window.
          this)) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  ScriptDictionary web_preferences = ScriptDictionary::CreateEmpty(isolate);
  options.Get(kWebPreferencesOption, &web_preferences);

  std::string color;
  // The window's own colour wins over one in the web preferences. Without it, a translucent window
  // hands its page a fully transparent colour, so that the page doesn't paint over what should
  // show through.
  if (options.Get(kBackgroundColorOption, &color)) {
    web_preferences.Set(kBackgroundColorOption, color);
  } else if (host_window()->IsTranslucent()) {
    web_preferences.Set(kBackgroundColorOption, ColorToHexRgba(0x00000000u, true));
  }

  bool paint_when_hidden = true;
  options.Get(kPaintWhenInitiallyHiddenOption, &paint_when_hidden);
  if (!paint_when_hidden) {
    // Only in this case does the window's show option reach the page: show false then makes a page
    // that starts hidden, and a missing option counts as true.
    bool show = true;
    options.Get(kShowOption, &show);
    web_preferences.Set(kShowOption, show);
  }

  v8::Local<v8::Value> given_page;
  if (options.Get(kContentPageKey, &given_page))
    web_preferences.SetValue(kContentPageKey, given_page);

  v8::Local<v8::String> show_key = platform::binding::StringToSymbol(isolate, kShowOption);
  // Fills in show only when the key is absent, so a value from the caller or from the step above
  // is kept. If the lookup itself throws, FromMaybe(true) counts the key as present and nothing is
  // written.
  if (!web_preferences.GetHandle()->Has(context, show_key).FromMaybe(true))
    web_preferences.Set(kShowOption, true);

  WebPageView::Created view = WebPageView::CreateWithPreferences(isolate, web_preferences.GetHandle());
  if (!view.view) return;
  page_view_ = view.view;
  // A strong handle, so that the view's script object isn't collected while the window uses the
  // raw page_view_ pointer.
  page_view_object_.Reset(isolate, view.wrapper);
  host_window()->AddDraggableRegionProvider(view.view);

  WebPage* page = view.view->page();
  if (!page) return;
  page_object_.Reset(isolate, view.view->GetWebPage(isolate).As<v8::Object>());
  page_ = page->GetWeakPtr();
  page->AddObserver(this);
  if (platform::content::WebContents* contents = page->web_contents()) {
    contents->AddObserver(this);
    // Held apart from page_, because the destructor must still unregister from the contents when
    // the page object has gone first.
    observed_ = contents->GetWeakPtr();
  }
  page->SetOwnerWindow(host_window());
}

PageWindow::~PageWindow() {
  // The report's callback holds a raw pointer to this window, so it has to be dropped before
  // anything else goes.
  unresponsive_.Cancel();
  if (platform::content::WebContents* contents = observed_.get()) contents->RemoveObserver(this);
  observed_ = {};
  if (WebPage* page = page_.get()) {
    // Unregistering comes before Destroy; otherwise the page's end would call back into a window
    // that is half destroyed.
    page->RemoveObserver(this);
    page->Destroy();
  }
  page_ = {};
  page_view_object_.Reset();
  page_object_.Reset();
}

PageWindow* PageWindow::New(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle || !lifecycle->is_ready()) {
    ExceptionRaiser(isolate).ThrowError(kPageWindowNotReadyError);
    return nullptr;
  }
  // Zero or one argument is accepted.
  if (args->Length() >= 2) {
    args->ThrowError();
    return nullptr;
  }
  ScriptDictionary options = ScriptDictionary::CreateEmpty(isolate);
  // An argument that isn't an object is left untaken in args and the options stay empty;
  // InitWithArgs receives the same args later.
  if (v8::Local<v8::Value> first = args->PeekNext(); !first.IsEmpty() && first->IsObject()) {
    v8::Local<v8::Value> taken;
    args->TakeNext(&taken);
    options = ScriptDictionary(isolate, taken.As<v8::Object>());
  }
  // Catches errors from the constructor, which can't return a failure, so that the half-made
  // window can be removed before the error goes on to script.
  v8::TryCatch try_catch(isolate);
  auto* window = new PageWindow(isolate, options);
  if (try_catch.HasCaught() || !window->page_view_) {
    // The page view refused (its error stands): no window is shown.
    window->host_window()->CloseImmediately();
    delete window;
    if (try_catch.HasCaught()) try_catch.ReThrow();
    return nullptr;
  }
  window->InitWithArgs(args);
  if (HostWindowViews* views = HostWindowViews::FromWidget(window->host_window()->GetWidget())) {
    platform::views::View* container = views->GetContentsView();
    // Index 0 puts the page at the bottom of the z-order, beneath the container's other children.
    container->AddChildViewAt(window->page_view_->view(), 0);
    container->Layout();
  }
  window->page_view_->OnAddedToWindow(window->host_window());
  // Applied once the page view is in place, so that whatever the options set off in the window
  // finds its page there.
  window->host_window()->InitFromOptions(options);
  window->ApplyApplicationMenu(isolate);
  return window;
}

// ---- Members -----------------------------------------------------------------------

void PageWindow::FocusOnPage() {
  if (page_view_ && page_view_->embedder_view())
    if (platform::views::View* shown = page_view_->embedder_view()->contents_view())
      shown->RequestFocus();
  // The document hears it (its focus state, its focus event) whether or not
  // the toolkit could move its own focus (a hidden window has none).
  if (WebPage* page = page_.get()) page->SetPageFocused(true);
}

void PageWindow::BlurPage() {
  // A page without focus leaves the toolkit alone. Below, the toolkit's focus is cleared only if
  // the page's own view holds it, so another view in the window keeps its focus.
  if (!IsPageFocused()) return;
  platform::views::Widget* widget = host_window()->GetWidget();
  if (widget && widget->GetFocusManager() && page_view_ && page_view_->embedder_view() &&
      widget->GetFocusManager()->GetFocusedView() == page_view_->embedder_view()->contents_view())
    widget->GetFocusManager()->ClearFocus();
  if (WebPage* page = page_.get()) page->SetPageFocused(false);
}

bool PageWindow::IsPageFocused() const {
  WebPage* page = page_.get();
  return page && page->web_contents() && page->web_contents()->IsPageFocused();
}

v8::Local<v8::Value> PageWindow::GetWebPageObject(v8::Isolate* isolate) const {
  // Null only if the window never got a page. The handle is not reset when the page ends, so
  // script goes on getting the same object.
  if (page_object_.IsEmpty()) return v8::Null(isolate);
  return page_object_.Get(isolate);
}

void PageWindow::Focus() {
  // An offscreen page isn't shown through the window, so focus goes straight to the page; Blur
  // mirrors this.
  if (page_ && page_->IsOffscreen()) return FocusOnPage();
  TopLevelWindow::Focus();
}

void PageWindow::Blur() {
  if (page_ && page_->IsOffscreen()) return BlurPage();
  TopLevelWindow::Blur();
}

void PageWindow::SetBackgroundColor(const std::string& color) {
  TopLevelWindow::SetBackgroundColor(color);
  // A text that is no colour gives the page no colour of its own.
  std::optional<uint32_t> parsed;
  if (!color.empty()) parsed = ParseColorString(color);
  WebPage* page = page_.get();
  if (!page) return;
  page->SetBackgroundColor(parsed);
  // page_ is read again because the call above may have ended the page. The preferences get the
  // same colour, so that they agree with the page.
  if (page_ && page->web_contents())
    if (PagePreferences* prefs = PagePreferences::FromWebPage(page->web_contents()))
      prefs->set_background_color(parsed);
}

void PageWindow::CloseImmediately() {
  {
    v8::HandleScope scope(isolate_);
    // Children close before their parent. Values returns a separate list of handles, so a child
    // that leaves the map while closing doesn't disturb the loop.
    for (v8::Local<v8::Object> child : child_windows().Values(isolate_))
      if (auto* window = UnwrapNativeObject<TopLevelWindow>(isolate_, child))
        if (!window->host_window()->IsClosed()) window->host_window()->CloseImmediately();
  }
  TopLevelWindow::CloseImmediately();
  unresponsive_.Cancel();
}

// ---- Notices -----------------------------------------------------------------------

void PageWindow::OnWindowCloseButtonClicked(bool* prevent_default) {
  // The window closes when its page goes, never by itself here.
  *prevent_default = true;
  // Scheduled before the page is asked, so that a page too busy to answer is covered too. Further
  // clicks keep the first deadline.
  unresponsive_.Schedule(platform::base::TimeDelta::FromMilliseconds(kCloseUnresponsiveDelayMs));
  platform::content::WebContents* contents = observed_.get();
  if (!contents || !page_) return;
  // The click is the user's: the page's handlers may ask before it goes.
  if (platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame())
    main->NotifyUserActivation();
  // The handlers' answer comes to the page; a kept page tells this window
  // (OnCloseRefused), a page let go closes and takes the window with it.
  if (contents->NeedToFireBeforeUnloadOrUnloadEvents())
    contents->DispatchBeforeUnload(false);
  else
    contents->ClosePage();
}

void PageWindow::OnWindowBlur() {
  // The page loses the focus with its window; the toolkit keeps which view
  // held it, so the window's next focus gives it back.
  if (WebPage* page = page_.get()) page->SetPageFocused(false);
  TopLevelWindow::OnWindowBlur();
}

void PageWindow::OnWindowFocus() {
  // An offscreen page is left out: its focus doesn't follow the window's and changes through Focus
  // and Blur.
  if (page_ && !page_->IsOffscreen()) FocusOnPage();
  TopLevelWindow::OnWindowFocus();
}

void PageWindow::OnWindowShow() {
  if (WebPage* page = page_.get()) page->SetPageVisible(true);
  TopLevelWindow::OnWindowShow();
}

void PageWindow::OnWindowHide() {
  if (WebPage* page = page_.get()) page->SetPageVisible(false);
  TopLevelWindow::OnWindowHide();
}

void PageWindow::OnWindowMinimize() {
  if (WebPage* page = page_.get()) page->SetPageVisible(false);
  TopLevelWindow::OnWindowMinimize();
}

void PageWindow::OnWindowRestore() {
  // Asks the window instead of assuming true, since a window that is restored may still be hidden.
  if (WebPage* page = page_.get()) page->SetPageVisible(host_window()->IsVisible());
  TopLevelWindow::OnWindowRestore();
}

void PageWindow::OnWindowOverlayRectChanged(const platform::ui::Rect& overlay) {
  if (WebPage* page = page_.get())
    if (platform::content::WebContents* contents = page->web_contents())
      contents->UpdateWindowControlsOverlay(overlay);
}

void PageWindow::OnContentBoundsRequested(const platform::ui::Rect& bounds) {
  host_window()->SetBounds(bounds, false);
}

void PageWindow::OnContentsActivationRequested() {
  // The page asks to be the active content: a menu bar that hides itself
  // and is showing goes away, as when the user moves on from it.
  HostWindow* window = host_window();
  // Both tests matter: a menu bar that is shown permanently must stay when the page becomes
  // active.
  if (window->IsMenuBarAutoHide() && window->IsMenuBarVisible())
    window->SetMenuBarVisibility(false);
}

void PageWindow::OnPageTitleUpdated(const std::u16string& title, bool explicit_set) {
  // A listener may destroy this window during the emit. The weak pointer is therefore tested
  // before any member is read again, and the title is set only if the wrapper still lives.
  platform::base::WeakPtr<PageWindow> self = weak_factory_.GetWeakPtr();
  bool prevented = EmitOnWrapper(kWindowPageTitleEvent, title, explicit_set);
  if (prevented || !self || !HasWrapper()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate_).ToLocal(&wrapper) || platform::binding::IsWrapperDestroyed(wrapper))
    return;
  SetTitle(platform::base::UTF16ToUTF8(title));
}

void PageWindow::OnCloseRefused() {
  // A pending quit waits on this window: tell it the close was refused.
  AllWindowsList::WindowCloseCancelled(host_window());
}

void PageWindow::OnWebPageDestroyed(WebPage* page) {
  // Notices about a page other than the current one are ignored.
  if (page == page_.get()) page_ = {};
}

void PageWindow::WebContentsDestroyed() {
  if (platform::content::WebContents* contents = observed_.get()) contents->RemoveObserver(this);
  observed_ = {};
  // Both pointers are emptied before the close, so that nothing run by it, nor the destructor
  // later, reaches for contents that are ending.
  page_ = {};
  CloseImmediately();
}

void PageWindow::OnRendererUnresponsive() {
  // The short delay lets a renderer that recovers at once cancel the report in
  // OnRendererResponsive before script hears of it.
  unresponsive_.Schedule(platform::base::TimeDelta::FromMilliseconds(kHangUnresponsiveDelayMs));
}

void PageWindow::OnRendererResponsive() {
  // Also drops a report still waiting from a close click, as the slot is shared. The event below
  // is emitted whether or not an unresponsive one came before it.
  unresponsive_.Cancel();
  EmitOnWrapper(kWindowResponsiveEvent);
}

void PageWindow::NotifyWindowUnresponsive() {
  // Tested when the report is due, not when it was scheduled, so a window closed or disabled in
  // between stays silent.
  if (!host_window()->IsClosed() && host_window()->IsEnabled())
    EmitOnWrapper(kWindowUnresponsiveEvent);
}

// ---- Module ------------------------------------------------------------------------

namespace {

void Construct(ScriptArguments* args) {
  v8::TryCatch try_catch(args->isolate());
  PageWindow* window = PageWindow::New(args);
  if (try_catch.HasCaught()) {
    try_catch.ReThrow();
    return;
  }
  // Reached only with no exception pending, so the general error never replaces a more exact one
  // from New.
  if (!window) args->ThrowError();
}

}  // namespace

v8::Local<v8::FunctionTemplate> PageWindow::GetConstructorTemplate(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(&kConstructorTemplateKey);
  // Built once per isolate. The template is stored only after its prototype is complete, because
  // V8 templates must not change once a function has been made from them.
  if (constructor.IsEmpty()) {
    constructor = v8::FunctionTemplate::New(isolate, &ConstructCallback<&Construct>);
    constructor->SetClassName(platform::binding::StringToSymbol(isolate, kPageWindowClassName));
    constructor->InstanceTemplate()->SetInternalFieldCount(
        platform::binding::kNumberOfWrapperFields);
    BuildPrototype(isolate, constructor->PrototypeTemplate());
    data->SetFunctionTemplate(&kConstructorTemplateKey, constructor);
  }
  return constructor;
}

void PageWindow::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kFocusOnPageMember, &PageWindow::FocusOnPage)
      .SetMethod(kBlurPageMember, &PageWindow::BlurPage)
      .SetMethod(kIsPageFocusedMember, &PageWindow::IsPageFocused)
      .SetProperty(kContentPageKey, &PageWindow::GetWebPageObject)
      .Build();
}

namespace {

void InitializePageWindowModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                v8::Local<v8::Context> context, void*) {
  v8::Local<v8::Function> constructor;
  // On failure the exports stay without the class, and V8's pending exception tells the caller
  // why.
  if (!PageWindow::GetConstructorTemplate(context->GetIsolate())
           ->GetFunction(context)
           .ToLocal(&constructor))
    return;
  ExportClass(exports, context, kPageWindowExportKey, constructor);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterPageWindowModule, kPageWindowModule, InitializePageWindowModule)

}  // namespace brivanel
