/*
 * Answers script's questions about displays and the cursor, converts points and rectangles between
 * physical pixels and DIP, and turns display changes into script events. The query methods pass
 * straight through to the observed screen_, while the four conversions are free functions that
 * look up the process's screen on each call and need no instance. Changes travel the other way: a
 * notification handler posts a task holding the display and a weak pointer, and EmitDisplayEvent
 * later enters V8 and emits. Create must find the application ready and a screen present before it
 * makes an object.
 */
#include "browser/api/screen/screen.h"

#include <cmath>
#include <utility>

#include <v8.h>

#include "browser/api/screen/screen_names.h"
#include "browser/api/window/top_level_window.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/host_window.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/script_object_base.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace base = platform::base;
namespace ui = platform::ui;
namespace win = platform::win;
using platform::binding::ScriptArguments;

namespace {

// The display's rectangle in screen pixels.
ui::RectF PixelBounds(const ui::Display& d) {
  // The native origin is already in pixels, so only the size is scaled: DIP bounds of 1280x720 at
  // a scale of 1.5 give 1920x1080 pixels.
  const double s = d.device_scale_factor();
  return ui::RectF(d.native_origin().x, d.native_origin().y, d.bounds().width() * s,
                   d.bounds().height() * s);
}

// The display whose pixels hold the point, else the one nearest to it.
ui::Display DisplayOfPixel(ui::Screen* screen, const ui::PointF& pixel) {
  // Points at an element of the list, not at a copy, so the list has to stay alive and unchanged
  // until the return statement copies the display.
  const ui::Display* best = nullptr;
  double best_distance = 0;
  for (const ui::Display& d : screen->GetAllDisplays()) {
    const ui::RectF r = PixelBounds(d);
    // How far the point lies outside the display along each axis, 0 when it lies within that
    // axis's span. For a display spanning 0 to 1920, x = 2000 gives 80 and x = -50 gives 50.
    const double dx = pixel.x < r.x() ? r.x() - pixel.x
                      : pixel.x >= (r.x() + r.width()) ? pixel.x - (r.x() + r.width()) : 0;
    const double dy = pixel.y < r.y() ? r.y() - pixel.y
                      : pixel.y >= (r.y() + r.height()) ? pixel.y - (r.y() + r.height()) : 0;
    // The square is enough because distances are only compared: offsets of 30 and 40 give 2500,
    // and no root is needed.
    const double distance = dx * dx + dy * dy;
    if (!best || distance < best_distance) best = &d, best_distance = distance;
  }
  // The pointer stays null only when the screen lists no displays; the screen's primary display
  // then stands in.
  return best ? *best : screen->GetPrimaryDisplay();
}

// The display that holds most of a pixel rectangle.
ui::Display DisplayOfPixelRect(ui::Screen* screen, const ui::Rect& pixel) {
  const ui::Display* best = nullptr;
  double best_area = 0;
  for (const ui::Display& d : screen->GetAllDisplays()) {
    const ui::RectF r = PixelBounds(d);
    // The overlap on one axis is the smaller far edge minus the larger near edge, and it turns
    // negative when the two are apart. A rectangle from x = 1800 to 2200 overlaps a display ending
    // at 1920 by 120, and one starting there by 280.
    const double w = std::min<double>((r.x() + r.width()), pixel.right()) - std::max<double>(r.x(), pixel.x());
    const double h =
        std::min<double>((r.y() + r.height()), pixel.bottom()) - std::max<double>(r.y(), pixel.y());
    // Both sides must be positive before multiplying; two negative overlaps would otherwise give a
    // positive area for a display that is diagonally away.
    const double area = w > 0 && h > 0 ? w * h : 0;
    // The best area starts at 0 and the test is strict, so a display without overlap is never
    // picked, and on equal areas the one listed first stays.
    if (area > best_area) best = &d, best_area = area;
  }
  if (best) return *best;
  // Reached when the rectangle lies off every display or has no area; its top left corner then
  // decides.
  return DisplayOfPixel(screen, ui::PointF{static_cast<float>(pixel.x()), static_cast<float>(pixel.y())});
}

// The window argument of the rectangle conversions: null, or a window
// object (its native side may be gone: then it has no display of its own).
// False for anything else.
bool TakeWindow(ScriptArguments* args, win::HWND* hwnd) {
  // The handle is written only for a window that still has a host window. In the other accepted
  // cases it keeps the caller's value, so callers start it at nullptr and read that as "no
  // window".
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return false;
  if (value->IsNull()) return true;
  if (!value->IsObject()) return false;
  const platform::binding::WrapperInfo* info =
      platform::binding::WrapperInfo::From(value.As<v8::Object>());
  // The type is checked before unwrapping, so an object of another class is refused, while a
  // TopLevelWindow whose native side is gone is still accepted below.
  if (!info || !info->IsA(&TopLevelWindow::kWrapperInfo)) return false;
  TopLevelWindow* window = UnwrapNativeObject<TopLevelWindow>(args->isolate(), value);
  if (window && window->host_window())
    *hwnd = window->host_window()->GetAcceleratedWidget();
  return true;
}

// The display of a window's pixels.
bool DisplayOfWindow(ui::Screen* screen, win::HWND hwnd, ui::Display* out) {
  win::RECT rect{};
  // On failure the output is left untouched and the caller picks a display from the rectangle
  // instead. The window's edges become a size below: left 100 and right 900 give a width of 800.
  if (!hwnd || !win::GetWindowRect(hwnd, &rect)) return false;
  *out = DisplayOfPixelRect(
      screen, ui::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
  return true;
}

ui::PointF ScreenToDipPoint(const ui::PointF& pixel) {
  ui::Screen* screen = ui::Screen::GetScreen();
  const ui::Display d = DisplayOfPixel(screen, pixel);
  const double s = d.device_scale_factor();
  // Takes the offset from the display's pixel origin, scales it, then adds the display's DIP
  // origin. With both origins at x = 1920 and a scale of 1.5, pixel 2220 becomes 300 / 1.5 + 1920
  // = 2120. The result keeps its fraction.
  return ui::PointF{static_cast<float>((pixel.x - d.native_origin().x) / s + d.bounds().x()),
                    static_cast<float>((pixel.y - d.native_origin().y) / s + d.bounds().y())};
}

// Works in whole units both ways, unlike ScreenToDipPoint, and leaves the choice of display to the
// screen.
ui::Point DipToScreenPoint(const ui::Point& dip) {
  return ui::Screen::GetScreen()->DIPToScreenPoint(dip);
}

// Reads its arguments by hand, window first and rectangle second, because the window may be null.
// Either one failing to convert raises an error before any display is looked up.
void ScreenToDipRect(ScriptArguments* args) {
  win::HWND hwnd = nullptr;
  if (!TakeWindow(args, &hwnd)) return args->ThrowError();
  ui::Rect rect;
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !V8ToRectF(args->isolate(), value, &rect))
    return args->ThrowError();
  ui::Screen* screen = ui::Screen::GetScreen();
  ui::Display d;
  // A live window decides the display even if the rectangle lies elsewhere. One display's scale
  // and origin serve the whole rectangle, also when it spans two displays.
  if (!DisplayOfWindow(screen, hwnd, &d)) d = DisplayOfPixelRect(screen, rect);
  args->Return(ui::Screen::ScreenToDIPRect(d, rect));
}

void DipToScreenRect(ScriptArguments* args) {
  win::HWND hwnd = nullptr;
  if (!TakeWindow(args, &hwnd)) return args->ThrowError();
  ui::Rect rect;
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !V8ToRectF(args->isolate(), value, &rect))
    return args->ThrowError();
  ui::Screen* screen = ui::Screen::GetScreen();
  ui::Display d;
  // The rectangle is in DIP here, so the screen's own matching is used; DisplayOfPixelRect
  // compares against pixel bounds and would mix the units.
  if (!DisplayOfWindow(screen, hwnd, &d)) d = screen->GetDisplayMatching(rect);
  args->Return(ui::Screen::DIPToScreenRect(d, rect));
}

}  // namespace

