/*
 * Gives script an object over one renderer frame, with members for zoom, spelling, style sheets,
 * script execution and the frame tree, plus a module that answers file path questions.
 * InitFrameBindingsModule wraps the frame that owns the module's exports, and the tree members
 * wrap further frames the same way. A wrapper can outlive its frame, so members that need the
 * frame fetch it at each call and raise an error naming the member once it is gone. Zoom goes to
 * the browser through a connection made once per frame, which must exist before the zoom members
 * have any effect. Script spell checkers and those connections live in observers that delete
 * themselves when their frame is destroyed.
 */
#include "renderer/api/frame_bindings.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/page_converter.h"
#include "common/node/linked_module.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/page_zoom.h"
#include "platform/content/renderer/document_engine_elements.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_frame_services.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/ipc/interface_pipe.h"
#include "renderer/api/script_execution.h"
#include "renderer/api/script_spell_checker.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

using platform::content::RenderFrame;
using platform::content::WebLocalFrame;

// The frame of a context of any of its worlds.
RenderFrame* FrameOfContext(v8::Local<v8::Context> context) {
  // Null when the context belongs to no frame; callers test the result before using it.
  WebLocalFrame* frame = WebLocalFrame::FromContext(context);
  return frame ? frame->render_frame() : nullptr;
}

// The frame's utility connection, bound when the frame is made and kept
// for its life. A connection bound at the call would not do for the
// synchronous zoom query: while the frame's messages wait for the browser
// (a child frame being made), the bind request waits with them and the
// query would block for ever. (The frame's first-layout notice is the
// frame script observer's.)
class FrameUtilityClient : public platform::content::RenderFrameObserver {
 public:
  // The client is entered in the map before the pipe is made. If the pipe cannot be made, For()
  // still finds the client but utility() gives null, so callers meet an unusable connection as a
  // null pointer and not as an unbound remote.
  explicit FrameUtilityClient(RenderFrame* frame) : RenderFrameObserver(frame) {
    Clients()[frame] = this;
    auto [pending, receiver] = platform::ipc::CreateInterfacePipe<wire::FrameUtility>();
    if (!pending.is_valid()) return;
    // The receiving end travels on the frame's associated interfaces, so it keeps its order with
    // the frame's other messages. That order is why the connection has to be made early.
    frame->GetAssociatedInterface<wire::FrameUtility>(std::string(wire::FrameUtility::kName),
                                                      std::move(receiver));
    remote_.Bind(std::move(pending));
  }
  // A plain lookup that creates nothing: a frame that was never given a client yields null.
  static FrameUtilityClient* For(RenderFrame* frame) {
    auto it = Clients().find(frame);
    return it == Clients().end() ? nullptr : it->second;
  }
  wire::FrameUtility* utility() { return remote_.is_bound() ? remote_.get() : nullptr; }

  // The client was made with a bare new and owns itself. The map entry goes first, while
  // render_frame() still gives the key, so that no later lookup can return the deleted pointer.
  // Nothing may touch the object after the delete.
  void OnDestruct() override {
    Clients().erase(render_frame());
    delete this;
  }

 private:
  static std::map<RenderFrame*, FrameUtilityClient*>& Clients() {
    // Built on first use and shared by all frames of the process; it holds plain pointers and owns
    // none of the clients.
    static std::map<RenderFrame*, FrameUtilityClient*> clients;
    return clients;
  }
  platform::ipc::Remote<wire::FrameUtility> remote_;
};

// Null in two cases: the frame has no client, or its client's pipe could not be made. The zoom
// members treat both alike.
wire::FrameUtility* FrameUtilityOf(RenderFrame* frame) {
  FrameUtilityClient* client = FrameUtilityClient::For(frame);
  return client ? client->utility() : nullptr;
}

// getRoutingIdOfWindow(object): the routing id of the frame whose context
// made the object; -1 for none.
void RoutingIdOfWindowFrame(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 1 || !info[0]->IsObject()) {
    // The arguments are read again through ScriptArguments only to produce the standard conversion
    // error: the read fails on the missing or wrong argument and ThrowError reports it.
    platform::binding::ScriptArguments args(info);
    v8::Local<v8::Object> object;
    args.GetNext(&object);
    args.ThrowError();
    return;
  }
  v8::Local<v8::Context> context;
  // Stays -1 when the object has no creation context, or when that context is not a frame's.
  // Neither case throws.
  int32_t id = -1;
  if (info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context)) {
    if (RenderFrame* frame = FrameOfContext(context)) id = frame->GetRoutingID();
  }
  info.GetReturnValue().Set(id);
}

}  // namespace

