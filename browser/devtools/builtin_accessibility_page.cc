/*
 * Serves the built-in accessibility page: its document and script, a JSON snapshot of modes, pages
 * and windows, and text dumps of a window's view tree. Creating the page controller adds a data
 * source to the browser context and a message handler to the WebUI. The page fetches the snapshot
 * by path, while changes and tree requests come in as messages; a tree request is answered by an
 * event, not a return value. Window ids link the two: the snapshot lists them and a tree request
 * sends one back. The mode bits live in the browser-wide accessibility state, the shown API type
 * in the session's preferences.
 */
#include "browser/devtools/builtin_accessibility_page.h"

#include <utility>

#include "browser/devtools/accessibility_page_names.h"
#include "browser/session_context.h"
#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/accessibility_state.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "platform/prefs/pref_service.h"
#include "platform/views/view.h"
#include "platform/views/widget.h"

namespace brivanel {

namespace content = platform::content;
namespace base = platform::base;
using base::Value;

namespace {

// The script is a separate file because the policy's default-src 'self' keeps inline scripts from
// running. Its name here must match kAccessibilityScriptPath, and the script finds the pre
// elements by their ids.
constexpr std::string_view kIndexHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Accessibility</title>
<script src="accessibility.js"></script></head>
<body><h1>Accessibility</h1><pre id="modes"></pre><pre id="pages"></pre><pre id="tree"></pre></body></html>
)";

// The page keeps every event it was sent, and shows the page data.
constexpr std::string_view kScript = R"('use strict';
window.accessibilityEvents = [];
window.webUIListenerCallback = (name, ...args) => {
  window.accessibilityEvents.push([name, ...args]);
  const tree = document.getElementById('tree');
  if (tree && args[0] && typeof args[0] === 'object') tree.textContent = args[0].tree ?? args[0].error ?? '';
};
window.accessibilityData = fetch('targets-data.json').then((r) => r.json()).then((data) => {
  const modes = document.getElementById('modes');
  if (modes) modes.textContent = JSON.stringify(data, null, 1);
  return data;
});
)";

// Ties a mode bit to its key on the page. The snapshot's global flags, each page's own flags and
// SetGlobalFlag all walk the same table, so a new row reaches all three at once.
struct ModeFlag {
  uint32_t bit;
  std::string_view key;
  // Shown as not changeable also while the web-contents bit is clear.
  bool needs_web;
};
// The web row must keep needs_web false: with true it would read as not changeable exactly while
// it is clear, when the page has to offer turning it on. PDF printing has no row, since its text
// doesn't follow the disabled rule; each user of the table handles it separately.
constexpr ModeFlag kModeFlags[] = {
    {content::kAccessibilityModeNativeApis, kNativeModeKey, false},
    {content::kAccessibilityModeWebContents, kWebModeKey, false},
    {content::kAccessibilityModeInlineTextBoxes, kTextModeKey, true},
    {content::kAccessibilityModeScreenReader, kScreenReaderModeKey, true},
    {content::kAccessibilityModeHtml, kHtmlModeKey, true},
};

bool IsSupportedApiType(std::string_view name) {
  for (std::string_view type : content::kSupportedAccessibilityApiTypes)
    if (type == name) return true;
  return false;
}

// The cast relies on every context given here being a SessionContext. A null context, missing
// preferences or a stored name that is no longer supported all fall back to the default type, so
// the page gets a usable name in each case.
std::string SelectedApiType(content::BrowserContext* context) {
  auto* session = static_cast<SessionContext*>(context);
  platform::prefs::PrefService* prefs = session ? session->prefs() : nullptr;
  std::string chosen = prefs ? prefs->GetString(kAccessibilityApiTypePreference) : std::string();
  if (IsSupportedApiType(chosen)) return chosen;
  return std::string(content::kAccessibilityApiTypeNames[content::kDefaultAccessibilityApiType]);
}

// The window's own id: the id of its script object, which tells windows
// apart and stays the same for a window's whole life.
int32_t WindowIdOf(const HostWindow* window) {
  return TrackedApiObject::IdFromPlatformObject(window);
}

// Used both for the snapshot's window list and for the tree event, so the page can match an answer
// to its listed window by the same id key.
Value::Dict WindowEntry(const HostWindow* window) {
  Value::Dict entry;
  entry.Set(kWindowIdKey, WindowIdOf(window));
  entry.Set(kAccessibilityNameKey, window->GetTitle());
  entry.Set(kAccessibilityKindKey, std::string(kWindowKind));
  return entry;
}

