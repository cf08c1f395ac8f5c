#include "browser/extensions/extension_page_observer.h"
#include "browser/api/page/web_page.h"
#include "browser/page/autofill_frame_host.h"
#include "browser/page/print_manager.h"

#include <algorithm>
#include <utility>

#include <v8.h>

#include "browser/api/devtools/debugger.h"
#include "common/bindings/call_script.h"
#include "browser/api/session/session.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/app_lifecycle.h"
#include "browser/browser_client.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/page/page_services.h"
#include "browser/page/paint_capture_subscriber.h"
#include "browser/session_context.h"
#include "browser/session_script_settings.h"
#include "browser/ui/names.h"
#include "browser/api/page/page_input_watcher.h"
#include "browser/ui/owner_window_link.h"
#include "common/api/event_emitter_module.h"
#include "common/api/script_image.h"
#include "common/bindings/script_class.h"
#include "common/bindings/color_util.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/node_util.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/system_info.h"

namespace brivanel {

using platform::content::WebContents;

namespace {

// The address serves as the user data key; the value is not read.
const int kWebPageLinkKey = 0;
const platform::binding::WrapperInfo kConstructorTemplateKey{"WebPageConstructor"};
const platform::binding::WrapperInfo kIsDestroyedKey{"WebPageIsDestroyed"};

// Indexed by the numeric value of PageKind in both directions, so the order here must follow the
// enum.
constexpr std::string_view kKindTexts[] = {kPageKindBackgroundPage, kPageKindWindow,
                                           kPageKindBrowserView,    kPageKindRemote,
                                           kPageKindWebview,        kPageKindOffscreen};

// The session context behind a platform page's browser context: only a
// context of the map counts (there is no checked downcast).
SessionContext* SessionContextOf(platform::content::BrowserContext* context) {
  if (!context) return nullptr;
  for (auto& [key, session] : SessionContext::GetContextMap())
    if (static_cast<platform::content::BrowserContext*>(session.get()) == context)
      return session.get();
  // Null leaves the page without a session: GetSessionObject then answers null and ApplyUserAgent
  // does nothing.
  return nullptr;
}

void IsDestroyed(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(platform::binding::IsWrapperDestroyed(info.This()));
}

}  // namespace

std::string_view PageKindText(PageKind kind) {
  auto index = static_cast<size_t>(kind);
  // A value outside the table gives an empty text instead of a read past its end.
  return index < std::size(kKindTexts) ? kKindTexts[index] : std::string_view();
}

// Writes `kind` only on a match, so the caller's earlier value survives an unknown text; the
// options constructor relies on this to stay at kWindow.
bool PageKindFromText(std::string_view text, PageKind* kind) {
  for (size_t i = 0; i < std::size(kKindTexts); ++i) {
    if (kKindTexts[i] == text) {
      *kind = static_cast<PageKind>(i);
      return true;
    }
  }
  return false;
}

// ---- WebPageLink --------------------------------------------------------------

void WebPageLink::Attach(WebContents* contents, WebPage* page) {
  // The link holds a weak pointer, so contents that outlive their page lead to null rather than to
  // freed memory.
  contents->SetUserData(&kWebPageLinkKey,
                        std::unique_ptr<WebPageLink>(new WebPageLink(page->GetWeakPtr())));
}

WebPage* WebPageLink::Get(const WebContents* contents) {
  if (!contents) return nullptr;
  auto* link = static_cast<WebPageLink*>(contents->GetUserData(&kWebPageLinkKey));
  return link ? link->page_.get() : nullptr;
}

// ---- WebPageRegistry --------------------------------------------------------------

WebPageRegistry::WebPageRegistry() { pages_.max_load_factor(1.0f); }

WebPageRegistry& WebPageRegistry::Get() {
  // Allocated once and never deleted, so a page that ends late in process exit can still remove
  // itself.
  static WebPageRegistry* registry = new WebPageRegistry();
  return *registry;
}

int32_t WebPageRegistry::Add(WebPage* page) {
  // Ids only count up and are not handed out again; the check stops before the increment could
  // overflow.
  CHECK(next_id_ < INT32_MAX) << "page ids exhausted";
  int32_t id = next_id_++;
  pages_[id] = page;
  return id;
}

void WebPageRegistry::Remove(int32_t id) {
  // Erasing during an iteration could invalidate the iterator in use, so the id is parked in
  // removed_, sorted and without duplicates. Removing 7, 3 and 7 again leaves {3, 7}.
  if (iteration_depth_ > 0) {
    auto it = std::lower_bound(removed_.begin(), removed_.end(), id);
    if (it == removed_.end() || *it != id) removed_.insert(it, id);
    return;
  }
  pages_.erase(id);
}

bool WebPageRegistry::IsRemoved(int32_t id) const {
  return std::binary_search(removed_.begin(), removed_.end(), id);
}

WebPage* WebPageRegistry::Find(int32_t id) const {
  auto it = pages_.find(id);
  // A parked id still has its map entry, but the page behind it may be deleted already, so it
  // counts as absent.
  return it == pages_.end() || IsRemoved(id) ? nullptr : it->second;
}

// Gives a snapshot of raw pointers: a page deleted while the caller walks the result leaves a
// stale entry in it.
std::vector<WebPage*> WebPageRegistry::GetAll() const {
  std::vector<WebPage*> all;
  for (const auto& [id, page] : pages_)
    if (!IsRemoved(id)) all.push_back(page);
  return all;
}

WebPageRegistry::IterationScope::IterationScope() { ++Get().iteration_depth_; }

WebPageRegistry::IterationScope::~IterationScope() {
  WebPageRegistry& registry = Get();
  // Only the outermost scope erases the parked ids. With two nested scopes the inner one lowers
  // the depth from 2 to 1 and returns, since the outer walk is still using the map.
  if (--registry.iteration_depth_ > 0) return;
  for (int32_t id : registry.removed_) registry.pages_.erase(id);
  registry.removed_.clear();
}

// ---- WebPage: construction ------------------------------------------------------------

const platform::binding::WrapperInfo WebPage::kWrapperInfo{kWebPageClassName.data(),
                                                           &ScriptObjectBase::kWrapperInfo};

// Runs first in each constructor, setting defaults that options or preferences may then replace.
// The page can be found by id from here on, although its construction has not finished.
void WebPage::CommonStart(PageKind kind, std::string_view label) {
  kind_ = kind;
  guest_background_ = true;
  id_ = WebPageRegistry::Get().Add(this);
  in_registry_ = true;
  background_throttling_ = true;
  devtools_allowed_ = true;
  construction_label_ = label;
}

WebPage::WebPage(v8::Isolate* isolate, const ScriptDictionary& options) : isolate_(isolate) {
  CommonStart(PageKind::kWindow, kOptionsConstructionLabel);
  options.Get(kBackgroundThrottlingOption, &background_throttling_);
  std::string kind_text;
  if (options.Get(kPageKindOption, &kind_text)) PageKindFromText(kind_text, &kind_);
  options.Get(kGuestBackgroundOption, &guest_background_);
  bool offscreen = false;
  // Offscreen wins over the kind read above: a webview kind together with a true offscreen option
  // ends as kOffscreen.
  if (options.Get(kOffscreenOption, &offscreen) && offscreen) kind_ = PageKind::kOffscreen;
  v8::Local<v8::Value> embedder_value;
  if (options.Get(kEmbedderOption, &embedder_value)) {
    // The embedder is held weakly, so a guest neither keeps it alive nor dangles after it.
    if (WebPage* embedder = UnwrapNativeObject<WebPage>(isolate, embedder_value))
      embedder_ = embedder->GetWeakPtr();
  }
  options.Get(kDevToolsAllowedOption, &devtools_allowed_);
  bool show = true;
  options.Get(kShowOption, &show);

  // The session object given, else the partition's session, else the
  // default one (WebPage::New has refused anything else as the option).
  SessionContext* context = nullptr;
  v8::Local<v8::Value> session_value;
  if (options.Get(kSessionOption, &session_value)) {
    if (Session* session = Session::FromScriptValue(isolate, session_value))
      context = session->context();
  }
  if (!context) {
    std::string partition;
    options.Get(kPartitionOption, &partition);
    context = Session::ContextForPartition(partition);
  }

  WebContents::CreateParams params(context);
  params.renderer_flags = PagePreferences::RendererFlagsFromOptions(options);
  // The flags travel in the creation parameters, so kind_ must be settled before the contents are
  // made.
  if (kind_ == PageKind::kOffscreen) params.renderer_flags |= platform::content::kRendererFlagOffscreen;
  // Shared by both kinds of offscreen view below; the weak pointer drops paints that arrive after
  // the page has gone.
  auto paint = platform::base::BindRepeating(
      [](platform::base::WeakPtr<WebPage> page, const platform::ui::Rect& dirty,
         const platform::ui::Image& frame) {
        if (page) page->OnOffscreenPaint(dirty, frame);
      },
      GetWeakPtr());
  std::unique_ptr<WebContents> contents;
  if (kind_ == PageKind::kOffscreen) {
    std::string color_text;
    // True only when the colour option is present and parses to exactly 0; without the option the
    // test stops at false.
    bool transparent = options.Get(kBackgroundColorOption, &color_text) &&
                       ParseColorString(color_text) == 0;
    offscreen_view_ = std::make_unique<OffscreenContentsView>(transparent, paint);
    contents = WebContents::Create(params);
    offscreen_view_->SetWebContents(contents.get());
  } else if (kind_ == PageKind::kWebview) {
    contents = WebContents::Create(params);
    // A guest whose embedder is missing or already gone gets neither a delegate nor an offscreen
    // view.
    if (WebPage* embedder = embedder_.get()) {
      guest_delegate_ = std::make_unique<GuestPageDelegate>(embedder->web_contents(), this);
      // A guest inside an offscreen page paints through a view of its own while kind_ stays
      // kWebview.
      if (embedder->IsOffscreen()) {
        offscreen_view_ = std::make_unique<OffscreenContentsView>(false, paint);
        offscreen_view_->SetWebContents(contents.get());
      }
    }
  } else {
    // The stand-in's pages have no visibility of their own: the show
    // option matters to the window.
    contents = WebContents::Create(params);
  }
  InitFromContents(std::move(contents), context, options);
}

WebPage::WebPage(v8::Isolate* isolate, WebContents* contents) : isolate_(isolate) {
  CommonStart(PageKind::kRemote, kExistingConstructionLabel);
  Observe(contents);
  event_router_ = std::make_unique<PageEventRouter>(contents, this);
  StartInputWatcher();
  browser_context_ = SessionContextOf(contents->GetBrowserContext());
  ApplyUserAgent(contents);
  WebPageLink::Attach(contents, this);
  InitZoomController(ScriptDictionary());
  PrintManager::CreateForWebContents(contents);
  AutofillFrameHostMap::CreateForWebContents(contents);
  ExtensionPageObserver::CreateForWebPage(contents);
}

WebPage::WebPage(v8::Isolate* isolate, std::unique_ptr<WebContents> contents, PageKind kind)
    : isolate_(isolate) {
  // An extension's background page is a page of its own kind, whatever
  // its maker asked.
  if (contents->GetExtensionViewType() == WebContents::kExtensionViewTypeBackgroundPage)
    kind = PageKind::kBackgroundPage;
  CommonStart(kind, kNewContentsConstructionLabel);
  // A child's options are the ones its opener set for it, kept with its
  // preferences.
  if (const PagePreferences* preferences = PagePreferences::FromWebPage(contents.get())) {
    if (std::optional<bool> throttling = preferences->options().FindBool(kBackgroundThrottlingOption))
      background_throttling_ = *throttling;
  }
  SessionContext* context = SessionContextOf(contents->GetBrowserContext());
  InitFromContents(std::move(contents), context, ScriptDictionary());
}

// Switches observation from one platform page to another. The old one is left first if it still
// lives, and null only detaches, after which web_contents() gives null.
void WebPage::Observe(WebContents* contents) {
  if (WebContents* old = observed_.get()) old->RemoveObserver(this);
  observed_ = {};
  if (!contents) return;
  contents->AddObserver(this);
  observed_ = contents->GetWeakPtr();
}

void WebPage::InitFromContents(std::unique_ptr<WebContents> contents, SessionContext* context,
                               const ScriptDictionary& options) {
  WebContents* raw = contents.get();
  InitDevToolsHost(std::move(contents), context, kind_ == PageKind::kWebview);
  InitRendererPreferences(raw);
  if (!PagePreferences::FromWebPage(raw)) {
    WebPage* embedder = kind_ == PageKind::kWebview ? embedder_.get() : nullptr;
    PagePreferences::Create(raw, options, embedder ? embedder->web_contents() : nullptr);
  }
  InitZoomController(options);
  PrintManager::CreateForWebContents(raw);
  AutofillFrameHostMap::CreateForWebContents(raw);
  ExtensionPageObserver::CreateForWebPage(raw);
  ApplyUserAgent(raw);
  if (kind_ == PageKind::kWebview) {
    if (WebPage* embedder = embedder_.get()) {
      if (HostWindow* window = OwnerWindowLink::Get(embedder->web_contents()))
        SetOwnerWindowForContents(raw, window);
    }
  }
  WebPageLink::Attach(raw, this);
}

v8::Local<v8::Value> WebPage::GetSessionObject(v8::Isolate* isolate) const {
  v8::Local<v8::Object> session;
  if (browser_context_ && Session::CreateFrom(isolate, browser_context_).ToLocal(&session))
    return session;
  return v8::Null(isolate);
}

// Made on first read and cached, so later reads give the same object. A failure answers null
// without being cached, and the next read tries again.
v8::Local<v8::Value> WebPage::GetDebugger(v8::Isolate* isolate) {
  if (debugger_.IsEmpty()) {
    v8::Local<v8::Object> debugger;
    if (!Debugger::Create(isolate, web_contents()).ToLocal(&debugger)) return v8::Null(isolate);
    debugger_.Reset(isolate, debugger);
  }
  return debugger_.Get(isolate);
}

void WebPage::InitDevToolsHost(std::unique_ptr<WebContents> contents, SessionContext* context,
                               bool guest) {
  WebContents* raw = contents.get();
  browser_context_ = context;
  // The page's session has its object from now on (made, and announced to
  // the application, when the session had none yet; it keeps itself
  // alive). A page made for the renderer (a child window) is made outside
  // any script context: its session object comes when first read.
  if (context && isolate_ && isolate_->InContext()) {
    v8::HandleScope scope(isolate_);
    (void)Session::CreateFrom(isolate_, context);
  }
  Observe(raw);
  event_router_ = std::make_unique<PageEventRouter>(raw, this);
  StartInputWatcher();
  raw->SetDelegate(this);
  const PagePreferences* preferences = PagePreferences::FromWebPage(raw);
  offscreen_flag_ = preferences && preferences->offscreen();
  devtools_host_ = std::make_unique<DevToolsEmbedder>(std::move(contents),
                                                      context ? context->prefs() : nullptr, guest);
  devtools_host_->SetDelegate(this);
}

// Builds the accepted languages with the application locale first and its repeat skipped. Locale
// "fr" with preferred languages "en" and "fr" grows "fr,", then "fr,en,", and ends as "fr,en".
void WebPage::InitRendererPreferences(WebContents* contents) {
  const std::string locale = BrowserClient::GetApplicationLocale();
  std::string languages;
  if (!locale.empty()) languages = locale + ",";
  for (const std::string& language : platform::content::GetPreferredLanguages())
    if (language != locale) languages += language + ",";
  // With no locale and no preferred language the text is empty, and pop_back on an empty string is
  // undefined.
  if (!languages.empty()) languages.pop_back();
  contents->GetMutableRendererPrefs()->accept_languages = languages;
}

void WebPage::InitZoomController(const ScriptDictionary& options) {
  WebContents* contents = web_contents();
  if (!contents) return;
  zoom_controller_ = PageZoomController::GetOrCreate(contents);
  double factor = 0;
  // The constructors for existing contents pass an empty dictionary, which must not be read; their
  // default zoom factor is left alone.
  if (!options.IsEmpty() && options.Get(kZoomFactorOption, &factor))
    zoom_controller_->SetDefaultZoomFactor(factor);
}

void WebPage::ApplyUserAgent(WebContents* contents) {
  if (browser_context_) contents->SetUserAgentOverride(browser_context_->GetUserAgent());
}

// ---- Lookups and wrappers ------------------------------------------------------------

WebPage* WebPage::FromContents(const WebContents* contents) { return WebPageLink::Get(contents); }

// Lists the session's preload scripts first and the page's own last.
std::vector<platform::base::FilePath> WebPage::GetPreloadPaths(const WebContents* contents) {
  std::vector<platform::base::FilePath> paths;
  if (!contents) return paths;
  if (contents->GetBrowserContext())
    paths = SessionScriptSettings::CollectPreloadScripts(contents->GetBrowserContext());
  // The page's own preferences keep an absolute path only.
  if (const PagePreferences* preferences = PagePreferences::FromWebPage(contents)) {
    if (preferences->preload()) paths.push_back(*preferences->preload());
  }
  return paths;
}

WebPage* WebPage::FromId(int32_t id) { return WebPageRegistry::Get().Find(id); }

std::vector<WebPage*> WebPage::GetAll() { return WebPageRegistry::Get().GetAll(); }

// Builds the template once per isolate and returns the cached one afterwards, so the constructor
// and CreateWrapper share a single prototype.
v8::Local<v8::FunctionTemplate> WebPage::GetConstructorTemplate(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(&kConstructorTemplateKey);
  if (!constructor.IsEmpty()) return constructor;
  constructor = v8::FunctionTemplate::New(isolate, &ConstructCallback<&WebPage::New>);
  constructor->SetClassName(platform::binding::StringToSymbol(isolate, kWebPageClassName));
  // Gives pages the emitter's methods, among them the one EmitDecorated calls by name.
  constructor->Inherit(GetEventEmitterTemplate(isolate));
  // The internal fields hold the wrapper's native pointer, which OnContentsDestroyed later clears;
  // instances get their field count from this template.
  constructor->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  v8::Local<v8::FunctionTemplate> is_destroyed = data->GetFunctionTemplate(&kIsDestroyedKey);
  if (is_destroyed.IsEmpty()) {
    is_destroyed = v8::FunctionTemplate::New(isolate, &IsDestroyed);
    data->SetFunctionTemplate(&kIsDestroyedKey, is_destroyed);
  }
  constructor->PrototypeTemplate()->Set(
      platform::binding::StringToSymbol(isolate, kIsDestroyedMethodName), is_destroyed);
  BuildPrototype(isolate, constructor->PrototypeTemplate());
  data->SetFunctionTemplate(&kConstructorTemplateKey, constructor);
  return constructor;
}

v8::MaybeLocal<v8::Object> WebPage::CreateWrapper(v8::Isolate* isolate) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> wrapper;
  // From the instance template, not the constructor: the constructor's
  // callback makes a page of its own from script's options.
  if (context.IsEmpty() ||
      !GetConstructorTemplate(isolate)->InstanceTemplate()->NewInstance(context).ToLocal(&wrapper))
    return {};
  // Binding calls the wrapper's initialisation method; what it throws does
  // not undo the page.
  InitWith(isolate, wrapper);
  // Handles made in this scope die with it; Escape moves the result to the caller's scope.
  return scope.Escape(wrapper);
}

