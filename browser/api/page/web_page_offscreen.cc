// A page's offscreen painting members, and its pictures: one capture as an
// image and a stream of frames to a callback.
#include "browser/api/page/web_page.h"

#include <cmath>

#include "browser/api/page/web_page_names.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/task_runner.h"
#include "platform/content/widget_view.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/page/page_services.h"
#include "browser/page/paint_capture_subscriber.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "browser/ui/host_window.h"
#include "browser/ui/owner_window_link.h"

namespace brivanel {

OffscreenContentsView* WebPage::GetOffscreenContentsView() const {
  return IsOffscreen() ? offscreen_view_.get() : nullptr;
}

OffscreenWidgetView* WebPage::GetOffscreenWidgetView() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view ? view->GetWidgetView() : nullptr;
}

void WebPage::StartPainting() {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetPainting(true);
}

void WebPage::StopPainting() {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetPainting(false);
}

bool WebPage::IsPainting() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view && view->IsPainting();
}

void WebPage::SetFrameRate(int rate) {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetFrameRate(rate);
}

int WebPage::GetFrameRate() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view ? view->GetFrameRate() : 0;
}

void WebPage::Invalidate() {
  if (IsOffscreen()) {
    if (OffscreenWidgetView* view = GetOffscreenWidgetView()) view->Invalidate();
    return;
  }
  if (HostWindow* window = owner_window_.get()) window->Invalidate();
}

platform::ui::Size WebPage::GetSizeForNewView(platform::content::WebContents* contents) const {
  if (!IsOffscreen() || !contents || contents != web_contents()) return {};
  HostWindow* window = OwnerWindowLink::Get(contents);
  return window ? window->GetSize() : platform::ui::Size();
}

namespace {

int32_t CeilScaled(int32_t side, float scale) {
  return platform::ui::ClampCeil(static_cast<double>(side) * scale);
}

// Resolves `promise` with the copy (an empty one: an empty image), then
// lowers the capturer count; on the UI thread, where script lives.
void OnCaptureDone(PendingPromise promise,
                   std::shared_ptr<platform::content::WebContents::CaptureHandle> handle,
                   platform::ui::Bitmap bitmap) {
  platform::ui::Image image;
  if (!bitmap.empty()) image.AddRepresentation(std::move(bitmap), 1.0f);
  v8::Isolate* isolate = promise.isolate();
  if (isolate) {
    v8::HandleScope scope(isolate);
    v8::Context::Scope context_scope(promise.GetContext());
    promise.ResolveWithConverted(image);
  }
  handle->Release();
}

}  // namespace

void WebPage::BeginFrameSubscription(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  bool only_dirty = false;
  if (args->Length() >= 2 && !args->GetNext(&only_dirty)) return args->ThrowError();
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsFunction()) return args->ThrowError();
  SharedScriptFunction function(isolate, value);
  PaintCaptureSubscriber::Callback callback = platform::base::BindRepeating(
      [](v8::Isolate* isolate, SharedScriptFunction function, const platform::ui::Image& image,
         const platform::ui::Rect& rect) {
        if (!function.IsAlive()) return;
        v8::HandleScope scope(isolate);
        v8::Local<v8::Function> f = function.NewHandle(isolate);
        v8::Local<v8::Context> context;
        if (!f->GetCreationContext().ToLocal(&context)) return;
        v8::Context::Scope context_scope(context);
        v8::Local<v8::Value> argv[] = {ImageToV8(isolate, image), RectToV8(isolate, rect)};
        (void)f->Call(context, v8::Undefined(isolate), 2, argv);
        RunMicrotaskCheckpointOutsideScript(isolate);
      },
      isolate, std::move(function));
  // The new one is in place before the old one goes.
  std::unique_ptr<PaintCaptureSubscriber> previous = std::move(frame_subscription_);
  frame_subscription_ =
      std::make_unique<PaintCaptureSubscriber>(web_contents(), std::move(callback), only_dirty);
  previous.reset();
}

void WebPage::EndFrameSubscription() { frame_subscription_.reset(); }

v8::Local<v8::Value> WebPage::CapturePage(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Value> result = promise.GetPromise();
  // A rectangle that is not one of finite numbers counts as none.
  platform::ui::Rect rect;
  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && !V8ToFiniteRect(isolate, value, &rect)) rect = platform::ui::Rect();
  bool stay_hidden = false, stay_awake = false;
  if (args->Length() == 2 && args->TakeNext(&value) && value->IsObject()) {
    ScriptDictionary options(isolate, value.As<v8::Object>());
    options.Get(kCaptureStayHiddenOption, &stay_hidden);
    options.Get(kCaptureStayAwakeOption, &stay_awake);
  }
  platform::content::WebContents* contents = web_contents();
  platform::content::WidgetView* view = contents ? contents->GetWidgetView() : nullptr;
  const platform::ui::Rect bounds = view ? view->GetViewBounds() : platform::ui::Rect();
  if (!view || bounds.width() == 0 || bounds.height() == 0) {
    promise.ResolveWithConverted(platform::ui::Image());
    return result;
  }
  if (!view->IsSurfaceAvailableForCopy()) {
    promise.RejectWithErrorMessage(kCaptureNoSurfaceError);
    return result;
  }
  auto handle = std::make_shared<platform::content::WebContents::CaptureHandle>(
      contents->IncrementCapturerCount(rect.size(), stay_hidden, stay_awake, true));
  const bool whole = rect.width() == 0 || rect.height() == 0;
  const platform::ui::Size capture = whole ? bounds.size() : rect.size();
  // The source never reaches past the view, however large the rectangle.
  const int64_t x0 = std::clamp<int64_t>(rect.x(), 0, bounds.width());
  const int64_t y0 = std::clamp<int64_t>(rect.y(), 0, bounds.height());
  const int64_t x1 = std::min<int64_t>(x0 + capture.width(), bounds.width());
  const int64_t y1 = std::min<int64_t>(y0 + capture.height(), bounds.height());
  const platform::ui::Rect source(static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                  static_cast<int32_t>(std::max<int64_t>(0, x1 - x0)),
                                  static_cast<int32_t>(std::max<int64_t>(0, y1 - y0)));
  const float scale = view->GetDeviceScaleFactor();
  platform::ui::Size output = source.size();
  if (scale > kCaptureScaleThreshold)
    output = platform::ui::Size(CeilScaled(source.width(), scale), CeilScaled(source.height(), scale));
  // The frame is in pixels: the source at the view's scale.
  const platform::ui::Rect pixels(
      platform::ui::ClampFloor(source.x() * static_cast<double>(scale)),
      platform::ui::ClampFloor(source.y() * static_cast<double>(scale)),
      CeilScaled(source.width(), scale), CeilScaled(source.height(), scale));
  // The copy completes as a task of its own, as a compositor's readback
  // does: the page counts as captured until then.
  view->CopyFromSurface(
      pixels, output,
      platform::base::BindOnce(
          [](PendingPromise promise,
             std::shared_ptr<platform::content::WebContents::CaptureHandle> handle,
             platform::ui::Bitmap bitmap) {
            platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
                platform::base::BindOnce(&OnCaptureDone, std::move(promise), std::move(handle),
                                         std::move(bitmap)));
          },
          std::move(promise), handle));
  return result;
}

}  // namespace brivanel
