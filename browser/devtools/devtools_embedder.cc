/*
 * Runs the DevTools of one inspected page: loads the front end into a page of its own or one the
 * application gave, and carries messages between that page and the agent host. The front end's
 * requests arrive through HandleFrontEndMessage and DispatchRequest; answers and protocol messages
 * leave through CallFrontEndMethod as script calls. Protocol messages are dropped until
 * OnLoadCompleted sets loaded_. Closing goes through TearDown, which resets the shared state and
 * tells the delegate but leaves front_end_ to its callers.
 */
#include "browser/devtools/devtools_embedder.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <filesystem>

#include "browser/api/app/app.h"
#include "browser/devtools/builtin_devtools_page.h"
#include "browser/names.h"
#include "browser/net/protocol_loader.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/session_context.h"
#include "browser/ui/devtools_embedder_view.h"
#include "common/archive/vesk_file_loader.h"
#include "common/win/shell_operations.h"
#include "browser/devtools/devtools_names.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/content/permission_controller_delegate.h"
#include "platform/content/render_process_host.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"
#include "browser/page/page_zoom_controller.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_handle.h"
#include "platform/prefs/pref_service.h"
#include "platform/ui/display.h"
#include "platform/ui/screen.h"

namespace brivanel {

namespace content = platform::content;
namespace base = platform::base;
using base::Value;

namespace {

// Zoom levels and factors: factor = 1.2 ^ level; presets ascending.
constexpr double kZoomFactors[] = {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 0.8, 0.9, 1.0,
                                   1.1,  1.25,      1.5, 1.75,      2.0,  2.5, 3.0, 4.0};
static_assert(std::size(kZoomFactors) == 16);
constexpr double kZoomBase = 1.2;
// Absorbs the rounding of a factor that went through log and pow. The closest presets, 0.75 and
// 0.8, lie 0.05 apart, so at most one can match.
constexpr double kZoomEpsilon = 0.001;
double LevelToFactor(double level) { return std::pow(kZoomBase, level); }
// The inverse of LevelToFactor: factor 1.0 is level 0, factor 1.2 is level 1, and factors below 1
// give negative levels.
double FactorToLevel(double factor) { return std::log(factor) / std::log(kZoomBase); }

// The index of the preset equal to `level`'s factor, or -1.
int PresetIndex(double level) {
  const double factor = LevelToFactor(level);
  for (size_t i = 0; i < std::size(kZoomFactors); ++i)
    if (std::fabs(kZoomFactors[i] - factor) <= kZoomEpsilon) return static_cast<int>(i);
  return -1;
}

// Every page some host shows (or is to show) its front end in: one page
// serves one front end, or two hosts would bind its one frame.
std::set<const content::WebContents*>& FrontEndPages() {
  // One set for the whole process, so that two embedders can see each other's pages. The pointers
  // are not owned: a page must be erased before it is freed, or a later page at the same address
  // would count as taken.
  static std::set<const content::WebContents*> pages;
  return pages;
}

}  // namespace

// `prefs` may be null: bounds then keep their initial values, settings read as empty and zoom as
// 0.
DevToolsEmbedder::DevToolsEmbedder(std::unique_ptr<content::WebContents> contents,
                                   platform::prefs::PrefService* prefs, bool webview_guest)
    : contents_(std::move(contents)), prefs_(prefs), webview_guest_(webview_guest) {
  LoadBounds();
}

// The order matters: TearDown needs front_end_ still set to unhook the own page, and the own page
// leaves FrontEndPages before it is freed. The view's back pointer goes first, so nothing done
// here can come back through it.
DevToolsEmbedder::~DevToolsEmbedder() {
  if (view_) view_->set_embedder(nullptr);
  if (front_end_) TearDown();
  front_end_ = nullptr;
  ForgetExternalFrontEnd();
  DetachFromAgentHost();
  weak_factory_.InvalidateWeakPtrs();
  front_end_host_.reset();
  if (owned_front_end_) FrontEndPages().erase(owned_front_end_.get());
  owned_front_end_.reset();
}

// Chooses the page the next OpenFrontEnd will use; null goes back to a page made here. False means
// refused, with the earlier choice left as it was.
bool DevToolsEmbedder::SetExternalFrontEndContents(content::WebContents* contents) {
  // Not while a front end shows: it would go on speaking to a page that is
  // no longer the front end's.
  if (front_end_ || owned_front_end_) return false;
  // Checked before the set below: the page is already in FrontEndPages through this very embedder
  // and would otherwise be refused.
  if (contents == external_front_end_) return true;
  // The inspected page cannot be its own front end, nor can a page that serves another embedder.
  if (contents && (contents == contents_.get() || FrontEndPages().contains(contents))) return false;
  ForgetExternalFrontEnd();
  if (!contents) return true;
  external_front_end_ = contents;
  FrontEndPages().insert(contents);
  // Observed from now on, not just while open, so that its destruction clears the pointer. The
  // observer callbacks therefore have to check front_end_ themselves.
  contents->AddObserver(this);
  return true;
}

void DevToolsEmbedder::ForgetExternalFrontEnd() {
  if (!external_front_end_) return;
  external_front_end_->RemoveObserver(this);
  FrontEndPages().erase(external_front_end_);
  external_front_end_ = nullptr;
}

// Clears the old view's back pointer when the view changes. The new view's pointer is not set
// here.
void DevToolsEmbedder::SetView(DevToolsEmbedderView* view) {
  if (view_ && view_ != view) view_->set_embedder(nullptr);
  view_ = view;
}

// Must run on the registry before an embedder reads these preferences. A zoom level of 0.0 means
// factor 1.
void DevToolsEmbedder::RegisterPrefs(platform::prefs::PrefRegistry* registry) {
  Value::Dict bounds;
  bounds.Set(kBoundsLeftKey, 0);
  bounds.Set(kBoundsTopKey, 0);
  bounds.Set(kBoundsWidthKey, kDefaultFrontEndWidth);
  bounds.Set(kBoundsHeightKey, kDefaultFrontEndHeight);
  registry->RegisterPref(kDevToolsBoundsPref, Value(std::move(bounds)));
  registry->RegisterPref(kDevToolsZoomPref, Value(0.0));
  registry->RegisterPref(kDevToolsSettingsPref, Value(Value::Dict()));
}

// Fills saved_bounds_ from the preference, taking the default for each missing or non-integer key.
void DevToolsEmbedder::LoadBounds() {
  const Value::Dict* bounds = prefs_ ? prefs_->GetDict(kDevToolsBoundsPref) : nullptr;
  if (!bounds) return;
  int x = bounds->FindInt(kBoundsLeftKey).value_or(0);
  int y = bounds->FindInt(kBoundsTopKey).value_or(0);
  int width = bounds->FindInt(kBoundsWidthKey).value_or(kDefaultFrontEndWidth);
  int height = bounds->FindInt(kBoundsHeightKey).value_or(kDefaultFrontEndHeight);
  // One side too small resets both: a stored 90 by 600 becomes the default width and height, while
  // the corner is kept.
  if (width < 100 || height < 100) {
    width = kDefaultFrontEndWidth;
    height = kDefaultFrontEndHeight;
  }
  saved_bounds_ = platform::ui::Rect(x, y, width, height);
  // A corner on no display: centred on the primary one, size kept.
  platform::ui::Screen* screen = platform::ui::Screen::GetScreen();
  // With no display to compare against, the stored position stands as it is.
  if (!screen || screen->GetAllDisplays().empty()) return;
  for (const platform::ui::Display& display : screen->GetAllDisplays()) {
    const platform::ui::Rect& area = display.bounds();
    // Only the top-left corner counts, and the right and bottom edges are outside: on a display
    // from 0 to 1920, x = 1919 is in and x = 1920 is not.
    if (x >= area.x() && y >= area.y() && x < area.x() + area.width() &&
        y < area.y() + area.height())
      return;
  }
  const platform::ui::Rect area = screen->GetPrimaryDisplay().bounds();
  // An 800 by 600 window on a 1920 by 1080 display at 0,0 lands at 560,240. A window larger than
  // the display gets a corner above or left of it.
  saved_bounds_ = platform::ui::Rect(area.x() + (area.width() - width) / 2,
                                     area.y() + (area.height() - height) / 2, width, height);
}

// The bounds are remembered for this embedder even when there is no preference service to store
// them.
void DevToolsEmbedder::SaveFrontEndBounds(const platform::ui::Rect& bounds) {
  saved_bounds_ = bounds;
  if (!prefs_) return;
  Value::Dict dict;
  dict.Set(kBoundsLeftKey, bounds.x());
  dict.Set(kBoundsTopKey, bounds.y());
  dict.Set(kBoundsWidthKey, bounds.width());
  dict.Set(kBoundsHeightKey, bounds.height());
  prefs_->Set(kDevToolsBoundsPref, Value(std::move(dict)));
}

// Hands the inspected page to the caller after ending its DevTools. contents_ is null afterwards,
// so OpenFrontEnd does nothing and LoadNetworkResource answers 404.
std::unique_ptr<content::WebContents> DevToolsEmbedder::ReleaseWebPage() {
  if (front_end_) TearDown();
  front_end_ = nullptr;
  front_end_host_.reset();
  if (owned_front_end_) FrontEndPages().erase(owned_front_end_.get());
  owned_front_end_.reset();
  return std::move(contents_);
}

// Moves one preset up or down. Level 0 is factor 1.0, so zooming in gives 1.1, about level 0.52.
// At either end of the table, or for a level that matches no preset, the level comes back
// unchanged.
double DevToolsEmbedder::NextZoomLevel(double level, bool zoom_in) {
  const int index = PresetIndex(level);
  const int last = static_cast<int>(std::size(kZoomFactors)) - 1;
  if (zoom_in && index >= 0 && index < last) return FactorToLevel(kZoomFactors[index + 1]);
  if (!zoom_in && index > 0) return FactorToLevel(kZoomFactors[index - 1]);
  return level;
}

// Detaching leaves dock_state_ as it was. Any other text is taken as a dock side without being
// checked.
void DevToolsEmbedder::SetDockSide(const std::string& state) {
  if (state == kDockStateDetach) {
    can_dock_ = false;
    return;
  }
  can_dock_ = true;
  dock_state_ = state;
}

void DevToolsEmbedder::SetFrontEndTitle(const std::u16string& title) {
  title_ = title;
  if (view_) view_->SetTitle(title);
}

// Starts the load and returns; the view shows the front end when OnLoadCompleted runs. A second
// call while open only shows it again, with its own `activate`, and does not reload.
void DevToolsEmbedder::OpenFrontEnd(bool activate) {
  if (opened_) {
    if (view_ && ShowsInView()) view_->ShowDevTools(front_end_, activate);
    return;
  }
  if (!contents_) return;
  opened_ = true;
  activate_ = activate;
  if (external_front_end_) {
    // The application's page: its delegate and its window stay its own.
    front_end_ = external_front_end_;
  } else {
    owned_front_end_ = content::WebContents::Create(content::WebContents::CreateParams(
        contents_->GetBrowserContext()));
    front_end_ = owned_front_end_.get();
    FrontEndPages().insert(front_end_);
    front_end_->SetDelegate(this);
    // Only the own page needs observing here; the application's page has been observed since
    // SetExternalFrontEndContents.
    front_end_->AddObserver(this);
  }
  // Attached before the load begins, so that the agent host is there when the front end sends its
  // first protocol message.
  AttachToAgentHost(content::DevToolsAgentHost::GetOrCreateFor(contents_.get()));
  // can_dock_ goes into the URL here, so a later SetDockSide does not alter the parameter of a
  // front end already loading.
  content::LoadURLParams params{base::Url(FrontEndUrl(can_dock_))};
  front_end_->GetController().LoadURLWithParams(params);
}

// Ends the DevTools and frees the own front end page. Must not run inside a callback from that
// page or from front_end_host_, since both are destroyed here; CloseContents posts it for that
// reason.
void DevToolsEmbedder::CloseFrontEnd() {
  if (!front_end_) return;
  const bool in_view = view_ && ShowsInView();
  // Cleared first, so a nested call made by the view or the delegate returns at once.
  content::WebContents* front_end = std::exchange(front_end_, nullptr);
  // TearDown skips this unhooking now that front_end_ is null, so it is done here while the page
  // still exists.
  if (front_end == owned_front_end_.get()) {
    front_end->SetDelegate(nullptr);
    front_end->RemoveObserver(this);
  }
  // The view lets go of the page before the page is freed at the end.
  if (in_view) view_->CloseDevTools();
  TearDown();
  front_end_host_.reset();
  // The application's page lives on (showing a front end nobody hears);
  // only a page of the host's own goes.
  if (owned_front_end_) FrontEndPages().erase(owned_front_end_.get());
  owned_front_end_.reset();
}

// Resets the state shared by every way of ending: a normal close, the release of the inspected
// page, destruction, or the loss of the front end's page. If that page is already being destroyed,
// front_end_ must be null on entry, so that it is not touched.
void DevToolsEmbedder::TearDown() {
  loaded_ = false;
  opened_ = false;
  if (front_end_ && front_end_ == owned_front_end_.get()) {
    front_end_->SetDelegate(nullptr);
    front_end_->RemoveObserver(this);
  }
  front_end_host_.reset();
  DetachFromAgentHost();
  // Told last, when opened_ and loaded_ are already false and the agent host is detached.
  if (delegate_) delegate_->OnDevToolsClosed();
}

// Replaces the current agent host. If the new one refuses this client, agent_host_ stays empty and
// protocol messages from the front end are dropped.
void DevToolsEmbedder::AttachToAgentHost(std::shared_ptr<content::DevToolsAgentHost> host) {
  DetachFromAgentHost();
  agent_host_ = std::move(host);
  if (agent_host_ && !agent_host_->AttachClient(this)) agent_host_.reset();
}

void DevToolsEmbedder::DetachFromAgentHost() {
  // Emptied before DetachClient, so an AgentHostClosed arriving during the call no longer matches
  // and does nothing.
  std::shared_ptr<content::DevToolsAgentHost> host = std::move(agent_host_);
  if (host) host->DetachClient(this);
}

void DevToolsEmbedder::DispatchProtocolMessage(content::DevToolsAgentHost* host,
                                               std::string_view message) {
  // A message from a host that has since been replaced is dropped.
  if (host == agent_host_.get()) ForwardProtocolMessage(message);
}

void DevToolsEmbedder::AgentHostClosed(content::DevToolsAgentHost* host) {
  // The host ended the session itself, so it is let go without DetachClient. The front end stays
  // open.
  if (host == agent_host_.get()) agent_host_.reset();
}

void DevToolsEmbedder::WebContentsDestroyed() {
  // At most one page is observed: the own front end's while open, else the
  // application's.
  if (external_front_end_) {
    // The set and the member are cleared before TearDown, and front_end_ as well if it was this
    // page, so that TearDown does not call into a page being destroyed.
    content::WebContents* gone = external_front_end_;
    external_front_end_ = nullptr;
    FrontEndPages().erase(gone);
    if (front_end_ == gone) {
      front_end_ = nullptr;
      TearDown();
    }
    return;
  }
  // The front end's page went on its own: forget it without freeing it.
  if (front_end_) {
    FrontEndPages().erase(front_end_);
    // The page is already in its own destruction; letting the unique_ptr delete it would destroy
    // it twice.
    [[maybe_unused]] content::WebContents* released = owned_front_end_.release();
    front_end_ = nullptr;
    TearDown();
  }
}

// Reached from the page's delegate call and from the front end's close request, both of which
// still run on objects that CloseFrontEnd frees. Hence the posted task, with a weak pointer in
// case the embedder goes first.
void DevToolsEmbedder::CloseContents(content::WebContents* source) {
  if (source == front_end_)
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<DevToolsEmbedder> self) {
          if (self) self->CloseFrontEnd();
        },
        weak_factory_.GetWeakPtr()));
}

