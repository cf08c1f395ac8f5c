/*
 * Gathers capturable windows and screens and hands them to script by calling a method on the
 * lister's own wrapper. StartListing checks its arguments, chooses a combined capturer or one per
 * kind, and passes each to StartList, which wraps it in a DesktopMediaList. Each list reports to
 * OnListUpdated, directly or through a CaptureListListener, and entries collect in sources_ until
 * neither pending flag is set. Deliver then empties the run's state and calls the finished or
 * error method. Callbacks hold weak pointers, while pin_ keeps the wrapper alive meanwhile.
 */
#include "browser/api/system/capture_source_lister.h"

#include <map>

#include <v8.h>

#include "browser/api/system/capture_source_lister_names.h"
#include "common/api/script_image.h"
#include "common/bindings/call_script.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/binding/disposable_global.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace ui = platform::ui;
namespace win = platform::win;
using content::DesktopMediaList;

// ---- The listener ------------------------------------------------------------------------------

CaptureListListener::CaptureListListener(base::OnceClosure update, base::OnceClosure failure,
                                         bool thumbnail_awaited)
    : update_(std::move(update)), failure_(std::move(failure)), thumbnail_seen_(!thumbnail_awaited) {}

CaptureListListener::~CaptureListListener() = default;

// Source and thumbnail may come in either order. With a thumbnail awaited, a source coming first
// sets source_seen_ and the next thumbnail change runs the update; a thumbnail coming first sets
// thumbnail_seen_ and the next source runs it. With none awaited, thumbnail_seen_ starts true.
void CaptureListListener::OnSourceAdded(int) {
  if (thumbnail_seen_) {
    if (update_) std::move(update_).Run();
    return;
  }
  source_seen_ = true;
}

void CaptureListListener::OnSourceThumbnailChanged(int) {
  if (source_seen_) {
    source_seen_ = false;
    if (update_) std::move(update_).Run();
    return;
  }
  thumbnail_seen_ = true;
}

void CaptureListListener::OnSourceListFailed() {
  if (failure_) std::move(failure_).Run();
}

// ---- The lister --------------------------------------------------------------------------------

platform::binding::WrapperInfo CaptureSourceLister::kWrapperInfo{kCaptureListerClassName.data()};

CaptureSourceLister::CaptureSourceLister() = default;

// Weak pointers go first, so callbacks still queued find no lister. Lists go before listeners,
// because a started list was given a bare pointer to its listener.
CaptureSourceLister::~CaptureSourceLister() {
  weak_factory_.InvalidateWeakPtrs();
  sources_.clear();
  screen_list_.reset();
  window_list_.reset();
  screen_listener_.reset();
  window_listener_.reset();
  pin_.reset();
}

// Deliver takes the pin off, as does StartListing when it refuses arguments with nothing running,
// so a created lister must be started before its wrapper can be collected. Returns an empty handle
// if no wrapper can be made.
v8::MaybeLocal<v8::Object> CaptureSourceLister::Create(v8::Isolate* isolate) {
  auto* lister = new CaptureSourceLister();
  v8::Local<v8::Object> wrapper;
  if (!lister->GetWrapper(isolate).ToLocal(&wrapper)) return {};
  // Alive until it has delivered, whatever the script keeps.
  lister->pin_ = std::make_unique<platform::binding::DisposableGlobal>(isolate, wrapper);
  return wrapper;
}

const char* CaptureSourceLister::GetTypeName() { return kCaptureListerClassName.data(); }

CaptureSourceLister::Builder CaptureSourceLister::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate).SetMethod(kStartListingMethod, &CaptureSourceLister::StartListing);
}