// An existing wrapper is returned even while the page is ending, but no new one is made then. An
// empty result may also mean that no script context was entered.
v8::MaybeLocal<v8::Object> WebPage::GetOrCreateWrapper(v8::Isolate* isolate) {
  v8::Local<v8::Object> wrapper;
  if (GetWrapper(isolate).ToLocal(&wrapper)) return wrapper;
  if (contents_destroyed_ || ending_) return {};
  return CreateWrapper(isolate);
}

WebPage::Wrapped WebPage::FromOrCreate(v8::Isolate* isolate, WebContents* contents) {
  if (!contents) return {};
  WebPage* page = FromContents(contents);
  // Contents without a page object get one of kind kRemote, which does not own them.
  if (!page) page = new WebPage(isolate, contents);
  v8::Local<v8::Object> wrapper;
  // A page made here without a wrapper is left to the exit cleanup.
  if (!page->GetOrCreateWrapper(isolate).ToLocal(&wrapper)) return {};
  return {wrapper, page};
}

WebContents* WebPage::web_contents() const { return observed_.get(); }

void WebPage::PinWrapper() {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (GetOrCreateWrapper(isolate_).ToLocal(&wrapper)) pinned_wrapper_.Reset(isolate_, wrapper);
}

// ---- Owner window ----------------------------------------------------------------

