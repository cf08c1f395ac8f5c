/*
 * Shows a web page inside a view tree, through an embedder view that can also hold the page's
 * DevTools. Construction from script gathers the options into one preferences object, from which a
 * page is either adopted or newly made, and the view is then built around that page. The view
 * refers to the page weakly and watches its platform contents, since either side may end first:
 * deleting the view destroys the page, while a page that ends by itself just empties the view's
 * references. While in a window, the view also answers hit tests for the page's draggable regions.
 */
#include "browser/api/view/page_view.h"

#include "browser/devtools/devtools_embedder.h"

#include <v8.h>

#include "browser/api/window/page_window_names.h"
#include "browser/browser_client.h"
#include "browser/page/page_services.h"
#include "browser/ui/host_window.h"
#include "browser/ui/names.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "common/bindings/script_class.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"
#include "platform/ui/region.h"
#include "platform/ui/text_direction.h"
#include "platform/views/hit_test.h"

namespace brivanel {

namespace {

// Key under which GetConstructor asks for the constructor's template; it is separate from
// WebPageView::kWrapperInfo, which describes the instances.
const platform::binding::WrapperInfo kConstructorTemplateKey{"PageViewConstructor"};

using platform::binding::StringToSymbol;

// The page under `key` of `object`: null (and raised) when the value is no
// live page or the page is shown in a window already; the value itself
// when there is none.
enum class PageRead { kAbsent, kPage, kRaised };
PageRead ReadGivenPage(v8::Isolate* isolate, v8::Local<v8::Object> object, WebPage** out,
                       v8::Local<v8::Value>* value) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> key = StringToSymbol(isolate, kContentPageKey);
  // Has follows the prototype chain, so an inherited page key counts as given.
  if (!object->Has(context, key).FromMaybe(false)) return PageRead::kAbsent;
  // A getter that threw has already left its exception pending, so nothing more is raised here.
  if (!object->Get(context, key).ToLocal(value)) return PageRead::kRaised;
  ExceptionRaiser raiser(isolate);
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, *value);
  if (!page || page->is_ending() || !page->web_contents()) {
    raiser.ThrowError(kPageViewPageError);
    return PageRead::kRaised;
  }
  // A page has one owner window at a time, set in OnAddedToWindow; adopting a page that has one
  // would put it in two places.
  if (page->owner_window()) {
    raiser.ThrowError(kPageShownElsewhereError);
    return PageRead::kRaised;
  }
  *out = page;
  return PageRead::kPage;
}

}  // namespace

const platform::binding::WrapperInfo WebPageView::kWrapperInfo{kPageViewClassName.data(),
                                                               &View::kWrapperInfo};

// Adopts the page named in the preferences, or makes a new one from them. An empty result means
// there is no page to show, and the caller must stop there.
WebPage::Wrapped ReadWebPageViewOptions(v8::Isolate* isolate, v8::Local<v8::Object> preferences) {
  // The page key is checked here too: a page window hands its page over in
  // the web preferences, where no caller looked before.
  WebPage* page = nullptr;
  v8::Local<v8::Value> value;
  switch (ReadGivenPage(isolate, preferences, &page, &value)) {
    case PageRead::kRaised:
      return {};
    case PageRead::kPage: {
      // An adopted page already has preferences from its own creation, so they are read again from
      // the new options. Its background is then set even when no colour results, unlike that of a
      // new page below, which is touched only for an actual colour.
      if (PagePreferences* prefs = PagePreferences::FromWebPage(page->web_contents())) {
        prefs->SetFromOptions(ScriptDictionary(isolate, preferences));
        page->SetBackgroundColor(prefs->background_color());
      }
      // The value unwrapped to a page, so it is an object and the cast holds. Returning it keeps
      // the script object the caller passed as the page's one wrapper.
      return {value.As<v8::Object>(), page};
    }
    case PageRead::kAbsent:
      break;
  }
  // Checked before the page is made, so a refusal leaves nothing to undo.
  if (WebPage::RefuseBadSessionOption(isolate, ScriptDictionary(isolate, preferences))) return {};
  auto* made = new WebPage(isolate, ScriptDictionary(isolate, preferences));
  v8::Local<v8::Object> wrapper;
  {
    // What the wrapper's initialisation throws is reported, not raised:
    // the page exists either way.
    v8::TryCatch try_catch(isolate);
    if (!made->CreateWrapper(isolate).ToLocal(&wrapper)) return {};
    if (try_catch.HasCaught()) try_catch.Reset();
  }
  // A colour of the preferences (a translucent window's clear one too) is
  // the new page's background from the start.
  if (PagePreferences* prefs = PagePreferences::FromWebPage(made->web_contents()))
    if (prefs->background_color()) made->SetBackgroundColor(prefs->background_color());
  // A page asked to start hidden tells its document so before it loads.
  bool show = true;
  // Only a value that reads as false hides the page; a missing one leaves it visible.
  // WebPageView::New writes false when the option is not set, so pages made for views start
  // hidden, while other callers get a visible page by default.
  if (ScriptDictionary(isolate, preferences).Get(kShowOption, &show) && !show)
    made->SetPageVisible(false);
  return {wrapper, made};
}