// Refusals come before sources_ and the pending flags are touched, so a bad call leaves a run in
// progress alone. Past the size check, the new run takes over that state.
void CaptureSourceLister::StartListing(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  // Refused arguments start nothing; a lister that has nothing running
  // then has nothing to deliver, and is no longer kept alive for it.
  auto refuse = [&](auto&& raise) {
    if (!windows_pending_ && !screens_pending_) pin_.reset();
    raise();
  };
  v8::Local<v8::Value> windows_value, screens_value, size_value, icons_value;
  ui::Size thumbnail_size;
  if (!args->TakeNext(&windows_value) || !args->TakeNext(&screens_value) ||
      !args->TakeNext(&size_value) || !V8ToSize(isolate, size_value, &thumbnail_size) ||
      !args->TakeNext(&icons_value))
    return refuse([&] { args->ThrowError(); });
  // A thumbnail no bitmap can hold is refused before anything starts.
  if (!thumbnail_size.IsEmpty() &&
      !ui::BitmapByteSize(thumbnail_size.width(), thumbnail_size.height()))
    return refuse([&] { ExceptionRaiser(isolate).ThrowRangeError(kThumbnailSizeRangeError); });
  const bool windows = windows_value->BooleanValue(isolate);
  const bool screens = screens_value->BooleanValue(isolate);
  fetch_window_icons_ = icons_value->BooleanValue(isolate);

  const content::DesktopCaptureOptions options = content::DesktopCaptureOptions::CreateDefault();
  // OnListUpdated looks up display ids only when this flag is set; otherwise screens are delivered
  // with an empty display_id.
  if (options.allow_alternative_screen_capturer)
    map_display_ids_ = content::IsAlternativeScreenCapturerSupported();
  sources_.clear();

  if (windows && screens) {
    // One list of the window type serves both kinds here, so only windows_pending_ is set; waiting
    // for a separate screen report would hold the run open. Its entries are treated as windows: no
    // display id, and all follow the icon flag. An unusable capturer falls through to separate
    // ones.
    std::unique_ptr<content::DesktopCapturer> combined = content::CreateCombinedCapturer(options);
    if (combined && combined->IsUsable()) {
      screens_pending_ = false;
      windows_pending_ = true;
      StartList(DesktopMediaList::Type::kWindow, std::move(combined), thumbnail_size);
      return;
    }
  }
  // Both flags are set before either list starts. Were the screen flag set later, a window list
  // reporting first would deliver without the screens.
  windows_pending_ = windows;
  screens_pending_ = screens;
  if (!windows && !screens) {
    // Nothing asked: an empty list, delivered on a later task.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<CaptureSourceLister> self) {
          if (self) self->DeliverSources();
        },
        weak_factory_.GetWeakPtr()));
    return;
  }
  // Both capturers are made before either list starts, so one missing kind fails the whole run
  // instead of giving script a partial list.
  std::unique_ptr<content::DesktopCapturer> window_capturer =
      windows ? content::CreateWindowCapturer(options) : nullptr;
  std::unique_ptr<content::DesktopCapturer> screen_capturer =
      screens ? content::CreateScreenCapturer(options) : nullptr;
  // A kind asked for without a capturer would never report: the run fails
  // on a later task instead.
  if ((windows && !window_capturer) || (screens && !screen_capturer)) {
    windows_pending_ = screens_pending_ = false;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<CaptureSourceLister> self) {
          if (self) self->DeliverFailure();
        },
        weak_factory_.GetWeakPtr()));
    return;
  }
  if (window_capturer)
    StartList(DesktopMediaList::Type::kWindow, std::move(window_capturer), thumbnail_size);
  if (screen_capturer)
    StartList(DesktopMediaList::Type::kScreen, std::move(screen_capturer), thumbnail_size);
}

