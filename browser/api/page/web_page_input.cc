// The page's editing commands, input, focus, cursor and context menu.
#include <node_buffer.h>

#include <cstring>
#include <utility>

#include "browser/api/page/page_input_watcher.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_input_names.h"
#include "browser/page/context_menu_spelling.h"
#include "common/api/script_image.h"
#include "common/bindings/context_menu_converter.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/input_event_converter.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/ui/clipboard/clipboard.h"

namespace brivanel {

namespace content = platform::content;
namespace ui = platform::ui;

// ---- Editing -----------------------------------------------------------------

#define BRIVANEL_EDIT_COMMAND(Method, Operation) \
  void WebPage::Method() {                      \
    if (content::WebContents* contents = web_contents()) contents->Operation(); \
  }
// Passes script's editing, focus and input calls on to the page's contents, and turns context
// menus, input events and cursor changes into events on the page. The WebPage methods that need
// the contents look them up on each call and do nothing, or answer false, without them.
// PageInputWatcher, made by StartInputWatcher, serves the events: it observes the contents and the
// widget of their primary main frame, moves to the new widget when that frame changes, and emits
// through its page.
BRIVANEL_EDIT_COMMAND(Undo, Undo)
BRIVANEL_EDIT_COMMAND(Redo, Redo)
BRIVANEL_EDIT_COMMAND(Cut, Cut)
BRIVANEL_EDIT_COMMAND(Copy, Copy)
BRIVANEL_EDIT_COMMAND(CenterSelection, CenterSelection)
BRIVANEL_EDIT_COMMAND(Paste, Paste)
BRIVANEL_EDIT_COMMAND(PasteAndMatchStyle, PasteAndMatchStyle)
BRIVANEL_EDIT_COMMAND(Delete, Delete)
BRIVANEL_EDIT_COMMAND(SelectAll, SelectAll)
BRIVANEL_EDIT_COMMAND(Unselect, CollapseSelection)
BRIVANEL_EDIT_COMMAND(ScrollToTop, ScrollToTopOfDocument)
BRIVANEL_EDIT_COMMAND(ScrollToBottom, ScrollToBottomOfDocument)
#undef BRIVANEL_EDIT_COMMAND

void WebPage::AdjustSelection(platform::binding::ScriptArguments* args) {
  content::WebContents* contents = web_contents();
  if (!contents) return;
  int32_t start = 0;
  int32_t end = 0;
  ScriptDictionary options(args->isolate());
  // Without an options object both offsets stay 0 and the call below is still made.
  if (args->GetNext(&options)) {
    options.Get(kAdjustSelectionStartKey, &start);
    // The old key counts only when the new one yields nothing: {start: 1, matchCase: 5} gives the
    // offsets 1 and 5, {end: 2, matchCase: 5} gives 0 and 2.
    if (!options.Get(kAdjustSelectionEndKey, &end)) options.Get(kAdjustSelectionOldEndKey, &end);
  }
  contents->AdjustSelectionByCharacterOffset(start, end, /*show_selection_menu=*/false);
}

void WebPage::ReplaceSelection(std::u16string text) {
  if (content::WebContents* contents = web_contents()) contents->Replace(std::move(text));
}

void WebPage::CopyImageAt(int32_t x, int32_t y) {
  content::WebContents* contents = web_contents();
  content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (main) main->CopyImageAt(x, y);
}

// ---- Focus, view, capture ----------------------------------------------------------

void WebPage::Focus() {
  content::WebContents* contents = web_contents();
  // For a webview page neither the focus state nor the contents change.
  if (!contents || kind_ == PageKind::kWebview) return;
  // The page's focus state and event, then the platform page's own.
  SetPageFocused(true);
  contents->Focus();
}

bool WebPage::IsFocused() const {
  content::WebContents* contents = web_contents();
  content::RenderWidgetHostView* view = contents ? contents->GetRenderWidgetHostView() : nullptr;
  if (!view) return false;
  // A hidden owner window overrules the view, which may still hold focus. A background page, or
  // one with no window, is judged by its view alone.
  if (kind_ != PageKind::kBackgroundPage) {
    HostWindow* window = owner_window();
    if (window && !window->IsVisible()) return false;
  }
  return view->HasFocus();
}

v8::Local<v8::Value> WebPage::GetNativeViewBuffer(v8::Isolate* isolate) {
  HostWindow* window = owner_window();
  // Script gets the handle's value, not what it points to, widened to 8 bytes in the machine's
  // byte order. On a little-endian machine 0x1234 becomes 34 12 and six zero bytes; with no window
  // all eight are zero.
  const uint64_t handle =
      window ? reinterpret_cast<uintptr_t>(window->GetNativeWindowHandle()) : uint64_t{0};
  char bytes[sizeof(handle)];
  std::memcpy(bytes, &handle, sizeof(handle));
  v8::Local<v8::Object> buffer;
  // Buffer::Copy takes its own copy, so the array on the stack may go when this returns.
  if (!node::Buffer::Copy(isolate, bytes, sizeof(bytes)).ToLocal(&buffer))
    return v8::Undefined(isolate);
  return buffer;
}

bool WebPage::IsBeingCaptured() const {
  content::WebContents* contents = web_contents();
  return contents && contents->IsBeingCaptured();
}

// ---- Input ---------------------------------------------------------------------

void WebPage::SendInputEvent(platform::binding::ScriptArguments* args) {
  content::WebContents* contents = web_contents();
  content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  // No view yet (nothing loaded) or no more (its renderer went): nothing.
  content::RenderWidgetHost* widget =
      main && main->IsRenderFrameLive() ? main->GetRenderWidgetHost() : nullptr;
  // This comes before the event is read, so even a malformed event raises no error on a page
  // without a live main frame.
  if (!widget) return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value = args->PeekNext();
  // A call without arguments then hands the readers below a valid handle instead of an empty one.
  if (value.IsEmpty()) value = v8::Undefined(isolate);
  // The event object is read once: its type picks the record, whose other
  // fields come from the same view.
  ScriptDictionary dict;
  const ui::InputEvent::Type type = ReadInputEventType(isolate, value, &dict);
  bool sent = false;
  {
  // A getter of the event that throws: that exception, not ours.
  v8::TryCatch try_catch(isolate);
  // Relies on the order of the enum: whatever lies from kMouseDown through kContextMenu is
  // converted as a mouse event. A type added inside that range lands here too.
  if (type >= ui::InputEvent::kMouseDown && type <= ui::InputEvent::kContextMenu) {
    ui::MouseEvent event;
    if (V8ToMouseEvent(isolate, value, &event)) {
      widget->ForwardMouseEvent(event);
      sent = true;
    }
  } else if (type == ui::InputEvent::kMouseWheel) {
    ui::MouseWheelEvent event;
    if (V8ToMouseWheelEvent(isolate, value, &event)) {
      // The wheel's gesture as a device would end it: its began phase,
      // then a synthetic ended one that moves nothing.
      event.phase = ui::MouseWheelEvent::kPhaseBegan;
      event.dispatch_type = ui::MouseWheelEvent::DispatchType::kBlocking;
      widget->ForwardWheelEvent(event);
      // The first one's listeners may have ended the frame.
      main = web_contents() ? web_contents()->GetPrimaryMainFrame() : nullptr;
      // Fetched again because the earlier pointer may dangle by now. If no widget is left the
      // ended event is dropped, yet the call still counts as sent.
      widget = main ? main->GetRenderWidgetHost() : nullptr;
      // The same event object is sent twice, so a delta_y of 120 left in place would scroll a
      // second time.
      event.delta_x = 0;
      event.delta_y = 0;
      event.phase = ui::MouseWheelEvent::kPhaseEnded;
      event.dispatch_type = ui::MouseWheelEvent::DispatchType::kNonBlocking;
      event.has_synthetic_phase = true;
      if (widget) widget->ForwardWheelEvent(event);
      sent = true;
    }
  } else if (ui::InputEvent::IsKeyboardType(type)) {
    ui::NativeKeyboardEvent event;
    event.set_type(ui::InputEvent::kRawKeyDown);
    event.set_time_stamp(platform::base::TimeTicks::Now());
    if (ReadNativeKeyboardEvent(dict, type, &event)) {
      // Only kKeyDown is rewritten; another type set by the reader goes on unchanged.
      if (event.type() == ui::InputEvent::kKeyDown) event.set_type(ui::InputEvent::kRawKeyDown);
      widget->ForwardKeyboardEvent(event);
      sent = true;
    }
  }
  // The TryCatch would swallow the exception at the end of its block, so it is thrown again. The
  // return keeps the TypeError below from being raised on top of it.
  if (try_catch.HasCaught()) {
    try_catch.ReThrow();
    return;
  }
  }
  if (!sent) ExceptionRaiser(isolate).ThrowTypeError(kPageInputEventError);
}

// ---- Context menu --------------------------------------------------------------

bool WebPage::HandleContextMenu(content::RenderFrameHost* frame,
                                const content::ContextMenuParams& params) {
  if (ending_) return false;
  NoticeScope notice(this);
  // The suggestions go into a copy, since the caller's params are const.
  content::ContextMenuParams filled = params;
  FillSpellingSuggestions(web_contents(), filled);
  EmitBuiltEvent(kPageContextMenuEvent, [&](v8::Isolate* isolate) {
    std::vector<v8::Local<v8::Value>> args;
    // The clipboard's formats go in as a function, so the clipboard is read only if the converter
    // calls it. Without a clipboard the list is empty.
    args.push_back(ContextMenuParamsToV8(isolate, filled, frame, [] {
      std::vector<std::u16string> types;
      if (ui::Clipboard* clipboard = ui::Clipboard::Get())
        for (const std::string& name : clipboard->ReadAvailableFormatNames(ui::ClipboardBuffer::kCopyPaste))
          types.push_back(platform::base::UTF8ToUTF16(name));
      return types;
    }));
    return args;
  });
  // The menu counts as handled whether or not a listener took the event.
  return true;
}

void WebPage::StartInputWatcher() {
  if (content::WebContents* contents = web_contents())
    input_watcher_ = std::make_unique<PageInputWatcher>(this, contents);
}

// ---- The input and cursor events --------------------------------------------------

PageInputWatcher::PageInputWatcher(WebPage* page, content::WebContents* contents)
    : page_(page), contents_(contents->GetWeakPtr()) {
  contents->AddObserver(this);
  // The main frame may exist already, and its creation is not announced again to a new observer.
  Watch(contents->GetPrimaryMainFrame());
}

PageInputWatcher::~PageInputWatcher() {
  Unwatch();
  if (content::WebContents* contents = contents_.get()) contents->RemoveObserver(this);
}

void PageInputWatcher::Watch(content::RenderFrameHost* main) {
  if (!main || !main->GetRenderWidgetHost()) return;
  // Dropping the old watch first keeps the observer from being added twice when both a creation
  // and a host change report the same frame, which would emit each input event twice. A frame
  // without a widget returned above and leaves the old watch in place.
  Unwatch();
  main->GetRenderWidgetHost()->AddInputEventObserver(this);
  // The frame is remembered by its ids, not by pointer, so that Unwatch can look it up and find
  // null if it is gone.
  process_id_ = main->GetProcess()->GetID();
  routing_id_ = main->GetRoutingID();
}

void PageInputWatcher::Unwatch() {
  // A negative routing id means nothing is watched, so a second call, such as the destructor's
  // after WebContentsDestroyed, returns at once.
  if (routing_id_ < 0) return;
  content::RenderFrameHost* frame = content::RenderFrameHost::FromID(process_id_, routing_id_);
  if (frame && frame->GetRenderWidgetHost())
    frame->GetRenderWidgetHost()->RemoveInputEventObserver(this);
  process_id_ = routing_id_ = -1;
}

void PageInputWatcher::RenderFrameCreated(content::RenderFrameHost* frame) {
  // Subframes are reported here too, but only the primary main frame's widget is watched.
  if (contents_ && frame == contents_->GetPrimaryMainFrame()) Watch(frame);
}

void PageInputWatcher::RenderFrameHostChanged(content::RenderFrameHost*,
                                              content::RenderFrameHost* new_host) {
  if (contents_ && new_host && new_host == contents_->GetPrimaryMainFrame()) Watch(new_host);
}

void PageInputWatcher::RenderFrameDeleted(content::RenderFrameHost* frame) {
  // Both ids must match, as routing ids are unique only within a process: with 4 and 7 watched,
  // the end of frame 7 in process 5 changes nothing.
  if (frame->GetProcess()->GetID() == process_id_ && frame->GetRoutingID() == routing_id_)
    Unwatch();
}

void PageInputWatcher::WebContentsDestroyed() {
  Unwatch();
  // With this cleared the destructor skips RemoveObserver, and late frame notices fail their test.
  contents_ = nullptr;
}

void PageInputWatcher::OnInputEvent(const ui::InputEvent& event) {
  // Every key, click and wheel passes here on its way to the renderer.
  if (!page_->HasEventListeners(kPageInputEvent)) return;
  WebPage::NoticeScope notice(page_);
  page_->EmitBuiltEvent(kPageInputEvent, [&](v8::Isolate* isolate) {
    return std::vector<v8::Local<v8::Value>>{InputEventToV8(isolate, event)};
  });
}

void PageInputWatcher::DidChangeCursor(const content::WebCursor& cursor) {
  WebPage::NoticeScope notice(page_);
  page_->EmitBuiltEvent(kPageCursorEvent, [&](v8::Isolate* isolate) {
    std::vector<v8::Local<v8::Value>> args{
        platform::binding::StringToV8(isolate, CursorTypeToText(cursor.type))};
    // Other cursors send their type text alone; a custom one adds image, scale, size and hotspot,
    // in that order.
    if (cursor.type != content::WebCursor::kCustomType) return args;
    ui::Image image;
    if (!cursor.image.empty())
      image.AddRepresentation(cursor.image, static_cast<float>(cursor.scale));
    ScriptImage::Created made = ScriptImage::Create(isolate, image);
    // Null holds the image's place if no wrapper could be made, so that the later arguments keep
    // their positions.
    args.push_back(made.wrapper.IsEmpty() ? v8::Null(isolate).As<v8::Value>() : made.wrapper.As<v8::Value>());
    args.push_back(v8::Number::New(isolate, cursor.scale));
    const int width = static_cast<int>(cursor.image.width());
    const int height = static_cast<int>(cursor.image.height());
    // The bitmap's own size, not divided by the scale: 64 by 64 at scale 2 is reported as 64 by
    // 64. A negative side becomes 0.
    args.push_back(SizeToV8(isolate, ui::Size(width > 0 ? width : 0, height > 0 ? height : 0)));
    args.push_back(PointToV8(isolate, cursor.hotspot));
    return args;
  });
}

}  // namespace brivanel