// The parts are views into the given text, which must outlive them. Empty pieces are dropped:
// "a,,b" gives "a" and "b", and an empty text gives no parts.
std::vector<std::string_view> SplitNonEmpty(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  // The bound includes text.size() so that the last piece, which has no separator after it, is
  // still taken; at then becomes size + 1 and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find(kAttributeSeparator, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// An attribute `key=value` passes unless the last filter that matches it
// denies it; one with an empty value passes only by an allow-empty filter.
bool PassesFilters(std::string_view attribute,
                   const std::vector<BuiltInAccessibilityPage::PropertyFilter>& filters) {
  size_t equals = attribute.find('=');
  // A part without any '=' counts as having an empty value, just like "name=".
  bool empty_value = equals == std::string_view::npos || equals + 1 == attribute.size();
  // With no matching filter the value alone decides: "visible=true" passes and "name=" does not.
  bool pass = !empty_value;
  for (const auto& filter : filters) {
    if (!base::MatchPattern(attribute, filter.pattern)) continue;
    // Kinds are 0 allow, 1 allow-empty and 2 deny, as numbered in RequestNativeWindowTree. A plain
    // allow doesn't let an empty value through: for "name=", a matching kind 0 leaves pass false,
    // a following kind 1 makes it true, and a kind 2 after that makes it false again.
    if (filter.kind == 0) pass = !empty_value;
    else if (filter.kind == 1) pass = true;
    else pass = false;
  }
  return pass;
}

// Builds one comma-separated text that DumpNode splits again, in the order role, name, bounds,
// visible.
std::string AttributesOf(const platform::views::View* view, std::string_view name) {
  const platform::ui::Rect& b = view->bounds();
  std::string text = "role=" + std::string(view->GetClassName());
  text += kAttributeSeparator;
  text += "name=" + std::string(name);
  text += kAttributeSeparator;
  // The four numbers are joined by spaces because a comma would split them into separate
  // attributes: "bounds=0 0 800 600" stays one part for the filters.
  text += "bounds=" + std::to_string(b.x()) + " " + std::to_string(b.y()) + " " +
          std::to_string(b.width()) + " " + std::to_string(b.height());
  text += kAttributeSeparator;
  text += std::string("visible=") + (view->GetVisible() ? "true" : "false");
  return text;
}

// Writes one line for the view, then its children depth-first, one level deeper. A view whose
// attributes are all filtered out still gets its indent and line end, so the tree's shape stays
// readable. At depth 2 a line starts with "++++".
void DumpNode(const platform::views::View* view, std::string_view name, int depth,
              const std::vector<BuiltInAccessibilityPage::PropertyFilter>& filters,
              std::string* out) {
  for (int i = 0; i < depth; ++i) *out += kTreeIndent;
  bool first = true;
  // Kept in a named variable because the split parts point into it; a temporary passed straight to
  // SplitNonEmpty would be gone before the loop body ran.
  const std::string attributes = AttributesOf(view, name);
  for (std::string_view part : SplitNonEmpty(attributes)) {
    if (!PassesFilters(part, filters)) continue;
    if (!first) *out += ' ';
    *out += part;
    first = false;
  }
  *out += kTreeLineEnd;
  // Children are passed an empty name, so their "name=" is left out unless an allow-empty filter
  // lets it in; the root alone carries the window's title.
  for (const platform::views::View* child : view->children())
    DumpNode(child, {}, depth + 1, filters, out);
}

// A text of the request, when present, a string and short enough.
bool ReadText(const Value::Dict& request, std::string_view key, std::string* out) {
  // Missing, not a string and too long all return false and leave out untouched, so a caller that
  // treats a missing text differently must check for the key itself. 4999 bytes pass, 5000 do not.
  const Value* value = request.Find(key);
  if (!value) return false;
  const std::string* text = value->GetIfString();
  if (!text || text->size() >= kMaxRequestTextLength) return false;
  *out = *text;
  return true;
}

class AccessibilityPageSource : public content::URLDataSource {
 public:
  explicit AccessibilityPageSource(content::BrowserContext* context) : context_(context) {}
  std::string GetSource() const override { return std::string(kAccessibilityHost); }

  // Each path runs the callback exactly once, before returning. One leading slash is removed
  // first, so "/targets-data.json" matches the data path; an unknown path is answered with
  // nullopt.
  void StartDataRequest(const base::Url& url, GotDataCallback callback) override {
    std::string path = url.path();
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    // The source lives in its context's data: the context outlives it.
    if (BuiltInAccessibilityPage::ShouldHandleRequest(path))
      return std::move(callback).Run(BuiltInAccessibilityPage::HandleDataRequest(context_, path));
    if (path.empty() || path == kAccessibilityIndexPath)
      return std::move(callback).Run(std::string(kIndexHtml));
    if (path == kAccessibilityScriptPath) return std::move(callback).Run(std::string(kScript));
    std::move(callback).Run(std::nullopt);
  }

  std::string GetMimeType(const base::Url& url) const override {
    const std::string path = url.path();
    // The path still has its leading slash here, so the type is chosen by its ending. The page
    // itself, with or without index.html, falls through to HTML.
    if (path.ends_with(".json")) return "application/json";
    if (path.ends_with(".js")) return "text/javascript";
    return "text/html";
  }

  std::string GetContentSecurityPolicy() const override {
    return "default-src 'self'; object-src 'none'; " + std::string(kAccessibilityTrustedTypes);
  }

 private:
  content::BrowserContext* const context_;
};

}  // namespace