// Calls info[1] inside the context that made info[0], with the reserved element names open for the
// length of the call. Wrong argument types throw, but an object whose context has no frame makes
// the call return undefined without running the function.
void RunWithGuestElementNames(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 2 || !info[0]->IsObject() || !info[1]->IsFunction()) {
    platform::binding::ScriptArguments args(info);
    v8::Local<v8::Object> object;
    v8::Local<v8::Function> function;
    // The second read is made only if the first succeeded, so the read that failed is the last one
    // before ThrowError.
    if (args.GetNext(&object)) args.GetNext(&function);
    args.ThrowError();
    return;
  }
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context;
  if (!info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context) ||
      !FrameOfContext(context))
    return;
  // The object's own context is entered, which may differ from the caller's, so the function runs
  // against the window it was called for.
  v8::Context::Scope scope(context);
  // Bound to this block: the names are reserved again when the function returns, also when it
  // threw, because a script exception does not skip C++ destructors. Work the function leaves for
  // later runs outside the scope.
  platform::content::ReservedElementNamesScope reserved_names;
  // What the function throws reaches the caller.
  v8::Local<v8::Value> ignored;
  (void)info[1].As<v8::Function>()->Call(context, v8::Null(isolate), 0, nullptr).ToLocal(&ignored);
}

// Declares the two guest element names as reserved; RunWithGuestElementNames is the way past that
// reservation in this code.
void AddReservedElementNames() {
  platform::content::AddEmbedderReservedElementName(kGuestPageElementName);
  platform::content::AddEmbedderReservedElementName(kGuestContentElementName);
}

platform::binding::WrapperInfo FrameBindings::kWrapperInfo{kFrameBindingsTypeName.data()};

// Joins lead, member name and tail. Most members reach it through GetRenderFrameOrThrow; the
// script execution members pass the finished text on instead.
std::string FrameGoneMessage(std::string_view member) {
  std::string message(kFrameGoneLead);
  message.append(member);
  message.append(kFrameGoneTail);
  return message;
}

FrameBindings::FrameBindings(RenderFrame* frame) : RenderFrameObserver(frame) {}
FrameBindings::~FrameBindings() = default;

// Only the pointer is returned, with no length, so the constant behind it must end in a NUL.
const char* FrameBindings::GetTypeName() { return kFrameBindingsTypeName.data(); }

// Makes a new wrapper at each call, so reading the same parent twice gives two script objects that
// are not identical, though they stand for one frame. With null_for_none false, a missing frame
// still gives an object, whose frame members then throw when used.
v8::Local<v8::Value> FrameBindings::Wrap(v8::Isolate* isolate, RenderFrame* frame,
                                         bool null_for_none) {
  if (!frame && null_for_none) return v8::Null(isolate);
  auto* bindings = new FrameBindings(frame);
  v8::Local<v8::Object> wrapper;
  if (!bindings->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a script wrapper nothing else holds the new object, so it is deleted here.
    delete bindings;
    return v8::Null(isolate);
  }
  return wrapper;
}

v8::Local<v8::Value> FrameBindings::FromWebFrame(v8::Isolate* isolate, WebLocalFrame* frame) {
  // Every frame of the tree lives in this process here; a frame of another
  // process would have no render frame and gives null as well.
  return Wrap(isolate, frame ? frame->render_frame() : nullptr);
}