void WebPage::SetOwnerWindow(HostWindow* window) {
  WebContents* inspected = devtools_host_ ? devtools_host_->GetInspectedContents() : nullptr;
  SetOwnerWindowForContents(inspected, window);
}

void WebPage::SetOwnerWindowForContents(WebContents* contents, HostWindow* window) {
  // The old window drops this page before the new one takes it, so the page is not a throttling
  // source of two windows at once.
  if (HostWindow* old = owner_window_.get()) old->RemoveThrottlingSource(this);
  // The link names one window: a page moving to another window must not
  // keep naming the old one, so the old link goes first.
  OwnerWindowLink::Remove(contents);
  if (window) {
    // Held weakly: the window may go before the page, and later uses check for null.
    owner_window_ = window->GetWeakPtr();
    OwnerWindowLink::Attach(contents, window);
    window->AddThrottlingSource(this);
  } else {
    owner_window_ = {};
  }
  if (IsOffscreen() && offscreen_view_) offscreen_view_->SetOwnerWindow(window);
}

void WebPage::AdoptOwnerOf(WebPage* other) {
  WebContents* theirs = other->web_contents();
  HostWindow* window = theirs ? OwnerWindowLink::Get(theirs) : nullptr;
  if (window && !window->IsClosed()) {
    WebContents* inspected = devtools_host_ ? devtools_host_->GetInspectedContents() : nullptr;
    SetOwnerWindowForContents(inspected, window);
  }
  WebContents* contents = web_contents();
  platform::content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (main && main->GetRenderWidgetHost()) {
    platform::content::RenderWidgetHostView* view = main->GetRenderWidgetHost()->GetView();
    view->Hide();
    view->Show();
  }
}