void DevToolsEmbedder::ReadyToCommitNavigation(content::NavigationHandle* handle) {
  // The application's page is heard only while it shows this front end.
  if (!front_end_ || !handle->IsInMainFrame()) return;
  content::RenderFrameHost* frame = handle->GetRenderFrameHost();
  // The old binding belongs to the document being replaced, so it is dropped even when the front
  // end itself is loaded again.
  front_end_host_.reset();
  // Only the built-in front end speaks to this host; a front end that
  // navigates elsewhere has none.
  if (!frame || !content::DevToolsFrontendHost::IsFrontEndUrl(handle->GetURL())) return;
  front_end_host_ = content::DevToolsFrontendHost::Create(
      frame, base::BindRepeating(
                 [](base::WeakPtr<DevToolsEmbedder> self, Value::Dict message) {
                   if (self) self->HandleFrontEndMessage(std::move(message));
                 },
                 weak_factory_.GetWeakPtr()));
}

void DevToolsEmbedder::DidFinishNavigation(content::NavigationHandle* handle) {
  // The application's page went on to a document of its own: the DevTools
  // it showed are over. Only once committed: closed between ready-to-commit
  // and the commit, the page's new document never finished loading (a
  // detach from the inspected page while its renderer commits; not
  // understood further).
  if (!front_end_ || front_end_ != external_front_end_ || !handle->IsInMainFrame() ||
      !handle->HasCommitted() || content::DevToolsFrontendHost::IsFrontEndUrl(handle->GetURL()))
    return;
  // Posted so that the close runs after this navigation notice has returned to the page.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<DevToolsEmbedder> self) {
        if (self) self->CloseFrontEnd();
      },
      weak_factory_.GetWeakPtr()));
}