// The two SetValue entries are free callbacks that use no FrameBindings receiver, which is why
// they are plain function templates. The SetProperty entries are getters that run at each read, so
// merely reading one can throw once the frame is gone.
FrameBindings::Builder FrameBindings::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate)
      .SetValue(kFrameRoutingIdOfWindow, v8::FunctionTemplate::New(isolate, &RoutingIdOfWindowFrame))
      .SetMethod(kFrameSetName, &FrameBindings::SetFrameName)
      .SetMethod(kFrameSetZoomLevel, &FrameBindings::SetZoomLevel)
      .SetMethod(kFrameGetZoomLevel, &FrameBindings::GetZoomLevel)
      .SetMethod(kFrameSetZoomFactor, &FrameBindings::SetZoomFactor)
      .SetMethod(kFrameGetZoomFactor, &FrameBindings::GetZoomFactor)
      .SetMethod(kFrameGetWebPreference, &FrameBindings::QueryPagePreference)
      .SetMethod(kFrameIsWordMisspelled, &FrameBindings::CheckWordSpelling)
      .SetMethod(kFrameGetWordSuggestions, &FrameBindings::SuggestSpellings)
      .SetMethod(kFrameSetVisualZoomLimits, &FrameBindings::SetPageScaleLimits)
      .SetValue(kAllowGuestElementDefinitionName,
                v8::FunctionTemplate::New(isolate, &RunWithGuestElementNames))
      .SetMethod(kFrameInsertText, &FrameBindings::TypeText)
      .SetMethod(kFrameInsertCss, &FrameBindings::AddStyleSheet)
      .SetMethod(kFrameRemoveInsertedCss, &FrameBindings::RemoveStyleSheet)
      .SetMethod(kFrameIsEvalAllowed, &FrameBindings::MainWorldAllowsEval)
      .SetMethod(kFrameExecuteJavaScript, &FrameBindings::RunScriptInMainWorld)
      .SetMethod(kFrameRunScriptsInIsolatedWorld, &FrameBindings::RunScriptsInIsolatedWorld)
      .SetMethod(kFrameConfigureIsolatedWorld, &FrameBindings::ConfigureIsolatedWorld)
      .SetMethod(kFrameGetResourceUsage, &FrameBindings::GetCacheStatistics)
      .SetMethod(kFrameClearCache, &FrameBindings::ClearMemoryCache)
      .SetMethod(kFrameSetSpellCheckProvider, &FrameBindings::InstallSpellChecker)
      .SetMethod(kFrameFindByRoutingId, &FrameBindings::ForRoutingId)
      .SetMethod(kFrameFindBySelector, &FrameBindings::FrameOfSelectedElement)
      .SetMethod(kFrameFindByName, &FrameBindings::ChildFrameByName)
      .SetProperty(kFrameOpener, &FrameBindings::OpenerFrame)
      .SetProperty(kFrameParent, &FrameBindings::ParentFrame)
      .SetProperty(kFrameTop, &FrameBindings::TopFrame)
      .SetProperty(kFrameFirstChild, &FrameBindings::FirstChildFrame)
      .SetProperty(kFrameNextSibling, &FrameBindings::NextSiblingFrame)
      .SetProperty(kFrameRoutingId, &FrameBindings::RoutingIdOfFrame);
}

// When this returns null an exception is already pending. Callers must return at once, and the
// value they return then is only a filler that script does not see. The member name should be the
// script-visible one, since it ends up in the message.
RenderFrame* FrameBindings::GetRenderFrameOrThrow(v8::Isolate* isolate, std::string_view member) {
  if (RenderFrame* frame = render_frame()) return frame;
  ExceptionRaiser(isolate).ThrowError(FrameGoneMessage(member));
  return nullptr;
}

void FrameBindings::SetFrameName(v8::Isolate* isolate, std::string name) {
  if (RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameSetName))
    frame->GetWebFrame()->SetName(std::move(name));
}

void FrameBindings::SetZoomLevel(v8::Isolate* isolate, double level) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameSetZoomLevel);
  if (!frame) return;
  // The browser keeps levels in its zoom map; NaN or an infinity there
  // would poison every later lookup and conversion.
  if (!std::isfinite(level)) {
    ExceptionRaiser(isolate).ThrowError(kZoomLevelError);
    return;
  }
  // Without a usable connection the level is dropped and no error is raised.
  if (wire::FrameUtility* utility = FrameUtilityOf(frame)) utility->SetTemporaryZoomLevel(level);
}

// Blocks until the browser answers. A result of 0 can mean a real level of 0, a missing
// connection, a failed call or a gone frame; only the last of these throws.
double FrameBindings::GetZoomLevel(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameGetZoomLevel);
  if (!frame) return 0;
  wire::FrameUtility* utility = FrameUtilityOf(frame);
  double level = 0;
  if (!utility || !utility->GetZoomLevel(&level)) return 0;
  return level;
}

// The factor is tested before the frame, so a bad factor on a gone frame gives the factor error.
// Zero, negative values and anything below about 2.2e-16 are refused here, as no usable level
// corresponds to them. NaN compares false and passes this test; it is left to the finite check in
// SetZoomLevel.
void FrameBindings::SetZoomFactor(v8::Isolate* isolate, double factor) {
  if (factor < std::numeric_limits<double>::epsilon()) {
    ExceptionRaiser(isolate).ThrowError(kZoomFactorError);
    return;
  }
  SetZoomLevel(isolate, platform::content::ZoomFactorToZoomLevel(factor));
}