WebPageView::WebPageView(v8::Isolate* isolate, WebPage::Wrapped page)
    : View(new DevToolsEmbedderView(page.page->web_contents(),
                                    page.page->kind() == PageKind::kWebview)),
      page_object_(isolate, page.wrapper),
      page_(page.page->GetWeakPtr()) {
  // The embedder view reports DevTools resizes to this object, so the destructor has to clear the
  // delegate again.
  embedder_view()->set_delegate(this);
  if (DevToolsEmbedder* host = page.page->devtools_host()) {
    // The DevTools host and the embedder view each need to know the other; a page without a host
    // leaves the view without an embedder.
    embedder_view()->set_embedder(host);
    host->SetView(embedder_view());
  }
  embedder_view()->set_right_to_left(
      platform::ui::IsRightToLeftLocale(BrowserClient::GetApplicationLocale()));
  // The view may shrink to its minimum and grow without limit.
  embedder_view()->SetFlexSpecification(platform::views::FlexSpecification(
      platform::views::MinimumFlexSizeRule::kScaleToMinimum,
      platform::views::MaximumFlexSizeRule::kUnbounded));
  // The contents are remembered weakly and apart from the page, so that the observer can be
  // removed later only if they still exist.
  if (platform::content::WebContents* contents = page.page->web_contents()) {
    contents->AddObserver(this);
    observed_ = contents->GetWeakPtr();
  }
}

// The observer and the delegate are detached before the page is destroyed, so that its end does
// not call back into an object being torn down. If the contents went first, WebContentsDestroyed
// has emptied the references and nothing is destroyed twice.
WebPageView::~WebPageView() {
  if (platform::content::WebContents* contents = observed_.get()) contents->RemoveObserver(this);
  if (DevToolsEmbedderView* view = embedder_view()) view->set_delegate(nullptr);
  if (WebPage* page = page_.get()) page->Destroy();
  page_ = {};
  page_object_.Reset();
}

void WebPageView::New(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  ExceptionRaiser raiser(isolate);
  v8::Local<v8::Object> options;
  // The first argument is taken only if it is an object; anything else stays in the arguments and
  // the view is built as if no options were given.
  if (v8::Local<v8::Value> first = args->PeekNext(); !first.IsEmpty() && first->IsObject()) {
    v8::Local<v8::Value> taken;
    args->TakeNext(&taken);
    options = taken.As<v8::Object>();
  }
  v8::Local<v8::Object> preferences;
  WebPage* given = nullptr;
  v8::Local<v8::Value> given_value;
  if (!options.IsEmpty()) {
    v8::Local<v8::String> key = StringToSymbol(isolate, kPageViewWebPreferencesKey);
    if (options->Has(context, key).FromMaybe(false)) {
      v8::Local<v8::Value> value;
      if (!options->Get(context, key).ToLocal(&value)) return;
      if (!value->IsObject()) return raiser.ThrowError(kPageViewPreferencesError);
      preferences = value.As<v8::Object>();
    }
    // A page given beside the preferences is checked before the preferences object is written to,
    // so a bad page leaves that object unchanged.
    if (ReadGivenPage(isolate, options, &given, &given_value) == PageRead::kRaised) return;
  }
  if (preferences.IsEmpty()) preferences = v8::Object::New(isolate);
  // A page made for a page view starts hidden unless its preferences say.
  v8::Local<v8::String> show = StringToSymbol(isolate, kShowOption);
  // Only an own property counts as the caller's choice: an inherited show option is shadowed by
  // false. The write goes into the object script passed in, so script can see it afterwards.
  if (!preferences->HasOwnProperty(context, show).FromMaybe(false) &&
      !preferences->Set(context, show, v8::False(isolate)).FromMaybe(false))
    return;
  // The given page travels in the preferences, replacing one already there, so that
  // ReadWebPageViewOptions has a single place to look.
  if (given && !preferences->Set(context, StringToSymbol(isolate, kContentPageKey), given_value).FromMaybe(false))
    return;
  WebPage::Wrapped page = ReadWebPageViewOptions(isolate, preferences);
  if (!page.page) return;
  (new WebPageView(isolate, page))->InitWithArgs(args);
}