platform::binding::WrapperInfo Screen::kWrapperInfo{kScreenClassName.data()};

// The screen must not be null, which Create checks before it calls this.
Screen::Screen(ui::Screen* screen) : screen_(screen) { screen_->AddObserver(this); }

// The pointer may already be null if the screen went away with no other to move to; otherwise the
// object must unregister, or the screen would go on notifying freed memory.
Screen::~Screen() {
  // Tasks still queued hold weak pointers and drop their events.
  if (screen_) screen_->RemoveObserver(this);
  screen_ = nullptr;
}

void Screen::OnScreenDestroying(ui::Screen* screen) {
  // A notice from a screen that is no longer the observed one changes nothing.
  if (screen != screen_) return;
  // The object may outlive the screen it was made with (a test's, or the
  // display back end's at shutdown): it goes on with the process's screen.
  screen_ = ui::Screen::GetScreen();
  // The process's screen is still the one being destroyed, so there is nothing to move to and the
  // pointer must not be kept.
  if (screen_ == screen) {
    screen_ = nullptr;
    return;
  }
  screen_->AddObserver(this);
}

v8::MaybeLocal<v8::Object> Screen::Create(v8::Isolate* isolate) {
  ExceptionRaiser raiser(isolate);
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Readiness is tested first, so a call made too early gets that error whether or not a screen
  // exists yet.
  if (!lifecycle || !lifecycle->is_ready()) {
    raiser.ThrowError(kScreenBeforeReadyError);
    return {};
  }
  ui::Screen* screen = ui::Screen::GetScreen();
  if (!screen) {
    raiser.ThrowError(kNoScreenError);
    return {};
  }
  return (new Screen(screen))->GetWrapper(isolate);
}