void WebPage::SetBackgroundThrottling(bool allowed) {
  background_throttling_ = allowed;
  if (HostWindow* window = owner_window_.get()) window->UpdateThrottlingState();
  WebContents* contents = web_contents();
  if (!contents) return;
  ApplyBackgroundThrottling(contents->GetPrimaryMainFrame(), allowed);
  // A hidden page must not wait for a show to stop being throttled.
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  if (main && main->GetRenderWidgetHost() && !contents->IsVisible()) contents->ShowMainWidgetOnly();
}

// The two switches have opposite senses: `allowed` true passes false to the widget's disable
// switch and true to the scheduler. Without a main frame or widget nothing is applied, though
// SetBackgroundThrottling has stored the wish.
void WebPage::ApplyBackgroundThrottling(platform::content::RenderFrameHost* main, bool allowed) {
  if (!main || !main->GetRenderWidgetHost()) return;
  main->GetRenderWidgetHost()->SetDisableHiddenThrottling(!allowed);
  main->GetRenderViewHost()->SetSchedulerThrottling(allowed);
}

void WebPage::OnOffscreenPaint(const platform::ui::Rect& dirty, const platform::ui::Image& frame) {
  // A paint before script holds a wrapper has no listener to reach, so it is dropped before an
  // image is made.
  if (!HasWrapper()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapperAndContext(&wrapper, &context))
    return;
  v8::Context::Scope context_scope(context);
  ScriptImage::Created image = ScriptImage::Create(isolate_, frame);
  if (image.wrapper.IsEmpty()) return;
  Emit(kPagePaintEvent, dirty, v8::Local<v8::Value>(image.wrapper));
}