// The application's page is observed even while it shows no front end, so focus there counts only
// when front_end_ is set.
void DevToolsEmbedder::OnFrameFocused(content::RenderFrameHost*) {
  if (front_end_ && delegate_) delegate_->OnDevToolsFrontEndNotice();
}

// Builds a call of the form object["method"](arg1,arg2) and runs it in the front end's main frame;
// the script's result is ignored. The call is silently dropped when no front end is bound.
void DevToolsEmbedder::CallFrontEndMethod(std::string_view method, const Value* arg1,
                                          const Value* arg2, const Value* arg3) {
  // Only into the built-in front end: what is said there (the inspected
  // page's protocol messages among it) is for no other document the page
  // may show, such as one the application's page navigated to.
  if (!front_end_ || !front_end_host_) return;
  content::RenderFrameHost* main = front_end_->GetPrimaryMainFrame();
  // The binding is made at ready-to-commit, when the frame may still hold the former document. The
  // committed URL keeps the script out of that one.
  if (!main || !content::DevToolsFrontendHost::IsFrontEndUrl(main->GetLastCommittedURL())) return;
  // The arguments as JSON literals: nothing of them is read as script.
  std::string script = std::string(kDevToolsApiObject) + "[";
  std::string name;
  base::JSONWriter::Write(Value(std::string(method)), &name);
  script += name + "](";
  bool first = true;
  for (const Value* arg : {arg1, arg2, arg3}) {
    // The first null ends the list, so an argument after a null one would be lost.
    if (!arg) break;
    std::string json;
    // An argument that cannot be written as JSON cancels the whole call.
    if (!base::JSONWriter::Write(*arg, &json)) return;
    if (!first) script += ",";
    script += json;
    first = false;
  }
  script += ")";
  main->ExecuteJavaScriptInWorld(base::UTF8ToUTF16(script), 0, false, false,
                                 base::BindOnce([](content::ExecuteScriptResult) {}));
}

