// The top-level window module: the constructor with its two static
// lookups, and the prototype's members in their binding order.
#include <v8.h>

#include "browser/api/window/top_level_window.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/api/view/view.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/names.h"
#include "common/bindings/script_class.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {
namespace {

// A window that could not be made raises the arguments' error, unless its
// construction raised one of its own.
void Construct(ScriptArguments* args) {
  // The scope must be open before New runs, so that an exception raised while the window is being
  // built is seen by the check below. One raised before the scope opened would not be recorded in
  // it.
  v8::TryCatch try_catch(args->isolate());
  TopLevelWindow* window = TopLevelWindow::New(args);
  // A caught exception decides the outcome first, even if New also returned a window. The null
  // check further down is reached with no exception from New.
  if (try_catch.HasCaught()) {
    // ReThrow hands the caught exception on to the script that called the constructor. Without it
    // the end of the scope would drop the exception and the call would look successful. The return
    // follows at once so that no second error replaces the first.
    try_catch.ReThrow();
    return;
  }
  if (!window) args->ThrowError();
}

// Builds one template in two forms. With constructs true, a script call to the constructor runs
// Construct. With false there is no native callback, and the template serves as the class's shape
// and identity. The rest of the setup is common to both, so the prototype is the same either way.
v8::Local<v8::FunctionTemplate> NewConstructorTemplate(v8::Isolate* isolate, bool constructs) {
  v8::Local<v8::FunctionTemplate> constructor =
      constructs ? v8::FunctionTemplate::New(isolate, &ConstructCallback<&Construct>)
                 : v8::FunctionTemplate::New(isolate);
  constructor->SetClassName(platform::binding::StringToSymbol(isolate, kTopLevelWindowClassName));
  // Puts the event emitter's prototype behind this one, so window objects find its methods through
  // the prototype chain. V8 wants this done before the template is instantiated by GetFunction.
  constructor->Inherit(GetEventEmitterTemplate(isolate));
  // The internal fields are where a wrapper object keeps its link to native code. The count is
  // fixed when an object is created, so it has to be set on the template beforehand.
  constructor->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  // Runs before BuildPrototype so that the two destroy members come ahead of the table's position
  // 1.
  InstallDestroyMethods(isolate, constructor);
  TopLevelWindow::BuildPrototype(isolate, constructor->PrototypeTemplate());
  return constructor;
}

// Turns an id into the window's script object. Two cases end in null: no window is found for the
// id, or the window is found but its wrapper cannot be had.
v8::Local<v8::Value> FromId(v8::Isolate* isolate, int32_t id) {
  TopLevelWindow* window = TopLevelWindow::FindObjectById(isolate, id);
  v8::Local<v8::Object> wrapper;
  // The short circuit keeps GetWrapper from being called on a null window. ToLocal returns false
  // for an empty handle, which then falls through to null.
  if (window && window->GetWrapper(isolate).ToLocal(&wrapper)) return wrapper;
  return v8::Null(isolate);
}

// The handles in the result belong to the handle scope open at the call, so they must not be kept
// beyond it.
std::vector<v8::Local<v8::Object>> GetAllWindows(v8::Isolate* isolate) {
  return TopLevelWindow::GetAll(isolate);
}

// Passes the value on as it came, of whatever script type. Deciding what counts as a menu is left
// to the TopLevelWindow function.
void SetApplicationMenu(v8::Isolate* isolate, v8::Local<v8::Value> menu) {
  TopLevelWindow::SetApplicationMenu(isolate, menu);
}

v8::Local<v8::Value> GetApplicationMenu(v8::Isolate* isolate) {
  return TopLevelWindow::GetApplicationMenu(isolate);
}

// Fills the module's exports. The order matters: the constructing template is stored first, then
// turned into a function, then given its static lookups, and the constructor itself is exported
// last.
void InitializeTopLevelWindowModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                                    v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  auto* data = platform::binding::PerIsolateData::From(isolate);
  // Stored before GetConstructorTemplate is called below. In the other order that call could find
  // nothing and store a template without a construct callback, and the exported constructor would
  // not run Construct.
  data->SetFunctionTemplate(&TopLevelWindow::kWrapperInfo,
                            NewConstructorTemplate(isolate, /*constructs=*/true));
  v8::Local<v8::Function> constructor;
  // On failure the module returns with nothing set on its exports.
  if (!TopLevelWindow::GetConstructorTemplate(isolate)->GetFunction(context).ToLocal(&constructor))
    return;
  // The result of Set has to be consumed, and FromMaybe(false) does so without acting on it. A key
  // that could not be set is skipped and the later ones are still tried.
  auto set = [&](v8::Local<v8::Object> target, std::string_view key, v8::Local<v8::Value> value) {
    target->Set(context, platform::binding::StringToSymbol(isolate, key), value).FromMaybe(false);
  };
  // One handle is reused for the four functions below, so each is stored on its target before the
  // next is made.
  v8::Local<v8::Function> function;
  // The two lookups go on the constructor, so script calls them on the class and not on a window.
  // If one function cannot be made, its key is left out and the rest carry on.
  if (CreateMethodTemplateFor(isolate, &FromId, BoundMethodOptions{})
          ->GetFunction(context)
          .ToLocal(&function))
    set(constructor, kWindowFromIdFunction, function);
  if (CreateMethodTemplateFor(isolate, &GetAllWindows, BoundMethodOptions{})
          ->GetFunction(context)
          .ToLocal(&function))
    set(constructor, kGetAllWindowsFunction, function);
  // The menu functions go on the exports object, since they concern the application and not one
  // window.
  if (CreateMethodTemplateFor(isolate, &SetApplicationMenu, BoundMethodOptions{})
          ->GetFunction(context)
          .ToLocal(&function))
    set(exports, kSetApplicationMenuFunction, function);
  if (CreateMethodTemplateFor(isolate, &GetApplicationMenu, BoundMethodOptions{})
          ->GetFunction(context)
          .ToLocal(&function))
    set(exports, kGetApplicationMenuFunction, function);
  set(exports, kTopLevelWindowExportKey, constructor);
}

}  // namespace

