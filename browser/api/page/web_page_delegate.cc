// The page's answers to its platform page's delegate questions: window
// opening, console lines, before-unload answers, bounds and activation
// requests, the URL under the pointer, keys, zoom gestures, hangs, the
// size notice, HTML full screen with the owner window, lock and media
// requests, and the draggable area of a frameless window.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/page/child_window_tracker.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_bindings.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/page/guest_page_registry.h"
#include "browser/page/file_chooser_runner.h"
#include "browser/page/page_permission_helper.h"
#include "browser/page/page_services.h"
#include "browser/ui/draggable_region.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/request_body_converter.h"
#include "common/bindings/input_event_converter.h"
#include "platform/binding/converter.h"
#include "platform/content/navigation_controller.h"

namespace brivanel {

namespace content = platform::content;

namespace {

// Runs `emit` (which emits on `page`) in the page's wrapper context, inside
// a notice of the platform page; false when the page cannot emit.
template <typename EmitFn>
bool EmitOnPage(WebPage* page, EmitFn&& emit) {
  // Returning false here reads as "not prevented" to the callers, so a page that is ending, or
  // that has no script object, lets the platform's default go ahead.
  if (page->is_ending() || !page->web_contents() || !page->HasWrapper()) return false;
  v8::Isolate* isolate = page->isolate();
  // These calls come from the platform and not from script, so there may be no handle scope or
  // entered context; both are set up before a value is created.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!page->GetWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context))
    return false;
  v8::Context::Scope context_scope(context);
  // Declared last so that it is released first, while the wrapper's context is still entered.
  WebPage::NoticeScope notice(page);
  // Passes on what the emit returned, which callers take as whether a listener prevented the
  // default. A listener may have destroyed the page by now, so callers that go on to use it check
  // a weak pointer first.
  return emit(isolate);
}

v8::Local<v8::Value> Text(v8::Isolate* isolate, std::string_view text) {
  return platform::binding::StringToV8(isolate, text);
}

}  // namespace

// ---- New windows ---------------------------------------------------------------

bool WebPage::IsWebContentsCreationOverridden(content::WebContents* source,
                                              const content::CreateNewWindowParams& params) {
  // A listener that prevents the event makes this true, telling the platform not to create the
  // window itself. If it is false, creation goes on, and the two hooks below record the child and
  // then hand it over.
  return EmitOnPage(this, [&](v8::Isolate* isolate) {
    return Emit(kPageChildWindowCheckEvent, Text(isolate, params.target_url.possibly_invalid_spec()),
                Text(isolate, params.frame_name), Text(isolate, params.raw_features),
                WindowOpenDispositionToV8(isolate, static_cast<int>(params.disposition)),
                ReferrerToV8(isolate, params.referrer), RequestBodyHandleToV8(isolate, params.body));
  });
}

void WebPage::WebContentsCreated(content::WebContents* source, int, int,
                                 const content::CreateNewWindowParams& params,
                                 content::WebContents* new_contents) {
  // The record is what the hand-over below looks for, and its absence there means the contents did
  // not come through this hook.
  ChildPageTracker::Record(new_contents, params);
  // The next child options serve this child only.
  v8::HandleScope scope(isolate_);
  // Taking the options also clears them, so a second window opened later starts from an empty
  // dictionary unless script stores new ones.
  v8::Local<v8::Object> options = TakeNextChildOptions(isolate_);
  ScriptDictionary dictionary =
      options.IsEmpty() ? ScriptDictionary() : ScriptDictionary(isolate_, options);
  // Done with an empty dictionary too, so the child has a preferences object before its page
  // object is built.
  PagePreferences::Create(new_contents, dictionary);
}

void WebPage::AddNewContents(content::WebContents* source,
                             std::unique_ptr<content::WebContents> new_contents,
                             const platform::base::Url&, content::WindowOpenDisposition disposition,
                             const content::WindowFeatures& features, bool user_gesture,
                             bool*) {
  content::WebContents* raw = new_contents.get();
  const ChildPageTracker* tracker = ChildPageTracker::Get(raw);
  // Only children made through the creation hooks above are handed over;
  // anything else is not this page's to show.
  if (!tracker || ending_) return;
  const platform::base::Url url = tracker->url();
  const std::string frame_name = tracker->frame_name();
  const content::Referrer referrer = tracker->referrer();
  const std::string raw_features = tracker->raw_features();
  const std::shared_ptr<platform::net::ResourceRequestBody> body = tracker->body();
  // A guest's window is a guest of the same embedder (its page made by the
  // guest's delegate); any other page's a window page.
  WebPage* embedder = kind_ == PageKind::kWebview && guest_delegate_ ? embedder_.get() : nullptr;
  auto* child = embedder ? new WebPage(isolate_, std::move(new_contents), PageKind::kWebview, embedder)
                         : new WebPage(isolate_, std::move(new_contents), PageKind::kWindow);
  platform::base::WeakPtr<WebPage> kept = child->GetWeakPtr();
  {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context;
    v8::Local<v8::Object> wrapper;
    if (GetWrapper(isolate_).ToLocal(&wrapper) && wrapper->GetCreationContext().ToLocal(&context)) {
      v8::Context::Scope context_scope(context);
      child->GetOrCreateWrapper(isolate_);
    }
  }
  if (!kept) return;
  if (content::RenderFrameHost* main = raw->GetPrimaryMainFrame()) {
    if (main->GetView()) {
      const PagePreferences* preferences = PagePreferences::FromWebPage(raw);
      child->SetBackgroundColor(preferences ? preferences->background_color() : std::nullopt);
    }
    if (!child->GetBackgroundThrottling()) ApplyBackgroundThrottling(main, false);
  }
  const bool prevented = EmitOnPage(this, [&](v8::Isolate* isolate) {
    v8::Local<v8::Object> child_wrapper;
    v8::Local<v8::Value> child_value = v8::Null(isolate);
    if (kept && kept->GetWrapper(isolate).ToLocal(&child_wrapper)) child_value = child_wrapper;
    return Emit(kPageNewContentsEvent, child_value,
                WindowOpenDispositionToV8(isolate, static_cast<int>(disposition)), user_gesture,
                features.x, features.y, features.width, features.height,
                Text(isolate, url.possibly_invalid_spec()), Text(isolate, frame_name),
                ReferrerToV8(isolate, referrer), Text(isolate, raw_features),
                RequestBodyHandleToV8(isolate, body));
  });
  if (prevented && kept) kept->Destroy();
}

content::WebContents* WebPage::OpenURLFromTab(content::WebContents* source,
                                              const content::OpenURLParams& params) {
  // Only a current-tab request loads in this page. The other dispositions become an event for
  // script to act on, and the null result says that no contents were opened here.
  if (params.disposition == content::WindowOpenDisposition::kCurrentTab) {
    content::WebContents* contents = web_contents();
    if (ending_ || !contents) return nullptr;
    content::LoadURLParams load(params.url);
    load.referrer = params.referrer;
    load.transition_type = params.transition;
    load.extra_headers = params.extra_headers;
    load.is_renderer_initiated = params.is_renderer_initiated;
    load.has_user_gesture = params.user_gesture;
    // The body and the POST load type are set together, so a request without a body keeps the
    // default load type.
    if (params.post_data) {
      load.load_type = content::LoadURLType::kHttpPost;
      load.post_data = params.post_data;
    }
    contents->GetController().LoadURLWithParams(load);
    return contents;
  }
  // The two empty texts stand for the frame name and the window features, which are not passed on
  // from this kind of request.
  EmitBrowserClientEvent(params.url, "", params.disposition, "", params.referrer, params.post_data);
  return nullptr;
}

void WebPage::EmitBrowserClientEvent(const platform::base::Url& target_url,
                                     const std::string& frame_name,
                                     content::WindowOpenDisposition disposition,
                                     const std::string& features,
                                     const content::Referrer& referrer,
                                     const std::shared_ptr<platform::net::ResourceRequestBody>& body) {
  // The result is dropped: preventing this event changes nothing, as there is no default action to
  // hold back.
  EmitOnPage(this, [&](v8::Isolate* isolate) {
    return Emit(kPageOpenWindowEvent, Text(isolate, target_url.possibly_invalid_spec()),
                Text(isolate, frame_name),
                WindowOpenDispositionToV8(isolate, static_cast<int>(disposition)),
                Text(isolate, features), ReferrerToV8(isolate, referrer),
                RequestBodyHandleToV8(isolate, body));
  });
}

// ---- Console, unload, bounds, target URL ------------------------------------------

bool WebPage::DidAddMessageToConsole(content::WebContents* source, int32_t level,
                                     const std::u16string& message, int32_t line,
                                     const std::u16string& source_id) {
  // True when a listener prevented the event, so the platform is told the message was dealt with
  // here. Without listeners or a wrapper it is false.
  return EmitOnPage(this, [&](v8::Isolate*) {
    return Emit(kPageConsoleEvent, level, message, line, source_id);
  });
}

void WebPage::BeforeUnloadFired(content::WebContents* source, bool proceed,
                                bool* proceed_to_fire_unload) {
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  // The handlers' answer is only reported to the listener and does not decide. With proceed false
  // and nobody preventing, prevented is false and the platform is told to go on; with proceed true
  // and a listener preventing, the page stays.
  const bool prevented = EmitOnPage(
      this, [&](v8::Isolate*) { return Emit(kPageBeforeUnloadAnswerEvent, proceed); });
  *proceed_to_fire_unload = !prevented;
  // The page stays only when a listener kept it: then whoever asked for
  // the close (a window, a pending quit) must hear it was refused, or it
  // waits for ever. A page that goes anyway refuses nothing, even when its
  // handlers said no: its window goes too, and a pending quit with it.
  if (self && prevented) {
    for (WebPageObserver& observer : observers_) observer.OnCloseRefused();
  }
}

void WebPage::SetContentsBounds(content::WebContents* source, const platform::ui::Rect& bounds) {
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  const bool prevented = EmitOnPage(
      this, [&](v8::Isolate*) { return Emit(kPageBoundsRequestEvent, bounds); });
  // The weak pointer is tested before the member: if the listener destroyed the page, reading the
  // ending flag would touch freed memory. A prevented request does not reach the observers.
  if (prevented || !self || ending_) return;
  NoticeScope notice(this);
  for (WebPageObserver& observer : observers_) observer.OnContentBoundsRequested(bounds);
}

void WebPage::ActivateContents(content::WebContents* contents) {
  // Unlike a bounds request, this one has no script event, so a listener cannot hold it back; the
  // observers are told directly.
  if (ending_) return;
  NoticeScope notice(this);
  for (WebPageObserver& observer : observers_) observer.OnContentsActivationRequested();
}

void WebPage::UpdateTargetURL(content::WebContents* source, const platform::base::Url& url) {
  EmitOnPage(this, [&](v8::Isolate* isolate) {
    return Emit(kPageTargetUrlEvent, Text(isolate, url.possibly_invalid_spec()));
  });
}

// ---- Keys, zoom, hangs, size ---------------------------------------------------------

bool WebPage::HandleKeyboardEvent(content::WebContents* source,
                                  const platform::ui::NativeKeyboardEvent& event) {
  // A webview's keys are its outermost embedder's window's to handle.
  WebPage* page = this;
  while (page->kind() == PageKind::kWebview && page->embedder()) page = page->embedder();
  // The forwarding setting is read from the contents that got the key, not from the outermost page
  // found above, so a webview can switch it off for itself alone.
  const PagePreferences* preferences = PagePreferences::FromWebPage(source);
  if (preferences && preferences->keyboard_forwarding_off()) return false;
  HostWindow* window = page->owner_window();
  if (!window || window->IsClosed()) return false;
  window->HandleKeyboardEvent(event);
  // Reports the key as handled once a live window has been given it, whatever the window made of
  // it.
  return true;
}

content::KeyboardEventProcessingResult WebPage::PreHandleKeyboardEvent(
    content::WebContents* source, const platform::ui::NativeKeyboardEvent& event) {
  using platform::ui::InputEvent;
  if (event.type() != InputEvent::kRawKeyDown && event.type() != InputEvent::kKeyUp)
    return content::KeyboardEventProcessingResult::kNotHandled;
  // Asked for every key before it goes to the renderer: no listener, no
  // event object.
  if (!HasEventListeners(kPageKeyInterceptEvent))
    return content::KeyboardEventProcessingResult::kNotHandled;
  platform::ui::NativeKeyboardEvent copy = event;
  if (copy.type() == InputEvent::kRawKeyDown) copy.set_type(InputEvent::kKeyDown);
  const bool prevented =
      EmitOnPage(this, [&](v8::Isolate*) { return Emit(kPageKeyInterceptEvent, copy); });
  return prevented ? content::KeyboardEventProcessingResult::kHandled
                   : content::KeyboardEventProcessingResult::kNotHandled;
}

void WebPage::ContentsZoomChange(bool zoom_in) {
  EmitOnPage(this, [&](v8::Isolate* isolate) {
    return Emit(kPageZoomEvent, Text(isolate, zoom_in ? kZoomInText : kZoomOutText));
  });
}

void WebPage::RendererUnresponsive(content::WebContents* source, content::RenderWidgetHost*,
                                   platform::base::RepeatingClosure) {
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  EmitOnPage(this, [&](v8::Isolate*) { return Emit(kPageUnresponsiveEvent); });
  // The listener may have closed or destroyed the page in answer to the hang, and then there are
  // no observers left to tell. The responsive notice below follows the same order.
  if (!self || ending_) return;
  for (WebPageObserver& observer : observers_) observer.OnRendererUnresponsive();
}

void WebPage::RendererResponsive(content::WebContents* source, content::RenderWidgetHost*) {
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  EmitOnPage(this, [&](v8::Isolate*) { return Emit(kPageResponsiveEvent); });
  if (!self || ending_) return;
  for (WebPageObserver& observer : observers_) observer.OnRendererResponsive();
}

void WebPage::ResizeDueToAutoResize(content::WebContents* source,
                                    const platform::ui::Size& new_size) {
  // Shares one path with the preferred-size notice, so listeners get the same event whichever way
  // the new size was found.
  OnSizeNotice(new_size);
}

void WebPage::OnSizeNotice(const platform::ui::Size& size) {
  EmitOnPage(this, [&](v8::Isolate*) { return Emit(kPagePreferredSizeEvent, size); });
}

// ---- Closing -------------------------------------------------------------------------

void WebPage::NotifyUserActivation() {
  // Quietly does nothing without a main frame. Browsers let before-unload handlers hold up a page
  // only after the user has interacted with it, so this stands in for that interaction.
  content::WebContents* contents = web_contents();
  if (content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr)
    main->NotifyUserActivation();
}

// With waiting asked for and handlers present, this only starts the question, and the page is
// still open on return; the outcome arrives later through the before-unload answer. In the other
// cases the contents close at once, without asking.
void WebPage::Close(bool wait_for_before_unload) {
  content::WebContents* contents = web_contents();
  if (!contents) return;
  if (wait_for_before_unload && contents->NeedToFireBeforeUnloadOrUnloadEvents()) {
    // Must come before the dispatch, or handlers in a page the user has not touched would not get
    // their say.
    NotifyUserActivation();
    contents->DispatchBeforeUnload(/*auto_cancel=*/false);
    return;
  }
  contents->Close();
}

// ---- Focus and visibility -----------------------------------------------------------

void WebPage::SetPageFocused(bool focused) {
  content::WebContents* contents = web_contents();
  // A repeated call with the same state stops here, so listeners hear one event per real change.
  if (!contents || ending_ || contents->IsPageFocused() == focused) return;
  contents->SetPageFocus(focused);
  // The event goes out after the contents have the new focus state, so a listener that asks finds
  // it already changed.
  if (event_router_) event_router_->OnFocusChanged(focused);
}

void WebPage::SetPageVisible(bool visible) {
  content::WebContents* contents = web_contents();
  if (!contents || ending_) return;
  if (visible)
    contents->WasShown();
  else
    contents->WasHidden();
}

void WebPage::OnExtensionNotice() { EmitEvent(kPageContentRestrictionEvent); }

// ---- HTML full screen ---------------------------------------------------------------

namespace {

// Both conditions must hold: a first value of 2 makes this false whatever the second is, and so
// does any second value other than 0.
bool FullscreenPending(HostWindow* window) {
  return window->fullscreen_transition(0) != 2 && window->fullscreen_transition(1) == 0;
}

}  // namespace

void WebPage::EnterFullscreenModeForTab(content::RenderFrameHost* requesting_frame,
                                        const content::FullscreenOptions& options) {
  content::WebContents* contents = web_contents();
  if (!contents) return;
  // Weakly bound: the page may be gone when the answer comes, and then
  // nothing enters full screen.
  PagePermissionHelper::GetOrCreate(contents)->RequestFullscreenPermission(
      requesting_frame,
      platform::base::BindOnce(
          [](platform::base::WeakPtr<WebPage> page, bool allowed) {
            // Permission may be granted much later, so what could have changed is tested again
            // now: the page, its window, and whether full screen is already on or on its way.
            if (!page || !allowed || page->is_ending()) return;
            HostWindow* window = page->owner_window();
            if (!window || window->IsClosed()) return;
            if (page->IsHtmlFullscreen() || FullscreenPending(window)) return;
            window->set_fullscreen_transition(1, 0);
            page->SetFullscreenWithOwner(true);
          },
          GetWeakPtr()));
}

// Leaving needs no permission, unlike entering. Without a live window nothing happens, and the
// page's own flag stays as it is.
void WebPage::ExitFullscreenModeForTab(content::WebContents* source) {
  HostWindow* window = owner_window();
  if (!window || window->IsClosed()) return;
  SetFullscreenWithOwner(false);
}

// Counts a change still under way as full screen, so the platform does not ask for a second one
// before the first has finished.
bool WebPage::IsFullscreenForTabOrPending(const content::WebContents* source) {
  if (html_fullscreen_) return true;
  HostWindow* window = owner_window();
  return window && !window->IsClosed() && FullscreenPending(window);
}

content::FullscreenState WebPage::GetFullscreenState(const content::WebContents* source) {
  content::FullscreenState state;
  state.page_fullscreen = IsFullscreenForTabOrPending(source);
  HostWindow* window = owner_window();
  state.window_fullscreen = window && !window->IsClosed() && window->IsFullScreen();
  return state;
}

// Either is enough here: a window made full screen by other means counts even if the page never
// asked for it.
bool WebPage::IsFullscreenForExclusiveAccess() const {
  HostWindow* window = owner_window();
  if (!window || window->IsClosed()) return false;
  return window->IsFullScreen() || html_fullscreen_;
}

void WebPage::SetFullscreenWithOwner(bool enter) {
  HostWindow* window = owner_window();
  // Remembers that the window was full screen already, so that leaving later changes the page
  // alone. Example: window already full screen, page enters, flag set; page leaves, and the window
  // stays. From a normal window the flag is not set, and leaving also restores the window.
  if (enter && window && window->IsFullScreen()) {
    window_was_fullscreen_ = true;
    SetHtmlApiFullscreen(true);
    return;
  }
  if (!enter && window_was_fullscreen_) {
    // The window was full screen before the page: it stays so.
    SetHtmlApiFullscreen(false);
    return;
  }
  // For a DevTools page the setting that counts is that of the page being inspected; otherwise the
  // page's own applies.
  content::WebContents* host = devtools_host_ ? devtools_host_->GetInspectedContents() : nullptr;
  if (!host) host = web_contents();
  const PagePreferences* preferences = PagePreferences::FromWebPage(host);
  const bool keep_in_page = preferences && preferences->keep_full_screen_in_page();
  // When the preference keeps full screen inside the page, the window is left alone, yet the
  // page's state below still changes, so its document behaves as if it filled the screen.
  if (!keep_in_page && window && !window->IsClosed()) window->SetFullScreen(enter);
  SetHtmlApiFullscreen(enter);
  window_was_fullscreen_ = false;
}

void WebPage::SetHtmlApiFullscreen(bool enter) {
  if (enter == html_fullscreen_) return;
  html_fullscreen_ = enter;
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  // The renderer learns the page's state (its document's full-screen
  // element follows).
  if (content::WebContents* contents = web_contents()) contents->DidChangeFullscreenState(enter);
  if (WebPage* embedder = embedder_.get()) embedder->SetFullscreenWithOwner(enter);
  if (!self) return;
  EmitOnPage(this, [&](v8::Isolate*) {
    return Emit(enter ? kPageEnterHtmlFullScreenEvent : kPageLeaveHtmlFullScreenEvent);
  });
  if (!self) return;
  if (HostWindow* window = owner_window_.get()) {
    if (enter)
      window->NotifyWindowEnterHtmlFullScreen();
    else
      window->NotifyWindowLeaveHtmlFullScreen();
  }
  // An embedder leaving full screen takes its guests out too.
  if (!enter && kind_ != PageKind::kWebview) {
    if (GuestPageRegistry* registry = GuestPageRegistry::ForWebPage(web_contents()))
      registry->ForEachGuest(web_contents(), platform::base::BindRepeating(&ExitGuestFullscreen));
  }
}

bool WebPage::ExitGuestFullscreen(content::WebContents* guest) {
  // Every guest is visited; one without a page object is passed over.
  if (WebPage* page = WebPage::FromContents(guest)) page->SetFullscreenWithOwner(false);
  return false;
}

// ---- Locks and media -------------------------------------------------------------------

void WebPage::RunFileChooser(content::RenderFrameHost* frame,
                             std::shared_ptr<content::FileSelectListener> listener,
                             const content::FileChooserParams& params) {
  // The listener is passed on with its ownership, so answering the platform is up to the runner
  // from here on.
  FileChooserRunner::Run(frame, std::move(listener), params);
}

void WebPage::EnumerateDirectory(content::WebContents* source,
                                 std::shared_ptr<content::FileSelectListener> listener,
                                 const platform::base::FilePath& path) {
  FileChooserRunner::EnumerateDirectory(source, std::move(listener), path);
}

void WebPage::RequestPointerLock(content::WebContents* source, bool user_gesture,
                                 bool last_unlocked_by_target) {
  content::WebContents* contents = web_contents();
  if (!contents) return;
  // The page is bound weakly as the callback's first argument, and the helper supplies the rest
  // when the decision falls.
  PagePermissionHelper::GetOrCreate(contents)->RequestPointerLock(
      user_gesture, last_unlocked_by_target,
      platform::base::BindOnce(
          [](platform::base::WeakPtr<WebPage> page,
             platform::base::WeakPtr<content::WebContents> contents, bool, bool, bool allowed) {
            // With the contents gone there is nobody to answer. With them alive an answer always
            // goes out, a refusal included, so the lock request does not stay open.
            if (!contents) return;
            // A page gone meanwhile grants nothing.
            contents->GotResponseToPointerLockRequest(
                allowed && page ? content::PointerLockResult::kSuccess
                                : content::PointerLockResult::kUserRejected);
          },
          GetWeakPtr()));
}

void WebPage::RequestKeyboardLock(content::WebContents* source, bool esc_key_locked) {
  content::WebContents* contents = web_contents();
  if (!contents) return;
  PagePermissionHelper::GetOrCreate(contents)->RequestKeyboardLock(
      esc_key_locked,
      platform::base::BindOnce(
          [](platform::base::WeakPtr<WebPage> page,
             platform::base::WeakPtr<content::WebContents> contents, bool, bool allowed) {
            // The same rule as for the pointer lock: granted only if it was allowed and the page
            // still exists, while live contents are answered either way.
            if (contents) contents->GotResponseToKeyboardLockRequest(allowed && page);
          },
          GetWeakPtr()));
}

void WebPage::RequestMediaAccessPermission(content::WebContents* source,
                                           const content::MediaStreamRequest& request,
                                           content::MediaResponseCallback callback) {
  content::WebContents* contents = web_contents();
  if (!contents) {
    // The platform waits for this callback, so it is run even without a page, with an empty device
    // list and a denial.
    std::move(callback).Run({}, content::MediaStreamRequestResult::kPermissionDenied, nullptr);
    return;
  }
  PagePermissionHelper::GetOrCreate(contents)->RequestMediaAccess(request, std::move(callback));
}

bool WebPage::CheckMediaAccessPermission(content::RenderFrameHost* frame,
                                         const std::string& origin,
                                         content::MediaStreamType type) {
  // Prefers the contents the asking frame belongs to, which need not be this page's; only a
  // request without a frame falls back to this page.
  content::WebContents* contents = frame ? frame->GetWebContents() : web_contents();
  if (!contents) return false;
  // Answers at once from the helper, unlike the request above, which may wait for a decision.
  return PagePermissionHelper::GetOrCreate(contents)->CheckMediaAccessPermission(origin, type);
}

// ---- Draggable regions ----------------------------------------------------------------

void WebPage::DraggableRegionsChanged(const std::vector<content::DraggableRegion>& regions,
                                      content::WebContents* contents) {
  HostWindow* window = owner_window();
  // A framed window is moved by its frame alone.
  if (window && !window->IsClosed() && window->has_frame()) return;
  std::vector<DraggableRegionRecord> records;
  records.reserve(regions.size());
  // Draggable and non-draggable areas go in together, in the order the platform gave them, so the
  // builder sees which parts are taken out again.
  for (const content::DraggableRegion& region : regions)
    records.push_back({region.bounds, region.draggable});
  // Replaces the whole region and does not add to it, so an area missing from the new list stops
  // being draggable.
  draggable_region_ = BuildDraggableRegion(records);
}

}  // namespace brivanel