const char* Screen::GetTypeName() { return kScreenClassName.data(); }

Screen::Builder Screen::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder(isolate, GetTypeName(),
                  GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kScreenClassName));
  // The conversions are bound as plain function templates with these options, since they use no
  // Screen instance; the other methods go through SetMethod and act on the object.
  const BoundMethodOptions free{false, nullptr};
  builder.SetMethod(kGetCursorScreenPointMethod, &Screen::GetCursorScreenPoint)
      .SetMethod(kGetPrimaryDisplayMethod, &Screen::GetPrimaryDisplay)
      .SetMethod(kGetAllDisplaysMethod, &Screen::GetAllDisplays)
      .SetMethod(kGetDisplayNearestPointMethod, &Screen::GetDisplayNearestPoint)
      .SetValue(kScreenToDipPointMethod, CreateMethodTemplateFor(isolate, &ScreenToDipPoint, free))
      .SetValue(kDipToScreenPointMethod, CreateMethodTemplateFor(isolate, &DipToScreenPoint, free))
      .SetValue(kScreenToDipRectMethod, CreateMethodTemplateFor(isolate, &ScreenToDipRect, free))
      .SetValue(kDipToScreenRectMethod, CreateMethodTemplateFor(isolate, &DipToScreenRect, free))
      .SetMethod(kGetDisplayMatchingMethod, &Screen::GetDisplayMatching);
  return builder;
}

ui::Point Screen::GetCursorScreenPoint() { return screen_->GetCursorScreenPoint(); }

ui::Display Screen::GetPrimaryDisplay() { return screen_->GetPrimaryDisplay(); }