// Returns the isolate's single template for this class, making it at the first request if none is
// stored. It may therefore be called before the module has been initialized.
v8::Local<v8::FunctionTemplate> TopLevelWindow::GetConstructorTemplate(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(&kWrapperInfo);
  if (constructor.IsEmpty()) {
    // The form without a callback is used here, because a caller that needs the template for its
    // identity has no use for construction.
    constructor = NewConstructorTemplate(isolate, /*constructs=*/false);
    // Keeping the new template makes later calls return the same one. V8 treats two templates as
    // different types even when they are built alike, so a fresh one per call would not match
    // earlier objects.
    data->SetFunctionTemplate(&kWrapperInfo, constructor);
  }
  return constructor;
}

// Binds the table's rows to the C++ members by position. A new row in the middle shifts every
// later position, so the numbers here, the table and its size check change together.
void TopLevelWindow::BuildPrototype(v8::Isolate* isolate,
                                    v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder builder(isolate, prototype);
  // Each member takes its name from its place in the table, so the binding
  // order and the names cannot drift apart; the kind is checked here.
  auto entry = [](int position, TopLevelWindowMemberKind kind) {
    // Positions run from 1 to 115 and array elements from 0 to 114. Position 56, for example,
    // reads element 55, which is accessibleTitle.
    const TopLevelWindowMember& member = kTopLevelWindowMembers[position - 1];
    // A mismatch stops the process as soon as the template is built, and the message names the
    // member. Calling method(56, ...) would fail, since that row is a property. The check compares
    // kinds, so the number itself must still be matched to the right function.
    CHECK(member.kind == kind) << member.name;
    return member.name;
  };
  // The parameter is auto because each member function pointer has its own type.
  auto method = [&](int position, auto function) {
    builder.SetMethod(entry(position, TopLevelWindowMemberKind::kMethod), function);
  };
  auto property = [&](int position, auto getter, auto setter) {
    builder.SetProperty(entry(position, TopLevelWindowMemberKind::kProperty), getter, setter);
  };
  // Without a setter argument the property can be read but not given a new value through a C++
  // setter.
  auto read_only = [&](int position, auto getter) {
    builder.SetProperty(entry(position, TopLevelWindowMemberKind::kReadOnlyProperty), getter);
  };
  method(1, &TopLevelWindow::SetContentView);
  method(2, &TopLevelWindow::Close);
  method(3, &TopLevelWindow::Focus);
  method(4, &TopLevelWindow::Blur);
  method(5, &TopLevelWindow::IsFocused);
  method(6, &TopLevelWindow::Show);
  method(7, &TopLevelWindow::ShowInactive);
  method(8, &TopLevelWindow::Hide);
  method(9, &TopLevelWindow::IsVisible);
  method(10, &TopLevelWindow::IsEnabled);
  method(11, &TopLevelWindow::SetEnabled);
  method(12, &TopLevelWindow::Maximize);
  method(13, &TopLevelWindow::Unmaximize);
  method(14, &TopLevelWindow::IsMaximized);
  method(15, &TopLevelWindow::Minimize);
  method(16, &TopLevelWindow::Restore);
  method(17, &TopLevelWindow::IsMinimized);
  method(18, &TopLevelWindow::SetFullScreen);
  method(19, &TopLevelWindow::IsFullScreen);
  method(20, &TopLevelWindow::SetBounds);
  method(21, &TopLevelWindow::GetBounds);
  method(22, &TopLevelWindow::IsNormal);
  method(23, &TopLevelWindow::GetNormalBounds);
  method(24, &TopLevelWindow::SetSize);
  method(25, &TopLevelWindow::GetSize);
  method(26, &TopLevelWindow::SetContentBounds);
  method(27, &TopLevelWindow::GetContentBounds);
  method(28, &TopLevelWindow::SetContentSize);
  method(29, &TopLevelWindow::GetContentSize);
  method(30, &TopLevelWindow::SetMinimumSize);
  method(31, &TopLevelWindow::GetMinimumSize);
  method(32, &TopLevelWindow::SetMaximumSize);
  method(33, &TopLevelWindow::GetMaximumSize);
  method(34, &TopLevelWindow::SetSheetOffset);
  method(35, &TopLevelWindow::MoveAbove);
  method(36, &TopLevelWindow::MoveTop);
  method(37, &TopLevelWindow::SetResizable);
  method(38, &TopLevelWindow::IsResizable);
  method(39, &TopLevelWindow::SetMovable);
  method(40, &TopLevelWindow::IsMovable);
  method(41, &TopLevelWindow::SetMinimizable);
  method(42, &TopLevelWindow::IsMinimizable);
  method(43, &TopLevelWindow::SetMaximizable);
  method(44, &TopLevelWindow::IsMaximizable);
  method(45, &TopLevelWindow::SetFullScreenable);
  method(46, &TopLevelWindow::IsFullScreenable);
  method(47, &TopLevelWindow::SetClosable);
  method(48, &TopLevelWindow::IsClosable);
  method(49, &TopLevelWindow::SetAlwaysOnTop);
  method(50, &TopLevelWindow::IsAlwaysOnTop);
  method(51, &TopLevelWindow::Center);
  method(52, &TopLevelWindow::SetPosition);
  method(53, &TopLevelWindow::GetPosition);
  method(54, &TopLevelWindow::SetTitle);
  method(55, &TopLevelWindow::GetTitle);
  // One of the two rows with both a getter and a setter; the other is position 101.
  property(56, &TopLevelWindow::GetAccessibleTitle, &TopLevelWindow::SetAccessibleTitle);
  method(57, &TopLevelWindow::FlashFrame);
  method(58, &TopLevelWindow::SetSkipTaskbar);
  method(59, &TopLevelWindow::SetSimpleFullScreen);
  method(60, &TopLevelWindow::IsSimpleFullScreen);
  method(61, &TopLevelWindow::SetKiosk);
  method(62, &TopLevelWindow::IsKiosk);
  method(63, &TopLevelWindow::IsTabletMode);
  method(64, &TopLevelWindow::SetBackgroundColor);
  method(65, &TopLevelWindow::GetBackgroundColor);
  method(66, &TopLevelWindow::SetHasShadow);
  method(67, &TopLevelWindow::HasShadow);
  method(68, &TopLevelWindow::SetOpacity);
  method(69, &TopLevelWindow::GetOpacity);
  method(70, &TopLevelWindow::SetShape);
  method(71, &TopLevelWindow::SetRepresentedFilename);
  method(72, &TopLevelWindow::GetRepresentedFilename);
  method(73, &TopLevelWindow::SetDocumentEdited);
  method(74, &TopLevelWindow::IsDocumentEdited);
  method(75, &TopLevelWindow::SetIgnoreMouseEvents);
  method(76, &TopLevelWindow::SetContentProtection);
  method(77, &TopLevelWindow::SetFocusable);
  method(78, &TopLevelWindow::IsFocusable);
  method(79, &TopLevelWindow::SetMenu);
  method(80, &TopLevelWindow::RemoveMenu);
  method(81, &TopLevelWindow::SetParentWindow);
  method(82, &TopLevelWindow::GetMediaSourceId);
  method(83, &TopLevelWindow::GetNativeWindowHandle);
  method(84, &TopLevelWindow::SetProgressBar);
  method(85, &TopLevelWindow::SetOverlayIcon);
  method(86, &TopLevelWindow::SetVisibleOnAllWorkspaces);
  method(87, &TopLevelWindow::IsVisibleOnAllWorkspaces);
  method(88, &TopLevelWindow::SetVibrancy);
  method(89, &TopLevelWindow::SetBackgroundMaterial);
  method(90, &TopLevelWindow::SetTouchBarLayout);
  method(91, &TopLevelWindow::SetTabbingIdentifier);
  method(92, &TopLevelWindow::SetTouchBarEscapeEntry);
  method(93, &TopLevelWindow::SetAutoHideMenuBar);
  method(94, &TopLevelWindow::IsMenuBarAutoHide);
  method(95, &TopLevelWindow::SetMenuBarVisibility);
  method(96, &TopLevelWindow::IsMenuBarVisible);
  method(97, &TopLevelWindow::SetAspectRatio);
  method(98, &TopLevelWindow::PreviewFile);
  method(99, &TopLevelWindow::CloseFilePreview);
  method(100, &TopLevelWindow::GetContentView);
  // Uses the same two functions as positions 100 and 1, so the property and the method pair act on
  // the same state. A change to either function shows in both forms.
  property(101, &TopLevelWindow::GetContentView, &TopLevelWindow::SetContentView);
  method(102, &TopLevelWindow::GetParentWindow);
  method(103, &TopLevelWindow::GetChildWindows);
  method(104, &TopLevelWindow::IsModal);
  method(105, &TopLevelWindow::SetThumbarButtons);
  method(106, &TopLevelWindow::SetIcon);
  method(107, &TopLevelWindow::HookWindowMessage);
  method(108, &TopLevelWindow::IsWindowMessageHooked);
  method(109, &TopLevelWindow::UnhookWindowMessage);
  method(110, &TopLevelWindow::UnhookAllWindowMessages);
  method(111, &TopLevelWindow::SetThumbnailClip);
  method(112, &TopLevelWindow::SetThumbnailToolTip);
  method(113, &TopLevelWindow::SetAppDetails);
  method(114, &TopLevelWindow::SetTitleBarOverlay);
  read_only(115, &TopLevelWindow::GetId);
  // Comes after the last row, once every member has been handed to the builder.
  builder.Build();
}

// Ties the module's name to its initializer, which fills the exports.
BRIVANEL_LINKED_MODULE(RegisterTopLevelWindowModule, kTopLevelWindowModule,
                       InitializeTopLevelWindowModule)

}  // namespace brivanel
