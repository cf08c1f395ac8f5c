/*
 * Does small jobs on a frame's document for native callers, such as adding style sheets, typing
 * text or reading policies. Jobs that need the DOM go through RunHelper, which runs one script in
 * the main world and hands back its result. Policy decisions take a second path: an observer
 * attached to the frame has them worked out at document start and keeps them for that context,
 * where the code generation queries find them. Frame lookup by name and the resource counters use
 * no script.
 */
#include "platform/content/renderer/web_frame_services.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/binding/converter.h"

namespace platform::content {
namespace {

// The document's side of the services, run in its main world. The
// injected sheets' keys live under a private key of the global, out of the
// page's reach; the adopted list is the document's, so a page that
// replaces it drops them (as it would drop its own). User sheets go first,
// author sheets last, so that author rules win.
constexpr std::string_view kHelperSource = R"JS((function (store, op, a, b) {
  const doc = globalThis.document;
  if (!doc) return null;
  switch (op) {
    case 'insert': {
      const sheet = new globalThis.CSSStyleSheet();
      sheet.replaceSync(a);
      store[b].set(store.next, sheet);
      const current = [...doc.adoptedStyleSheets];
      doc.adoptedStyleSheets = b === 1 ? [sheet, ...current] : [...current, sheet];
      return true;
    }
    case 'remove': {
      const sheet = store[b].get(a);
      if (!sheet) return false;
      store[b].delete(a);
      doc.adoptedStyleSheets = [...doc.adoptedStyleSheets].filter((s) => s !== sheet);
      return true;
    }
    case 'commit': {
      const el = doc.activeElement;
      if (!el) return false;
      if (typeof el.value === 'string' && typeof el.selectionStart === 'number') {
        const start = el.selectionStart;
        const end = typeof el.selectionEnd === 'number' ? el.selectionEnd : start;
        el.value = el.value.slice(0, start) + a + el.value.slice(end);
        el.setSelectionRange(start + a.length, start + a.length);
      } else if (el.isContentEditable) {
        el.append(doc.createTextNode(a));
      } else {
        return false;
      }
      const Input = globalThis.InputEvent ?? globalThis.Event;
      el.dispatchEvent(new Input('input', { bubbles: true, inputType: 'insertText', data: a }));
      return true;
    }
    case 'select': {
      let el = null;
      try { el = doc.querySelector(a); } catch { return null; }
      return el && el.tagName && /^(IFRAME|FRAME)$/.test(el.tagName) ? el.contentWindow ?? null : null;
    }
    case 'policies': {
      const out = [];
      for (const meta of doc.querySelectorAll('meta[http-equiv]')) {
        if (String(meta.getAttribute('http-equiv')).trim().toLowerCase() !== 'content-security-policy') continue;
        const content = meta.getAttribute('content');
        if (content !== null) out.push(String(content));
      }
      return out;
    }
  }
  return null;
}))JS";

constexpr std::string_view kSheetStoreKey = "platform:injected-sheets";

// Shared by the frames of the process and raised before use, so the first key is "1" and two
// frames never hold the same one.
uint64_t g_next_sheet = 0;
ResourceUsage g_cache;

// An empty handle stands for "no frame or no document engine", and callers test for it before
// asking for the isolate. The result is a Local, so the caller needs a HandleScope open already.
v8::Local<v8::Context> ContextOf(RenderFrame* frame) {
  if (!frame || !frame->document_engine()) return {};
  return frame->GetWebFrame()->MainWorldScriptContext();
}

using platform::binding::StringToV8;

// Utf8Value holds null when the value can't be turned into a string, which gives an empty result
// here. Passing the length keeps text after an embedded NUL.
std::string Utf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The sheet store of the context's global: {0: Map, 1: Map, next}.
v8::Local<v8::Object> SheetStore(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  // ForApi returns the same private symbol for the same name within an isolate, so a later call
  // finds the store an earlier one left on this global.
  v8::Local<v8::Private> key = v8::Private::ForApi(isolate, StringToV8(isolate, kSheetStoreKey));
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> store;
  // A global without a store yields undefined rather than an empty handle, hence the IsObject test
  // before falling through to make one.
  if (global->GetPrivate(context, key).ToLocal(&store) && store->IsObject())
    return store.As<v8::Object>();
  v8::Local<v8::Object> fresh = v8::Object::New(isolate);
  // The indexes are the numeric values of StyleSheetOrigin: the helper picks its map with
  // store[b], so the enum and these two slots have to stay in step.
  fresh->Set(context, 0, v8::Map::New(isolate)).Check();
  fresh->Set(context, 1, v8::Map::New(isolate)).Check();
  global->SetPrivate(context, key, fresh).Check();
  return fresh;
}

