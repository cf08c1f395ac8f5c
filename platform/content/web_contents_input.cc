// A page's editing commands, pointer input, focus and cursor: the
// browser's end of what the renderer's editor and input do.
#include <cmath>
#include <limits>
#include <utility>

#include "platform/base/logging.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/widget_view.h"
#include "platform/content/web_contents.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/image_file.h"

namespace platform::content {
namespace {

// Carries edit commands, image copies and input events to a frame's renderer and acts on the
// answers; cursor changes arrive from the renderer and go to the observers. The browser side does
// the clipboard reads and writes, so text and image bytes travel with the messages. Answers come
// back later, when the page or frame may be gone, so the mouse reply holds a weak pointer and
// process and routing ids instead of raw pointers. Edit and image-copy calls run their `done`
// closure whether or not a renderer answered.
std::u16string ClipboardText() {
  std::u16string text;
  if (ui::Clipboard* clipboard = ui::Clipboard::Get())
    clipboard->ReadText(ui::ClipboardBuffer::kCopyPaste, &text);
  return text;
}

// A renderer's URL text: kept when it is a valid URL, else none.
base::Url UrlOrEmpty(const std::string& text) {
  if (text.empty()) return base::Url();
  base::Url url(text);
  return url.is_valid() ? url : base::Url();
}

}  // namespace

// ---- Editing ----------------------------------------------------------------

void WebContents::ExecuteEditCommand(EditCommandKind command, int32_t start, int32_t end,
                                     std::u16string text, base::OnceClosure done) {
  // A null closure becomes one that does nothing, so the paths below can run `done` without
  // testing it.
  if (!done) done = base::BindOnce([] {});
  RenderFrameHost* main = GetPrimaryMainFrame();
  Renderer* renderer = LiveRenderer(main);
  // Here `done` runs before this call returns; otherwise it runs from the renderer's reply.
  // Callers must cope with both.
  if (!renderer) return std::move(done).Run();
  renderer->EditCommand(
      main->GetRoutingID(), command, start, end, std::move(text),
      base::BindOnce(
          [](EditCommandKind command, base::OnceClosure done, bool answered, bool has_text,
             std::u16string taken) {
            // Only a cut or a copy puts anything on the clipboard.
            if (answered && has_text &&
                (command == EditCommandKind::kCut || command == EditCommandKind::kCopy)) {
              ui::ScopedClipboardWriter(ui::ClipboardBuffer::kCopyPaste).WriteText(std::move(taken));
            }
            // Runs after the clipboard write, so a caller that waits for a copy can read the new
            // text from `done`. It also runs when nothing was answered or copied.
            std::move(done).Run();
          },
          command, std::move(done)));
}

// The clipboard is read now, and its text goes with the command. With no clipboard the text is
// empty and the command is still sent.
void WebContents::Paste() {
  ExecuteEditCommand(EditCommandKind::kPaste, 0, 0, ClipboardText());
}

void WebContents::PasteAndMatchStyle() {
  ExecuteEditCommand(EditCommandKind::kPasteAndMatchStyle, 0, 0, ClipboardText());
}

void RenderFrameHost::CopyImageAt(int32_t x, int32_t y, base::OnceClosure done) {
  if (!done) done = base::BindOnce([] {});
  Renderer* renderer = LiveRenderer(this);
  if (!renderer) return std::move(done).Run();
  renderer->CopyImageAt(
      routing_id_, x, y,
      base::BindOnce(
          [](base::OnceClosure done, bool answered, std::vector<uint8_t> bytes) {
            // The renderer's bytes are decoded here as any untrusted image
            // is; what does not decode copies nothing.
            if (answered && !bytes.empty()) {
              std::optional<ui::Bitmap> bitmap = ui::DecodePng(bytes);
              // The bytes come with no format name, so PNG is tried first and JPEG only if that
              // fails.
              if (!bitmap) bitmap = ui::DecodeJpeg(bytes);
              if (bitmap && !bitmap->empty())
                ui::ScopedClipboardWriter(ui::ClipboardBuffer::kCopyPaste).WriteImage(*bitmap);
            }
            std::move(done).Run();
          },
          std::move(done)));
}

// ---- Focus --------------------------------------------------------------------

void WebContents::Focus() { SetPageFocus(true); }

// Focus is kept per page, not per widget: views whose frames belong to the same contents give the
// same answer. A widget without a frame has none.
bool RenderWidgetHostView::HasFocus() const {
  RenderFrameHost* frame = host_->frame();
  WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  return contents && contents->IsPageFocused();
}

// ---- Pointer and keys ---------------------------------------------------------

RenderFrameHost* RenderWidgetHost::NotifyInputEvent(const ui::InputEvent& event) {
  if (!frame_) return nullptr;  // a widget of no frame: nothing to tell or send to
  // The ids are copied before the observers run, because an observer may destroy the frame or this
  // widget. After the loop no member may be touched; the lookup by id returns null for a frame
  // that has gone, and callers must use that result rather than frame_.
  const int process_id = frame_->GetProcess()->GetID();
  const int routing_id = frame_->GetRoutingID();
  for (InputEventObserver& observer : input_observers_) observer.OnInputEvent(event);
  return RenderFrameHost::FromID(process_id, routing_id);
}

void RenderWidgetHost::ForwardMouseEvent(const ui::MouseEvent& event) {
  // An event the view routes elsewhere ends here: this widget's observers are not told, and no
  // user activation is recorded on its frame.
  if (widget_view_ && widget_view_->RouteMouseEvent(event)) return;
  RenderFrameHost* frame = NotifyInputEvent(event);
  // The frame may be null here. This relies on LiveRenderer giving null for a null frame, as
  // `frame` is used below after testing only the renderer.
  Renderer* renderer = LiveRenderer(frame);
  if (!renderer) return;
  // Only a press counts as activation, not a move or a release. It is recorded before the event is
  // sent, so it is in place by the time the page reacts.
  if (event.type() == ui::InputEvent::kMouseDown) frame->RecordUserActivation();
  const int32_t button = static_cast<int32_t>(event.button);
  renderer->MouseEvent(
      frame->GetRoutingID(), event.type(), event.modifiers(), button, std::max(0, event.click_count),
      event.movement_x, event.movement_y, event.position.x, event.position.y,
      event.screen_position.x, event.screen_position.y,
      base::BindOnce(
          [](base::WeakPtr<WebContents> contents, int process_id, int routing_id,
             ui::MouseEvent event, bool answered, bool menu, bool is_editable,
             bool spellcheck_enabled, bool has_image_contents, int32_t media_type,
             uint32_t edit_flags, int32_t form_control_type, std::string link_url,
             std::string src_url, std::u16string link_text, std::u16string selection_text,
             std::u16string title_text, std::u16string alt_text, std::u16string misspelled_word) {
            // The contents may have been destroyed while the renderer handled the event, so the
            // weak pointer is tested before anything else.
            if (!contents || !answered || !menu) return;
            // Only a right-button release or a context-menu event asks for
            // a menu: a renderer's menu for any other event is not taken.
            const bool asked = event.type() == ui::InputEvent::kContextMenu ||
                               (event.type() == ui::InputEvent::kMouseUp &&
                                event.button == ui::MouseEvent::Button::kRight);
            // A left-button release answered with menu set stops here; the button matters only for
            // kMouseUp, so a kContextMenu event passes with any button.
            if (!asked) return;
            RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
            // The frame is looked up afresh and must still belong to the same contents, or the
            // menu would be reported for the wrong page.
            if (!frame || frame->GetWebContents() != contents.get()) return;
            ContextMenuParams params;
            params.media_type = media_type;
            // Link and source addresses that do not parse become empty URLs, so the delegate is
            // not handed an invalid one.
            params.link_url = UrlOrEmpty(link_url);
            params.src_url = UrlOrEmpty(src_url);
            params.link_text = std::move(link_text);
            params.selection_text = std::move(selection_text);
            params.title_text = std::move(title_text);
            params.alt_text = std::move(alt_text);
            params.misspelled_word = std::move(misspelled_word);
            params.has_image_contents = has_image_contents;
            params.is_editable = is_editable;
            params.edit_flags = edit_flags;
            params.spellcheck_enabled = spellcheck_enabled;
            // A negative number means no form control, and the field then keeps its default.
            if (form_control_type >= 0) params.form_control_type = form_control_type;
            contents->OnMouseEventAnswered(frame, event, std::move(params));
          },
          frame->GetWebContents()->GetWeakPtr(), frame->GetProcess()->GetID(),
          frame->GetRoutingID(), event));
}

// Unlike a mouse event, a wheel event expects no answer and records no user activation.
void RenderWidgetHost::ForwardWheelEvent(const ui::MouseWheelEvent& event) {
  if (widget_view_ && widget_view_->RouteWheelEvent(event)) return;
  RenderFrameHost* frame = NotifyInputEvent(event);
  Renderer* renderer = LiveRenderer(frame);
  if (!renderer) return;
  renderer->MouseWheel(frame->GetRoutingID(), event.modifiers(), event.phase,
                       static_cast<int32_t>(event.delta_units), event.has_synthetic_phase,
                       event.position.x, event.position.y, event.delta_x, event.delta_y);
}

// Keys are not offered to widget_view_. The observers see the key first, then the contents take
// it, provided the frame survived the observers.
void RenderWidgetHost::ForwardKeyboardEvent(const ui::NativeKeyboardEvent& event) {
  RenderFrameHost* frame = NotifyInputEvent(event);
  if (frame) frame->GetWebContents()->ForwardKeyboardEvent(event);
}

void WebContents::OnMouseEventAnswered(RenderFrameHost* frame, const ui::MouseEvent& event,
                                       ContextMenuParams params) {
  // What the browser knows itself, rather than the renderer's word.
  params.x = ui::ClampToInt(event.position.x);
  params.y = ui::ClampToInt(event.position.y);
  RenderFrameHost* main = GetPrimaryMainFrame();
  // The page URL is the main frame's and the frame URL that of the clicked frame, so the two
  // differ for a click inside a subframe.
  params.page_url = main ? main->GetLastCommittedURL() : base::Url();
  params.frame_url = frame->GetLastCommittedURL();
  params.frame_charset = "UTF-8";
  params.source_type = kMenuSourceMouse;
  if (delegate_) delegate_->HandleContextMenu(frame, params);
}

// ---- Cursor -------------------------------------------------------------------

void WebContents::OnCursorChanged(RenderFrameHost* frame, int32_t type, int32_t hotspot_x,
                                  int32_t hotspot_y, double scale, std::vector<uint8_t> png) {
  // A frame left behind by a navigation no longer shows its cursor.
  if (!frame->IsActive()) return;
  // Starts from defaults, so nothing of the previous cursor carries over. For a type other than
  // kCustomType the image bytes, hotspot and scale are ignored.
  WebCursor cursor;
  cursor.type = type;
  if (type == WebCursor::kCustomType) {
    // If the PNG does not decode, the cursor stays of the custom type with its default image, and
    // observers must be ready for that.
    if (std::optional<ui::Bitmap> bitmap = ui::DecodePng(png)) cursor.image = std::move(*bitmap);
    cursor.hotspot = ui::Point{hotspot_x, hotspot_y};
    cursor.scale = scale;
  }
  // Stored before the observers are told, so one that asks the page for its cursor sees the new
  // one.
  cursor_ = cursor;
  for (WebContentsObserver& observer : observers_) observer.DidChangeCursor(cursor_);
}

void RenderProcessHost::CursorChanged(int32_t routing_id, int32_t type, int32_t hotspot_x,
                                      int32_t hotspot_y, double scale, std::vector<uint8_t> png) {
  if (RenderFrameHost* f = FrameOrKill(routing_id))
    f->GetWebContents()->OnCursorChanged(f, type, hotspot_x, hotspot_y, scale, std::move(png));
}

}  // namespace platform::content