void Screen::GetAllDisplays(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const std::vector<ui::Display>& displays = screen_->GetAllDisplays();
  // The array is created at its full length, so stopping halfway would leave holes at its end; a
  // failed conversion therefore drops the whole array.
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(displays.size()));
  for (size_t i = 0; i < displays.size(); ++i) {
    v8::Local<v8::Value> value = DisplayToV8(isolate, displays[i]);
    // All or nothing: never a partial list.
    if (value.IsEmpty() || list->Set(context, static_cast<uint32_t>(i), value).IsNothing()) {
      args->ReturnValue(v8::Undefined(isolate));
      return;
    }
  }
  args->ReturnValue(list);
}

ui::Display Screen::GetDisplayNearestPoint(const ui::Point& point) {
  return screen_->GetDisplayNearestPoint(point);
}

ui::Display Screen::GetDisplayMatching(const ui::Rect& rect) {
  return screen_->GetDisplayMatching(rect);
}

// Tests the bits in a fixed order, so bounds and scale factor together always give those two names
// in that order. Bits without a name here are skipped, and 0 gives an empty list.
std::vector<std::string> Screen::MetricNames(uint32_t changed) {
  std::vector<std::string> names;
  if (changed & ui::kDisplayMetricBounds) names.emplace_back(kBoundsKey);
  if (changed & ui::kDisplayMetricWorkArea) names.emplace_back(kWorkAreaKey);
  if (changed & ui::kDisplayMetricScaleFactor) names.emplace_back(kScaleFactorKey);
  if (changed & ui::kDisplayMetricRotation) names.emplace_back(kRotationKey);
  return names;
}

// Static, so that it can still be entered when the object is gone and test the weak pointer
// itself. The display comes by value because the notification's reference need not last until the
// task runs. The name is only a view, so callers must pass text that lives on, as the event
// constants do.
void Screen::EmitDisplayEvent(base::WeakPtr<Screen> self, std::string_view name,
                              ui::Display display, std::vector<std::string> metrics,
                              bool with_metrics) {
  if (!self) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The task comes from the run loop and cannot count on any V8 scope being open: the isolate is
  // locked first, then handles get a scope, and only then can the wrapper be fetched.
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!self->GetWrapper(isolate).ToLocal(&wrapper)) return;
  v8::Local<v8::Context> context;
  // Entering the context the wrapper was created in makes the display and metrics objects belong
  // to the same context as the listeners' emitter.
  if (!wrapper->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value = DisplayToV8(isolate, display);
  // A flag decides, not an empty list: a metrics change with no named metric still passes an empty
  // array as its second argument.
  if (with_metrics)
    self->Emit(name, value, platform::binding::ConvertToV8(isolate, metrics));
  else
    self->Emit(name, value);
}

void Screen::OnDisplaysRemoved(const std::vector<ui::Display>& removed) {
  // One task for each display, posted in list order, so that script gets a separate event for
  // each.
  for (const ui::Display& d : removed) {
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&Screen::EmitDisplayEvent, weak_factory_.GetWeakPtr(),
                                  kDisplayRemovedEvent, d, std::vector<std::string>(), false));
  }
}

void Screen::OnDisplayAdded(const ui::Display& added) {
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(&Screen::EmitDisplayEvent, weak_factory_.GetWeakPtr(),
                                kDisplayAddedEvent, added, std::vector<std::string>(), false));
}

void Screen::OnDisplayMetricsChanged(const ui::Display& display, uint32_t changed_metrics) {
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      base::BindOnce(&Screen::EmitDisplayEvent, weak_factory_.GetWeakPtr(),
                     kDisplayMetricsChangedEvent, display, MetricNames(changed_metrics), true));
}

namespace {

void CreateScreen(ScriptArguments* args) {
  v8::Local<v8::Object> object;
  // On failure Create has already raised the error, so no return value is set.
  if (Screen::Create(args->isolate()).ToLocal(&object)) args->ReturnValue(object);
}

void InitScreenModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                      v8::Local<v8::Context> context, void*) {
  SetModuleFunction(exports, kCreateScreenFunction, &CreateScreen);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterScreenModule, kScreenModule, InitScreenModule)

}  // namespace brivanel