// Cuts UTF-8 text into pieces of about `limit` bytes without splitting a character. With limit 4,
// "abcé" is 5 bytes; the cut at 4 falls inside é and moves back to 3, giving "abc" and "é". The
// pieces point into `message` and must not outlive it. `limit` must be above zero, or the loop
// would not advance.
std::vector<std::string_view> DevToolsEmbedder::SplitProtocolMessage(std::string_view message,
                                                                     size_t limit) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  while (at < message.size()) {
    size_t end = std::min(message.size(), at + limit);
    // Back to the start of a sequence: continuation bytes are 10xxxxxx.
    size_t cut = end;
    while (cut < message.size() && cut > at &&
           (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80)
      --cut;
    // Backing up reached the start of the piece. With limit 2 and a 4-byte character the cut goes
    // forward again, from 2 to 4, so each round makes progress.
    if (cut == at) {
      // A character longer than the limit: the piece holds it whole.
      cut = end;
      while (cut < message.size() && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) ++cut;
    }
    pieces.push_back(message.substr(at, cut - at));
    at = cut;
  }
  return pieces;
}

// Sends one protocol message to the front end, whole or in chunks. Nothing is queued: messages
// that arrive before the front end has loaded are lost.
void DevToolsEmbedder::ForwardProtocolMessage(std::string_view message) {
  if (!loaded_) return;
  if (message.size() <= kMaxWholeProtocolMessage) {
    Value text{std::string(message)};
    return CallFrontEndMethod(kDispatchMessageMethod, &text);
  }
  bool first = true;
  for (std::string_view piece : SplitProtocolMessage(message, kProtocolChunkSize)) {
    Value text{std::string(piece)};
    // The first chunk carries the total size in bytes as decimal text and the others carry "0". A
    // 10-byte message in chunks of 4 would send "10", "0", "0".
    Value size{first ? std::to_string(message.size()) : std::string("0")};
    first = false;
    CallFrontEndMethod(kDispatchMessageChunkMethod, &text, &size);
  }
}