// Has no query of its own: it converts whatever GetZoomLevel gives, including its 0 for an
// unanswered query.
double FrameBindings::GetZoomFactor(v8::Isolate* isolate) {
  const double level = GetZoomLevel(isolate);
  return platform::content::ZoomLevelToZoomFactor(level);
}

v8::Local<v8::Value> FrameBindings::QueryPagePreference(v8::Isolate* isolate, std::string key) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameGetWebPreference);
  if (!frame) return v8::Undefined(isolate);
  // One word of bits for the whole frame; each preference below is a single bit of it, turned into
  // a boolean.
  const uint32_t flags = frame->renderer_flags();
  // No page here is a webview guest: both guest flags are false.
  if (key == kPreferenceIsWebView) return v8::False(isolate);
  if (key == kPreferenceHiddenPage) return v8::False(isolate);
  if (key == kPreferenceNodeIntegration)
    return v8::Boolean::New(isolate, flags & platform::content::kRendererFlagNodeIntegration);
  if (key == kPreferenceContextIsolation)
    return v8::Boolean::New(isolate, flags & platform::content::kRendererFlagContextIsolation);
  // An unknown key gives null, which script can tell from the false of a preference that is
  // switched off.
  return v8::Null(isolate);
}

namespace {

// Whether the session's spell checker takes the word as correctly
// spelled. A word nothing could check (no answer from the browser, no
// dictionary there) is: unchecked is not misspelled, and has no
// suggestions.
bool CheckWithRendererSpellChecker(RenderFrame* frame, const std::string& word,
                                   std::vector<std::u16string>* suggestions) {
  bool misspelled = false;
  std::vector<std::u16string> found;
  // A failed check may have left anything in misspelled, so it is set back. A word that could not
  // be checked thus comes out as correct, with an empty suggestion list.
  if (!frame->CheckSpelling(platform::base::UTF8ToUTF16(word), &misspelled, &found))
    misspelled = false;
  // The caller's list is replaced, not appended to, and is emptied for a correct word, so old
  // suggestions never survive a call.
  if (suggestions) *suggestions = misspelled ? std::move(found) : std::vector<std::u16string>();
  return !misspelled;
}

}  // namespace

bool FrameBindings::CheckWordSpelling(v8::Isolate* isolate, std::string word) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameIsWordMisspelled);
  if (!frame) return false;
  // The helper answers whether the word is correct and the script member whether it is misspelled,
  // hence the negation. Null says that no suggestions are wanted.
  return !CheckWithRendererSpellChecker(frame, word, nullptr);
}

std::vector<std::u16string> FrameBindings::SuggestSpellings(v8::Isolate* isolate,
                                                            std::string word) {
  std::vector<std::u16string> suggestions;
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameGetWordSuggestions);
  if (!frame) return suggestions;
  // The verdict is ignored because the list already carries it: it is empty for a correct or
  // unchecked word.
  CheckWithRendererSpellChecker(frame, word, &suggestions);
  return suggestions;
}

namespace {

// Gives `client` (or none) to `target` and, when it is a main frame, to
// every frame below it in this renderer; a subframe target is the
// caller's to set.
void AssignTextCheckClient(platform::content::TextCheckClient* client, RenderFrame* target) {
  // For a subframe this does nothing, so an installation there does not spread to other frames.
  // That is why both callers also set the client on the target itself.
  if (!target->IsMainFrame()) return;
  std::vector<RenderFrame*> frames;
  target->CollectLocalFrames(&frames);
  for (RenderFrame* frame : frames) frame->GetWebFrame()->SetTextCheckClient(client);
}

// Keeps a frame's installed script spell checker for as long as the frame
// lives (or until another installation replaces it).
class SpellCheckerFrameObserver : public platform::content::RenderFrameObserver {
 public:
  // Takes ownership of the checker. The frames get only a raw pointer to it, so this object has to
  // outlive their use of it.
  SpellCheckerFrameObserver(RenderFrame* frame, std::unique_ptr<ScriptSpellChecker> checker)
      : RenderFrameObserver(frame), checker_(std::move(checker)) {
    Observers().insert(this);
  }
  // Only leaves the set; it does not clear the frames' pointers. Whoever deletes an observer must
  // call Detach first, as OnDestruct and InstallSpellChecker do.
  ~SpellCheckerFrameObserver() override { Observers().erase(this); }