// ---- Page events --------------------------------------------------------------

namespace {

// A frame as a details dictionary carries it: read as the frame's object
// while the frame lives, undefined once it has gone (or for none).
std::optional<FrameIds> ToFrameIds(const PageFrameIds& ids) {
  // Value-initialised ids stand for no frame.
  if (ids == PageFrameIds{}) return std::nullopt;
  return FrameIds{ids.process_id, ids.routing_id};
}

v8::Local<v8::Value> FrameDetailsToV8(v8::Isolate* isolate, const PageFrameIds& ids) {
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  (void)ScriptDictionary(isolate, details).SetGetter(kFrameCreatedFrameKey, ToFrameIds(ids));
  return details;
}

// Visitor that turns one event value into a script value. The plain overloads win over the
// template on an exact match, so null, process details, frame ids and text take their own paths
// and other types fall through to the general conversion.
struct PageEventValueConverter {
    v8::Isolate* isolate;
    v8::Local<v8::Value> operator()(std::nullptr_t) const { return v8::Null(isolate); }
    v8::Local<v8::Value> operator()(const RenderProcessGoneDetails& gone) const {
      v8::Local<v8::Context> context = isolate->GetCurrentContext();
      v8::Local<v8::Object> details = v8::Object::New(isolate);
      details
          ->Set(context, platform::binding::StringToSymbol(isolate, kProcessGoneReasonKey),
                platform::binding::ConvertToV8(isolate, gone.reason))
          .Check();
      details
          ->Set(context, platform::binding::StringToSymbol(isolate, kProcessGoneExitCodeKey),
                v8::Integer::New(isolate, gone.exit_code))
          .Check();
      return details;
    }
    v8::Local<v8::Value> operator()(const PageFrameIds& ids) const {
      return FrameDetailsToV8(isolate, ids);
    }
    v8::Local<v8::Value> operator()(const std::u16string& text) const {
      return platform::binding::ConvertToV8(isolate, text);
    }
    template <typename T>
    v8::Local<v8::Value> operator()(const T& plain) const {
      return platform::binding::ConvertToV8(isolate, plain);
    }
};

v8::Local<v8::Value> PageEventValueToV8(v8::Isolate* isolate, const PageEventValue& value) {
  return std::visit(PageEventValueConverter{isolate}, value);
}

void SetEventProperty(v8::Isolate* isolate, v8::Local<v8::Object> event, std::string_view key,
                      v8::Local<v8::Value> value) {
  // Check ends the process if the property cannot be set, so this suits the freshly made event
  // objects it is given, not objects that script could have frozen.
  event->Set(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key), value)
      .Check();
}

}  // namespace