void CaptureSourceLister::StartList(DesktopMediaList::Type type,
                                    std::unique_ptr<content::DesktopCapturer> capturer,
                                    const ui::Size& thumbnail_size) {
  auto list = std::make_unique<DesktopMediaList>(type, std::move(capturer));
  list->SetThumbnailSize(thumbnail_size);
  // Kept because list is moved into its member below, before it is started. That order lets
  // OnListUpdated recognise the list however soon it reports.
  DesktopMediaList* raw = list.get();
  base::OnceClosure update = base::BindOnce(
      [](base::WeakPtr<CaptureSourceLister> self, DesktopMediaList* list) {
        if (self) self->OnListUpdated(list);
      },
      weak_factory_.GetWeakPtr(), raw);
  std::unique_ptr<CaptureListListener>& listener =
      type == DesktopMediaList::Type::kWindow ? window_listener_ : screen_listener_;
  (type == DesktopMediaList::Type::kWindow ? window_list_ : screen_list_) = std::move(list);
  // A delegated list reports through separate events, so a listener decides when enough has come
  // and passes on a failure. Other lists get one Update whose callback leads to OnListUpdated.
  if (raw->IsSourceListDelegated()) {
    base::OnceClosure failure = base::BindOnce(
        [](base::WeakPtr<CaptureSourceLister> self) {
          if (self) self->DeliverFailure();
        },
        weak_factory_.GetWeakPtr());
    listener = std::make_unique<CaptureListListener>(std::move(update), std::move(failure),
                                                     !thumbnail_size.IsEmpty());
    raw->StartUpdating(listener.get());
    return;
  }
  raw->Update(std::move(update), /*refresh_thumbnails=*/true);
}

// The pointer is compared before it is used, because the callback's bare pointer may outlast its
// list. After Deliver both members are null, so late reports from a finished run stop here too.
void CaptureSourceLister::OnListUpdated(DesktopMediaList* list) {
  // A list replaced by a later run reports into nothing.
  if (list != window_list_.get() && list != screen_list_.get()) return;
  if (windows_pending_ && list->type() == DesktopMediaList::Type::kWindow) {
    windows_pending_ = false;
    for (int i = 0; i < list->GetSourceCount(); ++i)
      sources_.push_back({list->GetSource(i), std::string(), fetch_window_icons_});
  }
  if (screens_pending_ && list->type() == DesktopMediaList::Type::kScreen) {
    screens_pending_ = false;
    // Kept apart from sources_ so that position i matches device_names[i]. With two windows
    // already in sources_, the first screen would sit at index 2 there.
    std::vector<Entry> screens;
    for (int i = 0; i < list->GetSourceCount(); ++i)
      screens.push_back({list->GetSource(i), std::string(), false});
    if (map_display_ids_) {
      std::vector<std::string> device_names;
      if (!list->capturer() || !list->capturer()->GetScreenDeviceNames(&device_names)) {
        DeliverFailure();
        return;
      }
      // Device name -> the screen's display id, by the monitors.
      std::map<std::string, int64_t> ids;
      // The enumeration callback is a plain function without captures, so the map reaches it
      // through the LPARAM. Pointing at locals works because EnumDisplayMonitors makes its calls
      // before returning.
      struct Walk {
        std::map<std::string, int64_t>* ids;
      } walk{&ids};
      win::EnumDisplayMonitors(
          nullptr, nullptr,
          [](win::HMONITOR monitor, win::HDC, win::RECT*, win::LPARAM data) -> win::BOOL {
            auto* walk = reinterpret_cast<Walk*>(data);
            win::MONITORINFOEXW info{};
            // GetMonitorInfoW tells from cbSize which structure it was given; the extended size
            // makes it fill in szDevice.
            info.cbSize = sizeof info;
            if (!win::GetMonitorInfoW(monitor, &info)) return win::TRUE;
            const std::vector<ui::Display>& displays = ui::Screen::GetScreen()->GetAllDisplays();
            // The handle is read as a one-based position among the displays: 2 gives index 1. A
            // handle of 0 wraps to the largest value and fails the bounds test.
            const size_t index = reinterpret_cast<uintptr_t>(monitor) - 1;
            if (index < displays.size())
              (*walk->ids)[base::UTF16ToUTF8(info.szDevice)] = displays[index].id();
            return win::TRUE;
          },
          reinterpret_cast<win::LPARAM>(&walk));
      // Stops at the shorter list. A screen with no device name, or one not in the map, keeps its
      // empty display_id.
      for (size_t i = 0; i < screens.size() && i < device_names.size(); ++i) {
        auto it = ids.find(device_names[i]);
        if (it != ids.end()) screens[i].display_id = std::to_string(it->second);
      }
    }
    for (Entry& entry : screens) sources_.push_back(std::move(entry));
  }
  // When both kinds are awaited, the first report clears one flag and delivers nothing; the second
  // clears the other and delivers both.
  if (!windows_pending_ && !screens_pending_) DeliverSources();
}