// Native callers go through the script constructor too, so New applies the same checks and the
// same hidden start to their preferences. A failure at any step gives an empty result.
WebPageView::Created WebPageView::CreateWithPreferences(v8::Isolate* isolate,
                                                        v8::Local<v8::Object> preferences) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> constructor = GetConstructor(isolate);
  v8::Local<v8::Object> options = v8::Object::New(isolate);
  if (constructor.IsEmpty() ||
      !options->Set(context, StringToSymbol(isolate, kPageViewWebPreferencesKey), preferences)
           .FromMaybe(false))
    return {};
  v8::Local<v8::Value> argv[] = {options};
  v8::Local<v8::Object> wrapper;
  if (!constructor->NewInstance(context, 1, argv).ToLocal(&wrapper)) return {};
  WebPageView* view = UnwrapNativeObject<WebPageView>(isolate, wrapper);
  if (!view) return {};
  return {wrapper, view};
}

// Keeps three holders of the colour in step: the toolkit view, the page and its stored
// preferences. A value that is not a string, such as the number 5, or a string that does not parse
// is passed on as no colour rather than raising an error.
void WebPageView::SetBackgroundColor(ScriptArguments* args) {
  std::optional<uint32_t> color;
  uint32_t parsed = 0;
  if (v8::Local<v8::Value> value = args->PeekNext();
      !value.IsEmpty() && value->IsString() && V8ToColor(args->isolate(), value, &parsed))
    color = parsed;
  if (platform::views::View* shown = view()) shown->SetBackgroundColor(color);
  WebPage* page = page_.get();
  if (!page) return;
  page->SetBackgroundColor(color);
  if (page->web_contents())
    if (PagePreferences* prefs = PagePreferences::FromWebPage(page->web_contents()))
      prefs->set_background_color(color);
}

// The weak page is tested as well as the handle, so script gets null once the native page is gone.
v8::Local<v8::Value> WebPageView::GetWebPage(v8::Isolate* isolate) const {
  if (!page_ || page_object_.IsEmpty()) return v8::Null(isolate);
  return page_object_.Get(isolate);
}

// Recording the owner window is what makes ReadGivenPage refuse this page for another view.
void WebPageView::OnAddedToWindow(HostWindow* window) {
  if (!window) return;
  if (WebPage* page = page_.get()) page->SetOwnerWindow(window);
  window->AddDraggableRegionProvider(this);
}

void WebPageView::OnRemovedFromWindow(HostWindow* window) {
  if (window) window->RemoveDraggableRegionProvider(this);
}

int32_t WebPageView::NonClientHitTest(const platform::ui::Point& point) {
  WebPage* page = page_.get();
  if (!page || !page->draggable_region() || !view()) return platform::views::HTNOWHERE;
  // A framed window is moved by its frame alone, whenever the page's
  // regions were taken.
  HostWindow* window = page->owner_window();
  if (!window || window->has_frame()) return platform::views::HTNOWHERE;
  // The regions are in the page's own coordinates: those of the view that
  // shows it (docked DevTools move it inside the embedder view).
  platform::views::View* shown = embedder_view()->contents_view();
  // Converts a copy of the point to the shown view's coordinates. With that view 100 to the right
  // of the widget's origin, the point (110, 10) becomes (10, 10); if the page's region contains
  // that, the window can be dragged there as by a title bar.
  platform::ui::Point local = point;
  platform::views::View::ConvertPointFromWidget(shown ? shown : view(), &local);
  return page->draggable_region()->Contains(local) ? platform::views::HTCAPTION
                                                   : platform::views::HTNOWHERE;
}

// Emptying every reference here makes GetWebPage return null from now on and leaves the destructor
// no page to end.
void WebPageView::WebContentsDestroyed() {
  if (platform::content::WebContents* contents = observed_.get()) contents->RemoveObserver(this);
  observed_ = {};
  // The page is going with its platform page: nothing is left to destroy.
  page_ = {};
  page_object_.Reset();
}

void WebPageView::OnDevToolsResized() {
  // Passes the resize on to the page's own observers; without a page it is dropped.
  if (WebPage* page = page_.get())
    for (WebPageObserver& observer : page->observers()) observer.OnDevToolsResized();
}

v8::Local<v8::Function> WebPageView::GetConstructor(v8::Isolate* isolate) {
  return GetClassConstructor(isolate, &kConstructorTemplateKey, &ConstructCallback<&WebPageView::New>,
                             kPageViewClassName, false, &WebPageView::BuildPrototype);
}

// The page is exposed under the same key by which the options accept one.
void WebPageView::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kPageViewSetBackgroundColorMember, &WebPageView::SetBackgroundColor)
      .SetProperty(kContentPageKey, &WebPageView::GetWebPage)
      .Build();
}

namespace {

// Exports what GetConstructor returns, which CreateWithPreferences calls as well, so script and
// native creation both enter through New.
void InitializePageViewModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                              v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kPageViewExportKey,
              WebPageView::GetConstructor(context->GetIsolate()));
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterPageViewModule, kPageViewModule, InitializePageViewModule)

}  // namespace brivanel