// Checks the shape of a message before dispatching it. Missing params count as an empty list, but
// params of another type are logged and dropped, as is a message without a method.
void DevToolsEmbedder::HandleFrontEndMessage(Value::Dict message) {
  if (!front_end_) return;
  const std::string* method = message.FindString(kFrontEndMethodKey);
  const Value* params = message.Find(kFrontEndParamsKey);
  if (!method || (params && !params->is_list())) {
    std::string text;
    base::JSONWriter::Write(message, &text);
    LOG(ERROR) << kMalformedFrontEndMessageError << text;
    return;
  }
  // A message without an id gets 0, which is also the id used in any reply to it.
  const int id = message.FindInt(kFrontEndIdKey).value_or(0);
  Value::List empty;
  DispatchRequest(*method, params ? params->GetList() : empty, id);
}

// Answers the request numbered `id`. With a null value the front end receives the id alone.
void DevToolsEmbedder::ReplyToFrontEnd(int id, const Value* value) {
  Value request_id(id);
  CallFrontEndMethod(kEmbedderMessageAckMethod, &request_id, value);
}

// Returns a copy: a change takes effect only when the whole dictionary goes back through
// SetSettings.
Value::Dict DevToolsEmbedder::Settings() const {
  const Value::Dict* settings = prefs_ ? prefs_->GetDict(kDevToolsSettingsPref) : nullptr;
  return settings ? settings->Clone() : Value::Dict();
}

void DevToolsEmbedder::SetSettings(Value::Dict settings) {
  if (prefs_) prefs_->Set(kDevToolsSettingsPref, Value(std::move(settings)));
}

double DevToolsEmbedder::StoredZoom() const {
  const Value* level = prefs_ ? prefs_->GetValue(kDevToolsZoomPref) : nullptr;
  // A value of another type counts as level 0, the same as none.
  return level && level->is_double() ? level->GetDouble() : 0.0;
}

// The level is stored even when no front end is open, and OnLoadCompleted applies it to the next
// one.
void DevToolsEmbedder::ApplyZoom(double level) {
  if (prefs_) prefs_->Set(kDevToolsZoomPref, Value(level));
  ApplyZoomToFrontEnd(level);
}

void DevToolsEmbedder::ApplyZoomToFrontEnd(double level) {
  if (!front_end_) return;
  // The front end's own level: every front end shares one host, and the
  // DevTools of other pages keep theirs.
  if (PageZoomController* zoom = PageZoomController::GetOrCreate(front_end_))
    zoom->SetTemporaryZoomLevel(level);
}