void RegisterAccessibilityPagePrefs(platform::prefs::PrefRegistry* registry) {
  // The default is the same name SelectedApiType falls back to, so an unset preference and an
  // unsupported one show the same type.
  registry->RegisterPref(
      kAccessibilityApiTypePreference,
      Value(std::string(content::kAccessibilityApiTypeNames[content::kDefaultAccessibilityApiType])));
}

// ---- The platform's messages -------------------------------------------------------

void AccessibilityPageMessageHandler::RegisterMessages() {
  // Wraps a member function and this handler into a callback taking just the argument list, the
  // form in which the messages below are registered.
  auto bind = [this](void (AccessibilityPageMessageHandler::*method)(const Value::List&)) {
    return base::BindRepeating(
        [](AccessibilityPageMessageHandler* self,
           void (AccessibilityPageMessageHandler::*method)(const Value::List&),
           const Value::List& args) { (self->*method)(args); },
        this, method);
  };
  // The handler lives as long as its WebUI, which holds these callbacks.
  content::WebUI* ui = web_ui();
  ui->RegisterMessageCallback(kToggleAccessibilityMessage,
                              bind(&AccessibilityPageMessageHandler::ToggleAccessibility));
  ui->RegisterMessageCallback(kSetGlobalFlagMessage,
                              bind(&AccessibilityPageMessageHandler::SetGlobalFlag));
  ui->RegisterMessageCallback(kSetGlobalStringMessage,
                              bind(&AccessibilityPageMessageHandler::SetGlobalString));
  ui->RegisterMessageCallback(kRequestPageTreeMessage,
                              bind(&AccessibilityPageMessageHandler::Unanswered));
  ui->RegisterMessageCallback(kRequestNativeWindowTreeMessage,
                              bind(&AccessibilityPageMessageHandler::RequestNativeWindowTree));
  ui->RegisterMessageCallback(kRequestWidgetsTreeMessage,
                              bind(&AccessibilityPageMessageHandler::Unanswered));
  ui->RegisterMessageCallback(kRequestEventsMessage,
                              bind(&AccessibilityPageMessageHandler::Unanswered));
}

void AccessibilityPageMessageHandler::ToggleAccessibility(const Value::List&) {
  auto* state = content::BrowserAccessibilityState::GetInstance();
  // While accessibility is locked the message changes nothing; the snapshot tells the page so
  // through the "change" key.
  if (!state->IsAccessibilityAllowed()) return;
  if (state->IsAccessibleBrowser()) state->DisableAccessibility();
  else state->EnableAccessibility();
}

// (flag key, on): sets or clears one global mode bit.
void AccessibilityPageMessageHandler::SetGlobalFlag(const Value::List& args) {
  if (args.size() != 2 || !args[0].is_string() || !args[1].is_bool()) return;
  auto* state = content::BrowserAccessibilityState::GetInstance();
  // Zero stands for a key that was not recognised, and such a message is dropped below. For
  // example, ("html", true) finds the HTML bit and adds it, leaving the other bits as they are.
  uint32_t bit = 0;
  for (const ModeFlag& flag : kModeFlags)
    if (flag.key == *args[0].GetIfString()) bit = flag.bit;
  if (*args[0].GetIfString() == kPdfPrintingModeKey) bit = content::kAccessibilityModePdfPrinting;
  if (!bit) return;
  if (args[1].GetBool()) state->AddAccessibilityModeFlags(bit);
  else state->RemoveAccessibilityModeFlags(bit);
}