// Common path of the page events. It makes an event object, lets `decorate` add properties before
// a listener can see it, then calls the wrapper's emit method with the name, the event and the
// values from `make`. True means a listener prevented the default; false also covers an event that
// could not be sent.
template <typename Decorate>
bool WebPage::EmitDecorated(std::string_view name, Decorate&& decorate,
                            const EventArgumentsMaker& make) {
  if (ending_ || contents_destroyed_ || !HasWrapper()) return false;
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // Listeners must run in the context that made the wrapper, whichever context is current when the
  // platform notifies.
  if (!GetWrapper(isolate).ToLocal(&wrapper) || !wrapper->GetCreationContext().ToLocal(&context))
    return false;
  v8::Context::Scope context_scope(context);
  ScriptEvent::Handle event = ScriptEvent::Create(isolate);
  if (!event.event) return false;
  decorate(isolate, event.wrapper);
  std::vector<v8::Local<v8::Value>> argv;
  argv.push_back(platform::binding::StringToV8(isolate, name));
  argv.push_back(event.wrapper);
  for (v8::Local<v8::Value> value : make(isolate)) {
    // A value that could not be made cancels the whole event, so listeners do not get shifted or
    // missing arguments.
    if (value.IsEmpty()) return false;
    argv.push_back(value);
  }
  {
    // The deferral outlives the notice scope: a deletion that a listener
    // asked for happens only after this page's counters are done with.
    DeferDestroyScope defer(this);
    NoticeScope notice(this);
    CallObjectMethod(isolate, wrapper, kEmitMethodName.data(), std::move(argv));
  }
  // The page may be gone; the event's wrapper is held by this scope.
  return event.event->IsDefaultPrevented();
}