// Maps one front end request to its action. The parameters come from script, so each is checked
// for presence and type; most unusable ones read as an empty text, false or 0. Requests that
// expect an answer are acknowledged under `id`.
void DevToolsEmbedder::DispatchRequest(const std::string& method, const Value::List& params,
                                       int id) {
  auto text_param = [&](size_t i) -> std::string {
    return i < params.size() && params[i].is_string() ? params[i].GetString() : std::string();
  };
  auto flag_param = [&](size_t i) { return i < params.size() && params[i].is_bool() && params[i].GetBool(); };
  if (method == kLoadCompletedRequest) return OnLoadCompleted();
  if (method == kInspectedUrlChangedRequest) {
    // The inspected URL makes the title only while the application has set none through
    // SetFrontEndTitle.
    if (view_ && ShowsInView() && title_.empty()) {
      std::string title(kFrontEndTitleFormat);
      // kFrontEndTitleFormat must contain "%s": replace throws when the position is not found.
      title.replace(title.find("%s"), 2, text_param(0));
      view_->SetTitle(base::UTF8ToUTF16(title));
    }
    return;
  }
  if (method == kCloseWindowRequest) return CloseContents(front_end_);
  // No window is raised here; the request just applies the stored zoom level again.
  if (method == kBringToFrontRequest) return ApplyZoom(StoredZoom());
  if (method == kReattachRequest) {
    if (agent_host_) {
      // A second reference keeps the host alive while AttachToAgentHost lets go of agent_host_ and
      // attaches afresh.
      std::shared_ptr<content::DevToolsAgentHost> host = agent_host_;
      AttachToAgentHost(std::move(host));
    }
    return ReplyToFrontEnd(id, nullptr);
  }
  if (method == kSetIsDockedRequest) {
    if (view_ && ShowsInView()) view_->SetIsDocked(flag_param(0), activate_);
    return ReplyToFrontEnd(id, nullptr);
  }
  // Acknowledged so that the front end does not wait; nothing is sent anywhere.
  if (method == kSendJsonRequest) return ReplyToFrontEnd(id, nullptr);
  if (method == kDispatchProtocolMessageRequest) {
    const std::string message = text_param(0);
    // This one text is a signal to the delegate and does not reach the agent host.
    if (message == kSpecialProtocolMessage) {
      if (delegate_) delegate_->OnDevToolsSpecialMessage();
      return;
    }
    if (agent_host_) agent_host_->DispatchProtocolMessage(this, message);
    return;
  }
  if (method == kSaveRequest) {
    if (delegate_) delegate_->DevToolsSaveToFile(text_param(0), text_param(1), flag_param(2), flag_param(3));
    return;
  }
  if (method == kAppendRequest) {
    if (delegate_) delegate_->DevToolsAppendToFile(text_param(0), text_param(1));
    return;
  }
  if (method == kRequestFileSystemsRequest) {
    if (delegate_) delegate_->DevToolsRequestFileSystems();
    return;
  }
  if (method == kAddFileSystemRequest) {
    // The empty path tells the delegate that the front end named no folder.
    if (delegate_) delegate_->DevToolsAddFileSystem(text_param(0), base::FilePath());
    return;
  }
  if (method == kRemoveFileSystemRequest) {
    if (delegate_) delegate_->DevToolsRemoveFileSystem(base::FilePath(text_param(0)));
    return;
  }
  auto int_param = [&](size_t i) { return i < params.size() && params[i].is_int() ? params[i].GetInt() : 0; };
  if (method == kIndexPathRequest) {
    if (delegate_) delegate_->DevToolsIndexPath(int_param(0), text_param(1), text_param(2));
    return;
  }
  if (method == kStopIndexingRequest) {
    if (delegate_) delegate_->DevToolsStopIndexing(int_param(0));
    return;
  }
  if (method == kSearchInPathRequest) {
    if (delegate_) delegate_->DevToolsSearchInPath(int_param(0), text_param(1), text_param(2));
    return;
  }
  if (method == kOpenInNewTabRequest) {
    if (delegate_) delegate_->DevToolsOpenInNewTab(text_param(0));
    return;
  }
  if (method == kOpenSearchResultsRequest) {
    if (delegate_) delegate_->DevToolsOpenSearchResultsInNewTab(text_param(0));
    return;
  }
  if (method == kSetEyeDropperActiveRequest) {
    if (delegate_) delegate_->DevToolsSetEyeDropperActive(flag_param(0));
    return;
  }
  if (method == kLoadNetworkResourceRequest) {
    // A malformed request is still answered, with the id alone, so that it does not stay open in
    // the front end.
    if (params.size() < 3 || !params[2].is_int()) return ReplyToFrontEnd(id, nullptr);
    return LoadNetworkResource(id, text_param(0), text_param(1), params[2].GetInt());
  }
  if (method == kGetPreferencesRequest) {
    Value all(Settings());
    return ReplyToFrontEnd(id, &all);
  }
  if (method == kGetPreferenceRequest) {
    Value::Dict settings = Settings();
    // Points into the local copy, which must live until the reply is written. An unknown name
    // gives null, and so a reply without a value.
    const Value* found = settings.Find(text_param(0));
    return ReplyToFrontEnd(id, found);
  }
  if (method == kSetPreferenceRequest) {
    // Only text values are stored; anything else is ignored without a reply.
    if (params.size() < 2 || !params[0].is_string() || !params[1].is_string()) return;
    Value::Dict settings = Settings();
    settings.Set(params[0].GetString(), params[1].GetString());
    return SetSettings(std::move(settings));
  }
  if (method == kRemovePreferenceRequest) {
    Value::Dict settings = Settings();
    settings.Remove(text_param(0));
    return SetSettings(std::move(settings));
  }
  if (method == kClearPreferencesRequest) return SetSettings(Value::Dict());
  if (method == kGetSyncInformationRequest) {
    Value::Dict info;
    info.Set(kSyncActiveKey, false);
    Value reply(std::move(info));
    return ReplyToFrontEnd(id, &reply);
  }
  if (method == kSetInspectedPageBoundsRequest) {
    // The docked page's place beside the front end; the view clamps it into
    // its container, so no value can put the page outside it.
    const Value::Dict* bounds = !params.empty() && params[0].is_dict() ? &params[0].GetDict() : nullptr;
    if (!bounds || !view_ || !ShowsInView()) return;
    auto read = [&](std::string_view key) {
      const Value* v = bounds->Find(key);
      // A missing or non-integer side reads as 0.
      return v && v->is_int() ? v->GetInt() : 0;
    };
    ContentsResizingStrategy strategy;
    strategy.bounds = platform::ui::Rect(read(kBoundsLeftKey), read(kBoundsTopKey), read(kBoundsWidthKey),
                                         read(kBoundsHeightKey));
    return view_->SetContentsResizingStrategy(strategy);
  }
  if (method == kShowItemInFolderRequest) {
    // Only a file the front end may read itself: under a workspace folder
    // or the application's own.
    const base::FilePath path(text_param(0));
    // Relative paths are turned away first, because MayLoadFile could resolve them against the
    // process's working directory.
    if (path.IsAbsolute() && MayLoadFile(path)) RevealItemInFolder(path);
    return;
  }
  // Steps from the stored level, not from what the front end currently shows.
  if (method == kZoomInRequest || method == kZoomOutRequest)
    return ApplyZoom(NextZoomLevel(StoredZoom(), method == kZoomInRequest));
  if (method == kResetZoomRequest) return ApplyZoom(0.0);
  // Every other request is accepted and answers nothing.
}