  // Allocated once and never freed, so the set is still there for an observer destroyed late in
  // the process's life.
  static std::set<SpellCheckerFrameObserver*>& Observers() {
    static auto* observers = new std::set<SpellCheckerFrameObserver*>();
    return *observers;
  }

  // The frame's clients are cleared before the checker goes.
  void Detach() {
    // The first call clears the frames below a main frame, the second the target itself, which is
    // the one that matters for a subframe.
    if (RenderFrame* frame = render_frame()) {
      AssignTextCheckClient(nullptr, frame);
      frame->GetWebFrame()->SetTextCheckClient(nullptr);
    }
  }
  void OnDestruct() override {
    Detach();
    delete this;
  }

 private:
  std::unique_ptr<ScriptSpellChecker> checker_;
};

}  // namespace

// Replaces the frame's spell checker with one that calls the script provider. The steps are
// ordered: test the provider, find the frame, remove the old checker, then install the new one. A
// bad provider or a gone frame therefore leaves the present checker in place.
void FrameBindings::InstallSpellChecker(v8::Isolate* isolate, std::string language,
                                        v8::Local<v8::Object> provider) {
  // The provider is tested first (an exception of the test itself stands).
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Maybe<bool> has =
      provider->Has(context, platform::binding::StringToV8(isolate, kSpellCheckFunctionName));
  // Nothing means the lookup itself threw, for example in a proxy's trap. That exception is
  // already pending, so no second one is raised.
  if (has.IsNothing()) return;
  if (!has.FromJust()) {
    ExceptionRaiser(isolate).ThrowError(kSpellCheckProviderError);
    return;
  }
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameSetSpellCheckProvider);
  if (!frame) return;
  // At most one observer matches, because each installation removes the frame's earlier one before
  // adding its own.
  for (SpellCheckerFrameObserver* observer : SpellCheckerFrameObserver::Observers()) {
    if (observer->render_frame() != frame) continue;
    observer->Detach();
    // The destructor erases the observer from the set this loop walks, which invalidates the
    // iterator. The break that follows is therefore required and not just a shortcut.
    delete observer;
    break;
  }
  auto checker = std::make_unique<ScriptSpellChecker>(std::move(language), isolate, provider);
  // Must come after the old observer's Detach, which sets the clients to null and would otherwise
  // wipe out the new checker.
  AssignTextCheckClient(checker.get(), frame);
  frame->GetWebFrame()->SetTextCheckClient(checker.get());
  // No pointer is kept here: the constructor puts the observer in the set, and it is deleted by
  // OnDestruct or by the next installation on this frame.
  new SpellCheckerFrameObserver(frame, std::move(checker));
}

void FrameBindings::SetPageScaleLimits(v8::Isolate* isolate, double minimum, double maximum) {
  if (RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameSetVisualZoomLimits))
    frame->GetWebFrame()->SetDefaultPageScaleLimits(static_cast<float>(minimum),
                                                    static_cast<float>(maximum));
}

void FrameBindings::TypeText(v8::Isolate* isolate, std::string text) {
  if (RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameInsertText))
    platform::content::CommitText(frame, text);
}

void FrameBindings::AddStyleSheet(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string source;
  if (!args->GetNext(&source)) {
    args->ThrowError();
    return;
  }
  // The options are read before the frame is looked at: their getters run
  // even for a gone frame.
  platform::content::StyleSheetOrigin origin = platform::content::StyleSheetOrigin::kAuthor;
  // Peeking leaves the argument in place. Options that are absent or not an object are no error
  // and keep the author origin.
  v8::Local<v8::Value> options = args->PeekNext();
  if (!options.IsEmpty() && options->IsObject()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = options.As<v8::Object>();
    v8::Local<v8::String> key = platform::binding::StringToSymbol(isolate, kCssOriginKey);
    v8::Local<v8::Value> value;
    if (!object->Has(context, key).FromMaybe(false)) {
    } else if (!object->Get(context, key).ToLocal(&value)) {
      // The getter threw: its exception goes to the caller and no sheet is inserted.
      return;
    } else if (value->IsString()) {
      std::string text;
      platform::binding::ConvertFromV8(isolate, value, &text);
      // Only this exact string changes the origin; any other string, like a value that is no
      // string, keeps the author origin without an error.
      if (text == kCssOriginUser) origin = platform::content::StyleSheetOrigin::kUser;
    }
  }
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameInsertCss);
  if (!frame) {
    args->Return(std::string());
    return;
  }
  args->Return(platform::content::InsertStyleSheet(frame, source, origin));
}