// (key, value): the API type the page shows, kept in the session.
void AccessibilityPageMessageHandler::SetGlobalString(const Value::List& args) {
  if (args.size() != 2 || !args[0].is_string() || !args[1].is_string()) return;
  // The value is checked before it is stored, so this message can't put an unsupported name into
  // the preference.
  if (*args[0].GetIfString() != kApiTypeKey || !IsSupportedApiType(*args[1].GetIfString())) return;
  content::WebContents* contents = web_ui() ? web_ui()->GetWebContents() : nullptr;
  auto* session = contents ? static_cast<SessionContext*>(contents->GetBrowserContext()) : nullptr;
  if (session && session->prefs())
    session->prefs()->Set(kAccessibilityApiTypePreference, Value(*args[1].GetIfString()));
}

// Registered for the page tree, widget tree and event requests, so those messages have a handler
// but cause no answer.
void AccessibilityPageMessageHandler::Unanswered(const Value::List&) {}

// Passes itself along because the answer is fired as an event through the handler that received
// the request.
void BuiltInAccessibilityHandler::RequestNativeWindowTree(const Value::List& args) {
  BuiltInAccessibilityPage::RequestNativeWindowTree(this, args);
}

// ---- The page ---------------------------------------------------------------------

BuiltInAccessibilityPage::BuiltInAccessibilityPage(content::WebUI* web_ui)
    : WebUIController(web_ui) {
  content::BrowserContext* context = web_ui->GetWebContents()->GetBrowserContext();
  content::URLDataManager::AddDataSource(context,
                                         std::make_unique<AccessibilityPageSource>(context));
  web_ui->AddMessageHandler(std::make_unique<BuiltInAccessibilityHandler>());
}

bool BuiltInAccessibilityPage::ShouldHandleRequest(std::string_view path) {
  return path == kAccessibilityDataPath;
}

// The path is ignored because ShouldHandleRequest accepts a single one. The result is one JSON
// object built from the state at the time of the call.
std::string BuiltInAccessibilityPage::HandleDataRequest(content::BrowserContext* context,
                                                        std::string_view) {
  auto* state = content::BrowserAccessibilityState::GetInstance();
  // Read once, so the global flags and every page entry describe the same moment.
  const uint32_t modes = state->GetAccessibilityMode();
  const bool allowed = state->IsAccessibilityAllowed();
  const bool web = modes & content::kAccessibilityModeWebContents;
  auto text = [](bool on) { return std::string(on ? kAccessibilityOnText : kAccessibilityOffText); };

  Value::Dict data;
  for (const ModeFlag& flag : kModeFlags) {
    // With accessibility allowed and just the native bit set, native is "on", web is "off", and
    // text, screenReader and html are "disabled". When it is locked, all five are "disabled".
    if (!allowed || (flag.needs_web && !web))
      data.Set(flag.key, std::string(kAccessibilityDisabledText));
    else
      data.Set(flag.key, text(modes & flag.bit));
  }
  data.Set(kPdfPrintingModeKey, text(modes & content::kAccessibilityModePdfPrinting));
  const bool show_internal = state->ShouldShowInternalWidgets();
  data.Set(kShowInternalKey, show_internal);
  Value::List types;
  for (std::string_view type : content::kSupportedAccessibilityApiTypes)
    types.Append(std::string(type));
  data.Set(kSupportedApiTypesKey, std::move(types));
  data.Set(kApiTypeKey, SelectedApiType(context));
  data.Set(kChangeKey, text(allowed));

  Value::List pages;
  for (content::WebContents* contents : content::WebContents::GetAll()) {
    content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
    // A page entry is identified by its process and routing ids, so contents without a main frame
    // or process are left out.
    if (!main || !main->GetProcess()) continue;
    Value::Dict page;
    page.Set(kProcessIdKey, main->GetProcess()->GetID());
    page.Set(kRoutingIdKey, main->GetRoutingID());
    page.Set(kAccessibilityUrlKey, contents->GetLastCommittedURL().spec());
    page.Set(kAccessibilityNameKey, base::UTF16ToUTF8(contents->GetTitle()));
    page.Set(kFaviconUrlKey, std::string());
    page.Set(kPageZoomKey, 100);
    page.Set(kAccessibilityKindKey, std::string(kPageKind));
    // A page's own mode is the global one on this platform.
    for (const ModeFlag& flag : kModeFlags) page.Set(flag.key, (modes & flag.bit) != 0);
    page.Set(kPdfPrintingModeKey, (modes & content::kAccessibilityModePdfPrinting) != 0);
    pages.Append(std::move(page));
  }
  data.Set(kPagesKey, std::move(pages));

  Value::List windows;
  Value::List widgets;
  for (HostWindow* window : AllWindowsList::GetWindows()) {
    windows.Append(WindowEntry(window));
    // A window without a widget is still in the window list, but gets no widget entry.
    if (!show_internal || !window->GetWidget()) continue;
    Value::Dict widget;
    widget.Set(kAccessibilityNameKey, window->GetTitle());
    widget.Set(kAccessibilityKindKey, std::string(kWidgetKind));
    widget.Set(kWidgetIdKey, WindowIdOf(window));
    widgets.Append(std::move(widget));
  }
  data.Set(kWindowsKey, std::move(windows));
  // The key is left out altogether, rather than set to an empty list, when internal widgets are
  // not shown.
  if (show_internal) data.Set(kWidgetsKey, std::move(widgets));

  std::string json;
  base::JSONWriter::Write(data, &json);
  return json;
}