void DevToolsEmbedder::StreamWrite(int stream_id, std::string text, bool encoded) {
  Value id(stream_id), chunk(std::move(text)), is_encoded(encoded);
  CallFrontEndMethod(kStreamWriteMethod, &id, &chunk, &is_encoded);
}

// Erasing the entry destroys the loader, so a loader calling this must not touch its own members
// afterwards.
void DevToolsEmbedder::LoaderDone(DevToolsResourceLoader* loader) { loaders_.erase(loader); }

// Replaces a loader with a new one for the same stream, to start after `delay`. The new one is
// built and stored before the old one is erased, since `request` may refer to a member of the old
// loader.
void DevToolsEmbedder::RetryLoad(DevToolsResourceLoader* loader, int stream_id,
                                 const platform::net::ResourceRequest& request,
                                 DevToolsResourceLoader::FactoryMaker factory,
                                 DevToolsResourceLoader::Reply reply, base::TimeDelta delay) {
  auto next = std::make_unique<DevToolsResourceLoader>(stream_id, this, request, std::move(factory),
                                                       std::move(reply), delay);
  DevToolsResourceLoader* raw = next.get();
  loaders_[raw] = std::move(next);
  loaders_.erase(loader);
}

// True for paths at or below the application's folder or a workspace folder. Paths are made
// canonical first, so links and ".." are followed: /work/app/../other is judged as /work/other.
bool DevToolsEmbedder::MayLoadFile(const base::FilePath& path) const {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(fs::path(path.value()), error);
  if (error) return false;
  auto within = [&](const std::string& root) {
    // An empty root has no path components and would count as a prefix of every path.
    if (root.empty()) return false;
    std::error_code e;
    fs::path base = fs::weakly_canonical(fs::path(root), e);
    if (e) return false;
    // Compares whole components, not characters: root /work/app covers /work/app/a.js but not
    // /work/apple/a.js. Reaching the root's end means all of it matched.
    auto [end, _] = std::mismatch(base.begin(), base.end(), wanted.begin(), wanted.end());
    return end == base.end();
  };
  if (const App* app = App::Get(); app && within(app->GetAppPath().value())) return true;
  // The folder paths are the keys of this preference; their values play no part here.
  if (const Value::Dict* folders = prefs_ ? prefs_->GetDict(kWorkspaceFoldersPreference) : nullptr)
    for (const auto& [folder, type] : *folders)
      if (within(folder)) return true;
  return false;
}

// Loads a URL for the front end. The body goes out in pieces through StreamWrite under
// `stream_id`, and the final status is the reply to `id`. A refusal answers with status 404 at
// once, whatever its cause.
void DevToolsEmbedder::LoadNetworkResource(int id, const std::string& text,
                                           const std::string& headers, int stream_id) {
  namespace net = platform::net;
  base::Url url(text);
  auto not_found = [&] {
    Value::Dict reply;
    reply.Set(kResourceStatusKey, 404);
    Value value(std::move(reply));
    ReplyToFrontEnd(id, &value);
  };
  if (!url.is_valid() || !contents_) return not_found();
  net::ResourceRequest request;
  request.url = url;
  // The request counts as first-party to its own URL when cookies are chosen.
  request.site_for_cookies = url;
  for (std::string_view line : base::SplitStringPiece(headers, "\r\n", base::KEEP_WHITESPACE,
                                                      base::SPLIT_WANT_NONEMPTY)) {
    // Splits at the first colon only: "X-Time: 10:30" becomes the name X-Time and the value 10:30.
    // A line without a colon is skipped.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.SetHeader(base::TrimWhitespaceASCII(line.substr(0, colon), base::TRIM_ALL),
                              base::TrimWhitespaceASCII(line.substr(colon + 1), base::TRIM_ALL));
  }
  // A maker rather than a factory, so that RetryLoad can hand it on and a new loader can make a
  // factory again.
  DevToolsResourceLoader::FactoryMaker factory;
  content::BrowserContext* context = contents_->GetBrowserContext();
  if (url.SchemeIsFile()) {
    // Files only where the front end has a business reading them.
    base::FilePath path;
    if (!base::FileUrlToFilePath(url, &path) || !MayLoadFile(path)) return not_found();
    factory = [] { return VeskFileLoaderFactory::Create(); };
  } else if (SchemeHandlerTable* table = GetSchemeHandlerTable(context);
             table && table->IsProtocolRegistered(url.scheme())) {
    std::optional<HandlerEntry> entry = table->GetRegistered(url.scheme());
    if (!entry) return not_found();
    // The entry is copied into the maker, so a load under way does not depend on the handler
    // staying in the table.
    factory = [entry = *entry] { return ProtocolLoaderFactory::Create(entry.kind, entry.handler); };
  } else {
    factory = [context] {
      content::StoragePartition* partition =
          context ? context->GetDefaultStoragePartition() : nullptr;
      // Without a partition the maker gives an empty remote.
      return partition ? partition->CreateURLLoaderFactory(net::URLLoaderFactoryParams())
                       : net::PendingRemote<net::URLLoaderFactory>();
    };
  }
  // Weak, because the reply may be run after the embedder is gone.
  auto reply = [weak = weak_factory_.GetWeakPtr(), id](Value::Dict value) {
    if (!weak) return;
    Value reply_value(std::move(value));
    weak->ReplyToFrontEnd(id, &reply_value);
  };
  auto loader = std::make_unique<DevToolsResourceLoader>(stream_id, this, std::move(request),
                                                         std::move(factory), std::move(reply),
                                                         base::TimeDelta());
  DevToolsResourceLoader* raw = loader.get();
  // The map owns the loader until LoaderDone or RetryLoad erases it; the raw pointer is its key.
  loaders_[raw] = std::move(loader);
}