void FrameBindings::RemoveStyleSheet(v8::Isolate* isolate, std::u16string key) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameRemoveInsertedCss);
  if (!frame) return;
  platform::content::RemoveInjectedStyleSheet(frame, platform::base::UTF16ToUTF8(key),
                                              platform::content::StyleSheetOrigin::kAuthor);
}

bool FrameBindings::MainWorldAllowsEval(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameIsEvalAllowed);
  // The && keeps a null frame from the engine call; the false returned then goes with the pending
  // exception.
  return frame && platform::content::MainWorldAllowsEval(frame);
}

void FrameBindings::RunScriptInMainWorld(platform::binding::ScriptArguments* args) {
  // The frame may be null here: it is handed over unchecked, together with the ready message, so
  // that the shared function deals with a gone frame. The brivanel:: prefix is needed because the
  // member of the same name would hide the free function.
  v8::Local<v8::Promise> promise =
      brivanel::RunScriptInMainWorld(render_frame(), args, FrameGoneMessage(kFrameExecuteJavaScript));
  // An empty promise means there is nothing to return, so the return value is left unset.
  if (!promise.IsEmpty()) args->ReturnValue(promise);
}

void FrameBindings::RunScriptsInIsolatedWorld(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Promise> promise = brivanel::RunScriptsInIsolatedWorld(
      render_frame(), args, FrameGoneMessage(kFrameRunScriptsInIsolatedWorld));
  if (!promise.IsEmpty()) args->ReturnValue(promise);
}

void FrameBindings::ConfigureIsolatedWorld(platform::binding::ScriptArguments* args) {
  brivanel::ConfigureIsolatedWorld(render_frame(), args,
                                   FrameGoneMessage(kFrameConfigureIsolatedWorld));
}

// The statistics are read without reference to a frame, so this works on a wrapper whose frame is
// gone. The same holds for ClearMemoryCache.
v8::Local<v8::Value> FrameBindings::GetCacheStatistics(v8::Isolate* isolate) {
  return ResourceUsageToV8(isolate, platform::content::GetMemoryCacheStatistics());
}

void FrameBindings::ClearMemoryCache(v8::Isolate* isolate) {
  platform::content::ClearMemoryCache(isolate);
}

// Looks up by id alone and does not use this wrapper's own frame, so it also works after that
// frame is gone. An id that finds no frame gives null.
v8::Local<v8::Value> FrameBindings::ForRoutingId(v8::Isolate* isolate, int32_t routing_id) {
  return Wrap(isolate, RenderFrame::FromRoutingID(routing_id));
}

v8::Local<v8::Value> FrameBindings::FrameOfSelectedElement(v8::Isolate* isolate,
                                                           std::string selector) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameFindBySelector);
  if (!frame) return v8::Null(isolate);
  // A selector that leads to no frame ends as script null through FromWebFrame, without an
  // exception.
  return FromWebFrame(isolate, platform::content::FrameOfFirstMatch(frame, selector));
}

v8::Local<v8::Value> FrameBindings::ChildFrameByName(v8::Isolate* isolate, std::string name) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameFindByName);
  if (!frame) return v8::Null(isolate);
  return FromWebFrame(isolate, platform::content::FindFrameByName(frame->GetWebFrame(), name));
}

v8::Local<v8::Value> FrameBindings::OpenerFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameOpener);
  // Null is converted to a plain value handle so that both arms of the conditional have the same
  // type. A frame without an opener also gives null, but without an exception.
  return frame ? FromWebFrame(isolate, frame->GetWebFrame()->Opener()) : v8::Local<v8::Value>(v8::Null(isolate));
}

v8::Local<v8::Value> FrameBindings::ParentFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameParent);
  return frame ? FromWebFrame(isolate, frame->GetWebFrame()->Parent()) : v8::Local<v8::Value>(v8::Null(isolate));
}

v8::Local<v8::Value> FrameBindings::TopFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameTop);
  return frame ? FromWebFrame(isolate, frame->GetWebFrame()->Top()) : v8::Local<v8::Value>(v8::Null(isolate));
}