namespace {

void NoDecoration(v8::Isolate*, v8::Local<v8::Object>) {}

// The page event values as script values.
WebPage::EventArgumentsMaker ArgumentsOf(const PageEventArgs& args) {
  // The maker refers to `args` without copying, so it must run while they live. The callers here
  // use it within one full expression, which keeps even a temporary list alive until the emit is
  // over.
  return [&args](v8::Isolate* isolate) {
    std::vector<v8::Local<v8::Value>> values;
    values.reserve(args.size());
    for (const PageEventValue& value : args) values.push_back(PageEventValueToV8(isolate, value));
    return values;
  };
}

}  // namespace

bool WebPage::HasEventListeners(std::string_view name) const {
  if (ending_ || contents_destroyed_ || !HasWrapper()) return false;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate_).ToLocal(&wrapper)) return false;
  return HasScriptListeners(isolate_, wrapper, name);
}

bool WebPage::EmitBuiltEvent(std::string_view name, const EventArgumentsMaker& make) {
  return EmitDecorated(name, NoDecoration, make);
}

bool WebPage::EmitPageEvent(std::string_view name, const PageEventArgs& args) {
  return EmitDecorated(name, NoDecoration, ArgumentsOf(args));
}

bool WebPage::EmitPageNavigationEvent(std::string_view name, const NavigationEventInfo& info) {
  // The same facts go out twice: as positional arguments in this order and as properties of the
  // event object.
  const PageEventArgs args = {info.url, info.is_same_document, info.is_main_frame,
                              info.frame.process_id, info.frame.routing_id};
  // Capturing by reference works because EmitDecorated runs the decoration before it returns.
  return EmitDecorated(name, [&info](v8::Isolate* isolate, v8::Local<v8::Object> event) {
    SetEventProperty(isolate, event, kNavigationUrlKey,
                     platform::binding::ConvertToV8(isolate, info.url));
    SetEventProperty(isolate, event, kNavigationSameDocumentKey,
                     v8::Boolean::New(isolate, info.is_same_document));
    SetEventProperty(isolate, event, kNavigationMainFrameKey,
                     v8::Boolean::New(isolate, info.is_main_frame));
    // The frames resolve on each read; no initiator is undefined.
    ScriptDictionary dict(isolate, event);
    (void)dict.SetGetter(kNavigationFrameKey, ToFrameIds(info.frame));
    if (info.initiator) (void)dict.SetGetter(kNavigationInitiatorKey, ToFrameIds(*info.initiator));
    else SetEventProperty(isolate, event, kNavigationInitiatorKey, v8::Undefined(isolate));
  }, ArgumentsOf(args));
}

// The state is a property of the event only; no positional argument follows the event.
void WebPage::EmitAudioStateEvent(bool audible) {
  EmitDecorated(
      kPageAudioStateEvent,
      [audible](v8::Isolate* isolate, v8::Local<v8::Object> event) {
        SetEventProperty(isolate, event, kPageAudibleKey, v8::Boolean::New(isolate, audible));
      },
      ArgumentsOf({}));
}

void WebPage::EmitLoadWarning(const std::string& message) {
  if (ending_ || contents_destroyed_ || !HasWrapper()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetWrapperAndContext(&wrapper, &context))
    return;
  v8::Context::Scope context_scope(context);
  // Raising a warning can run script; a Destroy called from it sees the notice and posts the
  // deletion.
  NoticeScope notice(this);
  EmitProcessWarningInCurrentEnvironment(message, kLoadFailedWarningType);
}