void CaptureSourceLister::DeliverSources() { Deliver(true); }

void CaptureSourceLister::DeliverFailure() { Deliver(false); }

void CaptureSourceLister::Deliver(bool success) {
  // The run ends before script hears of it: a listener may start the next.
  std::unique_ptr<DesktopMediaList> screen_list = std::move(screen_list_);
  std::unique_ptr<DesktopMediaList> window_list = std::move(window_list_);
  // Held in a local until the function ends, so the wrapper can't be collected while its method
  // runs.
  std::unique_ptr<platform::binding::DisposableGlobal> pin = std::move(pin_);
  windows_pending_ = screens_pending_ = false;
  const std::vector<Entry> sources = std::move(sources_);
  sources_.clear();
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (GetWrapper(isolate).ToLocal(&wrapper)) {
    v8::Local<v8::Context> context;
    // Delivery may run from a posted task with no script context entered, so the wrapper's
    // creation context is used. Without a wrapper or context the result is dropped.
    if (wrapper->GetCreationContext().ToLocal(&context)) {
      v8::Context::Scope context_scope(context);
      if (success) {
        v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(sources.size()));
        for (size_t i = 0; i < sources.size(); ++i) {
          const Entry& entry = sources[i];
          v8::Local<v8::Object> source = v8::Object::New(isolate);
          auto set = [&](std::string_view key, v8::Local<v8::Value> value) {
            (void)source->Set(context, platform::binding::StringToSymbol(isolate, key), value);
          };
          set(kCaptureSourceNameKey,
              platform::binding::StringToV8(isolate, base::UTF16ToUTF8(entry.source.name)));
          set(kCaptureSourceIdKey, platform::binding::StringToV8(isolate, entry.source.id.ToString()));
          v8::Local<v8::Value> thumbnail = ScriptImage::Create(isolate, entry.source.thumbnail).wrapper;
          if (thumbnail.IsEmpty()) thumbnail = v8::Null(isolate);
          set(kCaptureSourceThumbnailKey, thumbnail);
          set(kCaptureSourceDisplayIdKey, platform::binding::StringToV8(isolate, entry.display_id));
          // Icons are fetched at delivery, and only for entries marked for it. The key is set in
          // either case, with null for no icon.
          v8::Local<v8::Value> icon = v8::Null(isolate);
          if (entry.fetch_icon) {
            v8::Local<v8::Object> made =
                ScriptImage::Create(isolate, content::GetWindowIcon(entry.source.id)).wrapper;
            if (!made.IsEmpty()) icon = made;
          }
          set(kCaptureSourceAppIconKey, icon);
          (void)list->Set(context, static_cast<uint32_t>(i), source);
        }
        CallObjectMethod(isolate, wrapper, kCaptureFinishedMethod.data(), {list});
      } else {
        CallObjectMethod(isolate, wrapper, kCaptureErrorMethod.data(),
                         {platform::binding::StringToV8(isolate, kCaptureFailedText)});
      }
    }
  }
}

namespace {

void CreateLister(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Object> wrapper;
  if (CaptureSourceLister::Create(args->isolate()).ToLocal(&wrapper)) args->ReturnValue(wrapper);
}

void InitCaptureSourceListerModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                   v8::Local<v8::Context> context, void*) {
  SetModuleFunction(exports, kCreateCaptureListerFunction, &CreateLister);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterCaptureSourceListerModule, kCaptureSourceModule,
                       InitCaptureSourceListerModule)

}  // namespace brivanel