// Runs the helper's `op` in the frame's main world; empty when the frame has
// no document or the helper threw (its exception is not the caller's).
v8::MaybeLocal<v8::Value> RunHelper(RenderFrame* frame, std::string_view op,
                                    v8::Local<v8::Value> a, v8::Local<v8::Value> b,
                                    v8::Local<v8::Object> store = {}) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return {};
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Declared before the TryCatch, so it closes after it: when this is the outermost entry,
  // microtasks queued by the helper or by page listeners it triggered run outside this try_catch
  // but with the context still entered.
  ScriptEntryScope entry(isolate);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> helper;
  if (!v8::Script::Compile(context, StringToV8(isolate, kHelperSource)).ToLocal(&script) ||
      !script->Run(context).ToLocal(&helper) || !helper->IsFunction())
    return {};
  // Operations that keep nothing between calls get a throwaway object, as the helper's first
  // parameter is then unused.
  if (store.IsEmpty()) store = v8::Object::New(isolate);
  v8::Local<v8::Value> argv[] = {store, StringToV8(isolate, op), a, b};
  v8::Local<v8::Value> result;
  if (!helper.As<v8::Function>()->Call(context, v8::Undefined(isolate), 4, argv).ToLocal(&result))
    return {};
  // The result was created in this function's own handle scope and would die with it unless
  // escaped to the caller's.
  return scope.Escape(result);
}

// Searches depth first, a frame before its children, and the first match wins. Names are compared
// exactly, case included. The flag lets a caller leave out the root while still searching below
// it.
WebLocalFrame* FindNamedIn(WebLocalFrame* root, std::string_view name, bool include_root) {
  if (include_root && root->GetName() == name) return root;
  for (WebLocalFrame* child : root->Children())
    if (WebLocalFrame* found = FindNamedIn(child, name, true)) return found;
  return nullptr;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Keeps empty pieces: "a;;b" gives "a", "", "b", and empty text gives one empty string, because
// the loop also runs when start equals the size. PolicyForbids skips the empty ones after
// tokenising.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) out.push_back(std::move(current));
      // The string may have just been moved from; clear() brings it back to a known empty state
      // before the next token.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// One policy (its directives separated by ';'): whether it forbids eval,
// or with `wasm` compiling WebAssembly.
bool PolicyForbids(std::string_view policy, bool wasm) {
  std::optional<std::vector<std::string>> script_src;
  std::optional<std::vector<std::string>> default_src;
  for (const std::string& directive : Split(policy, ';')) {
    std::vector<std::string> tokens = Tokens(directive);
    if (tokens.empty()) continue;
    const std::string name = Lower(tokens[0]);
    std::vector<std::string> values(tokens.begin() + 1, tokens.end());
    // The first of a repeated directive counts.
    if (name == "script-src" && !script_src) script_src = values;
    if (name == "default-src" && !default_src) default_src = values;
    // Returns at once, whatever the script sources say: "script-src 'unsafe-eval';
    // require-trusted-types-for 'script'" still forbids eval. WebAssembly isn't affected by this
    // directive.
    if (name == "require-trusted-types-for" && !wasm) {
      for (const std::string& value : values)
        if (Lower(value) == "'script'") return true;
    }
  }
  // default-src counts only when script-src is absent. With "default-src 'unsafe-eval'; script-src
  // 'self'" the list is just 'self', so eval is forbidden; with neither directive the policy has
  // no say.
  const std::optional<std::vector<std::string>>& list = script_src ? script_src : default_src;
  if (!list) return false;
  // A directive present with no sources forbids too, since none_of is true for an empty list.
  // 'unsafe-eval' opens both eval and WebAssembly, 'wasm-unsafe-eval' only the latter.
  return std::none_of(list->begin(), list->end(), [wasm](const std::string& source) {
    const std::string lower = Lower(source);
    return lower == "'unsafe-eval'" || (wasm && lower == "'wasm-unsafe-eval'");
  });
}

// Policies add up: one that forbids is enough, however lenient the others are. An empty list
// allows, as there is nothing to object.
bool PoliciesAllow(const std::vector<std::string>& policies, bool wasm) {
  for (const std::string& header : policies) {
    // A header may carry several policies, separated by commas.
    for (const std::string& policy : Split(header, ','))
      if (PolicyForbids(policy, wasm)) return false;
  }
  return true;
}

}  // namespace