void WebPage::NotifyTitleUpdated(const std::u16string& title, bool explicit_set) {
  if (ending_) return;
  // An observer may call Destroy; the scope turns that into a posted deletion, so the list is not
  // freed during the walk.
  NoticeScope notice(this);
  for (WebPageObserver& observer : observers_) observer.OnPageTitleUpdated(title, explicit_set);
}

void WebPage::NotifyOverlayRectChanged() {
  if (ending_) return;
  NoticeScope notice(this);
  if (HostWindow* window = owner_window_.get()) window->NotifyOverlayRectChanged();
}

// ---- Background and focus ----------------------------------------------------------

uint32_t WebPage::DefaultBackgroundColor() const {
  // A guest with its background option on and any browser view are transparent; a guest with the
  // option off is opaque like the remaining kinds.
  const bool shows_behind =
      (kind_ == PageKind::kWebview && guest_background_) || kind_ == PageKind::kBrowserView;
  return shows_behind ? kTransparentBackground : kOpaqueBackground;
}

// No colour means a return to the default for the page's kind, not that the present colour is
// kept.
void WebPage::SetBackgroundColor(std::optional<uint32_t> color) {
  if (WebContents* contents = web_contents())
    ApplyPageBackground(contents, color.value_or(DefaultBackgroundColor()));
}

bool WebPage::TakeFocus(WebContents* source, bool reverse) {
  // A guest is embedded in its embedder's page: focus moves on there.
  return WrapFocusInPage(source, reverse, kind_ == PageKind::kWebview);
}

// ---- Ending ---------------------------------------------------------------------

void WebPage::Destroy() {
  if (ending_) return;
  // Set before the deletion itself, so a second call returns early, events through EmitDecorated
  // stop and no new wrapper is made while a posted task waits.
  ending_ = true;
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Guests, and any page during application shutdown, are deleted within the call; other pages
  // wait for a task, so the calling code finishes first.
  bool at_once = (lifecycle && lifecycle->is_shutting_down()) || kind_ == PageKind::kWebview;
  // Inside a notice of the platform page, deleting would free the page
  // under the code that notifies: post instead.
  if (at_once && !in_notice()) {
    DeleteNow();
    return;
  }
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(
                     [](platform::base::WeakPtr<WebPage> page) {
                       if (page) page->DeleteNow();
                     },
                     GetWeakPtr()));
}

void WebPage::DeleteNow() {
  // Set here as well, because this can be reached without Destroy.
  ending_ = true;
  // An emit under way on this page defers the deletion to its end.
  ScriptObjectBase::Destroy();
}

void WebPage::WebContentsDestroyed() {
  // A listener of the destroyed event may call Destroy; the scope makes that a posted deletion
  // instead of one under the platform's notification.
  NoticeScope notice(this);
  OnContentsDestroyed();
}

void WebPage::OnContentsDestroyed() {
  if (in_registry_) {
    WebPageRegistry::Get().Remove(id_);
    in_registry_ = false;
  }
  if (contents_destroyed_) return;
  contents_destroyed_ = true;
  Observe(nullptr);
  // Nothing of the platform page reaches script after its end.
  event_router_.reset();
  input_watcher_.reset();
  if (guest_delegate_) guest_delegate_->StopObservingEmbedderZoom();
  if (!HasWrapper()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate_).ToLocal(&wrapper)) return;
  // Script sees a destroyed object from now on; the wrapper still keeps
  // the native side until it is collected or destroyed.
  wrapper->SetAlignedPointerInInternalField(platform::binding::kWrapperNativePointer, nullptr);
  EmitInContext(kPageDestroyedEvent);
}

WebPage::~WebPage() {
  ending_ = true;
  // The front end goes with its page; the ending page hears nothing more
  // of it.
  if (devtools_host_) {
    devtools_host_->SetDelegate(nullptr);
    devtools_host_->CloseFrontEnd();
  }
  front_end_page_.Reset();
  if (HostWindow* window = owner_window_.get()) window->RemoveThrottlingSource(this);
  if (devtools_host_) EmitInContext(kPageWillDestroyEvent);
  // The destroyed event comes while the platform page still exists, not
  // from inside its destruction.
  OnContentsDestroyed();
  for (WebPageObserver& observer : observers_) observer.OnWebPageDestroyed(this);
  weak_factory_.InvalidateWeakPtrs();
  if (devtools_host_) {
    if (WebContents* contents = devtools_host_->GetInspectedContents())
      contents->SetDelegate(nullptr);
  }
  devtools_host_.reset();
  frame_subscription_.reset();
  offscreen_view_.reset();
  guest_delegate_.reset();
  pinned_wrapper_.Reset();
}

}  // namespace brivanel