// A malformed request returns without an event. A well-formed one fires exactly one event, holding
// an entry and the request type: the window with its tree, or a notice with an error text.
void BuiltInAccessibilityPage::RequestNativeWindowTree(content::WebUIMessageHandler* handler,
                                                       const Value::List& args) {
  if (!handler || args.empty()) return;
  const Value::Dict* request = args[0].GetIfDict();
  if (!request) return;
  std::string type, allow, allow_empty, deny;
  if (!ReadText(*request, kRequestTypeKey, &type) ||
      (type != kCopyTreeRequest && type != kShowTreeRequest))
    return;
  std::optional<int> id = request->FindInt(kWindowIdKey);
  if (!id) return;
  // Filters may be left out; present ones must be short texts.
  for (auto [key, out] : {std::pair{kAllowFilterKey, &allow},
                          std::pair{kAllowEmptyFilterKey, &allow_empty},
                          std::pair{kDenyFilterKey, &deny}}) {
    // Find separates a filter that was left out, which is fine, from one that is present but
    // unusable, which drops the whole request.
    if (request->Find(key) && !ReadText(*request, key, out)) return;
  }
  handler->AllowJavascript();

  std::vector<PropertyFilter> filters;
  int kind = 0;
  // The position in this list becomes the kind PassesFilters tests, and deny comes last so that it
  // overrides both allows. Allow "role=*,name=*" with deny "bounds=*" gives two filters of kind 0
  // and one of kind 2. Reordering the list changes both meaning and precedence.
  for (const std::string* text : {&allow, &allow_empty, &deny}) {
    for (std::string_view part : SplitNonEmpty(*text)) filters.push_back({std::string(part), kind});
    ++kind;
  }

  for (HostWindow* window : AllWindowsList::GetWindows()) {
    // A closed window still in the list is skipped, so its id gets the same notice as an unknown
    // one.
    if (WindowIdOf(window) != *id || window->IsClosed()) continue;
    Value::Dict entry = WindowEntry(window);
    platform::views::Widget* widget = window->GetWidget();
    // Without a widget the dump starts at the window's content view. If there is no root at all,
    // the tree is an empty text, which the script shows as blank rather than as an error.
    const platform::views::View* root = widget ? widget->GetRootView() : window->content_view();
    entry.Set(kTreeKey, root ? DumpTree(root, window->GetTitle(), filters) : std::string());
    Value::List event;
    event.Append(std::move(entry));
    event.Append(type);
    handler->FireWebUIListener(kTreeEvent, std::move(event));
    return;
  }
  // Has no tree key, which makes the script fall back to the error text. The requested id is sent
  // back so the page can tell which request failed.
  Value::Dict notice;
  notice.Set(kWindowIdKey, *id);
  notice.Set(kAccessibilityNameKey, std::string(kUnknownWindowTitle));
  notice.Set(kErrorKey, std::string(kUnknownWindowNotice));
  Value::List event;
  event.Append(std::move(notice));
  event.Append(type);
  handler->FireWebUIListener(kTreeEvent, std::move(event));
}

// The name is given to the root alone, at depth 0; a null root gives an empty text.
std::string BuiltInAccessibilityPage::DumpTree(const platform::views::View* root,
                                               std::string_view root_name,
                                               const std::vector<PropertyFilter>& filters) {
  std::string out;
  if (root) DumpNode(root, root_name, 0, filters, &out);
  return out;
}

}  // namespace brivanel