std::string InsertStyleSheet(RenderFrame* frame, std::string_view source,
                             StyleSheetOrigin origin) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return {};
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> store = SheetStore(context);
  const std::string key = std::to_string(++g_next_sheet);
  // Has to be set before the helper runs, because its insert step files the sheet under
  // store.next. The key is stored as a string, the same type the removal later looks up.
  store->Set(context, StringToV8(isolate, "next"), StringToV8(isolate, key)).Check();
  v8::Local<v8::Value> done;
  // An empty key tells the caller that nothing was inserted. The number is used up all the same,
  // so keys may have gaps.
  if (!RunHelper(frame, "insert", StringToV8(isolate, source),
                 v8::Integer::New(isolate, static_cast<int32_t>(origin)), store)
           .ToLocal(&done) ||
      !done->IsTrue())
    return {};
  return key;
}

// The origin must be the one given at insertion, since each origin has its own map. A key filed
// under 1 and removed under 0 isn't found, and the sheet stays; the helper's false is ignored.
void RemoveInjectedStyleSheet(RenderFrame* frame, std::string_view key, StyleSheetOrigin origin) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  RunHelper(frame, "remove", StringToV8(isolate, key),
            v8::Integer::New(isolate, static_cast<int32_t>(origin)), SheetStore(context));
}

// In a field with a selection the text replaces it: value "abcd" with 1 to 3 selected and "X"
// committed becomes "aXd", with the caret at 2. The input event then dispatched can run page
// listeners before this returns.
void CommitText(RenderFrame* frame, std::string_view text) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  RunHelper(frame, "commit", StringToV8(isolate, text), v8::Undefined(isolate));
}

WebLocalFrame* FindFrameByName(WebLocalFrame* from, std::string_view name) {
  if (!from) return nullptr;
  // The lowered copy serves only the keywords, so "_TOP" works like "_top"; the searches below get
  // the name as it was given.
  const std::string lower = Lower(name);
  if (name.empty() || lower == "_self") return from;
  // A top frame has no parent and answers with itself.
  if (lower == "_parent") return from->Parent() ? from->Parent() : from;
  if (lower == "_top") return from->Top();
  // Descendants of the asking frame come first, so a nearby frame wins over one of the same name
  // elsewhere in the tree. Only then is the whole tree searched from the top.
  if (WebLocalFrame* found = FindNamedIn(from, name, false)) return found;
  return FindNamedIn(from->Top(), name, true);
}

// Only the selector's first match counts: if that is a div, the answer is null even when an iframe
// matches further on. An invalid selector also gives null, as the helper catches its exception.
WebLocalFrame* FrameOfFirstMatch(RenderFrame* frame, std::string_view selector) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return nullptr;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> window;
  if (!RunHelper(frame, "select", StringToV8(isolate, selector), v8::Undefined(isolate))
           .ToLocal(&window) ||
      !window->IsObject())
    return nullptr;
  // The element's contentWindow is matched by identity against the global of each direct child,
  // which leads from a script object back to the native frame.
  for (WebLocalFrame* child : frame->GetWebFrame()->Children()) {
    v8::Local<v8::Context> child_context = child->MainWorldScriptContext();
    if (!child_context.IsEmpty() && child_context->Global()->StrictEquals(window)) return child;
  }
  return nullptr;
}

bool PoliciesAllowEval(const std::vector<std::string>& policies) {
  return PoliciesAllow(policies, /*wasm=*/false);
}

bool PoliciesAllowWasm(const std::vector<std::string>& policies) {
  return PoliciesAllow(policies, /*wasm=*/true);
}

std::vector<std::string> DocumentPolicies(RenderFrame* frame) {
  std::vector<std::string> out;
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return out;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> list;
  if (!RunHelper(frame, "policies", v8::Undefined(isolate), v8::Undefined(isolate))
           .ToLocal(&list) ||
      !list->IsArray())
    return out;
  v8::Local<v8::Array> array = list.As<v8::Array>();
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (array->Get(context, i).ToLocal(&entry)) out.push_back(Utf8(isolate, entry));
  }
  return out;
}

bool MainWorldAllowsEval(RenderFrame* frame) {
  // The context's own flag is no answer: Node.js closes its contexts to
  // strings so that it is asked each time.
  v8::Local<v8::Context> context = ContextOf(frame);
  // A refusal recorded at document start stands even if the page has since removed the meta tag.
  // Without one the tags are read afresh, so a policy added later still counts.
  if (!context.IsEmpty() && PageForbidsCodeGenerationFromStrings(context)) return false;
  return PoliciesAllowEval(DocumentPolicies(frame));
}

namespace {

// Keeps, for its frame's current document, what the document's policies
// decided at its start.
class PolicyEnforcer : public RenderFrameObserver {
 public:
  explicit PolicyEnforcer(RenderFrame* frame) : RenderFrameObserver(frame) {
    // The map holds one enforcer per frame; attaching a second would replace the first one's
    // entry.
    Enforcers()[frame] = this;
  }