// Runs once for each opening, as only TearDown clears loaded_. The steps go from zoom and view to
// dock side and extensions, with the delegate told at the end.
void DevToolsEmbedder::OnLoadCompleted() {
  if (loaded_) return;
  loaded_ = true;
  // Applied without being stored again, unlike ApplyZoom.
  ApplyZoomToFrontEnd(StoredZoom());
  // The application's page shows in a window of its own, never docked.
  const bool in_view = view_ && ShowsInView();
  if (in_view) view_->ShowDevTools(front_end_, activate_);
  if (!can_dock_) {
    if (in_view) {
      view_->SetIsDocked(false, activate_);
      if (!title_.empty()) view_->SetTitle(title_);
    }
  } else {
    // A side given through SetDockSide wins; the front end's own saved setting is read only when
    // there is none.
    if (dock_state_.empty()) {
      Value::Dict settings = Settings();
      if (const std::string* saved = settings.FindString(kDockStateSetting)) {
        dock_state_ = *saved;
        // Removes the quote characters the setting is saved with, leaving the bare side name.
        std::erase(dock_state_, kDockStateQuote);
      }
    }
    Value state(dock_state_);
    CallFrontEndMethod(kSetDockSideMethod, &state);
  }
  AddExtensionsToFrontEnd();
  if (delegate_) delegate_->OnDevToolsOpened();
}

// Lists the enabled extensions whose manifest names a DevTools page, in the form the front end
// takes. It also has a side effect: the inspected page's renderer is granted each listed
// extension's origin.
Value::List DevToolsEmbedder::ExtensionEntries(platform::content::WebContents* inspected) {
  Value::List list;
  SessionExtensionSystem* system =
      inspected ? SessionExtensionSystem::Get(inspected->GetBrowserContext()) : nullptr;
  if (!system) return list;
  platform::content::RenderFrameHost* main = inspected->GetPrimaryMainFrame();
  for (const auto& [id, extension] : system->registry()->enabled_extensions()) {
    const std::string* page = extension->manifest().FindString(platform::extensions::kDevToolsPageKey);
    if (!page || page->empty()) continue;
    // The inspected page's renderer hosts the DevTools page's frame.
    if (main && main->GetProcess())
      platform::content::ChildProcessSecurityPolicy::GetInstance()->GrantRequestOrigin(
          main->GetProcess()->GetID(), extension->url());
    // True when the manifest's permissions contain kExperimentalPermission; entries that are not
    // text are passed over.
    bool experimental = false;
    if (const Value::List* permissions =
            extension->manifest().FindList(platform::extensions::kPermissionsKey))
      for (const Value& permission : *permissions)
        experimental = experimental || (permission.is_string() &&
                                        permission.GetString() == kExperimentalPermission);
    Value::Dict entry;
    entry.Set(kDevToolsExtensionStartPageKey, extension->GetResourceUrl(*page));
    entry.Set(kDevToolsExtensionNameKey, extension->name());
    entry.Set(kDevToolsExtensionExperimentalKey, experimental);
    entry.Set(kDevToolsExtensionFileAccessKey,
              (extension->creation_flags() & platform::extensions::kAllowFileAccess) != 0);
    list.Append(std::move(entry));
  }
  return list;
}

void DevToolsEmbedder::AddExtensionsToFrontEnd() {
  platform::content::WebContents* inspected = GetInspectedContents();
  // Without an extension system nothing is sent; with one but no matching extension, an empty list
  // is.
  if (!inspected || !SessionExtensionSystem::Get(inspected->GetBrowserContext())) return;
  Value list(ExtensionEntries(inspected));
  CallFrontEndMethod(kAddExtensionsMethod, &list);
}

}  // namespace brivanel