v8::Local<v8::Value> FrameBindings::FirstChildFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameFirstChild);
  if (!frame) return v8::Null(isolate);
  const std::vector<WebLocalFrame*>& children = frame->GetWebFrame()->Children();
  return FromWebFrame(isolate, children.empty() ? nullptr : children.front());
}

v8::Local<v8::Value> FrameBindings::NextSiblingFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameNextSibling);
  if (!frame) return v8::Null(isolate);
  WebLocalFrame* self = frame->GetWebFrame();
  WebLocalFrame* parent = self->Parent();
  // A top frame has no parent and so no siblings.
  if (!parent) return v8::Null(isolate);
  const std::vector<WebLocalFrame*>& siblings = parent->Children();
  // The bound i + 1 < size keeps siblings[i + 1] in range and, unlike size - 1, cannot wrap round
  // for an empty list. With children A, B, C the loop tries indexes 0 and 1: B is found at 1 and
  // gives C, while C is never matched and falls through to null.
  for (size_t i = 0; i + 1 < siblings.size(); ++i)
    if (siblings[i] == self) return FromWebFrame(isolate, siblings[i + 1]);
  return v8::Null(isolate);
}

int32_t FrameBindings::RoutingIdOfFrame(v8::Isolate* isolate) {
  RenderFrame* frame = GetRenderFrameOrThrow(isolate, kFrameRoutingId);
  // The 0 only accompanies the pending exception; it is not an answer for script to read.
  return frame ? frame->GetRoutingID() : 0;
}

void InitFrameBindingsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> creation;
  RenderFrame* frame = nullptr;
  // The frame is taken from the context that made the exports object, which need not be the
  // context passed in.
  if (exports->GetCreationContext().ToLocal(&creation)) frame = FrameOfContext(creation);
  // With false, the export is an object even when no frame was found, so loading the module works
  // and the error appears only when a member that needs the frame is used.
  v8::Local<v8::Value> wrapper = FrameBindings::Wrap(isolate, frame, /*null_for_none=*/false);
  exports->Set(context, platform::binding::StringToSymbol(isolate, kWebFrameExport), wrapper)
      .Check();
}

BRIVANEL_LINKED_MODULE(RegisterFrameBindingsModule, kWebFrameModule, InitFrameBindingsModule)

namespace {

// Whether `value` is a Blob (or File) of the page world it was made in.
bool IsPageBlob(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // Takes Blob from the global of the value's own context, not the caller's. Each window has its
  // own Blob, so a file made in a child frame would fail an instanceof test against the parent's.
  // A File passes because its prototype chain includes Blob's.
  if (!value->IsObject()) return false;
  v8::Local<v8::Context> context;
  if (!value.As<v8::Object>()->GetCreationContext().ToLocal(&context) ||
      !FrameOfContext(context))
    return false;
  // Swallows what the property lookup or the instanceof test throws, so such a failure reads as
  // not a blob and the caller raises its own type error.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> blob;
  if (!context->Global()
           ->Get(context, platform::binding::StringToSymbol(isolate, "Blob"))
           .ToLocal(&blob) ||
      !blob->IsFunction())
    return false;
  return value.As<v8::Object>()->InstanceOf(context, blob.As<v8::Object>()).FromMaybe(false);
}

// Separates wrong input from a file without a path: the first throws a type error, the second
// gives an empty string.
void PathOfFileObject(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !IsPageBlob(isolate, info[0])) {
    ExceptionRaiser(isolate).ThrowTypeError(kFilePathTypeError);
    info.GetReturnValue().SetEmptyString();
    return;
  }
  // The engine's files come from memory (script, form input without a
  // chooser): none has a path behind it.
  info.GetReturnValue().SetEmptyString();
}

}  // namespace

void InitFilePathUtilsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function;
  // If the function cannot be made, the exports object is left without it and the module still
  // loads.
  if (!v8::Function::New(context, &PathOfFileObject).ToLocal(&function)) return;
  exports->Set(context, platform::binding::StringToSymbol(isolate, kFilePathFunction), function)
      .Check();
}

BRIVANEL_LINKED_MODULE(RegisterFilePathUtilsModule, kFilePathModule, InitFilePathUtilsModule)

void AddFrameUtilityClient(RenderFrame* frame) { new FrameUtilityClient(frame); }

}  // namespace brivanel