  static std::map<RenderFrame*, PolicyEnforcer*>& Enforcers() {
    // Allocated once and never freed, so no destructor runs for it at process exit.
    static auto* enforcers = new std::map<RenderFrame*, PolicyEnforcer*>();
    return *enforcers;
  }
  static PolicyEnforcer* Of(RenderFrame* frame) {
    auto it = Enforcers().find(frame);
    return it == Enforcers().end() ? nullptr : it->second;
  }

  void Record(v8::Local<v8::Context> context, bool eval, bool wasm) {
    context_.Reset(context->GetIsolate(), context);
    eval_allowed_ = eval;
    wasm_allowed_ = wasm;
  }
  // The decision for `context`; none for another than the document's.
  bool Decided(v8::Local<v8::Context> context) const {
    // Compares context identity, so a decision made for one document is not applied to the next
    // document's context in the same frame.
    return !context_.IsEmpty() && context_.Get(context->GetIsolate()) == context;
  }
  bool eval_allowed() const { return eval_allowed_; }
  bool wasm_allowed() const { return wasm_allowed_; }

  // The result comes back through the map: EnforceDocumentPolicy looks up this enforcer and calls
  // Record on it.
  void RunScriptsAtDocumentStart() override { EnforceDocumentPolicy(render_frame()); }
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (world_id == kMainWorldId) context_.Reset();
  }
  void OnDestruct() override {
    // The entry goes before the object does, or Of() would hand out a dangling pointer.
    Enforcers().erase(render_frame());
    delete this;
  }

 private:
  v8::Global<v8::Context> context_;
  bool eval_allowed_ = true;
  bool wasm_allowed_ = true;
};

// The enforcer's record for `context`, when it is a frame's main world
// whose document has started.
const PolicyEnforcer* DecisionFor(v8::Local<v8::Context> context) {
  int32_t world_id = -1;
  WebLocalFrame* frame = WebLocalFrame::FromContext(context, &world_id);
  if (!frame || world_id != kMainWorldId) return nullptr;
  const PolicyEnforcer* enforcer = PolicyEnforcer::Of(frame->render_frame());
  return enforcer && enforcer->Decided(context) ? enforcer : nullptr;
}

}  // namespace

void EnforceDocumentPolicy(RenderFrame* frame) {
  v8::Local<v8::Context> context = ContextOf(frame);
  if (context.IsEmpty()) return;
  const std::vector<std::string> policies = DocumentPolicies(frame);
  const bool eval = PoliciesAllowEval(policies);
  // The flag is only ever lowered here; when the policies allow eval, the context keeps whatever
  // setting it had.
  if (!eval) context->AllowCodeGenerationFromStrings(false);
  if (PolicyEnforcer* enforcer = PolicyEnforcer::Of(frame))
    enforcer->Record(context, eval, PoliciesAllowWasm(policies));
}

void AttachDocumentPolicyEnforcer(RenderFrame* frame) { new PolicyEnforcer(frame); }

bool PageForbidsCodeGenerationFromStrings(v8::Local<v8::Context> context) {
  const PolicyEnforcer* decision = DecisionFor(context);
  return decision && !decision->eval_allowed();
}

bool PageForbidsWasmCodeGeneration(v8::Local<v8::Context> context) {
  const PolicyEnforcer* decision = DecisionFor(context);
  return decision && !decision->wasm_allowed();
}

ResourceUsage GetMemoryCacheStatistics() { return g_cache; }

void RecordCachedResource(CachedResourceType type, uint64_t size, uint64_t decoded_size) {
  ResourceTypeStat* stat = nullptr;
  switch (type) {
    case CachedResourceType::kImage: stat = &g_cache.images; break;
    case CachedResourceType::kStyleSheet: stat = &g_cache.css_style_sheets; break;
    case CachedResourceType::kScript: stat = &g_cache.scripts; break;
    case CachedResourceType::kXslStyleSheet: stat = &g_cache.xsl_style_sheets; break;
    case CachedResourceType::kFont: stat = &g_cache.fonts; break;
    case CachedResourceType::kOther: stat = &g_cache.other; break;
  }
  stat->count += 1;
  // An image of 100 bytes that decodes to 400 adds 1 to count, 100 to size and 400 to live_size of
  // its type.
  stat->size += size;
  stat->live_size += decoded_size;
}

void ClearMemoryCache(v8::Isolate* isolate) {
  g_cache = ResourceUsage();
  // A null isolate resets the counters alone; otherwise V8 is also told that memory is low, which
  // makes it collect garbage.
  if (isolate) isolate->LowMemoryNotification();
}

}  // namespace platform::content
