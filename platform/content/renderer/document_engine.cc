// The document engine over the bundled DOM library. The library's window is
// built inside the frame's own context by the engine script; the runtime
// side here compiles and runs the page's scripts, serves the library's
// requests from the frame's loader and turns what the document does into
// calls on its host.
#include "platform/content/renderer/document_engine.h"

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/names.h"
#include "platform/content/renderer/document_engine_elements.h"
#include "platform/content/renderer/document_engine_interfaces.h"
#include "platform/content/renderer/document_engine_internal.h"
#include "platform/content/names.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/document_engine_snapshot.h"
#include "platform/content/renderer/document_engine_urls.h"
#include "platform/content/autofill_limits.h"
#include "platform/content/content_client.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/message_port.h"
#include "platform/content/renderer/page_crypto.h"
#include "platform/content/renderer/page_zlib.h"
#include "platform/content/secure_context.h"
#include "platform/content/url_origin.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/scheme_registry.h"
#include "platform/content/user_agent.h"
#include "platform/net/data_url.h"
#include "platform/ipc/names.h"
#include "platform/net/mime_util.h"
#include "platform/net/net_errors.h"

namespace platform::content {
namespace {

using engine_internal::LoadRequest;
using engine_internal::LoadResult;

// Converts with JavaScript's own string conversion, so an object's toString may run here. A value
// whose conversion fails, such as a symbol, gives an empty string, which callers can't tell from a
// real empty one. The length is passed on explicitly, so text with a zero character inside keeps
// its full length.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The view needs no terminating zero, as its size is handed to V8. The text must fit V8's limit on
// string length: ToLocalChecked ends the process when no string could be made. Bytes that are not
// valid UTF-8 become replacement characters, so binary data can't travel through here unchanged.
v8::Local<v8::String> Str(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

class HappyDocumentEngine;

// Where the engine script's exports are kept in a snapshot's document context.
// The largest broadcast message the browser takes (its frame interface
// refuses a larger one as a bad message): a page gets a RangeError first.
constexpr size_t kMaxBroadcastMessageBytes = 128 * 1024 * 1024;
// The largest blob the browser keeps for other renderers, and the longest
// blob: URL its frame interface takes.
constexpr size_t kMaxSharedBlobBytes = 128 * 1024 * 1024;
// Inclusive: a URL of exactly 4096 bytes still goes to the browser. ReadSharedBlob,
// NativeRevokeObjectUrl and WorkersBlobUrl each check it before they call the host, so a longer
// URL stays a matter of this process.
constexpr size_t kMaxBlobUrlBytes = 4096;

// Has to match the order in which AddPageSnapshotContext attaches data to the context. The exports
// are the first thing it adds there, so Initialize finds them at 0; data added to the context
// before them would shift the index.
constexpr size_t kSnapshotExportsIndex = 0;
// The document context among the snapshot's added contexts.
constexpr size_t kSnapshotDocumentContextIndex = 0;

// Compiles (from the code cache, when `use_cache` and the build made one)
// and runs the engine script in `context`, its page natives installed:
// its exports, or empty with the failure logged.
v8::MaybeLocal<v8::Object> RunEngineScript(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                           bool use_cache, bool* cache_rejected) {
  // The caller's *cache_rejected is written only after a successful compile. Both callers
  // therefore start from false, and a script that does not compile leaves that false in place. The
  // context must be entered already, as Initialize and AddPageSnapshotContext do.
  v8::EscapableHandleScope scope(isolate);
  std::string_view script = engine_internal::EngineScript();
  std::string_view cache = use_cache ? engine_internal::EngineCodeCache() : std::string_view();
  v8::ScriptOrigin origin(isolate, Str(isolate, kEngineScriptName));
  // The CachedData object points at the cache's bytes without copying or owning them, so the view
  // has to stay valid until the compile is over. The object itself is handed to the Source below,
  // which deletes it; that is why nothing here frees it.
  v8::ScriptCompiler::CachedData* cached =
      cache.empty() ? nullptr
                    : new v8::ScriptCompiler::CachedData(reinterpret_cast<const uint8_t*>(cache.data()),
                                                         static_cast<int>(cache.size()));
  v8::ScriptCompiler::Source source(Str(isolate, script), origin, cached);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> compiled;
  // The option has to agree with the Source: consuming a code cache needs cached data, and without
  // any the script is compiled plainly. A cache V8 refuses is not a failure. V8 then compiles from
  // the text, and the refusal shows only in the `rejected` flag read after this.
  if (!v8::ScriptCompiler::Compile(context, &source,
                                   cached ? v8::ScriptCompiler::kConsumeCodeCache
                                          : v8::ScriptCompiler::kNoCompileOptions)
           .ToLocal(&compiled)) {
    LOG(ERROR) << "the document engine script does not compile";
    return {};
  }
  *cache_rejected = cached && source.GetCachedData()->rejected;
  v8::Local<v8::Value> exports;
  // The script's completion value is its export object, so a script that ends in anything else
  // counts as failed even when it threw nothing. In that case there is no exception to print and
  // the log line ends in "undefined".
  if (!compiled->Run(context).ToLocal(&exports) || !exports->IsObject()) {
    LOG(ERROR) << "the document engine script failed: "
               << ToUtf8(isolate, try_catch.HasCaught() ? try_catch.Exception()
                                                        : v8::Undefined(isolate).As<v8::Value>());
    return {};
  }
  return scope.Escape(exports.As<v8::Object>());
}

// Read by each Initialize that has to run the engine script, so a change affects engines created
// later and none that exists already.
bool g_code_cache_enabled = true;
// Holds the outcome of the latest engine script run that succeeded in Initialize. An engine
// attached to a snapshot context runs no script and leaves the former value standing.
bool g_code_cache_rejected = false;

// Engines by context, for the isolate-wide promise rejection hook.
std::map<v8::Isolate*, std::set<HappyDocumentEngine*>>& Engines() {
  // Allocated once and not destroyed at exit, so an engine that goes late in the process's
  // shutdown can still take itself out of the map.
  static auto* engines = new std::map<v8::Isolate*, std::set<HappyDocumentEngine*>>();
  return *engines;
}

// Live engines by serial number. The engine script's natives name their
// engine by serial, not by address: a document's functions outlive its
// engine wherever another document of this renderer still holds them, and
// an address can be reused by a later engine.
std::map<uint64_t, HappyDocumentEngine*>& EnginesBySerial() {
  // Like the map above, this one is left alive until the process ends. A serial that is missing
  // from it means that the engine has been destroyed; an engine that was shut down but still
  // exists is found, and callers look at its host_ as well.
  static auto* engines = new std::map<uint64_t, HappyDocumentEngine*>();
  return *engines;
}
// Raised before it is used, so the first engine gets serial 1 and 0 names none. Serials are not
// handed out again, which is what lets a late callback tell its own engine from a newer one.
uint64_t g_next_engine_serial = 0;

// One document's engine, used in this order: Create runs Initialize, Configure may set
// preferences, Begin starts the script side, Load writes the body, and Shutdown ends it. Two
// objects carry the traffic. The native object made by MakeNativeObject lets the engine script
// call in here, and handle_, which the script's `start` returned, is what CallHandle and CallState
// call out to. A null host_ means the document is over, and entry points test it before they act.
class HappyDocumentEngine : public DocumentEngine, public PageNativesHost, public PageWorkersHost {
 public:
  // Puts the engine in both registries: by isolate for the promise hook and for module questions,
  // by serial for natives and late answers. The rejection callback belongs to the isolate, not to
  // one engine, so setting the same static function for each engine changes nothing after the
  // first time.
  HappyDocumentEngine(v8::Isolate* isolate, v8::Local<v8::Context> context, DocumentHost* host)
      : isolate_(isolate), context_(isolate, context), host_(host), weak_factory_(this) {
    Engines()[isolate].insert(this);
    EnginesBySerial()[serial_] = this;
    isolate->SetPromiseRejectCallback(&HappyDocumentEngine::OnPromiseReject);
  }

  // Shutdown comes first, while the members it clears and the registries are still whole; it does
  // nothing if the owner has called it already. Taking the engine out of both maps afterwards is
  // what makes Trampoline, LaterCall and OnPromiseReject stop finding it.
  ~HappyDocumentEngine() override {
    Shutdown();
    EnginesBySerial().erase(serial_);
    auto& engines = Engines()[isolate_];
    engines.erase(this);
  }

  // Ends with exports_ set, by one of two roads: taking the exports kept in a snapshot context, or
  // installing the natives and running the engine script now. On failure exports_ stays empty, and
  // Begin and Load then return at once.
  bool Initialize() {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    // A context from the start-up snapshot has the page globals and the
    // engine script's exports already: the natives attach to them.
    v8::Local<v8::Object> kept;
    // V8 hands out such data once per index, so a second engine on the same context would not get
    // it. A context made without the snapshot has none, and the empty result leads to the full
    // installation below.
    if (context->GetDataFromSnapshotOnce<v8::Object>(kSnapshotExportsIndex).ToLocal(&kept)) {
      // Attach instead of Install: the globals already stand in the deserialised context, and only
      // their link to this engine, as their host, is missing.
      natives_ = PageNatives::Attach(isolate_, context, this);
      if (natives_) workers_ = PageWorkers::Install(isolate_, context, natives_.get(), this);
      exports_.Reset(isolate_, kept);
      return true;
    }
    // The page globals come first: the engine script takes its timers from
    // them as it loads.
    natives_ = PageNatives::Install(isolate_, context, this);
    if (natives_) workers_ = PageWorkers::Install(isolate_, context, natives_.get(), this);

    v8::Local<v8::Object> exports;
    // The workers and natives installed above stay even when the script fails, so Shutdown has to
    // be able to close an engine that has natives and no exports.
    if (!RunEngineScript(isolate_, context, g_code_cache_enabled, &code_cache_rejected_).ToLocal(&exports))
      return false;
    // Copied to the process-wide flag because LastEngineCodeCacheRejected answers without an
    // engine at hand.
    g_code_cache_rejected = code_cache_rejected_;
    exports_.Reset(isolate_, exports);
    return true;
  }

  // The settings are read while Begin runs, by SettingsObject and by MakeNativeObject for the user
  // agent. A later change would reach neither, so it is dropped.
  void Configure(DocumentSettings settings) override {
    if (!begun_) settings_ = std::move(settings);
  }

  // Hands the script side its natives and the document's first state, and keeps the handle it
  // answers with. Only the first call counts: Load calls it again for a document that was begun
  // early, and that second call returns at the top.
  void Begin(const base::Url& url, const base::Url& origin_url) override {
    if (!host_ || exports_.IsEmpty() || begun_) return;
    begun_ = true;
    // Stored before MakeNativeObject runs, which asks the host about url_ to decide whether the
    // front-end and built-in-page natives exist in this document.
    url_ = url;
    // A document committed without one (the initial empty document) has
    // its own URL's origin.
    const base::Url origin = origin_url.is_valid() ? origin_url : OriginUrlOf(url);
    origin_url_ = origin;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    // Before any page script: what a secure context has depends on the URL.
    InstallSecureContextGlobals(context, IsSecureContextUrl(origin));
    // The page state in these options may have been set before the document began. SetFocused and
    // its like store the value first, and their calls into script do nothing while there is no
    // handle, so this is where such early values arrive.
    v8::Local<v8::Object> options = v8::Object::New(isolate_);
    options->Set(context, Str(isolate_, "url"), Str(isolate_, url.possibly_invalid_spec())).Check();
    options->Set(context, Str(isolate_, "originUrl"), Str(isolate_, origin.possibly_invalid_spec()))
        .Check();
    options->Set(context, Str(isolate_, "focused"), v8::Boolean::New(isolate_, focused_)).Check();
    options->Set(context, Str(isolate_, "visible"), v8::Boolean::New(isolate_, visible_)).Check();
    options->Set(context, Str(isolate_, "fullscreen"), v8::Boolean::New(isolate_, fullscreen_)).Check();
    std::vector<v8::Local<v8::Value>> view = GeometryValues(geometry_);
    options->Set(context, Str(isolate_, "view"), v8::Array::New(isolate_, view.data(), view.size()))
        .Check();
    options->Set(context, Str(isolate_, "refreshRate"), v8::Number::New(isolate_, refresh_rate_))
        .Check();
    options->Set(context, Str(isolate_, "settings"), SettingsObject(context)).Check();
    v8::Local<v8::Value> start;
    // `start` is taken from the exports, the one thing there before a handle exists. If it is
    // missing, begun_ stays true and handle_ empty, so the document loads nothing and is not
    // started again.
    if (!exports_.Get(isolate_)->Get(context, Str(isolate_, "start")).ToLocal(&start) ||
        !start->IsFunction())
      return;
    v8::Local<v8::Value> args[] = {MakeNativeObject(context), options};
    v8::Local<v8::Value> handle;
    // What `start` throws has been reported by CallAsEntry. The engine is then left without a
    // handle, and later calls through CallHandle give an empty result instead of failing.
    if (!CallAsEntry(start.As<v8::Function>(), v8::Undefined(isolate_), 2, args).ToLocal(&handle) ||
        !handle->IsObject())
      return;
    handle_.Reset(isolate_, handle.As<v8::Object>());
    // The interfaces as installed, before the body's scripts can patch
    // them: what other worlds see of this document.
    SnapshotEngineInterfaces(context);
  }

  // Starts the document if that has not happened, then gives the whole body to the script side in
  // one `write`. A document begun earlier keeps the URL and settings of that first Begin.
  void Load(DocumentParams params) override {
    if (!host_ || exports_.IsEmpty()) return;
    Begin(params.url, params.origin_url);
    if (handle_.IsEmpty()) return;
    // Set here and not in Begin, so an empty origin_ marks a document the browser has not
    // committed yet. DocumentOrigin and SharedBlobOrigin both depend on that difference.
    origin_ = params.origin;
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    // Saving the page as loaded writes exactly these bytes again.
    loaded_body_ = params.body;
    // A missing type is taken as HTML, and the same value is what SerializePage reports when it
    // returns the untouched body.
    loaded_mime_type_ = params.mime_type.empty() ? "text/html" : params.mime_type;
    body_loaded_ = true;
    v8::Local<v8::Value> body = Str(isolate_, params.body);
    CallHandle("write", 1, &body);
  }

  // Asks the script side, so the list tells what the document refers to now and not what it loaded
  // at first. Entries that are no strings are skipped, and a document without a handle gives an
  // empty list.
  std::vector<std::string> ListPageResources() override {
    std::vector<std::string> urls;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> list;
    if (!CallState("pageResources", {}).ToLocal(&list) || !list->IsArray()) return urls;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Array> array = list.As<v8::Array>();
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> url;
      if (array->Get(context, i).ToLocal(&url) && url->IsString())
        urls.push_back(ToUtf8(isolate_, url));
    }
    return urls;
  }

  // The script side's record is read field by field: anything not of the
  // expected shape is left out (the browser checks what arrives anyway).
  std::optional<print::PrintRecord> GetPrintRecord() override {
    if (!body_loaded_) return std::nullopt;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Value> value;
    if (!CallState("printRecord", {}).ToLocal(&value) || !value->IsObject()) return std::nullopt;
    v8::Local<v8::Object> object = value.As<v8::Object>();
    // Reads one field as text and gives an empty string when the read throws or the value is no
    // string. The key may be a name or an index, so it serves both the record and the arrays of
    // its blocks.
    auto text_of = [&](v8::Local<v8::Object> from, v8::Local<v8::Value> key) {
      v8::Local<v8::Value> field;
      if (!from->Get(context, key).ToLocal(&field) || !field->IsString()) return std::string();
      return ToUtf8(isolate_, field);
    };
    print::PrintRecord record;
    record.title = text_of(object, Str(isolate_, "title"));
    record.url = text_of(object, Str(isolate_, "url"));
    record.page_size = text_of(object, Str(isolate_, "pageSize"));
    v8::Local<v8::Value> blocks;
    // A record without a usable block list is still an answer: its title, URL and page size are
    // returned with no blocks. Nothing at all is returned only when the body was not loaded or the
    // record itself is no object.
    if (!object->Get(context, Str(isolate_, "blocks")).ToLocal(&blocks) || !blocks->IsArray()) return record;
    v8::Local<v8::Array> array = blocks.As<v8::Array>();
    record.blocks.reserve(array->Length());
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> entry;
      if (!array->Get(context, i).ToLocal(&entry) || !entry->IsArray()) continue;
      v8::Local<v8::Array> fields = entry.As<v8::Array>();
      v8::Local<v8::Value> kind, flag;
      if (!fields->Get(context, 0).ToLocal(&kind) || !kind->IsInt32()) continue;
      const int32_t kind_value = kind.As<v8::Int32>()->Value();
      // The number is checked before the cast, so no value outside the enum gets into the record.
      // A block of kind 0 or one above kMaxPrintBlockKind is left out, and the blocks around it
      // stay in order.
      if (kind_value < 1 || kind_value > print::kMaxPrintBlockKind) continue;
      print::PrintBlock block;
      block.kind = static_cast<print::PrintBlockKind>(kind_value);
      block.text = text_of(fields, v8::Integer::New(isolate_, 1));
      block.href = text_of(fields, v8::Integer::New(isolate_, 2));
      // Only a real true sets the flag. A missing fourth field reads as undefined and counts as no
      // break.
      block.break_before = fields->Get(context, 3).ToLocal(&flag) && flag->IsTrue();
      record.blocks.push_back(std::move(block));
    }
    return record;
  }

  std::optional<std::string> SerializePage(int32_t format, const std::vector<std::string>& urls,
                                           const std::vector<std::string>& relative_paths,
                                           std::string* mime_type) override {
    if (!body_loaded_) return std::nullopt;
    // Format 0 returns the committed bytes without entering script, so changes the page made to
    // its DOM are not in it. The other formats take the script side's text of the document as it
    // stands now.
    if (format == 0) {
      *mime_type = loaded_mime_type_;
      return loaded_body_;
    }
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    // Built as a plain object from URL to relative path. The two lists are paired by position and
    // the longer one is cut: three URLs with two paths give two entries. When a URL comes twice,
    // its later path stays.
    v8::Local<v8::Object> map = v8::Object::New(isolate_);
    for (size_t i = 0; i < urls.size() && i < relative_paths.size(); ++i)
      map->Set(context, Str(isolate_, urls[i]), Str(isolate_, relative_paths[i])).Check();
    v8::Local<v8::Value> text;
    if (!CallState("serializePage", {map}).ToLocal(&text) || !text->IsString()) return std::nullopt;
    *mime_type = "text/html";
    return ToUtf8(isolate_, text);
  }

  // `child` is the number CreateChildFrame gave to the script side, which can match it to its
  // frame element again.
  void ChildFrameFinished(int32_t child) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    v8::Local<v8::Value> id = v8::Integer::New(isolate_, child);
    CallHandle("childFinished", 1, &id);
  }

  // Ends the document once; the test of host_ makes later calls return at the top. The order
  // matters: the script side hears of it while the natives still answer, then host_ goes so that
  // callbacks run below find a closed engine, then the workers stop before the natives they use.
  void Shutdown() override {
    if (!host_) return;
    // Called with host_ still set, so that the script side's own cleanup can use natives that need
    // the host, such as leaving channels or closing windows.
    if (!handle_.IsEmpty()) {
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      CallHandle("shutdown", 0, nullptr);
    }
    host_ = nullptr;
    // A copy still waiting for its image answers none.
    for (auto& [id, done] : std::exchange(copies_, {})) std::move(done).Run({});
    // The engine's address is the owner under which NativeCreateObjectUrl registered its URLs, so
    // this removes the document's blobs and leaves those of other documents with the same origin.
    engine_urls::RevokeBlobUrlsOf(this);
    if (workers_) workers_->Shutdown();
    if (natives_) natives_->Shutdown();
    // Dropping the pending loads comes after host_ was cleared. Their callbacks hold a bare
    // pointer to this engine, so they must not outlive it.
    loads_.clear();
    web_sockets_.clear();
    module_jobs_.clear();
    module_keys_.clear();
    modules_.clear();
    fetching_.clear();
    rejections_.clear();
    // Tasks already posted with a weak pointer, such as the one for the load event or for module
    // jobs, find nothing and return.
    weak_factory_.InvalidateWeakPtrs();
    handle_.Reset();
    exports_.Reset();
  }

  bool code_cache_rejected() const { return code_cache_rejected_; }

  // The settings as the engine script reads them: {colorScheme ("dark" or
  // "light"), forcedColors, fonts: {standard, fixed, serif, sansSerif,
  // cursive, fantasy, math}, fontSize, fixedFontSize, minimumFontSize,
  // fileAccess, universalAccess, referrer, userAgentData: {brands,
  // fullVersionList ([{brand, version}]), mobile, platform,
  // platformVersion, architecture, bitness, model, uaFullVersion, wow64}}.
  v8::Local<v8::Object> SettingsObject(v8::Local<v8::Context> context) {
    // These helpers keep the object's layout readable below. The names passed to `set` are a
    // contract with the engine script, which looks the settings up by exactly these keys.
    auto set = [&](v8::Local<v8::Object> object, const char* key, v8::Local<v8::Value> value) {
      object->Set(context, Str(isolate_, key), value).Check();
    };
    auto text = [&](std::string_view value) -> v8::Local<v8::Value> { return Str(isolate_, value); };
    auto flag = [&](bool value) -> v8::Local<v8::Value> { return v8::Boolean::New(isolate_, value); };
    auto number = [&](int32_t value) -> v8::Local<v8::Value> {
      return v8::Integer::New(isolate_, value);
    };
    // Keeps the order of the list, so the page sees the brands in the order in which the embedder
    // gave them.
    auto brands = [&](const std::vector<UserAgentBrandVersion>& list) -> v8::Local<v8::Value> {
      v8::Local<v8::Array> array = v8::Array::New(isolate_, static_cast<int>(list.size()));
      for (uint32_t i = 0; i < list.size(); ++i) {
        v8::Local<v8::Object> entry = v8::Object::New(isolate_);
        set(entry, "brand", text(list[i].brand));
        set(entry, "version", text(list[i].version));
        array->Set(context, i, entry).Check();
      }
      return array;
    };
    const DocumentPreferences& preferences = settings_.preferences;
    v8::Local<v8::Object> out = v8::Object::New(isolate_);
    set(out, "colorScheme",
        text(preferences.preferred_color_scheme == PreferredColorScheme::kDark ? "dark" : "light"));
    set(out, "forcedColors", flag(preferences.in_forced_colors));
    v8::Local<v8::Object> fonts = v8::Object::New(isolate_);
    set(fonts, "standard", text(preferences.standard_font_family));
    set(fonts, "fixed", text(preferences.fixed_font_family));
    set(fonts, "serif", text(preferences.serif_font_family));
    set(fonts, "sansSerif", text(preferences.sans_serif_font_family));
    set(fonts, "cursive", text(preferences.cursive_font_family));
    set(fonts, "fantasy", text(preferences.fantasy_font_family));
    set(fonts, "math", text(preferences.math_font_family));
    set(out, "fonts", fonts);
    set(out, "fontSize", number(preferences.default_font_size));
    set(out, "fixedFontSize", number(preferences.default_fixed_font_size));
    set(out, "minimumFontSize", number(preferences.minimum_font_size));
    set(out, "fileAccess", flag(preferences.allow_file_access_from_file_urls));
    set(out, "universalAccess", flag(preferences.allow_universal_access_from_file_urls));
    set(out, "referrer", text(settings_.referrer));
    const UserAgentMetadata& metadata = settings_.user_agent_metadata;
    v8::Local<v8::Object> agent = v8::Object::New(isolate_);
    set(agent, "brands", brands(metadata.brands));
    set(agent, "fullVersionList", brands(metadata.full_version_list));
    set(agent, "mobile", flag(metadata.mobile));
    set(agent, "platform", text(metadata.platform));
    set(agent, "platformVersion", text(metadata.platform_version));
    set(agent, "architecture", text(metadata.architecture));
    set(agent, "bitness", text(metadata.bitness));
    set(agent, "model", text(metadata.model));
    set(agent, "uaFullVersion", text(metadata.full_version));
    set(agent, "wow64", flag(metadata.wow64));
    set(out, "userAgentData", agent);
    return out;
  }

  // PageNativesHost:
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override {
    if (host_) host_->ConsoleMessage(level, text, line, source);
  }
  // Called by the page natives for code they run themselves, such as timers. It takes the same
  // road as an exception from CallAsEntry, so the window's error event comes before the console
  // line here too.
  void UncaughtException(v8::Local<v8::Context>, v8::Local<v8::Value> exception,
                         v8::Local<v8::Message> message) override {
    ReportException(exception, message);
  }

  // PageWorkersHost:
  base::Url WorkerBaseUrl() override { return url_; }
  // This process's own table is asked first, and only then the browser, since the second way is
  // open just to origins that SharedBlobOrigin accepts. The blob's type is dropped, as a worker's
  // script needs its bytes alone.
  std::optional<std::string> ReadWorkerBlob(const base::Url& url) override {
    std::optional<engine_urls::BlobUrlEntry> entry = engine_urls::FindBlobUrl(url.spec(), DocumentOrigin(), this);
    if (!entry) entry = ReadSharedBlob(url.spec());
    if (!entry) return std::nullopt;
    return std::move(entry->bytes);
  }
  std::string WorkerOrigin() override { return DocumentOrigin(); }
  // The document's own URLs name it as their maker (an opaque origin's
  // instance): its workers read them as the document does.
  const void* WorkerOpaqueId() override { return static_cast<const void*>(this); }
  // Null once the document has been shut down, which PageWorkersHost defines as having no factory.
  net::URLLoaderFactory* WorkerLoaderFactory() override {
    return host_ ? host_->GetSubresourceLoaderFactory() : nullptr;
  }
  ContentRendererClient* WorkerClient() override { return GetContentRendererClient(); }
  IndexedDBHost* WorkerIndexedDBHost() override { return host_; }
  void WorkerConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                            const std::string& source) override {
    if (host_) host_->ConsoleMessage(level, text, line, source);
  }

 private:
  // Its module questions come through the engine's statics.
  friend class DocumentEngine;

  // ---- Entries into script ------------------------------------------------

  // The microtasks of an entry, then the rejections it left unhandled.
  void Checkpoint() {
    // With the scoped policy the checkpoint goes through MicrotasksScope, which runs nothing while
    // such a scope is still open further up the stack. With the other policies it is performed on
    // the isolate directly.
    if (isolate_->GetMicrotasksPolicy() == v8::MicrotasksPolicy::kScoped)
      v8::MicrotasksScope::PerformCheckpoint(isolate_);
    else
      isolate_->PerformMicrotaskCheckpoint();
    // Rejections are looked at after the microtasks, since a handler may have been attached by one
    // of them and has then taken its entry out of the list. The flag keeps a checkpoint that
    // happens during reporting from starting a second report.
    if (!rejections_.empty() && !reporting_rejections_) ReportRejections();
  }

  // Calls `fn` as the runtime enters script: what it throws is reported as
  // uncaught, a microtask checkpoint follows.
  v8::MaybeLocal<v8::Value> CallAsEntry(v8::Local<v8::Function> fn, v8::Local<v8::Value> receiver,
                                        int argc, v8::Local<v8::Value>* argv) {
    // Every result leaves through the escapable scope, so callers need a handle scope of their
    // own. An empty result means that the function threw, and it has been reported by then;
    // callers should not report it again.
    v8::EscapableHandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::MaybeLocal<v8::Value> result;
    {
      // The inner block ends the TryCatch before the checkpoint, so an exception from a microtask
      // is not mistaken for one of this call. A terminated script is not reported: it was stopped
      // from outside and has no error of its own.
      v8::TryCatch try_catch(isolate_);
      result = fn->Call(context, receiver, argc, argv);
      if (try_catch.HasCaught() && !try_catch.HasTerminated())
        ReportException(try_catch.Exception(), try_catch.Message());
    }
    Checkpoint();
    v8::Local<v8::Value> value;
    if (!result.ToLocal(&value)) return {};
    return scope.Escape(value);
  }

  // Looks the function up by name on each call and calls it with the handle as `this`. The caller
  // must hold a handle scope and have entered the context. A missing handle or function gives an
  // empty result, the same as a call that threw.
  v8::MaybeLocal<v8::Value> CallHandle(const char* name, int argc, v8::Local<v8::Value>* argv) {
    if (handle_.IsEmpty()) return {};
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Value> fn;
    if (!handle_.Get(isolate_)->Get(context, Str(isolate_, name)).ToLocal(&fn) || !fn->IsFunction())
      return {};
    return CallAsEntry(fn.As<v8::Function>(), handle_.Get(isolate_), argc, argv);
  }

  // A call of the script side's handle with the page state as it is set.
  v8::MaybeLocal<v8::Value> CallState(const char* name, std::vector<v8::Local<v8::Value>> args) {
    // Enters the context itself, but its arguments are built by the caller before that. Numbers,
    // booleans and strings need no context; arrays and objects do, which is why DispatchHidNotice
    // or SetSpellingMarks enter it before they build theirs.
    if (!host_ || handle_.IsEmpty()) return {};
    v8::EscapableHandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    v8::Local<v8::Value> result;
    if (!CallHandle(name, static_cast<int>(args.size()), args.data()).ToLocal(&result)) return {};
    return scope.Escape(result);
  }

  // The value is stored before the call, so a document that has not begun gets it later through
  // Begin's options. The same holds for visibility, fullscreen, geometry and refresh rate below.
  void SetFocused(bool focused) override {
    focused_ = focused;
    v8::HandleScope scope(isolate_);
    CallState("setFocused", {v8::Boolean::New(isolate_, focused)});
  }
  void SetVisible(bool visible) override {
    visible_ = visible;
    v8::HandleScope scope(isolate_);
    CallState("setVisible", {v8::Boolean::New(isolate_, visible)});
  }
  void SetFullscreen(bool fullscreen) override {
    fullscreen_ = fullscreen;
    v8::HandleScope scope(isolate_);
    CallState("setFullscreen", {v8::Boolean::New(isolate_, fullscreen)});
  }
  // [width, height, screen width, screen height, available width and
  // height, scale], as the engine script reads it.
  std::vector<v8::Local<v8::Value>> GeometryValues(const ViewGeometry& geometry) {
    // The order is the contract with the script side. Begin passes these seven numbers as one
    // array, while SetViewGeometry passes them as seven separate arguments.
    auto number = [&](double value) { return v8::Number::New(isolate_, value).As<v8::Value>(); };
    return {number(geometry.width),        number(geometry.height),
            number(geometry.screen_width), number(geometry.screen_height),
            number(geometry.avail_width),  number(geometry.avail_height),
            number(geometry.scale)};
  }
  // Unlike the values that need an entered context, these are plain numbers, so they can be made
  // before CallState enters it.
  void SetViewGeometry(const ViewGeometry& geometry) override {
    geometry_ = geometry;
    v8::HandleScope scope(isolate_);
    CallState("setViewGeometry", GeometryValues(geometry));
  }
  void SetRefreshRate(double rate) override {
    refresh_rate_ = rate;
    v8::HandleScope scope(isolate_);
    CallState("setRefreshRate", {v8::Number::New(isolate_, rate)});
  }
  // The token is the number ShowNotification returned to script when the notification was sent, so
  // the script side can find the object the event belongs to.
  void DispatchNotificationEvent(int32_t token, NotificationEvent event) override {
    v8::HandleScope scope(isolate_);
    CallState("notificationEvent", {v8::Integer::New(isolate_, token),
                                    v8::Integer::New(isolate_, static_cast<int32_t>(event))});
  }
  // The test for a handle is made here as well as in CallState, because building the device's
  // arrays already needs the context entered.
  void DispatchHidNotice(bool connected, const DocumentHost::HidDevice& device) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    CallState("hidNotice", {v8::Boolean::New(isolate_, connected), HidDeviceValue(isolate_, context, device)});
  }
  void DispatchSerialNotice(bool connected, const DocumentHost::SerialPort& port) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    CallState("serialNotice", {v8::Boolean::New(isolate_, connected), SerialPortValue(isolate_, port)});
  }
  void DispatchUsbNotice(bool connected, const DocumentHost::UsbDevice& device) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    CallState("usbNotice", {v8::Boolean::New(isolate_, connected), UsbDeviceValue(isolate_, device)});
  }
  void DispatchStorageChange(const StorageChange& change) override {
    v8::HandleScope scope(isolate_);
    // An absent value becomes null and an empty one stays an empty string. Storage events need the
    // difference: a removed item has a null new value, while an item set to "" has an empty one.
    auto text = [this](const std::optional<std::u16string>& value) -> v8::Local<v8::Value> {
      if (!value) return v8::Null(isolate_);
      return Str16(*value);
    };
    CallState("storageChanged", {v8::Integer::New(isolate_, change.kind), text(change.key),
                                 text(change.old_value), text(change.new_value),
                                 Str(isolate_, change.url), v8::Boolean::New(isolate_, change.reset)});
  }
  // True lets the page go. Only an exact false from the script side keeps it, so a missing handle,
  // a failed call or an undefined answer can't hold a page open.
  bool DispatchBeforeUnload() override {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> proceed;
    // A handler that threw does not keep the page.
    if (!CallState("beforeUnload", {}).ToLocal(&proceed)) return true;
    return !proceed->IsFalse();
  }
  void DispatchUnload() override {
    v8::HandleScope scope(isolate_);
    CallState("unload", {});
  }
  // `origin` is the sender's and `source` its window, which may be empty and is then null for the
  // page. The message is read in this document's context, so the objects in it get this document's
  // prototypes.
  void DispatchMessage(ipc::CloneableMessage message, const std::string& origin,
                       v8::Local<v8::Object> source) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Context::Scope context_scope(context);
    std::vector<v8::Local<v8::Object>> ports;
    v8::Local<v8::Value> data;
    {
      // A message that does not read here is dropped.
      v8::TryCatch try_catch(isolate_);
      if (!DeserializePageValue(isolate_, std::move(message), &ports).ToLocal(&data)) return;
    }
    // The ports come out of the message beside its data and are passed as an array of their own,
    // empty when none were sent.
    std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
    v8::Local<v8::Value> args[] = {
        data, Str(isolate_, origin),
        source.IsEmpty() ? v8::Null(isolate_).As<v8::Value>() : source.As<v8::Value>(),
        v8::Array::New(isolate_, port_values.data(), port_values.size())};
    CallHandle("message", 4, args);
  }

  void DispatchBroadcastMessage(const std::u16string& name,
                                const std::vector<uint8_t>& message) override {
    // After Shutdown nothing is delivered, to the workers either. Before that they get the message
    // first and the document's own channels after them, each side sorting out by name whether it
    // holds such a channel.
    if (!host_) return;
    if (workers_) workers_->DeliverBroadcast(name, message);
    DeliverToOwnChannels(name, message);
  }

  // A message for the document's own channels `name` (its script sorts out
  // which it holds).
  void DeliverToOwnChannels(const std::u16string& name, const std::vector<uint8_t>& message) {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    // The bytes are copied into a message of this call's own, because reading consumes it while
    // the same bytes may still be needed for other receivers.
    ipc::CloneableMessage clone;
    clone.encoded_message = message;
    std::vector<v8::Local<v8::Object>> ports;
    v8::Local<v8::Value> data;
    {
      // A message that does not read here is dropped (the channel's
      // messageerror is the script side's, from a null).
      v8::TryCatch try_catch(isolate_);
      // Broadcast messages can't carry ports, so one that brings some is handled as unreadable.
      // Script is then told undefined with true in the third place; a message that reads gets its
      // value with false there.
      if (!DeserializePageValue(isolate_, std::move(clone), &ports).ToLocal(&data) || !ports.empty())
        data = v8::Local<v8::Value>();
    }
    CallState("broadcastMessage",
              {Str16(name), data.IsEmpty() ? v8::Undefined(isolate_).As<v8::Value>() : data,
               v8::Boolean::New(isolate_, data.IsEmpty())});
  }

  // The workers are told without knowing whose the id is, and each takes what it knows. The ids go
  // to script as numbers, which hold integers exactly up to 2^53.
  void DispatchIndexedDBEvent(IndexedDBEvent event, int64_t id, int64_t a, int64_t b) override {
    // The document's workers hold connections and turns of their own.
    if (workers_) workers_->DispatchIndexedDBEvent(event, id, a, b);
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    CallState("indexedDBEvent", {v8::Integer::New(isolate_, event),
                                 v8::Number::New(isolate_, static_cast<double>(id)),
                                 v8::Number::New(isolate_, static_cast<double>(a)),
                                 v8::Number::New(isolate_, static_cast<double>(b))});
  }

  // True tells the caller that the page took the key. A document without a handle or a failed call
  // counts as not handled, so the key's usual effect still happens.
  bool DispatchKey(PageKeyType type, int32_t modifiers, int32_t key_code,
                   const std::u16string& text) override {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> handled;
    if (!CallState("key", {v8::Integer::New(isolate_, static_cast<int32_t>(type)),
                           v8::Integer::New(isolate_, modifiers),
                           v8::Integer::New(isolate_, key_code),
                           Str(isolate_, base::UTF16ToUTF8(text))})
             .ToLocal(&handled))
      return false;
    return handled->IsTrue();
  }

  // ---- Editing and input (editor.js, input.js) ---------------------------

  std::optional<std::u16string> DispatchEditCommand(int32_t command, int32_t start, int32_t end,
                                                    const std::u16string& text) override {
    // A string answer, even an empty one, means that the command was taken. Nothing comes back
    // when the script side did not take it or could not be called.
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> taken;
    if (!CallState("editCommand", {v8::Integer::New(isolate_, command),
                                   v8::Integer::New(isolate_, start),
                                   v8::Integer::New(isolate_, end), Str16(text)})
             .ToLocal(&taken) ||
        !taken->IsString())
      return std::nullopt;
    return Text16(taken.As<v8::String>());
  }

  void CopyImageAt(int32_t x, int32_t y,
                   base::OnceCallback<void(std::vector<uint8_t>)> done) override {
    v8::HandleScope scope(isolate_);
    // The callback is stored under its number before script is called, because script may answer
    // inside that very call. If it answers at once and then also returns something other than
    // true, FinishCopy below finds the entry gone and does nothing.
    const int32_t id = ++next_copy_;
    copies_[id] = std::move(done);
    v8::Local<v8::Value> started;
    // The script answers through copiedImage(id, bytes), at once or once
    // the image's bytes have loaded; one that cannot start answers none.
    if (!CallState("copyImageAt", {v8::Integer::New(isolate_, id), v8::Integer::New(isolate_, x),
                                   v8::Integer::New(isolate_, y)})
             .ToLocal(&started) ||
        !started->IsTrue())
      FinishCopy(id, {});
  }

  // The first answer for a number wins, as the entry is taken out before the callback runs; a
  // second one finds nothing. Erasing first also lets the callback start another copy without
  // disturbing the map.
  void FinishCopy(int32_t id, std::vector<uint8_t> bytes) {
    auto it = copies_.find(id);
    if (it == copies_.end()) return;
    base::OnceCallback<void(std::vector<uint8_t>)> done = std::move(it->second);
    copies_.erase(it);
    std::move(done).Run(std::move(bytes));
  }

  // copiedImage(id, bytes or null).
  void NativeCopiedImage(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // An image above the size limit, or a second argument that is no bytes, still ends the copy,
    // with an empty result. Leaving it unanswered would keep the caller waiting until Shutdown.
    if (info.Length() < 1 || !info[0]->IsInt32()) return;
    std::vector<uint8_t> bytes;
    if (info.Length() >= 2 && info[1]->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = info[1].As<v8::ArrayBufferView>();
      if (view->ByteLength() <= kMaxCopiedImageBytes) {
        bytes.resize(view->ByteLength());
        view->CopyContents(bytes.data(), bytes.size());
      }
    }
    FinishCopy(info[0].As<v8::Int32>()->Value(), std::move(bytes));
  }

  // Sends the event to script, and returns a menu only when the script side answered with an
  // object. For the other events the answer is no object and the result is empty.
  std::optional<ContextMenu> DispatchMouse(const MouseInput& input) override {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> menu;
    auto num = [&](double value) { return v8::Number::New(isolate_, value).As<v8::Value>(); };
    if (!CallState("mouse", {num(input.type), num(input.modifiers), num(input.button),
                             num(input.click_count), num(input.x), num(input.y),
                             num(input.screen_x), num(input.screen_y), num(input.movement_x),
                             num(input.movement_y)})
             .ToLocal(&menu) ||
        !menu->IsObject())
      return std::nullopt;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Object> object = menu.As<v8::Object>();
    // A getter that throws reads as undefined, so each of the readers below falls back to its own
    // default and one bad field does not lose the menu.
    auto get = [&](const char* key) {
      v8::Local<v8::Value> value;
      if (!object->Get(context, Str(isolate_, key)).ToLocal(&value)) return v8::Undefined(isolate_).As<v8::Value>();
      return value;
    };
    auto int_of = [&](const char* key, int32_t fallback) {
      v8::Local<v8::Value> value = get(key);
      return value->IsInt32() ? value.As<v8::Int32>()->Value() : fallback;
    };
    auto text_of = [&](const char* key) {
      v8::Local<v8::Value> value = get(key);
      return value->IsString() ? Text16(value.As<v8::String>()) : std::u16string();
    };
    auto utf8_of = [&](const char* key) {
      v8::Local<v8::Value> value = get(key);
      return value->IsString() ? ToUtf8(isolate_, value) : std::string();
    };
    ContextMenu out;
    out.media_type = int_of("mediaType", 0);
    out.is_editable = get("isEditable")->IsTrue();
    out.spellcheck_enabled = get("spellcheckEnabled")->IsTrue();
    out.has_image_contents = get("hasImageContents")->IsTrue();
    out.edit_flags = static_cast<uint32_t>(int_of("editFlags", 0));
    out.form_control_type = int_of("formControlType", -1);
    out.link_url = utf8_of("linkURL");
    out.src_url = utf8_of("srcURL");
    out.link_text = text_of("linkText");
    out.selection_text = text_of("selectionText");
    out.title_text = text_of("titleText");
    out.alt_text = text_of("altText");
    out.misspelled_word = text_of("misspelledWord");
    // What the frame interface carries: anything else is no such value.
    if (out.media_type < 0 || out.media_type > 6) out.media_type = 0;
    // Values outside the range the frame interface carries fall back to the default instead of the
    // nearest bound: 33 becomes -1 and not 32, as a neighbouring number would name another kind of
    // control.
    if (out.form_control_type < -1 || out.form_control_type > 32) out.form_control_type = -1;
    // Keeps the low nine bits, a mask of 511. An edit flag value of -1 from script, for instance,
    // is 0xFFFFFFFF as unsigned and leaves here as 511.
    out.edit_flags &= (1u << 9) - 1;
    return out;
  }

  // Answers nothing to the caller, unlike a key or mouse event. The numbers go as doubles, so
  // fractions in the deltas reach the page.
  void DispatchWheel(const WheelInput& input) override {
    v8::HandleScope scope(isolate_);
    auto num = [&](double value) { return v8::Number::New(isolate_, value).As<v8::Value>(); };
    CallState("wheel", {num(input.modifiers), num(input.x), num(input.y), num(input.delta_x),
                        num(input.delta_y), num(input.phase), num(input.delta_units),
                        v8::Boolean::New(isolate_, input.synthetic_phase)});
  }

  // cursorChanged(type, png bytes or null, hotspot x, hotspot y, scale).
  void NativeCursorChanged(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 1 || !info[0]->IsInt32()) return;
    const int32_t type = info[0].As<v8::Int32>()->Value();
    // The bounds are those the host's call is given to expect. A type outside them drops the whole
    // notice, so the cursor stays as it was.
    if (type < -1 || type > 53) return;
    std::vector<uint8_t> png;
    // Image bytes are read just for the custom type; for the others an image argument is ignored
    // and the vector stays empty.
    if (type == kCustomCursorType && info.Length() >= 2 && info[1]->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = info[1].As<v8::ArrayBufferView>();
      // A larger image is left out: the cursor stays custom, without it.
      if (view->ByteLength() <= kMaxCursorImageBytes) {
        png.resize(view->ByteLength());
        view->CopyContents(png.data(), png.size());
      }
    }
    auto int_arg = [&](int i) {
      return i < info.Length() && info[i]->IsInt32() ? info[i].As<v8::Int32>()->Value() : 0;
    };
    double scale = info.Length() >= 5 && info[4]->IsNumber() ? info[4].As<v8::Number>()->Value() : 1;
    // Written as a negated range so that NaN, which fails each comparison, also ends up as 1. A
    // scale of 0, -2 or 20 is replaced in the same way, while 0.5 and 16 pass.
    if (!(scale > 0 && scale <= 16)) scale = 1;
    host_->CursorChanged(type, std::move(png), int_arg(2), int_arg(3), scale);
  }

  // Copies UTF-16 units as they are, so lone surrogates survive, which ToUtf8 would replace. The
  // buffer has exactly the string's length, hence the flag that stops V8 from writing a
  // terminating zero behind it.
  std::u16string Text16(v8::Local<v8::String> text) {
    std::u16string out(static_cast<size_t>(text->Length()), u'\0');
    text->Write(isolate_, reinterpret_cast<uint16_t*>(out.data()), 0, text->Length(),
                v8::String::NO_NULL_TERMINATION);
    return out;
  }

  // Find and spelling: the engine script keeps the matches and the marks.
  int32_t FindMatches(const std::u16string& text, bool match_case) override {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Value> count;
    if (!CallState("findMatches", {Str16(text), v8::Boolean::New(isolate_, match_case)})
             .ToLocal(&count) ||
        !count->IsInt32())
      return 0;
    return std::max(0, count.As<v8::Int32>()->Value());
  }
  void SelectFindMatch(int32_t index) override {
    v8::HandleScope scope(isolate_);
    CallState("selectFindMatch", {v8::Integer::New(isolate_, index)});
  }
  void StopFinding(int32_t action) override {
    v8::HandleScope scope(isolate_);
    CallState("stopFinding", {v8::Integer::New(isolate_, action)});
  }
  void SetSpellingMarks(int32_t field, const std::u16string& text,
                        const std::vector<std::pair<int32_t, int32_t>>& marks) override {
    if (!host_ || handle_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    // Pairs are laid out flat to spare an array for each: marks (2, 3) and (8, 1) become [2, 3, 8,
    // 1], a start followed by its length. The text they were made for goes along with them.
    std::vector<v8::Local<v8::Value>> flat;
    flat.reserve(marks.size() * 2);
    for (const auto& [start, length] : marks) {
      flat.push_back(v8::Integer::New(isolate_, start));
      flat.push_back(v8::Integer::New(isolate_, length));
    }
    CallState("spellingMarks", {v8::Integer::New(isolate_, field), Str16(text),
                                v8::Array::New(isolate_, flat.data(), flat.size())});
  }
  void ReplaceMisspelling(const std::u16string& text) override {
    v8::HandleScope scope(isolate_);
    CallState("replaceMisspelling", {Str16(text)});
  }
  void AcceptAutofillSuggestion(int32_t field, const std::u16string& value) override {
    v8::HandleScope scope(isolate_);
    CallState("acceptAutofill", {v8::Integer::New(isolate_, field), Str16(value)});
  }
  // The strings of array argument `i`, at most `limit` of them.
  std::vector<std::u16string> Strings16(const v8::FunctionCallbackInfo<v8::Value>& info, int i,
                                        size_t limit) {
    // An item that is no string becomes an empty one instead of being skipped, so the lists keep
    // their positions. NativeShowAutofillPopup reads values and labels with it, and the label at
    // an index has to stay with the value there.
    std::vector<std::u16string> out;
    if (i >= info.Length() || !info[i]->IsArray()) return out;
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    v8::Local<v8::Array> array = info[i].As<v8::Array>();
    // The cut is made before any item is read, so a huge array from script costs at most `limit`
    // reads.
    const uint32_t n = std::min<uint32_t>(array->Length(), static_cast<uint32_t>(limit));
    for (uint32_t k = 0; k < n; ++k) {
      v8::Local<v8::Value> item;
      if (!array->Get(context, k).ToLocal(&item) || !item->IsString()) {
        out.emplace_back();
        continue;
      }
      v8::Local<v8::String> text = item.As<v8::String>();
      std::u16string s(static_cast<size_t>(text->Length()), u'\0');
      text->Write(isolate_, reinterpret_cast<uint16_t*>(s.data()), 0, text->Length(),
                  v8::String::NO_NULL_TERMINATION);
      out.push_back(std::move(s));
    }
    return out;
  }
  // showAutofillPopup(field number, x, y, width, height, values, labels,
  // right to left).
  void NativeShowAutofillPopup(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The first seven arguments must be there and the eighth is optional, meaning left to right
    // when missing. A box coordinate that is no number drops the whole request instead of showing
    // the popup in a wrong place.
    if (!host_ || info.Length() < 7 || !info[0]->IsInt32()) return;
    double box[4];
    for (int k = 0; k < 4; ++k) {
      if (!info[1 + k]->IsNumber()) return;
      box[k] = info[1 + k].As<v8::Number>()->Value();
    }
    host_->ShowAutofillPopup(info[0].As<v8::Int32>()->Value(), box[0], box[1], box[2], box[3],
                             Strings16(info, 5, kMaxSuggestionCount),
                             Strings16(info, 6, kMaxSuggestionCount),
                             info.Length() > 7 && info[7]->BooleanValue(info.GetIsolate()));
  }
  void NativeHideAutofillPopup(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->HideAutofillPopup();
  }
  // requestTextCheck(field number, text): to the frame's spell checker.
  void NativeRequestTextCheck(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2 || !info[0]->IsInt32() || !info[1]->IsString()) return;
    host_->RequestTextCheck(info[0].As<v8::Int32>()->Value(), Arg16(info, 1));
  }

  // An exception nothing caught: the window's error event, then (unless a
  // listener prevented it) the console line.
  void ReportException(v8::Local<v8::Value> exception, v8::Local<v8::Message> message,
                       bool in_promise = false) {
    // Takes the place from V8's message; without one the line is 0 and the source empty. The rest
    // is done by ReportExceptionAt, to which callers who know a better place go directly.
    if (!host_) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    int32_t line = 0;
    std::string source;
    if (!message.IsEmpty()) {
      line = message->GetLineNumber(context).FromMaybe(0);
      source = ToUtf8(isolate_, message->GetScriptResourceName());
    }
    ReportExceptionAt(exception, line, source, in_promise);
  }

  // As above, at a place the caller knows (an import that failed: the
  // importing script and the line of its import).
  void ReportExceptionAt(v8::Local<v8::Value> exception, int32_t line, const std::string& source,
                         bool in_promise = false) {
    // The window's listeners come first and can stop the console line by cancelling the event.
    // `dispatchError` is called directly and not through CallAsEntry: an exception thrown while
    // reporting is swallowed by the TryCatch here, where CallAsEntry would report it and lead back
    // into this method.
    if (!host_) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    bool prevented = false;
    if (!handle_.IsEmpty()) {
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Value> fn;
      if (handle_.Get(isolate_)->Get(context, Str(isolate_, "dispatchError")).ToLocal(&fn) &&
          fn->IsFunction()) {
        v8::Local<v8::Value> args[] = {exception, v8::Integer::New(isolate_, line),
                                       Str(isolate_, source)};
        v8::Local<v8::Value> result;
        if (fn.As<v8::Function>()->Call(context, handle_.Get(isolate_), 3, args).ToLocal(&result))
          prevented = result->IsTrue();
      }
    }
    // host_ is tested again because a listener that just ran may have ended the document.
    if (!prevented && host_) LogUncaught(exception, line, source, in_promise);
  }

  void LogUncaught(v8::Local<v8::Value> exception, int32_t line, const std::string& source,
                   bool in_promise) {
    // Turning the thrown value into text can itself run page code and throw. The TryCatch keeps
    // such a second exception from leaking to the caller, and the text after the prefix is then
    // empty.
    v8::TryCatch try_catch(isolate_);
    std::string text(in_promise ? kUncaughtInPromisePrefix : kUncaughtPrefix);
    text += ToUtf8(isolate_, exception);
    // The debugger's hook hears of the exception with the value itself, before the console line is
    // written. Exceptions that a listener cancelled do not get here, so the hook does not hear of
    // them.
    if (DevToolsHooks& hooks = GetDevToolsHooks(); hooks.uncaught)
      hooks.uncaught(context_.Get(isolate_), exception, text, source, line);
    host_->ConsoleMessage(ConsoleLevel::kError, text, line, source);
  }

  // ---- Unhandled rejections -----------------------------------------------

  static void OnPromiseReject(v8::PromiseRejectMessage message) {
    // V8 calls this for the whole isolate, so the engine has to be found from the context in which
    // the promise was made. A promise of a context that has no live engine is ignored.
    v8::Local<v8::Promise> promise = message.GetPromise();
    v8::Isolate* isolate = promise->GetIsolate();
    v8::Local<v8::Context> context;
    if (!promise->GetCreationContext().ToLocal(&context)) return;
    for (HappyDocumentEngine* engine : Engines()[isolate]) {
      if (engine->host_ && engine->context_.Get(isolate) == context) {
        engine->OnReject(message);
        return;
      }
    }
  }

  // Two of V8's events matter here. A rejection without a handler is noted, and a handler added
  // later takes the note back, provided it has not been reported yet. Resolving or rejecting a
  // promise a second time is not treated as an error.
  void OnReject(v8::PromiseRejectMessage message) {
    v8::Local<v8::Promise> promise = message.GetPromise();
    if (message.GetEvent() == v8::kPromiseHandlerAddedAfterReject) {
      for (auto it = rejections_.begin(); it != rejections_.end(); ++it) {
        if (it->promise.Get(isolate_) == promise) {
          rejections_.erase(it);
          return;
        }
      }
      return;
    }
    if (message.GetEvent() != v8::kPromiseRejectWithNoHandler) return;
    Rejection rejection;
    rejection.promise.Reset(isolate_, promise);
    rejection.reason.Reset(isolate_, message.GetValue());
    // The place is looked up as the rejection happens, with the script that caused it still on the
    // stack.
    v8::Local<v8::Message> where = v8::Exception::CreateMessage(isolate_, message.GetValue());
    rejection.line = where->GetLineNumber(isolate_->GetCurrentContext()).FromMaybe(0);
    rejection.source = ToUtf8(isolate_, where->GetScriptResourceName());
    rejections_.push_back(std::move(rejection));
    // One task is posted for a whole batch. It covers rejections that no Checkpoint follows; when
    // a Checkpoint reports them first, the task finds an empty list.
    if (!rejection_task_posted_) {
      rejection_task_posted_ = true;
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, base::BindOnce(&HappyDocumentEngine::ReportRejections, weak_factory_.GetWeakPtr()));
    }
  }

  void ReportRejections() {
    // Cleared at the start, so a rejection noted while this batch is being reported posts a task
    // of its own and is not lost.
    rejection_task_posted_ = false;
    if (reporting_rejections_) return;
    reporting_rejections_ = true;
    // The list is taken over before listeners run. They can cause new rejections, which would
    // otherwise grow the vector in the middle of the loop over it.
    std::vector<Rejection> rejections = std::move(rejections_);
    rejections_.clear();
    v8::HandleScope scope(isolate_);
    v8::Context::Scope context_scope(context_.Get(isolate_));
    for (Rejection& rejection : rejections) {
      // A listener of an earlier rejection may have shut the document down, and the rest then go
      // unreported.
      if (!host_) break;
      v8::Local<v8::Value> reason = rejection.reason.Get(isolate_);
      v8::Local<v8::Message> message = v8::Exception::CreateMessage(isolate_, reason);
      ReportException(reason, message, true);
    }
    reporting_rejections_ = false;
  }

  // ---- The engine script's natives ----------------------------------------

  using Method = void (HappyDocumentEngine::*)(const v8::FunctionCallbackInfo<v8::Value>&);

  // Turns a member function into the plain function pointer V8 wants, with one instance per
  // method. The engine is found by the serial stored as the function's data, so a function kept by
  // another document after this engine went returns undefined instead of reaching freed memory.
  template <Method method>
  static void Trampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // A gone document's natives answer nothing.
    auto& engines = EnginesBySerial();
    auto it = engines.find(static_cast<uint64_t>(info.Data().As<v8::Number>()->Value()));
    if (it == engines.end()) return;
    (it->second->*method)(info);
  }

  // Called once, from Begin. Functions made here get the engine's serial as their data and can't
  // be used with `new`. The names are the engine script's side of the contract, so renaming one
  // here has to go along with the script.
  v8::Local<v8::Object> MakeNativeObject(v8::Local<v8::Context> context) {
    v8::Local<v8::Object> native = v8::Object::New(isolate_);
    v8::Local<v8::Number> self = v8::Number::New(isolate_, static_cast<double>(serial_));
    auto add = [&](const char* name, v8::FunctionCallback callback) {
      native->Set(context, Str(isolate_, name),
                  v8::Function::New(context, callback, self, 0, v8::ConstructorBehavior::kThrow)
                      .ToLocalChecked())
          .Check();
    };
    add("documentElementCreated", &Trampoline<&HappyDocumentEngine::NativeDocumentElement>);
    add("title", &Trampoline<&HappyDocumentEngine::NativeTitle>);
    add("favicons", &Trampoline<&HappyDocumentEngine::NativeFavicons>);
    add("themeColor", &Trampoline<&HappyDocumentEngine::NativeThemeColor>);
    add("domContentLoaded", &Trampoline<&HappyDocumentEngine::NativeDOMContentLoaded>);
    add("loaded", &Trampoline<&HappyDocumentEngine::NativeLoaded>);
    add("fetchText", &Trampoline<&HappyDocumentEngine::NativeFetchText>);
    add("fetch", &Trampoline<&HappyDocumentEngine::NativeFetch>);
    add("fetchStream", &Trampoline<&HappyDocumentEngine::NativeFetchStream>);
    add("fetchStreamCancel", &Trampoline<&HappyDocumentEngine::NativeFetchStreamCancel>);
    add("preconnect", &Trampoline<&HappyDocumentEngine::NativePreconnect>);
    add("runScript", &Trampoline<&HappyDocumentEngine::NativeRunScript>);
    add("runModule", &Trampoline<&HappyDocumentEngine::NativeRunModule>);
    add("importMap", &Trampoline<&HappyDocumentEngine::NativeImportMap>);
    add("createObjectURL", &Trampoline<&HappyDocumentEngine::NativeCreateObjectUrl>);
    add("revokeObjectURL", &Trampoline<&HappyDocumentEngine::NativeRevokeObjectUrl>);
    add("compileHandler", &Trampoline<&HappyDocumentEngine::NativeCompileHandler>);
    add("errorLocation", &Trampoline<&HappyDocumentEngine::NativeErrorLocation>);
    add("uncaught", &Trampoline<&HappyDocumentEngine::NativeUncaught>);
    add("createChildFrame", &Trampoline<&HappyDocumentEngine::NativeCreateChildFrame>);
    add("removeChildFrame", &Trampoline<&HappyDocumentEngine::NativeRemoveChildFrame>);
    add("childWindow", &Trampoline<&HappyDocumentEngine::NativeChildWindow>);
    add("parentWindow", &Trampoline<&HappyDocumentEngine::NativeParentWindow>);
    add("topWindow", &Trampoline<&HappyDocumentEngine::NativeTopWindow>);
    add("openerWindow", &Trampoline<&HappyDocumentEngine::NativeOpenerWindow>);
    add("disownOpener", &Trampoline<&HappyDocumentEngine::NativeDisownOpener>);
    add("navigate", &Trampoline<&HappyDocumentEngine::NativeNavigate>);
    add("sameDocument", &Trampoline<&HappyDocumentEngine::NativeSameDocument>);
    add("reservedElementName", &Trampoline<&HappyDocumentEngine::NativeReservedElementName>);
    add("dialog", &Trampoline<&HappyDocumentEngine::NativeDialog>);
    add("scriptedPrint", &Trampoline<&HappyDocumentEngine::NativeScriptedPrint>);
    add("getCookie", &Trampoline<&HappyDocumentEngine::NativeGetCookie>);
    add("setCookie", &Trampoline<&HappyDocumentEngine::NativeSetCookie>);
    add("storageOpen", &Trampoline<&HappyDocumentEngine::NativeStorageOpen>);
    add("storageSet", &Trampoline<&HappyDocumentEngine::NativeStorageSet>);
    add("storageRemove", &Trampoline<&HappyDocumentEngine::NativeStorageRemove>);
    add("storageClear", &Trampoline<&HappyDocumentEngine::NativeStorageClear>);
    add("broadcastJoin", &Trampoline<&HappyDocumentEngine::NativeBroadcastJoin>);
    add("broadcastLeave", &Trampoline<&HappyDocumentEngine::NativeBroadcastLeave>);
    add("broadcastPost", &Trampoline<&HappyDocumentEngine::NativeBroadcastPost>);
    add("idbOpen", &Trampoline<&HappyDocumentEngine::NativeIndexedDBOpen>);
    add("idbCommit", &Trampoline<&HappyDocumentEngine::NativeIndexedDBCommit>);
    add("idbDelete", &Trampoline<&HappyDocumentEngine::NativeIndexedDBDelete>);
    add("idbTurn", &Trampoline<&HappyDocumentEngine::NativeIndexedDBTurn>);
    add("idbRelease", &Trampoline<&HappyDocumentEngine::NativeIndexedDBRelease>);
    add("idbConnect", &Trampoline<&HappyDocumentEngine::NativeIndexedDBConnect>);
    add("idbChanged", &Trampoline<&HappyDocumentEngine::NativeIndexedDBChanged>);
    add("idbVersionChange", &Trampoline<&HappyDocumentEngine::NativeIndexedDBVersionChange>);
    add("idbRefresh", &Trampoline<&HappyDocumentEngine::NativeIndexedDBRefresh>);
    add("idbList", &Trampoline<&HappyDocumentEngine::NativeIndexedDBList>);
    add("openWindow", &Trampoline<&HappyDocumentEngine::NativeOpenWindow>);
    add("closeWindow", &Trampoline<&HappyDocumentEngine::NativeCloseWindow>);
    add("beforeUnloadHandlers", &Trampoline<&HappyDocumentEngine::NativeBeforeUnloadHandlers>);
    add("fullscreen", &Trampoline<&HappyDocumentEngine::NativeFullscreen>);
    add("webSocketOpen", &Trampoline<&HappyDocumentEngine::NativeWebSocketOpen>);
    add("chooseFiles", &Trampoline<&HappyDocumentEngine::NativeChooseFiles>);
    add("readChosenFile", &Trampoline<&HappyDocumentEngine::NativeReadChosenFile>);
    add("download", &Trampoline<&HappyDocumentEngine::NativeDownload>);
    add("setAppBadge", &Trampoline<&HappyDocumentEngine::NativeSetAppBadge>);
    add("clearAppBadge", &Trampoline<&HappyDocumentEngine::NativeClearAppBadge>);
    add("cursorChanged", &Trampoline<&HappyDocumentEngine::NativeCursorChanged>);
    add("copiedImage", &Trampoline<&HappyDocumentEngine::NativeCopiedImage>);
    add("requestTextCheck", &Trampoline<&HappyDocumentEngine::NativeRequestTextCheck>);
    add("showAutofillPopup", &Trampoline<&HappyDocumentEngine::NativeShowAutofillPopup>);
    add("hideAutofillPopup", &Trampoline<&HappyDocumentEngine::NativeHideAutofillPopup>);
    add("audibleChanged", &Trampoline<&HappyDocumentEngine::NativeAudibleChanged>);
    add("frameFocused", &Trampoline<&HappyDocumentEngine::NativeFrameFocused>);
    add("selectionChanged", &Trampoline<&HappyDocumentEngine::NativeSelectionChanged>);
    add("allowStorageAccess", &Trampoline<&HappyDocumentEngine::NativeAllowStorageAccess>);
    // The two natives below exist just in documents for which the host says so. Elsewhere the
    // property is missing, so the engine script can tell by its presence whether it may use it.
    // url_ must be set by now, which Begin sees to.
    if (host_ && host_->IsFrontEndDocument(url_))
      add("frontEndMessage", &Trampoline<&HappyDocumentEngine::NativeFrontEndMessage>);
    if (host_ && host_->IsWebUIDocument(url_))
      add("webUISend", &Trampoline<&HappyDocumentEngine::NativeWebUISend>);
    add("showNotification", &Trampoline<&HappyDocumentEngine::NativeShowNotification>);
    add("closeNotification", &Trampoline<&HappyDocumentEngine::NativeCloseNotification>);
    add("mediaStream", &Trampoline<&HappyDocumentEngine::NativeMediaStream>);
    add("hidRequestDevice", &Trampoline<&HappyDocumentEngine::NativeHidRequestDevice>);
    add("hidGetDevices", &Trampoline<&HappyDocumentEngine::NativeHidGetDevices>);
    add("hidForget", &Trampoline<&HappyDocumentEngine::NativeHidForget>);
    add("serialRequestPort", &Trampoline<&HappyDocumentEngine::NativeSerialRequestPort>);
    add("serialGetPorts", &Trampoline<&HappyDocumentEngine::NativeSerialGetPorts>);
    add("serialForget", &Trampoline<&HappyDocumentEngine::NativeSerialForget>);
    add("usbRequestDevice", &Trampoline<&HappyDocumentEngine::NativeUsbRequestDevice>);
    add("usbGetDevices", &Trampoline<&HappyDocumentEngine::NativeUsbGetDevices>);
    add("usbForget", &Trampoline<&HappyDocumentEngine::NativeUsbForget>);
    add("bluetoothRequestDevice", &Trampoline<&HappyDocumentEngine::NativeBluetoothRequestDevice>);
    add("requestPermission", &Trampoline<&HappyDocumentEngine::NativeRequestPermission>);
    add("checkPermission", &Trampoline<&HappyDocumentEngine::NativeCheckPermission>);
    add("pointerLock", &Trampoline<&HappyDocumentEngine::NativePointerLock>);
    add("documentChanged", &Trampoline<&HappyDocumentEngine::NativeDocumentChanged>);
    add("keyboardLock", &Trampoline<&HappyDocumentEngine::NativeKeyboardLock>);
    add("webSocketSend", &Trampoline<&HappyDocumentEngine::NativeWebSocketSend>);
    add("webSocketClose", &Trampoline<&HappyDocumentEngine::NativeWebSocketClose>);
    // Adds further functions to the same object. They are made outside this class and so do not go
    // through Trampoline.
    AddZlibNatives(context, native);
    {
      // The schemes whose URLs have a tuple origin like http's.
      std::vector<v8::Local<v8::Value>> schemes;
      for (const StandardScheme& scheme : GetStandardSchemes())
        schemes.push_back(Str(isolate_, scheme.scheme));
      native->Set(context, Str(isolate_, "standardSchemes"),
                  v8::Array::New(isolate_, schemes.data(), schemes.size()))
          .Check();
    }
    // Evaluated once at Begin. Without a configured user agent it is built from a fixed product
    // name, so the page does not see an empty string.
    native->Set(context, Str(isolate_, "userAgent"),
                Str(isolate_, settings_.user_agent.empty() ? BuildUserAgentFromProduct("Brivanel")
                                                           : settings_.user_agent))
        .Check();
    return native;
  }

  // A missing argument gives an empty string, while one that is present is converted, so undefined
  // passed explicitly arrives as the text "undefined". Callers that must tell strings from other
  // values test the argument first.
  std::string Arg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
    return i < info.Length() ? ToUtf8(isolate_, info[i]) : std::string();
  }

  void NativeDocumentElement(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->DidCreateDocumentElement();
  }
  void NativeDocumentChanged(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->DocumentChanged();
  }
  void NativeTitle(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_) host_->TitleChanged(Arg(info, 0));
  }
  void NativeFavicons(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Takes a list of [URL, type] pairs and replaces the host's whole list with it, so an empty
    // array clears the icons. Entries that are no arrays are skipped.
    if (!host_ || info.Length() < 1 || !info[0]->IsArray()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Array> list = info[0].As<v8::Array>();
    std::vector<FaviconURL> urls;
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> entry;
      if (!list->Get(context, i).ToLocal(&entry) || !entry->IsArray()) continue;
      v8::Local<v8::Array> pair = entry.As<v8::Array>();
      FaviconURL url;
      url.icon_url = base::Url(ToUtf8(isolate_, pair->Get(context, 0).ToLocalChecked()));
      url.icon_type = static_cast<FaviconIconType>(
          pair->Get(context, 1).ToLocalChecked()->Int32Value(context).FromMaybe(0));
      urls.push_back(std::move(url));
    }
    host_->FaviconURLsChanged(std::move(urls));
  }
  void NativeThemeColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_) return;
    // A call without a number says that the page has no theme colour any more. That differs from
    // 0, which is a colour.
    if (info.Length() < 1 || !info[0]->IsNumber()) return host_->ThemeColorChanged(std::nullopt);
    host_->ThemeColorChanged(
        info[0]->Uint32Value(context_.Get(isolate_)).FromMaybe(0));
  }
  void NativeDOMContentLoaded(const v8::FunctionCallbackInfo<v8::Value>&) {
    // The host hears this at most once, even if the script side should tell it again.
    if (host_ && !content_loaded_) {
      content_loaded_ = true;
      host_->DOMContentLoaded();
    }
  }
  void NativeLoaded(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (loaded_) return;
    // Set as the task is posted and not when it runs, so a second call in between does not post
    // another one.
    loaded_ = true;
    // After the load event's listeners have all run.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](base::WeakPtr<HappyDocumentEngine> self) {
                         if (!self || !self->host_) return;
                         // Removed before the host learns that the document is loaded, so whatever
                         // the host starts in reply no longer sees the stub.
                         if (self->natives_) self->natives_->RemoveProcessStub();
                         self->host_->DocumentLoaded();
                       },
                       weak_factory_.GetWeakPtr()));
  }

  // Starts a load whose result `deliver` hands to script, inside the context.
  void Fetch(LoadRequest request, std::function<void(LoadResult)> deliver) {
    // Takes one of two ways: data: and blob: URLs are answered in this process, the others go
    // through the frame's loader factory. In both cases `deliver` runs with a handle scope and the
    // context entered, and it is not run once the document was shut down.
    if (!host_) return;
    if (std::optional<LoadResult> local = LoadLocally(request)) {
      // Answered from a task all the same: callers count on a load never
      // finishing inside the call that started it.
      base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, base::BindOnce(
                         [](base::WeakPtr<HappyDocumentEngine> self, std::function<void(LoadResult)> deliver,
                            std::shared_ptr<LoadResult> result) {
                           if (!self || !self->host_) return;
                           v8::HandleScope scope(self->isolate_);
                           v8::Context::Scope context_scope(self->context_.Get(self->isolate_));
                           deliver(std::move(*result));
                         },
                         weak_factory_.GetWeakPtr(), std::move(deliver),
                         std::make_shared<LoadResult>(std::move(*local))));
      return;
    }
    // Numbers are shared with fetchStream, so one number does not stand for a plain load and a
    // stream at the same time.
    int id = ++next_load_;
    // Copied out now, because the request is moved into the loader below and the error message
    // still needs its URL.
    std::string url = request.url;
    loads_[id] = engine_internal::StartLoad(
        host_->GetSubresourceLoaderFactory(), std::move(request),
        [this, id, url, deliver = std::move(deliver)](LoadResult result) {
          // The finished load is still dispatching this call: it goes in a
          // task of its own.
          auto it = loads_.find(id);
          if (it != loads_.end()) {
            base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
                FROM_HERE, base::BindOnce([](std::unique_ptr<engine_internal::PendingLoad>) {},
                                          std::move(it->second)));
            loads_.erase(it);
          }
          if (!host_) return;
          // Just failures with a CORS reason are written to the console from here. Other errors go
          // to `deliver` alone, which decides what the page hears.
          if (result.error != 0 && !result.cors_error_reason.empty()) {
            host_->ConsoleMessage(ConsoleLevel::kError,
                                  std::string(kCorsBlockedPrefix) + url + " " + result.cors_error_reason,
                                  0, url);
          }
          v8::HandleScope scope(isolate_);
          v8::Context::Scope context_scope(context_.Get(isolate_));
          deliver(std::move(result));
        });
  }

  // The document's origin as the browser committed it; before the commit
  // (a preload's script), its URL's.
  std::string DocumentOrigin() const {
    // Blob URLs are registered, looked up and revoked under this text. An opaque origin reads
    // "null", which many documents have in common; that is why the lookups pass the engine itself
    // along as well.
    return origin_.empty() ? engine_urls::OriginOf(url_) : origin_;
  }

  // The origin under which the browser shares the document's blob: URLs
  // with other renderers: a tuple origin that its URL says as well (the
  // browser reads it from there); nothing for an opaque one, one the
  // document took from elsewhere (an about:blank frame's), or before the
  // browser committed the document (a preload's early script).
  std::optional<std::string> SharedBlobOrigin() const {
    if (!host_ || origin_.empty()) return std::nullopt;
    std::string origin = DocumentOrigin();
    // Two cases are refused here. An opaque origin is refused since "null" would name many
    // unrelated documents, and one that differs from the URL's is refused since the browser could
    // not confirm it: an about:blank frame with its creator's origin falls under the second.
    if (origin == "null" || engine_urls::OriginOf(url_) != origin) return std::nullopt;
    return origin;
  }

  // Another renderer's blob: URL of the document's origin, through the
  // browser.
  std::optional<engine_urls::BlobUrlEntry> ReadSharedBlob(const std::string& url) {
    std::optional<std::string> origin = SharedBlobOrigin();
    // The URL must name this very origin. The slash after it is part of the test: without it, an
    // origin ending in port 80 would also match a URL of the same host on port 8080.
    if (!origin || url.size() > kMaxBlobUrlBytes ||
        !base::StartsWith(url, "blob:" + *origin + "/", base::CompareCase::SENSITIVE))
      return std::nullopt;
    engine_urls::BlobUrlEntry entry;
    entry.origin = *origin;
    // The answer is filled in before the call returns, so a caller may use the entry at once.
    // False means that the browser has no such blob for the origin.
    if (!host_->ReadBlobUrl(*origin, url, &entry.type, &entry.bytes)) return std::nullopt;
    return entry;
  }

  // A data: or blob: URL needs no network: its bytes are in the URL, or in
  // this process's table of blobs (only for the origin that made them).
  // Nothing for any other URL.
  std::optional<LoadResult> LoadLocally(const LoadRequest& request) {
    // Schemes are compared without regard to case, as a URL may be written "DATA:". An empty
    // optional means that the URL needs the network; a failure of a local URL is a result with an
    // error in it, so it does not go on to the network.
    const bool data = base::StartsWith(request.url, "data:", base::CompareCase::INSENSITIVE_ASCII);
    const bool blob = base::StartsWith(request.url, "blob:", base::CompareCase::INSENSITIVE_ASCII);
    if (!data && !blob) return std::nullopt;
    LoadResult result;
    std::string type;
    if (data) {
      std::optional<net::DataUrl> parsed = net::ParseDataUrl(request.url);
      if (!parsed) {
        result.error = net::ERR_INVALID_URL;
        return result;
      }
      type = parsed->mime_type;
      // The charset is added back to the type as a parameter, since it was parsed off. US-ASCII is
      // what a data: URL without one stands for, and naming it would give the page a header its
      // URL did not ask for.
      if (!parsed->charset.empty() && parsed->charset != "US-ASCII") type += ";charset=" + parsed->charset;
      result.body.Append(parsed->data);
    } else {
      std::optional<engine_urls::BlobUrlEntry> entry;
      // Blob URLs answer GET alone. With another method the entry stays empty, and the result is
      // the same "not found" as for a URL that was revoked.
      if (request.method == "GET") {
        entry = engine_urls::FindBlobUrl(request.url, DocumentOrigin(), this);
        if (!entry) entry = ReadSharedBlob(request.url);
      }
      if (!entry) {
        result.error = net::ERR_FILE_NOT_FOUND;
        return result;
      }
      type = entry->type;
      result.body.Append(entry->bytes);
      result.headers.emplace_back("Content-Length", std::to_string(entry->bytes.size()));
    }
    // A local answer is dressed as a successful HTTP one, so the callers' test for a status of 400
    // or more works without knowing where the bytes came from.
    result.status = 200;
    result.status_text = "OK";
    if (!type.empty()) result.headers.emplace_back("Content-Type", type);
    return result;
  }

  // (bytes, type) -> a new blob: URL of the document's origin.
  void NativeCreateObjectUrl(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Takes the bytes as a view and copies them, so the page can't change the blob by writing to
    // its buffer later. Without a view nothing is registered and script gets undefined.
    if (info.Length() < 1 || !info[0]->IsArrayBufferView()) return;
    v8::Local<v8::ArrayBufferView> view = info[0].As<v8::ArrayBufferView>();
    std::string bytes(view->ByteLength(), '\0');
    view->CopyContents(bytes.data(), bytes.size());
    const std::string type = Arg(info, 1);
    // The browser keeps a copy for the session's other renderers (not of
    // a blob larger than its frame interface takes: that one stays here).
    std::optional<std::string> shared = SharedBlobOrigin();
    const bool share = shared && bytes.size() <= kMaxSharedBlobBytes;
    // The second copy is made just for a blob that goes to the browser, since the first is moved
    // into this process's table on the next line. The URL needed for sharing exists only after
    // that registration, hence the order.
    std::string copy = share ? bytes : std::string();
    const std::string url = engine_urls::RegisterBlobUrl(DocumentOrigin(), type, std::move(bytes), this);
    if (share) host_->RegisterBlobUrl(*shared, url, type, copy);
    info.GetReturnValue().Set(Str(isolate_, url));
  }

  void NativeRevokeObjectUrl(const v8::FunctionCallbackInfo<v8::Value>& info) {
    const std::string url = Arg(info, 0);
    // The local table does its own check of origin and owner. The browser is told without asking
    // whether the URL was found here, as it may belong to another renderer.
    engine_urls::RevokeBlobUrl(url, DocumentOrigin(), this);
    // Another renderer's URL of the origin goes too, as it would here.
    std::optional<std::string> shared = SharedBlobOrigin();
    if (shared && base::StartsWith(url, "blob:" + *shared + "/", base::CompareCase::SENSITIVE) &&
        url.size() <= kMaxBlobUrlBytes)
      host_->RevokeBlobUrl(*shared, url);
  }

  // (JSON text): an import map of the document, merged into what earlier
  // ones gave. A map that is no JSON object is the page's error, as a
  // script's syntax error is; entries of the wrong kind are warned about.
  void NativeImportMap(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_) return;
    std::string error;
    std::vector<std::string> warnings;
    if (!engine_urls::MergeImportMap(Arg(info, 0), url_, &import_map_, &error, &warnings)) {
      // The line for the error is the optional second argument, or 0 without it, and the source is
      // the document itself, since a map stands inline in its page. Going through
      // ReportExceptionAt gives the window its error event.
      ReportExceptionAt(v8::Exception::TypeError(Str(isolate_, std::string(kImportMapError) + error)),
                        info.Length() > 1 ? info[1]->Int32Value(context_.Get(isolate_)).FromMaybe(0) : 0,
                        url_.possibly_invalid_spec());
      return;
    }
    for (const std::string& warning : warnings) host_->ConsoleMessage(ConsoleLevel::kWarning, warning, 0, url_.spec());
  }

  void NativeFetchText(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Calls back with (null, text) or (error text, ""). A response with status 400 or more is a
    // failure here, while NativeFetch passes it on as a normal answer with its status.
    if (info.Length() < 2 || !info[1]->IsFunction()) return;
    LoadRequest request;
    request.url = Arg(info, 0);
    // Held through a shared pointer because the callback sits in a std::function, which must be
    // copyable, and a v8::Global can only be moved. The same pattern returns in the other natives
    // that call back.
    auto callback = std::make_shared<v8::Global<v8::Function>>(isolate_, info[1].As<v8::Function>());
    Fetch(std::move(request), [this, callback](LoadResult result) {
      v8::Local<v8::Value> args[2];
      bool failed = result.error != 0 || result.status >= 400;
      args[0] = failed ? Str(isolate_, result.error ? net::ErrorToShortString(result.error)
                                                    : std::string_view("HTTP error"))
                             .As<v8::Value>()
                       : v8::Null(isolate_).As<v8::Value>();
      args[1] = Str(isolate_, failed ? std::string_view() : result.body.view());
      CallAsEntry(callback->Get(isolate_), v8::Undefined(isolate_), 2, args);
    });
  }

  // (url, allowCredentials): a <link rel=preconnect> of the document.
  void NativePreconnect(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() >= 2) host_->PreconnectHint(base::Url(Arg(info, 0)), info[1]->IsTrue());
  }

  // ---- WebSockets: (url, protocols, events) -> id; events(type, ...) gets
  // ('open', protocol, extensions), ('message', binary, data), ('closing')
  // when the server begins the closing handshake, and ('close', clean,
  // code, reason), the last once.

  void NativeWebSocketOpen(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 3 || !info[1]->IsArray() || !info[2]->IsFunction()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    std::vector<std::string> protocols;
    v8::Local<v8::Array> list = info[1].As<v8::Array>();
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (list->Get(context, i).ToLocal(&item)) protocols.push_back(ToUtf8(isolate_, item));
    }
    const int id = next_web_socket_++;
    // One function of the page's class hears of all events of the connection and tells them apart
    // by its first argument. The four callbacks below share it through `call`, which also reports
    // what a listener throws and runs the microtasks.
    auto events = std::make_shared<v8::Global<v8::Function>>(isolate_, info[2].As<v8::Function>());
    auto call = [this, events](std::vector<v8::Local<v8::Value>> args) {
      CallAsEntry(events->Get(isolate_), v8::Undefined(isolate_), static_cast<int>(args.size()),
                  args.data());
    };
    engine_internal::PageWebSocket::Callbacks callbacks;
    callbacks.open = [this, call](std::string protocol, std::string extensions) {
      if (!host_) return;
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      call({Str(isolate_, "open"), Str(isolate_, protocol), Str(isolate_, extensions)});
    };
    callbacks.message = [this, call](bool binary, std::string data) {
      if (!host_) return;
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      v8::Local<v8::Value> value;
      if (binary) {
        v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate_, data.size());
        // An empty message has no bytes to copy and its backing store may have no address, so
        // memcpy is skipped.
        if (!data.empty()) memcpy(buffer->GetBackingStore()->Data(), data.data(), data.size());
        value = buffer;
      } else {
        value = Str(isolate_, data);
      }
      call({Str(isolate_, "message"), v8::Boolean::New(isolate_, binary), value});
    };
    callbacks.closing = [this, call]() {
      if (!host_) return;
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      call({Str(isolate_, "closing")});
    };
    callbacks.closed = [this, call, id](bool clean, uint16_t code, std::string reason) {
      // The connection goes once it has told this, from a task of its own.
      if (auto it = web_sockets_.find(id); it != web_sockets_.end()) {
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
            [](std::unique_ptr<engine_internal::PageWebSocket>) {}, std::move(it->second)));
        web_sockets_.erase(it);
      }
      if (!host_) return;
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      call({Str(isolate_, "close"), v8::Boolean::New(isolate_, clean),
            v8::Integer::New(isolate_, code), Str(isolate_, reason)});
    };
    web_sockets_[id] = engine_internal::PageWebSocket::Connect(
        host_, base::Url(Arg(info, 0)), std::move(protocols), std::move(callbacks));
    // Script gets the id from the call itself and uses it for sending and closing. Ids start at 1,
    // so 0 is no connection.
    info.GetReturnValue().Set(id);
  }

  // Null for an id that was not given out and for a connection that has closed already, which the
  // page may still try to use.
  engine_internal::PageWebSocket* WebSocketOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 1 || !info[0]->IsInt32()) return nullptr;
    auto it = web_sockets_.find(info[0].As<v8::Int32>()->Value());
    return it == web_sockets_.end() ? nullptr : it->second.get();
  }

  // (id, binary, data: a string or bytes) -> false when not sent.
  void NativeWebSocketSend(const v8::FunctionCallbackInfo<v8::Value>& info) {
    engine_internal::PageWebSocket* socket = WebSocketOf(info);
    if (!socket || info.Length() < 3) return info.GetReturnValue().Set(false);
    // A view, a whole ArrayBuffer and text are the three forms of data. The binary flag is passed
    // separately and is not concluded from the form, so the script side has to keep both in step.
    std::string data;
    if (info[2]->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = info[2].As<v8::ArrayBufferView>();
      data.resize(view->ByteLength());
      view->CopyContents(data.data(), data.size());
    } else if (info[2]->IsArrayBuffer()) {
      std::shared_ptr<v8::BackingStore> store = info[2].As<v8::ArrayBuffer>()->GetBackingStore();
      data.assign(static_cast<const char*>(store->Data()), store->ByteLength());
    } else {
      data = Arg(info, 2);
    }
    info.GetReturnValue().Set(socket->Send(info[1]->BooleanValue(isolate_), std::move(data)));
  }

  // (id, code, reason): code 0 for none; the page's class checked both.
  void NativeWebSocketClose(const v8::FunctionCallbackInfo<v8::Value>& info) {
    engine_internal::PageWebSocket* socket = WebSocketOf(info);
    if (!socket) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    const uint32_t code = info.Length() > 1 ? info[1]->Uint32Value(context).FromMaybe(0) : 0;
    std::string reason = Arg(info, 2);
    if (code == 0) reason.clear();
    // The code is tested at full width because it is narrowed to 16 bits for the connection. A
    // code of 70000 would become 4464 on the way, so the test against 0xffff has to look at the
    // original number.
    if ((code != 0 && !net::IsSendableCloseCode(static_cast<uint16_t>(code))) || code > 0xffff ||
        reason.size() > net::kMaxWebSocketCloseReasonBytes) {
      return;
    }
    socket->Close(static_cast<uint16_t>(code), std::move(reason));
  }

  void NativeFetch(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The arguments are (url, method, headers, body, callback) and, with all three present, mode,
    // credentials and initiator. The callback gets one object for success and failure alike, built
    // by LoadResultToObject.
    if (info.Length() < 5 || !info[4]->IsFunction()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    LoadRequest request;
    request.url = Arg(info, 0);
    request.method = Arg(info, 1);
    if (info[2]->IsArray()) {
      v8::Local<v8::Array> headers = info[2].As<v8::Array>();
      // Headers arrive as [name, value] pairs and stay in a list, so a name that occurs twice
      // keeps both values in their order.
      for (uint32_t i = 0; i < headers->Length(); ++i) {
        v8::Local<v8::Value> pair;
        if (!headers->Get(context, i).ToLocal(&pair) || !pair->IsArray()) continue;
        request.headers.emplace_back(ToUtf8(isolate_, pair.As<v8::Array>()->Get(context, 0).ToLocalChecked()),
                                     ToUtf8(isolate_, pair.As<v8::Array>()->Get(context, 1).ToLocalChecked()));
      }
    }
    // has_body is what tells an empty body from none: a view of length 0 still sets it. A body in
    // another form is not read here.
    if (info[3]->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = info[3].As<v8::ArrayBufferView>();
      request.body.resize(view->ByteLength());
      view->CopyContents(request.body.data(), request.body.size());
      request.has_body = true;
    }
    // (mode, credentials, initiator origin) follow, when the script gives them.
    if (info.Length() > 7) {
      request.mode = Arg(info, 5);
      request.credentials = Arg(info, 6);
      request.initiator = Arg(info, 7);
    }
    auto callback = std::make_shared<v8::Global<v8::Function>>(isolate_, info[4].As<v8::Function>());
    Fetch(std::move(request), [this, callback](LoadResult result) {
      v8::Local<v8::Context> context = context_.Get(isolate_);
      v8::Local<v8::Object> out = engine_internal::LoadResultToObject(context, result);
      v8::Local<v8::Value> arg = out;
      CallAsEntry(callback->Get(isolate_), v8::Undefined(isolate_), 1, &arg);
    });
  }

  // fetchStream(url, headers, mode, credentials, initiator, listener) -> id:
  // a GET whose body reaches script as it comes: listener(0, {status,
  // statusText, headers}), listener(1, Uint8Array) per piece, then
  // listener(2, null) at its end or listener(2, error text).
  void NativeFetchStream(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 6 || !info[5]->IsFunction()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    LoadRequest request;
    request.url = Arg(info, 0);
    if (info[1]->IsArray()) {
      v8::Local<v8::Array> headers = info[1].As<v8::Array>();
      for (uint32_t i = 0; i < headers->Length(); ++i) {
        v8::Local<v8::Value> pair;
        if (!headers->Get(context, i).ToLocal(&pair) || !pair->IsArray()) continue;
        request.headers.emplace_back(ToUtf8(isolate_, pair.As<v8::Array>()->Get(context, 0).ToLocalChecked()),
                                     ToUtf8(isolate_, pair.As<v8::Array>()->Get(context, 1).ToLocalChecked()));
      }
    }
    request.mode = Arg(info, 2);
    request.credentials = Arg(info, 3);
    request.initiator = Arg(info, 4);
    const int id = ++next_load_;
    auto listener = std::make_shared<v8::Global<v8::Function>>(isolate_, info[5].As<v8::Function>());
    const std::string url = request.url;
    // Script hears of a stream only while it is in the map: a cancelled
    // one says nothing more.
    auto tell = [this, id, listener](int kind, v8::Local<v8::Value> payload) {
      if (!host_ || !streams_.count(id)) return;
      v8::Local<v8::Value> args[] = {v8::Integer::New(isolate_, kind), payload};
      CallAsEntry(listener->Get(isolate_), v8::Undefined(isolate_), 2, args);
    };
    // Only the status, its text and the headers are handed over. The body is left out of the copy,
    // since script gets it in pieces through `data`.
    auto head = [this, tell](LoadResult& result) {
      v8::HandleScope scope(isolate_);
      v8::Local<v8::Context> context = context_.Get(isolate_);
      v8::Context::Scope context_scope(context);
      LoadResult copy;
      copy.status = result.status;
      copy.status_text = result.status_text;
      copy.headers = result.headers;
      v8::Local<v8::Object> out = engine_internal::LoadResultToObject(context, copy);
      tell(0, out);
    };
    // Each piece gets a buffer of its own, because the bytes belong to the loader only for the
    // length of this call while script may keep what it is given.
    auto data = [this, tell](std::string_view bytes) {
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate_, bytes.size());
      memcpy(buffer->Data(), bytes.data(), bytes.size());
      tell(1, v8::Uint8Array::New(buffer, 0, bytes.size()));
    };
    auto done = [this, id, url, tell](LoadResult result) {
      if (host_ && result.error != 0 && !result.cors_error_reason.empty()) {
        host_->ConsoleMessage(ConsoleLevel::kError,
                              std::string(kCorsBlockedPrefix) + url + " " + result.cors_error_reason,
                              0, url);
      }
      v8::HandleScope scope(isolate_);
      v8::Context::Scope context_scope(context_.Get(isolate_));
      // The listener hears the end before the stream is taken out of the map, as `tell` says
      // nothing about a stream that is no longer there.
      tell(2, result.error ? Str(isolate_, net::ErrorToShortString(result.error)).As<v8::Value>()
                           : v8::Null(isolate_).As<v8::Value>());
      CancelStream(id);
    };
    streams_[id] = engine_internal::StartStreamingLoad(host_->GetSubresourceLoaderFactory(),
                                                       std::move(request), std::move(head),
                                                       std::move(data), std::move(done));
    info.GetReturnValue().Set(id);
  }
  void NativeFetchStreamCancel(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() >= 1 && info[0]->IsInt32()) CancelStream(info[0].As<v8::Int32>()->Value());
  }
  // The load may be the one calling: it goes in a task of its own.
  void CancelStream(int id) {
    // Used both when script cancels and at a stream's own end. An unknown id is ignored, so a
    // cancel that comes after the end does no harm.
    auto it = streams_.find(id);
    if (it == streams_.end()) return;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce([](std::unique_ptr<engine_internal::PendingLoad>) {},
                                  std::move(it->second)));
    streams_.erase(it);
  }

  // A classic script (source, URL, line offset in its document): compiled
  // with its URL as origin, run, the checkpoint after it; what it throws is
  // reported here and does not reach the caller.
  void NativeRunScript(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 2 || !info[0]->IsString()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    int line_offset = info.Length() > 2 ? info[2]->Int32Value(context).FromMaybe(0) : 0;
    v8::ScriptOrigin origin(isolate_, info[1], line_offset);
    v8::ScriptCompiler::Source source(info[0].As<v8::String>(), origin);
    {
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Script> script;
      // One TryCatch covers compiling and running, so a syntax error is reported like an
      // exception. The value of the script is not wanted, and IsEmpty merely consumes the result
      // V8 requires to be looked at.
      if (v8::ScriptCompiler::Compile(context, &source).ToLocal(&script)) script->Run(context).IsEmpty();
      if (try_catch.HasCaught() && !try_catch.HasTerminated())
        ReportException(try_catch.Exception(), try_catch.Message());
    }
    Checkpoint();
  }

  // ---- Modules ------------------------------------------------------------
  //
  // One module map per document, for its module scripts and for import()
  // from any of its scripts: each module is fetched once (by URL), compiled
  // once and evaluated once, whichever asked first. A graph is waited for
  // by a job until every module in it has arrived or one has failed; jobs
  // go on in the order their graphs complete.

  struct ModuleRecord {
    // Empty when the module failed to load or to compile (`error` says why).
    v8::Global<v8::Module> module;
    // What its imports resolve against, and its import.meta.url.
    std::string url;
    // Its imports, resolved, in the module's order, and the line (from 1)
    // of each.
    std::vector<std::string> imports;
    // Parallel to `imports`: entry i here is the line of entry i there. WalkGraph uses the same
    // index for both, so the two must grow together as AddModule makes them do.
    std::vector<int32_t> import_lines;
    // Its fetch failed: the importer's line names where.
    bool fetch_failed = false;
    // The line of a specifier of it that does not resolve; 0 for none.
    int32_t error_line = 0;
    // Why a graph through this module fails: its load or compile error, or
    // a specifier of it that does not resolve.
    v8::Global<v8::Value> error;
  };

  // A graph waited for: by a module script of the document (`done` is its
  // continuation in the engine script) or by import() (`resolver`).
  struct ModuleJob {
    // The key in modules_ of the module to run. For an inline script that is a name of its own,
    // which need not be a URL.
    std::string root;
    // Exactly one of `done` and `resolver` is set, and FinishModuleJob tells the two kinds of job
    // apart by whether the resolver is empty.
    v8::Global<v8::Function> done;
    v8::Global<v8::Promise::Resolver> resolver;
  };

  // Pending means that some module has not arrived, ready that the graph can be instantiated, and
  // failed that a load, compile or resolve error was found. An exception thrown while a module
  // runs is not part of this.
  enum class GraphState { kPending, kReady, kFailed };

  // A specifier read against `base`, through the document's import maps.
  std::optional<std::string> ResolveSpecifier(const std::string& base, std::string_view specifier) const {
    // Reads the import maps as they are at the call. A map merged later can change the answer for
    // the same specifier, which matters to ResolveModule, where the specifiers are resolved a
    // second time.
    return engine_urls::ResolveModuleSpecifier(import_map_, base, specifier);
  }

  // Finds an engine that has not been shut down. V8's module callbacks hand over just a context,
  // so this is how they get back to the document.
  static HappyDocumentEngine* FromContext(v8::Local<v8::Context> context) {
    v8::Isolate* isolate = context->GetIsolate();
    for (HappyDocumentEngine* engine : Engines()[isolate]) {
      if (engine->host_ && engine->context_.Get(isolate) == context) return engine;
    }
    return nullptr;
  }

  const ModuleRecord* FindModule(v8::Local<v8::Module> module) const {
    // Identity hashes can collide, which is why the keys are in a multimap and the module handle
    // itself is compared. The result points into modules_, whose entries stay in place when others
    // are added.
    auto [first, last] = module_keys_.equal_range(module->GetIdentityHash());
    for (auto it = first; it != last; ++it) {
      auto record = modules_.find(it->second);
      if (record != modules_.end() && record->second.module.Get(isolate_) == module)
        return &record->second;
    }
    return nullptr;
  }

  v8::Local<v8::Value> TypeErrorOf(std::string_view lead, std::string_view what) {
    std::string text(lead);
    text += what;
    return v8::Exception::TypeError(Str(isolate_, text));
  }

  // (key, base URL, source, done[, line]): `key` names the module (its URL,
  // or a name of its own for an inline one), imports resolve against the
  // URL; an inline module's lines count from `line` of its document.
  void NativeRunModule(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() < 4 || !info[2]->IsString() || !info[3]->IsFunction()) return;
    // The job is queued even if the module has failed to compile or is there already.
    // RunModuleJobs treats these cases alike, so `done` gets called for each of them and the
    // document goes on.
    auto job = std::make_shared<ModuleJob>();
    job->root = Arg(info, 0);
    job->done.Reset(isolate_, info[3].As<v8::Function>());
    const int32_t line_offset =
        info.Length() > 4 ? std::max(0, info[4]->Int32Value(context_.Get(isolate_)).FromMaybe(0)) : 0;
    // A module the map has (a script of the same URL, an import) is not
    // compiled again; its text as this script fetched it serves otherwise.
    if (!modules_.count(job->root))
      AddModule(job->root, Arg(info, 1), info[2].As<v8::String>(), line_offset);
    // Queued before the run, which finishes it right away when its imports are all there.
    // Otherwise it stays in the list, and FetchModule runs the list again as each module arrives.
    module_jobs_.push_back(std::move(job));
    RunModuleJobs();
  }

  // V8's import() in this document's context: the promise of the module's
  // namespace once its graph has loaded and the module has run.
  v8::MaybeLocal<v8::Promise> ImportDynamically(v8::Local<v8::Value> resource_name,
                                                v8::Local<v8::String> specifier) {
    v8::EscapableHandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Promise::Resolver> resolver;
    if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return {};
    // Against the importing script's URL; the document's for code that has
    // none (a string timer, an attribute handler).
    std::string base = resource_name->IsString() ? ToUtf8(isolate_, resource_name) : std::string();
    if (!base::Url(base).is_valid()) base = url_.possibly_invalid_spec();
    const std::string text = ToUtf8(isolate_, specifier);
    std::optional<std::string> url = ResolveSpecifier(base, text);
    if (!url) {
      // A specifier that does not resolve rejects the promise instead of throwing, as import()
      // reports its failures through its promise.
      resolver->Reject(context, TypeErrorOf(kModuleResolveError, text)).Check();
      return scope.Escape(resolver->GetPromise());
    }
    auto job = std::make_shared<ModuleJob>();
    job->root = *url;
    job->resolver.Reset(isolate_, resolver);
    // Unlike a module script, an import() of a module that was evaluated before still gets a job:
    // its promise has to be given the namespace even though nothing runs again.
    module_jobs_.push_back(std::move(job));
    if (!modules_.count(*url)) FetchModule(*url);
    // Settled from a task of its own even when the graph is all there: the
    // importing script runs to its end first.
    PostRunModuleJobs();
    return scope.Escape(resolver->GetPromise());
  }

  bool InitializeImportMeta(v8::Local<v8::Module> module, v8::Local<v8::Object> meta) {
    // False when V8 asks about a module this document did not compile; `meta` then stays without
    // properties.
    const ModuleRecord* record = FindModule(module);
    if (!record) return false;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    meta->CreateDataProperty(context, Str(isolate_, "url"), Str(isolate_, record->url)).FromMaybe(false);
    // resolve(specifier): the address the module's import of it would load,
    // through the import maps the document has now; TypeError otherwise.
    v8::Local<v8::Function> resolve;
    // The function keeps the module's URL as its data and looks the engine up when it is called.
    // It holds no pointer to this engine, so calling it after the document ended throws a
    // TypeError.
    if (v8::Function::New(
            context,
            [](const v8::FunctionCallbackInfo<v8::Value>& info) {
              v8::Isolate* isolate = info.GetIsolate();
              v8::Local<v8::Context> current = isolate->GetCurrentContext();
              HappyDocumentEngine* engine = FromContext(current);
              v8::Local<v8::String> specifier;
              // A missing argument is undefined and becomes the text "undefined". If the
              // conversion throws, that exception is the caller's and nothing is added to it.
              if (!info[0]->ToString(current).ToLocal(&specifier)) return;
              const std::string text = ToUtf8(isolate, specifier);
              std::optional<std::string> url =
                  engine ? engine->ResolveSpecifier(ToUtf8(isolate, info.Data()), text) : std::nullopt;
              if (!url) {
                isolate->ThrowException(
                    v8::Exception::TypeError(Str(isolate, std::string(kModuleResolveError) + text)));
                return;
              }
              info.GetReturnValue().Set(Str(isolate, *url));
            },
            Str(isolate_, record->url), 1, v8::ConstructorBehavior::kThrow)
            .ToLocal(&resolve)) {
      resolve->SetName(Str(isolate_, "resolve"));
      meta->CreateDataProperty(context, Str(isolate_, "resolve"), resolve).FromMaybe(false);
    }
    return true;
  }

  // Compiles the module `key` and starts fetching what it imports.
  void AddModule(const std::string& key, const std::string& url, v8::Local<v8::String> text,
                 int32_t line_offset = 0) {
    // The entry is made before compiling, so a module that fails still stands in the map with its
    // error. Without it the graph would wait as pending. The reference stays good while other
    // modules are added, because a std::map does not move its entries.
    ModuleRecord& record = modules_[key];
    record.url = url;
    // The last argument marks the source as a module, without which V8 refuses to compile it as
    // one. The line offset is 0 for a fetched module and the place in the document for an inline
    // one.
    v8::ScriptOrigin origin(isolate_, Str(isolate_, url), line_offset, 0, false, -1, v8::Local<v8::Value>(),
                            false, false, true);
    v8::ScriptCompiler::Source source(text, origin);
    v8::Local<v8::Module> module;
    {
      v8::TryCatch try_catch(isolate_);
      if (!v8::ScriptCompiler::CompileModule(isolate_, &source).ToLocal(&module)) {
        // When compiling was stopped without an exception of its own, a general import error takes
        // its place. `error` must not be empty for a module that has none, since WalkGraph would
        // take the module for a sound one.
        if (try_catch.HasCaught() && !try_catch.HasTerminated())
          record.error.Reset(isolate_, try_catch.Exception());
        else
          record.error.Reset(isolate_, TypeErrorOf(kModuleImportError, url));
        return;
      }
    }
    record.module.Reset(isolate_, module);
    module_keys_.emplace(module->GetIdentityHash(), key);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::FixedArray> requests = module->GetModuleRequests();
    for (int i = 0; i < requests->Length(); ++i) {
      v8::Local<v8::ModuleRequest> request = requests->Get(context, i).As<v8::ModuleRequest>();
      const std::string specifier = ToUtf8(isolate_, request->GetSpecifier());
      // V8 counts lines from 0 here and the records count from 1, so an import on the first line
      // is stored as 1. A line of 0 can thus stand for "no place known" in error_line.
      const int32_t line = module->SourceOffsetToLocation(request->GetSourceOffset()).GetLineNumber() + 1;
      // Resolved against the module's URL and not its key, which differ for an inline module: its
      // imports are relative to the document.
      std::optional<std::string> target = ResolveSpecifier(url, specifier);
      // The first specifier that does not resolve fails the module. The rest are not looked at,
      // and nothing it imports is fetched, since it could not run anyway.
      if (!target) {
        record.error.Reset(isolate_, TypeErrorOf(kModuleResolveError, specifier));
        record.error_line = line;
        return;
      }
      record.imports.push_back(*target);
      record.import_lines.push_back(line);
    }
    // After the record is complete: a fetch may answer at once.
    const std::vector<std::string> imports = record.imports;
    // Modules that are in the map are skipped and those on their way are turned away by
    // FetchModule, so two modules that import each other do not fetch for ever.
    for (const std::string& target : imports)
      if (!modules_.count(target)) FetchModule(target);
  }

  void FetchModule(const std::string& url) {
    // The set holds URLs that have been asked for and not answered. A second request for one of
    // them does nothing; its job is served when the first answer runs the jobs.
    if (!fetching_.insert(url).second) return;
    LoadRequest load;
    load.url = url;
    Fetch(std::move(load), [this, url](LoadResult result) {
      fetching_.erase(url);
      // A module script of that URL may have brought the module meanwhile.
      if (!modules_.count(url)) {
        // A failed fetch is recorded as a module with an error, so the jobs waiting for it fail
        // instead of waiting on. It also stays in the map, and a later import of the same URL
        // fails without another request.
        if (result.error || result.status >= 400) {
          modules_[url].url = url;
          modules_[url].fetch_failed = true;
          modules_[url].error.Reset(isolate_, TypeErrorOf(kModuleImportError, url));
        } else {
          AddModule(url, url, Str(isolate_, result.body.view()));
        }
      }
      // Run after every arrival, as this module may have been the last one that some graph was
      // missing.
      RunModuleJobs();
    });
  }

  // Where a graph failed: the script and line (from 1) of the import that
  // did not resolve or load; no line when it was the root itself.
  struct FailurePlace {
    std::string source;
    int32_t line = 0;
  };

  // Whether the graph under `key` has all arrived; its first failure in
  // import order otherwise, with where it is when `where` is given.
  GraphState WalkGraph(const std::string& key, std::set<std::string>* seen,
                       v8::Local<v8::Value>* error, FailurePlace* where = nullptr) {
    // A module met before counts as ready here, which ends the walk in a cycle: with A importing B
    // and B importing A, the second visit to A stops, and A's real state comes from the visit
    // still under way. The caller starts with an empty set.
    if (!seen->insert(key).second) return GraphState::kReady;
    auto it = modules_.find(key);
    if (it == modules_.end()) return GraphState::kPending;
    if (!it->second.error.IsEmpty()) {
      *error = it->second.error.Get(isolate_);
      // An unresolved specifier is placed in the module that contains it. For a module that failed
      // to load there is no line of its own, and the importer fills one in further below.
      if (where && it->second.error_line > 0) *where = {it->second.url, it->second.error_line};
      return GraphState::kFailed;
    }
    GraphState state = GraphState::kReady;
    for (size_t i = 0; i < it->second.imports.size(); ++i) {
      const std::string& target = it->second.imports[i];
      // Modules below are visited in the order of their imports, depth first, which makes the
      // reported failure the first in that order among those known by now.
      GraphState below = WalkGraph(target, seen, error, where);
      if (below == GraphState::kFailed) {
        auto failed = modules_.find(target);
        // The place is filled in by the direct importer, the one whose import failed to load. Once
        // a line is set, importers further up leave it alone, so a chain A, B, C with C missing
        // names B's import line.
        if (where && where->line == 0 && failed != modules_.end() && failed->second.fetch_failed)
          *where = {it->second.url, it->second.import_lines[i]};
        return below;
      }
      // The walk goes on after a pending module, so a failure behind it is still found: with one
      // import on its way and the next one failed, the graph fails now and does not wait for the
      // first.
      if (below == GraphState::kPending) state = GraphState::kPending;
    }
    return state;
  }

  // Finishes every job whose graph is complete, in the order they came.
  void RunModuleJobs() {
    // A module being run can import others or add a script, which leads back here. The inner call
    // just leaves a note, and the outer loop starts over once the present job is done.
    if (running_module_jobs_) {
      module_jobs_changed_ = true;
      return;
    }
    running_module_jobs_ = true;
    do {
      module_jobs_changed_ = false;
      for (size_t i = 0; i < module_jobs_.size() && host_;) {
        std::set<std::string> seen;
        v8::Local<v8::Value> error;
        FailurePlace where;
        // The graph is walked anew on every pass, so a job needs no count of what it still lacks.
        const GraphState state = WalkGraph(module_jobs_[i]->root, &seen, &error, &where);
        if (state == GraphState::kPending) {
          ++i;
          continue;
        }
        if (state == GraphState::kReady && IsRunning(module_jobs_[i]->root)) {
          // Asked for again from inside its own evaluation: once that is over.
          PostRunModuleJobs();
          ++i;
          continue;
        }
        // Held by this copy while it runs, and taken out of the list first. The job may change the
        // list, so neither its index nor an iterator would stay valid.
        std::shared_ptr<ModuleJob> job = module_jobs_[i];
        module_jobs_.erase(module_jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        FinishModuleJob(job, error, where);
        // What the module ran may have added or finished jobs: from the start.
        i = 0;
      }
    } while (module_jobs_changed_ && host_);
    running_module_jobs_ = false;
  }

  // Whether the module `key` is being instantiated or evaluated now.
  bool IsRunning(const std::string& key) const {
    auto it = modules_.find(key);
    if (it == modules_.end() || it->second.module.IsEmpty()) return false;
    // Asked for a graph that is otherwise ready: finishing such a job now would instantiate or
    // evaluate a module that is still busy further down the stack.
    const v8::Module::Status status = it->second.module.Get(isolate_)->GetStatus();
    return status == v8::Module::kInstantiating || status == v8::Module::kEvaluating;
  }

  void PostRunModuleJobs() {
    // The weak pointer and the test of host_ cover a document that was shut down or destroyed
    // before the task runs. A task has no scopes open, so it opens the handle scope and the
    // context itself.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](base::WeakPtr<HappyDocumentEngine> self) {
                         if (!self || !self->host_) return;
                         v8::HandleScope handles(self->isolate_);
                         v8::Context::Scope context_scope(self->context_.Get(self->isolate_));
                         self->RunModuleJobs();
                       },
                       weak_factory_.GetWeakPtr()));
  }

  // The module, instantiated when it is not yet, and its evaluation's
  // promise; empty with the exception caught in the caller's TryCatch.
  v8::MaybeLocal<v8::Value> EvaluateModule(v8::Local<v8::Module> module) {
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // Only a fresh module is instantiated. Evaluate on one that was evaluated before runs nothing
    // again and gives the promise of the first time, so import() can call this for any module.
    if (module->GetStatus() == v8::Module::kUninstantiated &&
        !module->InstantiateModule(context, &HappyDocumentEngine::ResolveModule).FromMaybe(false))
      return {};
    return module->Evaluate(context);
  }

  void FinishModuleJob(const std::shared_ptr<ModuleJob>& job, v8::Local<v8::Value> failure,
                       const FailurePlace& where) {
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // Two kinds of job end here. An import() settles its promise and gives errors to whoever
    // awaits it; a module script reports its errors as uncaught and then lets the document go on
    // through `done`.
    auto it = modules_.find(job->root);
    v8::Local<v8::Module> module;
    if (failure.IsEmpty() && it != modules_.end()) module = it->second.module.Get(isolate_);
    if (!job->resolver.IsEmpty()) {
      v8::Local<v8::Promise::Resolver> resolver = job->resolver.Get(isolate_);
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Value> evaluated;
      v8::Local<v8::Function> to_namespace;
      v8::Local<v8::Promise> settled;
      // The evaluation's promise is followed by a function that returns the namespace it carries
      // as data. Resolving with the chained promise makes import() wait for a top-level await, and
      // an evaluation that rejects passes its reason on.
      if (!module.IsEmpty() && EvaluateModule(module).ToLocal(&evaluated) && evaluated->IsPromise() &&
          v8::Function::New(
              context,
              [](const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(info.Data()); },
              module->GetModuleNamespace())
              .ToLocal(&to_namespace) &&
          evaluated.As<v8::Promise>()->Then(context, to_namespace).ToLocal(&settled)) {
        resolver->Resolve(context, settled).FromMaybe(false);
      } else if (!try_catch.HasTerminated()) {
        // The reason is chosen from the most precise to the least: the graph's failure, then what
        // instantiation or evaluation threw, and a general import error when neither exists.
        v8::Local<v8::Value> error = !failure.IsEmpty()      ? failure
                                     : try_catch.HasCaught() ? try_catch.Exception()
                                                             : TypeErrorOf(kModuleImportError, job->root);
        resolver->Reject(context, error).FromMaybe(false);
      }
      Checkpoint();
      return;
    }
    // With a known line the error is placed at the import that failed. Otherwise V8's message for
    // the error tells the place, as for a syntax error inside a module.
    if (!failure.IsEmpty() && where.line > 0) {
      ReportExceptionAt(failure, where.line, where.source);
    } else if (!failure.IsEmpty()) {
      ReportException(failure, v8::Exception::CreateMessage(isolate_, failure));
    } else if (!module.IsEmpty() && (module->GetStatus() == v8::Module::kUninstantiated ||
                                     module->GetStatus() == v8::Module::kInstantiated)) {
      v8::TryCatch try_catch(isolate_);
      // Entered just for a module that has not been evaluated. A second script element with the
      // same URL finds it evaluated already, runs nothing and goes straight to its continuation.
      v8::Local<v8::Value> result;
      if (EvaluateModule(module).ToLocal(&result)) {
        // Top-level errors reject the evaluation promise; report them as
        // uncaught, as a page's module error is.
        if (result->IsPromise()) {
          v8::Local<v8::Promise> promise = result.As<v8::Promise>();
          // The evaluation has just queued its microtasks, so the promise's state is read after
          // they ran.
          Checkpoint();
          if (promise->State() == v8::Promise::kRejected) {
            promise->MarkAsHandled();
            ReportException(promise->Result(), v8::Exception::CreateMessage(isolate_, promise->Result()));
          }
        }
      } else if (try_catch.HasCaught() && !try_catch.HasTerminated()) {
        ReportException(try_catch.Exception(), try_catch.Message());
      }
    }
    Checkpoint();
    // Called after a failure too. The engine script waits for this continuation, and a broken
    // module must not keep the rest of the document from loading.
    CallAsEntry(job->done.Get(isolate_), v8::Undefined(isolate_), 0, nullptr);
  }

  static v8::MaybeLocal<v8::Module> ResolveModule(v8::Local<v8::Context> context,
                                                  v8::Local<v8::String> specifier,
                                                  v8::Local<v8::FixedArray>,
                                                  v8::Local<v8::Module> referrer) {
    v8::Isolate* isolate = context->GetIsolate();
    // V8 calls this for each import while it links a graph. It repeats the resolution made in
    // AddModule, starting from the importing module, and looks the target up. An empty result has
    // to come with an exception thrown, which both ways out at the end see to.
    const std::string text = ToUtf8(isolate, specifier);
    if (HappyDocumentEngine* engine = FromContext(context)) {
      if (const ModuleRecord* from = engine->FindModule(referrer)) {
        if (std::optional<std::string> url = engine->ResolveSpecifier(from->url, text)) {
          auto it = engine->modules_.find(*url);
          // Every module of the graph arrived before instantiation.
          if (it != engine->modules_.end() && !it->second.module.IsEmpty())
            return it->second.module.Get(isolate);
          isolate->ThrowException(engine->TypeErrorOf(kModuleImportError, *url));
          return {};
        }
      }
    }
    isolate->ThrowException(v8::Exception::TypeError(Str(isolate, std::string(kModuleResolveError) + text)));
    return {};
  }

  void NativeCompileHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Makes a function of one parameter, `event`, from an attribute's text; the second argument
    // names the source it is reported under. The function is not called here, and script receives
    // undefined if it does not compile.
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::ScriptOrigin origin(isolate_, Str(isolate_, Arg(info, 1)));
    v8::ScriptCompiler::Source source(Str(isolate_, Arg(info, 0)), origin);
    v8::Local<v8::String> params[] = {Str(isolate_, "event")};
    v8::Local<v8::Function> fn;
    // A syntax error is thrown to the engine script, which reports it.
    if (v8::ScriptCompiler::CompileFunction(context, &source, 1, params).ToLocal(&fn))
      info.GetReturnValue().Set(fn);
  }

  void NativeErrorLocation(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Object> out = v8::Object::New(isolate_);
    int32_t line = 0;
    int32_t column = 0;
    std::string source;
    if (info.Length() > 0) {
      // The message is made from the thrown value, from which V8 takes the recorded place where it
      // can. The column is raised by one since V8 counts it from 0 while the line already counts
      // from 1; without a value all three stay 0 and empty.
      v8::Local<v8::Message> message = v8::Exception::CreateMessage(isolate_, info[0]);
      line = message->GetLineNumber(context).FromMaybe(0);
      column = message->GetStartColumn(context).FromMaybe(0) + 1;
      source = ToUtf8(isolate_, message->GetScriptResourceName());
    }
    out->Set(context, Str(isolate_, "line"), v8::Integer::New(isolate_, line)).Check();
    out->Set(context, Str(isolate_, "column"), v8::Integer::New(isolate_, column)).Check();
    out->Set(context, Str(isolate_, "source"), Str(isolate_, source)).Check();
    info.GetReturnValue().Set(out);
  }

  void NativeUncaught(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 3) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // For an error whose event the engine script has dispatched already. It goes directly to the
    // log, since ReportException would send the event a second time.
    LogUncaught(info[0], info[1]->Int32Value(context).FromMaybe(0), Arg(info, 2), false);
  }

  // ---- Frames and navigations ---------------------------------------------

  void NativeCreateChildFrame(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_) return info.GetReturnValue().Set(0);
    // A third argument that is a string holds the frame's own document text, and then the URL
    // argument is not used. The number returned is the child's id in the calls below, and 0 means
    // there is no host.
    if (info.Length() > 2 && info[2]->IsString())
      return info.GetReturnValue().Set(host_->CreateSrcdocChildFrame(Arg(info, 0), Arg(info, 2)));
    info.GetReturnValue().Set(host_->CreateChildFrame(Arg(info, 0), base::Url(Arg(info, 1))));
  }
  void NativeRemoveChildFrame(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() > 0)
      host_->RemoveChildFrame(info[0]->Int32Value(context_.Get(isolate_)).FromMaybe(0));
  }
  void NativeChildWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 1) return;
    v8::Local<v8::Object> window;
    // Script gets undefined when the host has no window for the number, for instance because that
    // frame has been removed.
    if (host_->ChildFrameWindow(info[0]->Int32Value(context_.Get(isolate_)).FromMaybe(0)).ToLocal(&window))
      info.GetReturnValue().Set(window);
  }
  // The parent's and the top frame's windows; undefined (the document's own
  // window stands in) for a main frame.
  void NativeParentWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> window;
    if (host_ && host_->ParentFrameWindow().ToLocal(&window)) info.GetReturnValue().Set(window);
  }
  void NativeTopWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> window;
    if (host_ && host_->TopFrameWindow().ToLocal(&window)) info.GetReturnValue().Set(window);
  }
  // The opener's window; undefined when there is none.
  void NativeOpenerWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> window;
    if (host_ && host_->OpenerFrameWindow().ToLocal(&window)) info.GetReturnValue().Set(window);
  }
  void NativeDisownOpener(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->DisownOpener();
  }
  void NativeNavigate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 4) return;
    // The arguments are (URL, method or target texts as the script side orders them, and a flag);
    // they are handed on in their order and fewer than four drop the call. The last value is fixed
    // here.
    host_->BeginNavigation(base::Url(Arg(info, 0)), Arg(info, 1), Arg(info, 2), info[3]->IsTrue(),
                           false);
  }
  // (name): undefined for a name the embedder does not keep, else whether
  // it may be defined now.
  void NativeReservedElementName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Leaving the value undefined is an answer of its own, as the engine script then treats the
    // name as an ordinary one. For a reserved name, whether it may be defined depends on a scope
    // being open at this moment.
    if (!IsEmbedderReservedElementName(Arg(info, 0))) return;
    info.GetReturnValue().Set(ReservedElementNamesScope::IsOpen());
  }
  // dialog(type, message, default): the answer's text, or null when the
  // dialog was cancelled (or never answered).
  // scriptedPrint() -> whether the print dialog was cancelled (always, as
  // there is none).
  void NativeScriptedPrint(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(!host_ || host_->ScriptedPrint());
  }
  void NativeDialog(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Null is set first, so that each early return reads as a cancelled dialog. An empty string is
    // a different answer: the dialog was accepted without text.
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 3 || !info[0]->IsInt32()) return;
    const int32_t type = info[0].As<v8::Int32>()->Value();
    // Checked before the cast to the enum; kPrompt is its highest value taken here.
    if (type < 0 || type > static_cast<int32_t>(JavaScriptDialogType::kPrompt)) return;
    std::u16string input;
    if (!host_->RunDialog(static_cast<JavaScriptDialogType>(type), base::UTF8ToUTF16(Arg(info, 1)),
                          base::UTF8ToUTF16(Arg(info, 2)), &input))
      return;
    info.GetReturnValue().Set(Str(isolate_, base::UTF16ToUTF8(input)));
  }
  // getCookie(url) -> the cookie text; setCookie(url, line).
  // (mode, title, default name, accept list, callback): the callback gets
  // null when cancelled, else [[path, display name, type], ...].
  void NativeChooseFiles(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 5 || !info[4]->IsFunction()) return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    const int32_t mode = info[0]->Int32Value(context).FromMaybe(0);
    std::vector<std::u16string> accept;
    if (info[3]->IsArray()) {
      v8::Local<v8::Array> list = info[3].As<v8::Array>();
      for (uint32_t i = 0; i < list->Length(); ++i) {
        v8::Local<v8::Value> entry;
        if (list->Get(context, i).ToLocal(&entry))
          accept.push_back(base::UTF8ToUTF16(ToUtf8(isolate_, entry)));
      }
    }
    using Paths = std::vector<std::string>;
    using Names = std::vector<std::u16string>;
    host_->RunFileChooser(
        mode < 0 || mode > 2 ? 0 : mode, base::UTF8ToUTF16(Arg(info, 1)), Arg(info, 2),
        std::move(accept),
        LaterCall<bool, Paths, Names>(
            info[4].As<v8::Function>(),
            [](v8::Isolate* isolate, v8::Local<v8::Context> context, bool canceled, Paths paths,
               Names names) {
              v8::Local<v8::Value> arg = v8::Null(isolate);
              if (!canceled) {
                v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(paths.size()));
                for (size_t i = 0; i < paths.size(); ++i) {
                  v8::Local<v8::Array> pair = v8::Array::New(isolate, 3);
                  pair->Set(context, 0, Str(isolate, paths[i])).Check();
                  pair->Set(context, 1, Str(isolate, base::UTF16ToUTF8(names[i]))).Check();
                  // The type by the name's extension, as the file's Blob type.
                  std::string type;
                  // The name shown to the user decides the type, not the path. "photo.png" has the
                  // extension ".png"; its dot is cut off before the lookup, and an extension that
                  // is not known gives an empty type.
                  const base::FilePath name(base::UTF16ToUTF8(names[i]));
                  std::string extension = name.FinalExtension();
                  if (!extension.empty()) extension.erase(0, 1);
                  if (!platform::net::GetMimeTypeFromExtension(extension, &type)) type.clear();
                  pair->Set(context, 2, Str(isolate, type)).Check();
                  list->Set(context, static_cast<uint32_t>(i), pair).Check();
                }
                arg = list;
              }
              return std::vector<v8::Local<v8::Value>>{arg};
            }));
  }
  // The page's `function`, called later with the values `make` builds in the
  // document's context, if the document is still there then (the browser's
  // answers may come after it went).
  template <typename... A>
  std::function<void(A...)> LaterCall(
      v8::Local<v8::Function> function,
      std::type_identity_t<std::function<std::vector<v8::Local<v8::Value>>(
          v8::Isolate*, v8::Local<v8::Context>, A...)>>
          make) {
    // Answers from the browser can arrive after the document went, so the engine is looked up by
    // its serial instead of being captured. The page's function is kept alive by the shared handle
    // for as long as the host keeps the returned callback.
    auto callback = std::make_shared<v8::Global<v8::Function>>(isolate_, function);
    const uint64_t serial = serial_;
    return [serial, callback, make = std::move(make)](A... values) {
      auto& engines = EnginesBySerial();
      auto it = engines.find(serial);
      if (it == engines.end() || !it->second->host_) return;  // the document went
      HappyDocumentEngine* self = it->second;
      v8::Isolate* isolate = self->isolate_;
      v8::HandleScope scope(isolate);
      v8::Local<v8::Context> context = self->context_.Get(isolate);
      v8::Context::Scope context_scope(context);
      // The values are built here and not by the host, since that needs this document's context,
      // which has just been entered. What the page's function throws is reported as uncaught.
      std::vector<v8::Local<v8::Value>> args = make(isolate, context, std::move(values)...);
      self->CallAsEntry(callback->Get(isolate), v8::Undefined(isolate), static_cast<int>(args.size()),
                        args.data());
    };
  }
  // The same with one boolean or number.
  template <typename T>
  std::function<void(T)> LaterCall(v8::Local<v8::Function> function) {
    return LaterCall<T>(function, [](v8::Isolate* isolate, v8::Local<v8::Context>, T value) {
      std::vector<v8::Local<v8::Value>> args;
      // Decided at compile time, as the two kinds of value need different V8 types: a bool becomes
      // true or false and an int32_t becomes a number.
      if constexpr (std::is_same_v<T, bool>)
        args.push_back(v8::Boolean::New(isolate, value));
      else
        args.push_back(v8::Integer::New(isolate, value));
      return args;
    });
  }
  // requestPermission(kind, callback(granted)); checkPermission(kind).
  void NativeRequestPermission(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2 || !info[0]->IsInt32() || !info[1]->IsFunction()) return;
    host_->RequestPermission(info[0].As<v8::Int32>()->Value(),
                             LaterCall<bool>(info[1].As<v8::Function>()));
  }
  void NativeCheckPermission(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // False is set first, so a missing host or a malformed call reads as "not granted" instead of
    // undefined.
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 1 || !info[0]->IsInt32()) return;
    info.GetReturnValue().Set(host_->CheckPermission(info[0].As<v8::Int32>()->Value()));
  }
  // pointerLock(user gesture, callback(result)): 0 locked, else refused.
  void NativePointerLock(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2 || !info[1]->IsFunction()) return;
    host_->RequestPointerLock(info[0]->IsTrue(), LaterCall<int32_t>(info[1].As<v8::Function>()));
  }
  // keyboardLock(escape key locked, callback(allowed)).
  void NativeKeyboardLock(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2 || !info[1]->IsFunction()) return;
    host_->RequestKeyboardLock(info[0]->IsTrue(), LaterCall<bool>(info[1].As<v8::Function>()));
  }
  // An ArrayBuffer of a chosen file's bytes; null for a file the browser
  // did not hand this frame.
  // download(url, suggested name): a link with a download attribute.
  void NativeDownload(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2) return;
    host_->DownloadUrl(base::Url(Arg(info, 0)), Arg(info, 1));
  }
  // allowStorageAccess(kind) -> whether the document may open that
  // storage; false without a host.
  void NativeAllowStorageAccess(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // A kind that is missing or no integer becomes -1, which the range test then refuses together
    // with those above 2. The host is not asked in these cases.
    const int32_t kind = info.Length() > 0 && info[0]->IsInt32() ? info[0].As<v8::Int32>()->Value() : -1;
    info.GetReturnValue().Set(host_ && kind >= 0 && kind <= 2 && host_->AllowStorageAccess(kind));
  }
  // frameFocused(), selectionChanged(has): the engine's selection watch,
  // on each change.
  void NativeFrameFocused(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->FrameFocused();
  }
  void NativeSelectionChanged(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 1) return;
    host_->TextSelectionChanged(info[0]->IsTrue());
  }
  // audibleChanged(audible): the engine's media watch, on each change.
  void NativeAudibleChanged(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 1) return;
    host_->AudibleChanged(info[0]->IsTrue());
  }
  // setAppBadge(number?): an integer from 0 to 2^53 - 1 (the page's call
  // checked it), none for a badge without a number; clearAppBadge().
  void NativeSetAppBadge(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_) return;
    // No argument and undefined both mean a badge without a number. That differs from 0, which is
    // passed on as a number, and from clearAppBadge, which takes the badge away.
    if (info.Length() < 1 || info[0]->IsUndefined()) return host_->SetAppBadge(std::nullopt);
    if (!info[0]->IsNumber()) return;
    const double number = info[0].As<v8::Number>()->Value();
    // The upper bound is 2^53 - 1, up to which a double holds each integer exactly, so the cast
    // loses nothing. The negated range also refuses NaN, and the comparison with floor refuses
    // 1.5.
    if (!(number >= 0 && number <= 9007199254740991.0) || number != std::floor(number)) return;
    host_->SetAppBadge(static_cast<uint64_t>(number));
  }
  // showNotification(title, body, tag, icon URL, icon bytes or null,
  // silent, require interaction) -> the frame's number for it, 0 when it
  // was not sent; closeNotification(number).
  void NativeShowNotification(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // 0 stands until the host has answered, so script can treat 0 as "not shown". The number
    // otherwise returned is the token that DispatchNotificationEvent and closeNotification use.
    info.GetReturnValue().Set(0);
    if (!host_ || info.Length() < 7) return;
    DocumentHost::NotificationRequest request;
    // Through UTF-8: a lone surrogate becomes the replacement character.
    request.title = base::UTF8ToUTF16(Arg(info, 0));
    request.body = base::UTF8ToUTF16(Arg(info, 1));
    request.tag = Arg(info, 2);
    request.icon_url = Arg(info, 3);
    if (info[4]->IsArrayBufferView()) {
      v8::Local<v8::ArrayBufferView> view = info[4].As<v8::ArrayBufferView>();
      request.icon.resize(view->ByteLength());
      view->CopyContents(request.icon.data(), request.icon.size());
    }
    request.silent = info[5]->IsTrue();
    request.require_interaction = info[6]->IsTrue();
    info.GetReturnValue().Set(host_->ShowNotification(std::move(request)));
  }
  void NativeCloseNotification(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 1 || !info[0]->IsInt32()) return;
    host_->CloseNotification(info[0].As<v8::Int32>()->Value());
  }
  void NativeClearAppBadge(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->ClearAppBadge();
  }
  // A HID device as the page's script takes it: [guid, vendor id, product
  // id, product name, [[usage page, usage], ...]].
  static v8::Local<v8::Value> HidDeviceValue(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                             const DocumentHost::HidDevice& device) {
    v8::Local<v8::Array> collections =
        v8::Array::New(isolate, static_cast<int>(device.collections.size()));
    for (size_t i = 0; i < device.collections.size(); ++i) {
      v8::Local<v8::Value> pair[] = {v8::Integer::New(isolate, device.collections[i].first),
                                     v8::Integer::New(isolate, device.collections[i].second)};
      collections->Set(context, static_cast<uint32_t>(i), v8::Array::New(isolate, pair, 2)).Check();
    }
    // The page's script reads the fields by position, so a new one belongs at the end. The notices
    // of DispatchHidNotice and the lists of HidDevicesArgs both use this form.
    v8::Local<v8::Value> fields[] = {Str(isolate, device.guid), v8::Integer::New(isolate, device.vendor_id),
                                     v8::Integer::New(isolate, device.product_id),
                                     Str(isolate, device.product_name), collections};
    return v8::Array::New(isolate, fields, 5);
  }
  // Returns a vector with one element, the array: LaterCall passes each element as an argument,
  // and the page's callback takes one list.
  static std::vector<v8::Local<v8::Value>> HidDevicesArgs(
      v8::Isolate* isolate, v8::Local<v8::Context> context,
      std::vector<DocumentHost::HidDevice> devices) {
    v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i)
      list->Set(context, static_cast<uint32_t>(i), HidDeviceValue(isolate, context, devices[i])).Check();
    return {list};
  }
  // A filter list of [vendor, product, usage page, usage] (each -1 or
  // 0..65535); false for anything else.
  bool ReadHidFilters(v8::Local<v8::Value> value, std::vector<DocumentHost::HidFilter>* filters) {
    if (!value->IsArray()) return false;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Array> list = value.As<v8::Array>();
    // The limit is tested before any item is read. False can be returned with some filters already
    // added, so the callers use their lists only after true.
    if (list->Length() > 256) return false;
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (!list->Get(context, i).ToLocal(&item) || !item->IsArray() ||
          item.As<v8::Array>()->Length() != 4)
        return false;
      int32_t parts[4];
      for (uint32_t j = 0; j < 4; ++j) {
        v8::Local<v8::Value> part;
        if (!item.As<v8::Array>()->Get(context, j).ToLocal(&part) || !part->IsInt32()) return false;
        parts[j] = part.As<v8::Int32>()->Value();
        if (parts[j] < -1 || parts[j] > 65535) return false;
      }
      filters->push_back({parts[0], parts[1], parts[2], parts[3]});
    }
    return true;
  }
  // hidRequestDevice(filters, exclusion filters, callback(devices)): false
  // when nothing was asked.
  void NativeHidRequestDevice(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    std::vector<DocumentHost::HidFilter> filters, exclusions;
    // Both lists have to read well before the host is asked. False tells the script side that its
    // callback will not be called, so it can settle the page's promise itself.
    if (!host_ || info.Length() < 3 || !info[2]->IsFunction() || !ReadHidFilters(info[0], &filters) ||
        !ReadHidFilters(info[1], &exclusions))
      return;
    host_->RequestHidDevice(std::move(filters), std::move(exclusions),
                            LaterCall<std::vector<DocumentHost::HidDevice>>(info[2].As<v8::Function>(),
                                                                            &HidDevicesArgs));
    info.GetReturnValue().Set(true);
  }
  void NativeHidGetDevices(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 1 || !info[0]->IsFunction()) return;
    host_->GetHidDevices(
        LaterCall<std::vector<DocumentHost::HidDevice>>(info[0].As<v8::Function>(), &HidDevicesArgs));
    // True means that the request was made, not that there are devices: those come through the
    // callback, and an empty list is a normal answer.
    info.GetReturnValue().Set(true);
  }
  void NativeHidForget(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 2 || !info[0]->IsString() || !info[1]->IsFunction()) return;
    host_->ForgetHidDevice(Arg(info, 0), LaterCall<bool>(info[1].As<v8::Function>()));
    info.GetReturnValue().Set(true);
  }
  // A port as the page's script takes it: [token, vendor id, product id,
  // class id] (-1 and '' for absent).
  static v8::Local<v8::Value> SerialPortValue(v8::Isolate* isolate,
                                              const DocumentHost::SerialPort& port) {
    // Absent ids are passed on as the host gives them, so the script side has to tell them from
    // real ones.
    v8::Local<v8::Value> fields[] = {Str(isolate, port.token), v8::Integer::New(isolate, port.vendor_id),
                                     v8::Integer::New(isolate, port.product_id),
                                     Str(isolate, port.bluetooth_service_class_id)};
    return v8::Array::New(isolate, fields, 4);
  }
  static std::vector<v8::Local<v8::Value>> SerialPortsArgs(v8::Isolate* isolate,
                                                           v8::Local<v8::Context> context,
                                                           std::vector<DocumentHost::SerialPort> ports) {
    v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(ports.size()));
    for (size_t i = 0; i < ports.size(); ++i)
      list->Set(context, static_cast<uint32_t>(i), SerialPortValue(isolate, ports[i])).Check();
    return {list};
  }
  // serialRequestPort([[vendor, product, class id], ...], [class ids],
  // callback(ports)): false when nothing was asked.
  void NativeSerialRequestPort(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 3 || !info[0]->IsArray() || !info[1]->IsArray() ||
        !info[2]->IsFunction())
      return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    std::vector<DocumentHost::SerialFilter> filters;
    v8::Local<v8::Array> list = info[0].As<v8::Array>();
    // Both lists are limited up front, before filters are read. Each later return in this method
    // leaves the false set at the top as the answer, and the host has not been asked by then.
    if (list->Length() > 256 || info[1].As<v8::Array>()->Length() > 256) return;
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item, vendor, product, uuid;
      if (!list->Get(context, i).ToLocal(&item) || !item->IsArray()) return;
      v8::Local<v8::Array> parts = item.As<v8::Array>();
      if (!parts->Get(context, 0).ToLocal(&vendor) || !vendor->IsInt32() ||
          !parts->Get(context, 1).ToLocal(&product) || !product->IsInt32() ||
          !parts->Get(context, 2).ToLocal(&uuid) || !uuid->IsString())
        return;
      DocumentHost::SerialFilter f;
      f.vendor_id = vendor.As<v8::Int32>()->Value();
      f.product_id = product.As<v8::Int32>()->Value();
      v8::String::Utf8Value text(isolate_, uuid);
      f.bluetooth_service_class_id = std::string(*text, text.length());
      // The ids must be -1 or fit in 16 bits. One filter outside that drops the whole request,
      // since leaving it out would change which ports the user is offered.
      if (f.vendor_id < -1 || f.vendor_id > 65535 || f.product_id < -1 || f.product_id > 65535) return;
      filters.push_back(std::move(f));
    }
    std::vector<std::string> allowed;
    v8::Local<v8::Array> ids = info[1].As<v8::Array>();
    for (uint32_t i = 0; i < ids->Length(); ++i) {
      v8::Local<v8::Value> id;
      if (!ids->Get(context, i).ToLocal(&id) || !id->IsString()) return;
      v8::String::Utf8Value text(isolate_, id);
      allowed.emplace_back(*text, text.length());
    }
    host_->RequestSerialPort(std::move(filters), std::move(allowed),
                             LaterCall<std::vector<DocumentHost::SerialPort>>(
                                 info[2].As<v8::Function>(), &SerialPortsArgs));
    info.GetReturnValue().Set(true);
  }
  void NativeSerialGetPorts(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 1 || !info[0]->IsFunction()) return;
    host_->GetSerialPorts(LaterCall<std::vector<DocumentHost::SerialPort>>(
        info[0].As<v8::Function>(), &SerialPortsArgs));
    info.GetReturnValue().Set(true);
  }
  void NativeSerialForget(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 2 || !info[0]->IsString() || !info[1]->IsFunction()) return;
    host_->ForgetSerialPort(Arg(info, 0), LaterCall<bool>(info[1].As<v8::Function>()));
    info.GetReturnValue().Set(true);
  }
  // A USB device as the page's script takes it: [guid, [nine codes],
  // vendor id, product id, manufacturer, product name, serial number]
  // (null names when absent).
  static v8::Local<v8::Value> UsbDeviceValue(v8::Isolate* isolate, const DocumentHost::UsbDevice& d) {
    std::vector<v8::Local<v8::Value>> codes;
    for (int32_t code : d.descriptor) codes.push_back(v8::Integer::New(isolate, code));
    // Tells an absent name from an empty one: the first becomes null and the second stays an empty
    // string.
    auto text = [&](const std::optional<std::string>& t) -> v8::Local<v8::Value> {
      return t ? Str(isolate, *t).As<v8::Value>() : v8::Null(isolate).As<v8::Value>();
    };
    v8::Local<v8::Value> fields[] = {Str(isolate, d.guid), v8::Array::New(isolate, codes.data(), codes.size()),
                                     v8::Integer::New(isolate, d.vendor_id),
                                     v8::Integer::New(isolate, d.product_id), text(d.manufacturer_name),
                                     text(d.product_name), text(d.serial_number)};
    return v8::Array::New(isolate, fields, 7);
  }
  static std::vector<v8::Local<v8::Value>> UsbDevicesArgs(v8::Isolate* isolate,
                                                          v8::Local<v8::Context> context,
                                                          std::vector<DocumentHost::UsbDevice> devices) {
    v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i)
      list->Set(context, static_cast<uint32_t>(i), UsbDeviceValue(isolate, devices[i])).Check();
    return {list};
  }
  // A USB filter list of [vendor, product, class, subclass, protocol,
  // serial number or null]; false for anything else.
  bool ReadUsbFilters(v8::Local<v8::Value> value, std::vector<DocumentHost::UsbFilter>* filters) {
    if (!value->IsArray()) return false;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::Local<v8::Array> list = value.As<v8::Array>();
    if (list->Length() > 256) return false;
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (!list->Get(context, i).ToLocal(&item) || !item->IsArray() || item.As<v8::Array>()->Length() != 6)
        return false;
      int32_t parts[5];
      for (uint32_t j = 0; j < 5; ++j) {
        v8::Local<v8::Value> part;
        if (!item.As<v8::Array>()->Get(context, j).ToLocal(&part) || !part->IsInt32()) return false;
        parts[j] = part.As<v8::Int32>()->Value();
        // The first two numbers go up to 65535 and the three after them up to 255. A filter such
        // as [1, 2, 256, -1, -1, null] is therefore refused for its third number.
        if (parts[j] < -1 || parts[j] > (j < 2 ? 65535 : 255)) return false;
      }
      DocumentHost::UsbFilter f{parts[0], parts[1], parts[2], parts[3], parts[4]};
      v8::Local<v8::Value> serial;
      if (!item.As<v8::Array>()->Get(context, 5).ToLocal(&serial)) return false;
      // Null and a string are the two forms allowed. The separate flag is needed because an empty
      // serial number is still a filter, which the text alone could not show.
      if (serial->IsString()) {
        f.has_serial_number = true;
        v8::String::Utf8Value text(isolate_, serial);
        f.serial_number = std::string(*text, text.length());
      } else if (!serial->IsNull()) {
        return false;
      }
      filters->push_back(std::move(f));
    }
    return true;
  }
  void NativeUsbRequestDevice(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    std::vector<DocumentHost::UsbFilter> filters, exclusions;
    if (!host_ || info.Length() < 3 || !info[2]->IsFunction() || !ReadUsbFilters(info[0], &filters) ||
        !ReadUsbFilters(info[1], &exclusions))
      return;
    host_->RequestUsbDevice(std::move(filters), std::move(exclusions),
                            LaterCall<std::vector<DocumentHost::UsbDevice>>(
                                info[2].As<v8::Function>(), &UsbDevicesArgs));
    info.GetReturnValue().Set(true);
  }
  void NativeUsbGetDevices(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 1 || !info[0]->IsFunction()) return;
    host_->GetUsbDevices(LaterCall<std::vector<DocumentHost::UsbDevice>>(
        info[0].As<v8::Function>(), &UsbDevicesArgs));
    info.GetReturnValue().Set(true);
  }
  void NativeUsbForget(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 2 || !info[0]->IsString() || !info[1]->IsFunction()) return;
    host_->ForgetUsbDevice(Arg(info, 0), LaterCall<bool>(info[1].As<v8::Function>()));
    info.GetReturnValue().Set(true);
  }
  // bluetoothRequestDevice(accept all, [names], [prefixes],
  // callback(found, id, name)): false when nothing was asked.
  void NativeBluetoothRequestDevice(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 4 || !info[0]->IsBoolean() || !info[1]->IsArray() ||
        !info[2]->IsArray() || !info[3]->IsFunction())
      return;
    v8::Local<v8::Context> context = context_.Get(isolate_);
    // Reads a list of strings strictly: one item that is no string, or more than 256 of them,
    // fails the whole list and with it the request.
    auto texts = [&](v8::Local<v8::Array> list, std::vector<std::string>* out) {
      if (list->Length() > 256) return false;
      for (uint32_t i = 0; i < list->Length(); ++i) {
        v8::Local<v8::Value> item;
        if (!list->Get(context, i).ToLocal(&item) || !item->IsString()) return false;
        v8::String::Utf8Value text(isolate_, item);
        out->emplace_back(*text, text.length());
      }
      return true;
    };
    std::vector<std::string> names, prefixes;
    const bool all = info[0].As<v8::Boolean>()->Value();
    // Accepting all devices and giving names or prefixes contradict each other, so the combination
    // is refused instead of letting one of them win.
    if (!texts(info[1].As<v8::Array>(), &names) || !texts(info[2].As<v8::Array>(), &prefixes) ||
        (all && (!names.empty() || !prefixes.empty())))
      return;
    host_->RequestBluetoothDevice(
        all, std::move(names), std::move(prefixes),
        LaterCall<bool, std::string, std::string>(
            info[3].As<v8::Function>(),
            [](v8::Isolate* isolate, v8::Local<v8::Context>, bool found, std::string id, std::string name) {
              return std::vector<v8::Local<v8::Value>>{v8::Boolean::New(isolate, found), Str(isolate, id),
                                                       Str(isolate, name)};
            }));
    info.GetReturnValue().Set(true);
  }
  // webUISend(name, JSON text): a built-in page to its browser end.
  void NativeWebUISend(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Both arguments must be real strings, so no conversion can run page code here. The JSON text
    // is passed on unread.
    if (host_ && info.Length() >= 2 && info[0]->IsString() && info[1]->IsString())
      host_->SendWebUIMessage(Arg(info, 0), Arg(info, 1));
  }
  // frontEndMessage(text): the DevTools front end to its embedder.
  void NativeFrontEndMessage(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() >= 1 && info[0]->IsString()) host_->SendFrontEndMessage(Arg(info, 0));
  }
  // mediaStream(audio type, video type, callback): false when nothing can
  // be asked; else the callback gets (result, [[type, label], ...]) once.
  void NativeMediaStream(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 3 || !info[0]->IsInt32() || !info[1]->IsInt32() ||
        !info[2]->IsFunction())
      return;
    using Tracks = std::vector<std::pair<int32_t, std::string>>;
    // The tracks reach the callback as [type, label] pairs in the host's order. A refusal comes by
    // the same callback through its result number, so script waits for one answer in either case.
    host_->RequestMediaStream(
        info[0].As<v8::Int32>()->Value(), info[1].As<v8::Int32>()->Value(),
        LaterCall<int32_t, Tracks>(
            info[2].As<v8::Function>(),
            [](v8::Isolate* isolate, v8::Local<v8::Context> context, int32_t result, Tracks tracks) {
              v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(tracks.size()));
              for (size_t i = 0; i < tracks.size(); ++i) {
                v8::Local<v8::Array> pair = v8::Array::New(isolate, 2);
                pair->Set(context, 0, v8::Integer::New(isolate, tracks[i].first)).Check();
                pair->Set(context, 1, Str(isolate, tracks[i].second)).Check();
                list->Set(context, static_cast<uint32_t>(i), pair).Check();
              }
              return std::vector<v8::Local<v8::Value>>{v8::Integer::New(isolate, result), list};
            }));
    info.GetReturnValue().Set(true);
  }
  void NativeReadChosenFile(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 1) return;
    // The host is asked by path and decides whether this frame may read it. An empty file gives an
    // empty buffer, which script can tell from the null of a refusal.
    std::optional<std::vector<uint8_t>> bytes = host_->ReadChosenFile(Arg(info, 0));
    if (!bytes) return;
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate_, bytes->size());
    if (!bytes->empty()) std::memcpy(buffer->Data(), bytes->data(), bytes->size());
    info.GetReturnValue().Set(buffer);
  }

  void NativeGetCookie(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Set first, so that a document without a host reads an empty cookie string and not undefined.
    info.GetReturnValue().Set(Str(isolate_, ""));
    if (!host_ || info.Length() < 1) return;
    info.GetReturnValue().Set(Str(isolate_, host_->GetCookies(base::Url(Arg(info, 0)))));
  }
  void NativeSetCookie(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2) return;
    host_->SetCookie(base::Url(Arg(info, 0)), Arg(info, 1));
  }
  // Page strings as they are, lone surrogates included.
  std::u16string Arg16(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
    // The conversion can throw, for a symbol for example. The exception then waits for the calling
    // script while an empty string is returned here. Arg differs in going through UTF-8, which
    // loses lone surrogates.
    v8::Local<v8::String> text;
    if (i >= info.Length() || !info[i]->ToString(isolate_->GetCurrentContext()).ToLocal(&text))
      return {};
    std::u16string out(static_cast<size_t>(text->Length()), u'\0');
    text->Write(isolate_, reinterpret_cast<uint16_t*>(out.data()), 0, text->Length(),
                v8::String::NO_NULL_TERMINATION);
    return out;
  }
  v8::Local<v8::String> Str16(const std::u16string& text) {
    return v8::String::NewFromTwoByte(isolate_, reinterpret_cast<const uint16_t*>(text.data()),
                                      v8::NewStringType::kNormal, static_cast<int>(text.size()))
        .ToLocalChecked();
  }
  // storageOpen(kind, key) -> [name, value, name, value, ...], or null
  // when the browser gave no answer.
  void NativeStorageOpen(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 2 || !info[0]->IsInt32()) return;
    std::vector<std::u16string> keys, values;
    // A key without its value would shift everything behind it in the flat list, so lists of
    // different lengths count as no answer.
    if (!host_->OpenStorageArea(info[0].As<v8::Int32>()->Value(), Arg(info, 1), &keys, &values) ||
        keys.size() != values.size())
      return;
    std::vector<v8::Local<v8::Value>> flat;
    flat.reserve(keys.size() * 2);
    for (size_t i = 0; i < keys.size(); ++i) {
      flat.push_back(Str16(keys[i]));
      flat.push_back(Str16(values[i]));
    }
    info.GetReturnValue().Set(v8::Array::New(isolate_, flat.data(), flat.size()));
  }
  void NativeStorageSet(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 4 || !info[0]->IsInt32()) return;
    // The storage key is taken as UTF-8 text while names and values keep their UTF-16 units, so
    // what the page stored comes back unchanged.
    host_->SetStorageItem(info[0].As<v8::Int32>()->Value(), Arg(info, 1), Arg16(info, 2),
                          Arg16(info, 3));
  }
  void NativeStorageRemove(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 3 || !info[0]->IsInt32()) return;
    host_->RemoveStorageItem(info[0].As<v8::Int32>()->Value(), Arg(info, 1), Arg16(info, 2));
  }
  void NativeStorageClear(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2 || !info[0]->IsInt32()) return;
    host_->ClearStorageArea(info[0].As<v8::Int32>()->Value(), Arg(info, 1));
  }
  // broadcastJoin(key, name), broadcastLeave(key, name): the document holds
  // a channel of that name, or no longer holds any.
  void NativeBroadcastJoin(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The key passed as the first argument is not used; BroadcastKey computes it from the
    // committed origin. The name is noted as the document's own, and UpdateBroadcastHold decides
    // whether the browser needs to hear of it.
    if (!host_ || info.Length() < 2) return;
    const std::u16string name = Arg16(info, 1);
    own_channels_.insert(name);
    UpdateBroadcastHold(name);
  }
  void NativeBroadcastLeave(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2) return;
    const std::u16string name = Arg16(info, 1);
    own_channels_.erase(name);
    UpdateBroadcastHold(name);
  }

  // The key the browser holds the document's channels under, from the URL
  // it committed as it computes it (every file page shares one); nothing
  // for an opaque origin, whose channels hear only the document's own
  // workers.
  // The document's key as the browser computes it, from the origin it
  // committed (an about:blank or srcdoc document's is its creator's).
  std::optional<std::string> BroadcastKey() const {
    // File pages come first, as they have no tuple origin yet share one fixed key. The committed
    // origin is used and not url_, so a same-document navigation does not move the document to
    // another key.
    if (origin_url_.SchemeIsFile()) return std::string(kFileStorageKey);
    if (origin_url_.SchemeIs("blob")) return std::nullopt;
    std::string origin = engine_urls::OriginOf(origin_url_);
    if (origin == "null") return std::nullopt;
    return origin;
  }

  // The document is in the browser's channel `name` while it or one of its
  // workers holds one.
  void UpdateBroadcastHold(const std::u16string& name) {
    // The browser is told just of changes of the whole document. If the page joins "a", then a
    // worker joins it and the page leaves, one join has been sent and nothing more; the leave
    // follows when the worker lets go too.
    const bool held = own_channels_.count(name) || worker_channels_.count(name);
    if (held == static_cast<bool>(joined_channels_.count(name))) return;
    std::optional<std::string> key = BroadcastKey();
    if (held) {
      // The name is noted even when there is no key and nothing is sent. The later leave then
      // finds the state it expects.
      joined_channels_.insert(name);
      if (key) host_->JoinBroadcastChannel(*key, name);
    } else {
      joined_channels_.erase(name);
      if (key) host_->LeaveBroadcastChannel(*key, name);
    }
  }

  // PageWorkersHost: the channels of the document's workers.
  void WorkersBroadcastHeld(const std::u16string& name, bool held) override {
    // The flag speaks for the document's workers together, so a single set entry per name is
    // enough and no count is kept.
    if (!host_) return;
    if (held)
      worker_channels_.insert(name);
    else
      worker_channels_.erase(name);
    UpdateBroadcastHold(name);
  }
  void ReadOtherRendererBlob(const std::string& url,
                             base::OnceCallback<void(std::optional<engine_urls::BlobUrlEntry>)> done) override {
    // Runs `done` before returning, as the browser's answer is at hand by then.
    std::move(done).Run(ReadSharedBlob(url));
  }
  void WorkersBlobUrl(const std::string& url, const std::string& type, const std::string& bytes,
                      bool made) override {
    std::optional<std::string> shared = SharedBlobOrigin();
    if (!shared || url.size() > kMaxBlobUrlBytes ||
        !base::StartsWith(url, "blob:" + *shared + "/", base::CompareCase::SENSITIVE))
      return;
    // Just blob URLs of the document's own origin get this far. For a revocation the type and
    // bytes are not used.
    if (made)
      host_->RegisterBlobUrl(*shared, url, type, bytes);
    else
      host_->RevokeBlobUrl(*shared, url);
  }
  void WorkersBroadcastPost(const std::u16string& name, const std::vector<uint8_t>& message) override {
    if (!host_) return;
    // Goes out to the browser, then to the document's own channels. The registry has served the
    // other workers already, so they are not told again here.
    if (std::optional<std::string> key = BroadcastKey()) host_->PostBroadcastMessage(*key, name, message);
    DeliverToOwnChannels(name, message);
  }
  // broadcastPost(key, name, value): the value serialised as postMessage
  // does (throwing DataCloneError, or RangeError past what the browser
  // takes), to the other contexts of the origin.
  void NativeBroadcastPost(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 3) return;
    ipc::CloneableMessage message;
    // On failure the clone error is pending in the page's context and returning lets it through to
    // the caller of postMessage.
    if (!SerializePageValue(isolate_, info[2], v8::Undefined(isolate_), &message)) return;
    if (message.encoded_message.size() > kMaxBroadcastMessageBytes) {
      isolate_->ThrowException(
          v8::Exception::RangeError(Str(isolate_, ipc::kMessageTooLargeError)));
      return;
    }
    const std::u16string name = Arg16(info, 1);
    std::vector<uint8_t> bytes(message.encoded_message.begin(), message.encoded_message.end());
    // The document's workers are served directly and do not depend on the key, so channels between
    // a page with an opaque origin and its workers still work. The document's own channels are not
    // called from here.
    if (workers_) workers_->DeliverBroadcast(name, bytes);
    if (std::optional<std::string> key = BroadcastKey()) host_->PostBroadcastMessage(*key, name, std::move(bytes));
  }
  // The strings of a page array, as they are; false when it is not an
  // array of strings.
  bool Strings16(v8::Local<v8::Value> value, std::vector<std::u16string>* out) {
    // Stricter than the reader of the same name for popup lists: one item that is no string fails
    // the whole list, since these are database keys and values and none may be replaced by an
    // empty text. On false, `out` may be partly filled.
    if (!value->IsArray()) return false;
    v8::Local<v8::Context> context = isolate_->GetCurrentContext();
    v8::Local<v8::Array> list = value.As<v8::Array>();
    out->reserve(list->Length());
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> entry;
      if (!list->Get(context, i).ToLocal(&entry) || !entry->IsString()) return false;
      v8::Local<v8::String> text = entry.As<v8::String>();
      std::u16string s(static_cast<size_t>(text->Length()), u'\0');
      text->Write(isolate_, reinterpret_cast<uint16_t*>(s.data()), 0, text->Length(),
                  v8::String::NO_NULL_TERMINATION);
      out->push_back(std::move(s));
    }
    return true;
  }
  v8::Local<v8::Array> Array16(const std::vector<std::u16string>& items) {
    std::vector<v8::Local<v8::Value>> values;
    values.reserve(items.size());
    for (const std::u16string& item : items) values.push_back(Str16(item));
    return v8::Array::New(isolate_, values.data(), values.size());
  }
  // idbOpen(key, name) -> [version, schema, stores, keys, values] (version
  // 0: no such database), or null when the browser gave no answer.
  void NativeIndexedDBOpen(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 2) return;
    DocumentHost::StoredIndexedDB db;
    // The three lists describe one record per index, so unequal lengths make the answer unusable
    // and script gets null, as if there had been none.
    if (!host_->OpenIndexedDB(Arg(info, 0), Arg16(info, 1), &db) ||
        db.stores.size() != db.keys.size() || db.keys.size() != db.values.size())
      return;
    v8::Local<v8::Value> parts[] = {
        v8::Number::New(isolate_, db.found ? static_cast<double>(db.version) : 0),
        Str16(db.schema), Array16(db.stores), Array16(db.keys), Array16(db.values)};
    info.GetReturnValue().Set(v8::Array::New(isolate_, parts, std::size(parts)));
  }
  // idbCommit(key, name, version, whole, schema, cleared, stores, keys,
  // values, removedStores, removedKeys) -> [generation before, after] once
  // written, else false.
  void NativeIndexedDBCommit(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 11 || !info[2]->IsNumber()) return;
    DocumentHost::IndexedDBChanges changes;
    changes.version = static_cast<int64_t>(info[2].As<v8::Number>()->Value());
    changes.whole = info[3]->IsTrue();
    changes.schema = Arg16(info, 4);
    // The version must be at least 1, since 0 means "no such database" in idbOpen's answer. One
    // malformed list stops the commit before the host hears of it, so no part of it is written.
    if (changes.version < 1 || !Strings16(info[5], &changes.cleared) ||
        !Strings16(info[6], &changes.stores) || !Strings16(info[7], &changes.keys) ||
        !Strings16(info[8], &changes.values) || !Strings16(info[9], &changes.removed_stores) ||
        !Strings16(info[10], &changes.removed_keys))
      return;
    std::pair<int64_t, int64_t> generations;
    if (!host_->CommitIndexedDB(Arg(info, 0), Arg16(info, 1), std::move(changes), &generations))
      return;
    // The two generation numbers let script see whether its copy was the latest when it wrote: if
    // the first is not the one it knew, somebody else has written in between.
    v8::Local<v8::Value> parts[] = {v8::Number::New(isolate_, static_cast<double>(generations.first)),
                                    v8::Number::New(isolate_, static_cast<double>(generations.second))};
    info.GetReturnValue().Set(v8::Array::New(isolate_, parts, std::size(parts)));
  }
  // An id the page engine passes back (a positive integer), else 0.
  static int64_t IdArg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
    // The range is tested before the value is cast, because converting a double that does not fit
    // in 64 bits is undefined. 2.5 casts to 2, differs from itself and gives 0, and a missing
    // argument gives 0 as well.
    if (info.Length() <= i || !info[i]->IsNumber()) return 0;
    const double v = info[i].As<v8::Number>()->Value();
    return v >= 1 && v <= 9007199254740991.0 && v == static_cast<double>(static_cast<int64_t>(v))
               ? static_cast<int64_t>(v)
               : 0;
  }
  // idbTurn(key, name) -> [ticket, granted] or null.
  void NativeIndexedDBTurn(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 2) return;
    int64_t ticket = 0;
    bool granted = false;
    // The ticket names the turn and is given back through idbRelease. When `granted` is false the
    // turn is still to come, and script has to wait for an event before it uses the database.
    if (!host_->AcquireIndexedDBTurn(Arg(info, 0), Arg16(info, 1), &ticket, &granted)) return;
    v8::Local<v8::Value> parts[] = {v8::Number::New(isolate_, static_cast<double>(ticket)),
                                    v8::Boolean::New(isolate_, granted)};
    info.GetReturnValue().Set(v8::Array::New(isolate_, parts, std::size(parts)));
  }
  void NativeIndexedDBRelease(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_) host_->ReleaseIndexedDBTurn(IdArg(info, 0));
  }
  // idbConnect(connect, key, name) -> [connection (0: none asked), peers]
  // or null.
  void NativeIndexedDBConnect(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 3) return;
    int64_t connection = 0;
    std::vector<int64_t> peers;
    // The peers are the ids of other connections, as numbers. The first argument decides whether a
    // connection is made; without one the answer can still list the peers.
    if (!host_->ConnectIndexedDB(info[0]->IsTrue(), Arg(info, 1), Arg16(info, 2), &connection, &peers))
      return;
    std::vector<v8::Local<v8::Value>> ids;
    for (int64_t id : peers) ids.push_back(v8::Number::New(isolate_, static_cast<double>(id)));
    v8::Local<v8::Value> parts[] = {v8::Number::New(isolate_, static_cast<double>(connection)),
                                    v8::Array::New(isolate_, ids.data(), ids.size())};
    info.GetReturnValue().Set(v8::Array::New(isolate_, parts, std::size(parts)));
  }
  // idbChanged(closed, connection).
  void NativeIndexedDBChanged(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() >= 2) host_->IndexedDBConnectionChanged(info[0]->IsTrue(), IdArg(info, 1));
  }
  // idbVersionChange(key, name, connection, oldVersion, newVersion (0: none)).
  void NativeIndexedDBVersionChange(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The two versions are tested to be numbers before the cast, while the connection goes through
    // IdArg and becomes 0 if it is none.
    if (!host_ || info.Length() < 5 || !info[3]->IsNumber() || !info[4]->IsNumber()) return;
    host_->SendIndexedDBVersionChange(Arg(info, 0), Arg16(info, 1), IdArg(info, 2),
                                      static_cast<int64_t>(info[3].As<v8::Number>()->Value()),
                                      static_cast<int64_t>(info[4].As<v8::Number>()->Value()));
  }
  // idbRefresh(key, name, generation) -> [generation, version, whole,
  // found, schema, kinds, stores, keys, values] or null.
  void NativeIndexedDBRefresh(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 3) return;
    // Anything but a number of at least 1 becomes 0, which stands for knowing no generation.
    const int64_t known = info[2]->IsNumber() && info[2].As<v8::Number>()->Value() >= 1
                              ? IdArg(info, 2) : 0;
    DocumentHost::IndexedDBRefresh r;
    // The kinds hold one character per entry, so their number has to match the entries. A whole
    // copy needs none, because its entries are simply the content, and is excused from that test.
    if (!host_->RefreshIndexedDB(Arg(info, 0), Arg16(info, 1), known, &r) ||
        r.stores.size() != r.keys.size() || r.keys.size() != r.values.size() ||
        (!r.whole && r.kinds.size() != r.stores.size()))
      return;
    v8::Local<v8::Value> parts[] = {
        v8::Number::New(isolate_, static_cast<double>(r.generation)),
        v8::Number::New(isolate_, static_cast<double>(r.version)),
        v8::Boolean::New(isolate_, r.whole), v8::Boolean::New(isolate_, r.found),
        Str16(r.schema), Str16(r.kinds), Array16(r.stores), Array16(r.keys), Array16(r.values)};
    info.GetReturnValue().Set(v8::Array::New(isolate_, parts, std::size(parts)));
  }
  // idbList(key) -> [[name, version], ...] or null.
  void NativeIndexedDBList(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 1) return;
    std::vector<std::pair<std::u16string, int64_t>> found;
    // Null means that the browser gave no answer, while an empty array says that there are no
    // databases; script must not mix up the two.
    if (!host_->ListIndexedDB(Arg(info, 0), &found)) return;
    std::vector<v8::Local<v8::Value>> rows;
    for (const auto& [name, version] : found) {
      v8::Local<v8::Value> row[] = {Str16(name), v8::Number::New(isolate_, static_cast<double>(version))};
      rows.push_back(v8::Array::New(isolate_, row, std::size(row)));
    }
    info.GetReturnValue().Set(v8::Array::New(isolate_, rows.data(), rows.size()));
  }
  void NativeIndexedDBDelete(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(false);
    if (!host_ || info.Length() < 2) return;
    // False covers a refused deletion and a missing host alike.
    info.GetReturnValue().Set(host_->DeleteIndexedDB(Arg(info, 0), Arg16(info, 1)));
  }
  void NativeOpenWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetNull();
    if (!host_ || info.Length() < 3) return;
    v8::Local<v8::Object> window;
    // Null is what the page sees when no window was made. A window of another origin is returned
    // too, and what may be read of it is then decided by the access checks further down.
    if (host_->OpenWindow(Arg(info, 0), Arg(info, 1), Arg(info, 2)).ToLocal(&window))
      info.GetReturnValue().Set(window);
  }
  void NativeCloseWindow(const v8::FunctionCallbackInfo<v8::Value>&) {
    if (host_) host_->CloseWindow();
  }
  void NativeBeforeUnloadHandlers(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() >= 1) host_->BeforeUnloadHandlersChanged(info[0]->IsTrue());
  }
  void NativeFullscreen(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (host_ && info.Length() >= 1) host_->FullscreenRequested(info[0]->IsTrue());
  }
  void NativeSameDocument(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!host_ || info.Length() < 2) return;
    base::Url url(Arg(info, 0));
    // Only the URL changes. The committed origin and origin_url_ stay as they were, so storage
    // keys, channels and blob URLs keep working across the navigation.
    url_ = url;
    host_->DidNavigateSameDocument(url, info[1]->IsTrue());
  }

  struct Rejection {
    // The promise is what OnReject compares when a handler is added late, so an entry can be found
    // and removed.
    v8::Global<v8::Promise> promise;
    v8::Global<v8::Value> reason;
    int32_t line = 0;
    std::string source;
  };

  v8::Isolate* isolate_;
  // A strong handle: the context lives at least as long as the engine, also after Shutdown.
  v8::Global<v8::Context> context_;
  // Not owned. Null after Shutdown, and the test for that is how most of the methods here decide
  // whether the document is still there.
  DocumentHost* host_;
  base::Url url_;
  // What the document's origin-keyed state (channels) is keyed by.
  base::Url origin_url_;
  // Fixed once the document has begun.
  DocumentSettings settings_;
  // Set by the first Begin whether or not it succeeds, so a start that failed is not tried again.
  bool begun_ = false;
  // The committed body and its type, for saving the page as it was loaded.
  bool body_loaded_ = false;
  std::string loaded_body_;
  std::string loaded_mime_type_;
  // The page state, handed to the script side when the document begins.
  bool focused_ = false;
  bool visible_ = true;
  bool fullscreen_ = false;
  ViewGeometry geometry_;
  double refresh_rate_ = 0;
  // May be null when they could not be installed; uses of it test for that.
  std::unique_ptr<PageNatives> natives_;
  // After the natives: the workers call into them until shut down.
  std::unique_ptr<PageWorkers> workers_;
  // Broadcast channel names the document's script holds, those its workers
  // hold, and those the browser was told of.
  std::set<std::u16string> own_channels_, worker_channels_, joined_channels_;
  // The object the engine script ended with. It is needed for its `start`; all later calls go
  // through handle_.
  v8::Global<v8::Object> exports_;
  // What `start` returned: the script side of this one document. Empty before Begin, after a
  // failed start and after Shutdown.
  v8::Global<v8::Object> handle_;
  // An entry keeps its load alive, and removing it ends the load.
  std::map<int, std::unique_ptr<engine_internal::PendingLoad>> loads_;
  // Loads whose body script reads as it comes (fetchStream).
  std::map<int, std::unique_ptr<engine_internal::PendingLoad>> streams_;
  std::map<int, std::unique_ptr<engine_internal::PageWebSocket>> web_sockets_;
  int next_web_socket_ = 1;
  int next_load_ = 0;
  // Keyed by module key. Entries are not removed before Shutdown, so a module runs once per
  // document and a failed one stays failed.
  std::map<std::string, ModuleRecord> modules_;
  // What the document's import maps say, merged.
  engine_urls::ImportMap import_map_;
  // The origin the browser committed the document with.
  std::string origin_;
  // The keys of the compiled modules by their identity hash.
  std::multimap<int, std::string> module_keys_;
  // URLs asked for and not answered yet. Between this set and modules_ a URL is fetched at most
  // once.
  std::set<std::string> fetching_;
  std::vector<std::shared_ptr<ModuleJob>> module_jobs_;
  bool running_module_jobs_ = false;
  bool module_jobs_changed_ = false;
  std::vector<Rejection> rejections_;
  // Copies of an image at a point waiting for its bytes, by number.
  int32_t next_copy_ = 0;
  std::map<int32_t, base::OnceCallback<void(std::vector<uint8_t>)>> copies_;
  static constexpr int32_t kCustomCursorType = 45;
  bool rejection_task_posted_ = false;
  bool reporting_rejections_ = false;
  bool content_loaded_ = false;
  bool loaded_ = false;
  bool code_cache_rejected_ = false;
  // Below 2^53, so a script number carries it exactly.
  const uint64_t serial_ = ++g_next_engine_serial;
  // Declared last, so it is destroyed first and no weak pointer can reach members that are already
  // gone.
  base::WeakPtrFactory<HappyDocumentEngine> weak_factory_;
};

// ---- Windows of other origins ---------------------------------------------

// V8 lets a context reach a window of its own or of a context that holds
// the very same token (the frame sets an origin's token as an internalized
// string, so one origin's contexts hold the same one); only other accesses
// ask here, and they are refused. (The accessing context V8 hands over may
// be a function's context, whose token must not be read.)
bool RefuseOtherSecurityToken(v8::Local<v8::Context>, v8::Local<v8::Object>, v8::Local<v8::Value>) {
  // The answer does not depend on the arguments. Reaching this function at all means that the
  // tokens differ, so there is nothing left to decide.
  return false;
}

// A refused access throws, in the context that tried it, that context's own
// SecurityError (its DOMException when the document has one).
void ThrowSecurityErrorIn(v8::Isolate* isolate) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> message = Str(isolate, kCrossOriginAccessError);
  v8::Local<v8::Value> error;
  // The DOMException is looked up on the calling context's global, which page code may have
  // changed. The TryCatch swallows what that lookup or the constructor throws, so it can't take
  // the place of the SecurityError.
  if (!context.IsEmpty()) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> constructor;
    v8::Local<v8::Object> made;
    v8::Local<v8::Value> args[] = {message, Str(isolate, kSecurityErrorName)};
    if (context->Global()->Get(context, Str(isolate, "DOMException")).ToLocal(&constructor) &&
        constructor->IsFunction() &&
        constructor.As<v8::Function>()->NewInstance(context, 2, args).ToLocal(&made)) {
      error = made;
    }
  }
  // A plain Error with the name "SecurityError" stands in when no DOMException could be made, so
  // script that tests the name works in both cases.
  if (error.IsEmpty()) {
    error = v8::Exception::Error(message);
    if (!context.IsEmpty())
      error.As<v8::Object>()->Set(context, Str(isolate, "name"), Str(isolate, kSecurityErrorName)).Check();
  }
  isolate->ThrowException(error);
}

void ThrowSecurityError(v8::Local<v8::Object> target, v8::AccessType, v8::Local<v8::Value>) {
  ThrowSecurityErrorIn(target->GetIsolate());
}

// Not owned, and null until SetCrossOriginWindowDelegate is called. The functions below test it,
// because a window can be touched before that.
CrossOriginWindowDelegate* g_cross_origin_delegate = nullptr;

// The members a window of another origin still offers, by name.
enum class CrossOriginMember {
  kNone, kClosed, kClose, kFocus, kBlur, kPostMessage, kLocation, kFrames, kLength, kOpener,
  kParent, kTop, kSelf, kWindow, kThen,
};

CrossOriginMember MemberOf(v8::Isolate* isolate, v8::Local<v8::Name> property) {
  // Symbols belong to no member on the list. The names are compared exactly, so "Close" is not
  // "close".
  if (!property->IsString()) return CrossOriginMember::kNone;
  static constexpr std::pair<std::string_view, CrossOriginMember> kMembers[] = {
      {"closed", CrossOriginMember::kClosed},   {"close", CrossOriginMember::kClose},
      {"focus", CrossOriginMember::kFocus},     {"blur", CrossOriginMember::kBlur},
      {"postMessage", CrossOriginMember::kPostMessage},
      {"location", CrossOriginMember::kLocation}, {"frames", CrossOriginMember::kFrames},
      {"length", CrossOriginMember::kLength},   {"opener", CrossOriginMember::kOpener},
      {"parent", CrossOriginMember::kParent},   {"top", CrossOriginMember::kTop},
      {"self", CrossOriginMember::kSelf},       {"window", CrossOriginMember::kWindow},
      // Read by promise resolution: undefined, so that such a window can be
      // a promise's value.
      {"then", CrossOriginMember::kThen},
  };
  const std::string name = ToUtf8(isolate, property);
  for (const auto& [text, member] : kMembers)
    if (name == text) return member;
  return CrossOriginMember::kNone;
}

// The window a cross-origin member function was called on, as the caller's
// `this` (one of no frame does nothing); throws a TypeError for a call
// without an object.
bool WindowReceiver(const v8::FunctionCallbackInfo<v8::Value>& info, v8::Local<v8::Object>* window) {
  v8::Isolate* isolate = info.GetIsolate();
  // A call without a delegate is refused in the same way as one on a wrong receiver. Whether the
  // object really is a frame's window is left to the delegate.
  if (!info.This()->IsObject() || !g_cross_origin_delegate) {
    isolate->ThrowException(v8::Exception::TypeError(Str(isolate, binding::kIllegalInvocation)));
    return false;
  }
  *window = info.This();
  return true;
}

void CrossOriginClose(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> window;
  if (WindowReceiver(info, &window)) g_cross_origin_delegate->CloseWindow(window);
}

// Focus and blur are the browser's to give; a page of another origin asks
// for nothing here.
void CrossOriginFocusOrBlur(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> window;
  (void)WindowReceiver(info, &window);
}

// postMessage(message, targetOrigin, [transfer]) or postMessage(message,
// {targetOrigin, transfer}): a structured clone of the message, written in
// the caller's context and read in the target's when it arrives.
void CrossOriginPostMessage(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> window;
  if (!WindowReceiver(info, &window)) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(Str(isolate, kPostMessageArgumentsError)));
    return;
  }
  // Both later arguments are optional and start as undefined. The second is an origin or an
  // options object; in the second case `transfer` and the origin are read from it, and a getter
  // that throws ends the call with its exception.
  v8::Local<v8::Value> target_origin = info.Length() > 1 ? info[1] : v8::Undefined(isolate).As<v8::Value>();
  v8::Local<v8::Value> transfer = info.Length() > 2 ? info[2] : v8::Undefined(isolate).As<v8::Value>();
  if (target_origin->IsObject() && !target_origin->IsString()) {
    v8::Local<v8::Object> options = target_origin.As<v8::Object>();
    if (!options->Get(context, Str(isolate, "transfer")).ToLocal(&transfer) ||
        !options->Get(context, Str(isolate, "targetOrigin")).ToLocal(&target_origin))
      return;
    // Options without a target origin mean "/", the sender's own origin. Given as a plain second
    // argument, undefined is not replaced and goes through the conversion to text below.
    if (target_origin->IsUndefined()) target_origin = Str(isolate, "/");
  }
  v8::Local<v8::String> origin_text;
  if (!target_origin->ToString(context).ToLocal(&origin_text)) return;
  std::string origin = ToUtf8(isolate, origin_text);
  // "*" and "/" are passed on as they stand for the delegate to interpret. Other text must be a
  // URL, of which only scheme, host and port are kept, so a path in it has no effect; a URL
  // without a host becomes "null".
  if (origin != "*" && origin != "/") {
    base::Url url(origin);
    if (!url.is_valid()) {
      ThrowDOMException(isolate, kSyntaxErrorName, kPostMessageOriginError);
      return;
    }
    origin = !url.has_authority() || url.host().empty()
                 ? std::string("null")
                 : url.scheme() + "://" + url.host() + (url.port().empty() ? "" : ":" + url.port());
  }
  ipc::CloneableMessage message;
  // Written before the delegate is asked, so a message that can't be cloned throws in the calling
  // page and nothing is sent.
  if (!SerializePageValue(isolate, info[0], transfer, &message)) return;
  g_cross_origin_delegate->PostMessageToWindow(window, context, std::move(message), origin);
}

v8::Local<v8::Function> MemberFunction(v8::Isolate* isolate, CrossOriginMember member) {
  // One function per member and calling context, as the template gives it.
  static auto* templates = new std::map<std::pair<v8::Isolate*, int>, v8::Eternal<v8::FunctionTemplate>>();
  // Keyed by member and isolate. Asking the same template again in the same context gives the same
  // function, so `w.close === w.close` holds for a page.
  const auto key = std::make_pair(isolate, static_cast<int>(member));
  auto it = templates->find(key);
  if (it == templates->end()) {
    v8::FunctionCallback callback = &CrossOriginFocusOrBlur;
    // What script sees as the function's length: postMessage has 1 and the others 0. Focus and
    // blur share the callback that does nothing.
    int length = 0;
    if (member == CrossOriginMember::kClose) callback = &CrossOriginClose;
    if (member == CrossOriginMember::kPostMessage) {
      callback = &CrossOriginPostMessage;
      length = 1;
    }
    v8::Local<v8::FunctionTemplate> made =
        v8::FunctionTemplate::New(isolate, callback, {}, {}, length, v8::ConstructorBehavior::kThrow);
    it = templates->emplace(key, v8::Eternal<v8::FunctionTemplate>(isolate, made)).first;
  }
  v8::Local<v8::Function> function;
  if (!it->second.Get(isolate)->GetFunction(isolate->GetCurrentContext()).ToLocal(&function)) return {};
  return function;
}

// Sends `window`'s frame to `value` (a URL read against the caller's
// document); a javascript: URL would run the caller's text in the other
// origin's document, and does nothing.
void NavigateWindow(v8::Isolate* isolate, v8::Local<v8::Object> window, v8::Local<v8::Value> value,
                    bool replace) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> text;
  // Converting the value can run page code and throw; the exception then goes to the page and no
  // navigation starts.
  if (!value->ToString(context).ToLocal(&text) || !g_cross_origin_delegate) return;
  g_cross_origin_delegate->NavigateWindow(window, context, ToUtf8(isolate, text), replace);
}

// The location of a window of another origin: replace(url) and an href
// that may be set, nothing else. It keeps its window in field 0.
v8::Local<v8::Object> LocationWindow(v8::Local<v8::Object> location) {
  // The field is filled by CrossOriginLocation right after the object is made.
  // CrossOriginLocationReplace tests it first, as its `this` can be any object.
  return location->GetInternalField(0).As<v8::Object>();
}

void CrossOriginLocationReplace(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // A page can take `replace` off the location and call it on something else. A plain object has
  // no internal fields and ends here with a TypeError, before the field is read.
  if (!info.This()->IsObject() || info.This()->InternalFieldCount() < 1 ||
      !info.This()->GetInternalField(0)->IsObject()) {
    isolate->ThrowException(v8::Exception::TypeError(Str(isolate, binding::kIllegalInvocation)));
    return;
  }
  NavigateWindow(isolate, LocationWindow(info.This()),
                 info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>(), true);
}

void CrossOriginLocationGet(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Symbols are left unanswered, so V8 goes on with the ordinary lookup on the object instead of
  // throwing.
  if (property->IsSymbol()) return;
  const std::string name = ToUtf8(isolate, property);
  // Undefined makes the location a plain value for promises, which look for a `then`. Throwing
  // here would break a promise that is resolved with such a location.
  if (name == "then") {
    info.GetReturnValue().SetUndefined();
    return;
  }
  if (name == "replace") {
    // Kept per isolate for the life of the process, so the function stays the same within one
    // calling context.
    static auto* replace = new std::map<v8::Isolate*, v8::Eternal<v8::FunctionTemplate>>();
    auto it = replace->find(isolate);
    if (it == replace->end()) {
      it = replace
               ->emplace(isolate, v8::Eternal<v8::FunctionTemplate>(
                                      isolate, v8::FunctionTemplate::New(
                                                   isolate, &CrossOriginLocationReplace, {}, {}, 1,
                                                   v8::ConstructorBehavior::kThrow)))
               .first;
    }
    v8::Local<v8::Function> function;
    if (it->second.Get(isolate)->GetFunction(isolate->GetCurrentContext()).ToLocal(&function))
      info.GetReturnValue().Set(function);
    return;
  }
  // Reading `href` ends here too: another origin may set where the window goes and may not learn
  // where it is.
  ThrowSecurityErrorIn(isolate);
}

void CrossOriginLocationSet(v8::Local<v8::Name> property, v8::Local<v8::Value> value,
                            const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (property->IsString() && ToUtf8(isolate, property) == "href") {
    NavigateWindow(isolate, LocationWindow(info.Holder()), value, false);
    // Setting a return value tells V8 that the write was dealt with. Without it V8 would go on and
    // store the property on the object itself.
    info.GetReturnValue().Set(value);
    return;
  }
  ThrowSecurityErrorIn(isolate);
}

// Everything else of such a location is refused alike.
void CrossOriginLocationRefuse(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Boolean>& info) {
  ThrowSecurityErrorIn(info.GetIsolate());
}
void CrossOriginLocationDefine(v8::Local<v8::Name>, const v8::PropertyDescriptor&,
                               const v8::PropertyCallbackInfo<v8::Value>& info) {
  ThrowSecurityErrorIn(info.GetIsolate());
}
void CrossOriginLocationKeys(const v8::PropertyCallbackInfo<v8::Array>& info) {
  // An empty list instead of an exception, so enumerating such a location finds nothing.
  info.GetReturnValue().Set(v8::Array::New(info.GetIsolate()));
}

v8::MaybeLocal<v8::Object> CrossOriginLocation(v8::Isolate* isolate, v8::Local<v8::Object> window) {
  static auto* templates = new std::map<v8::Isolate*, v8::Eternal<v8::ObjectTemplate>>();
  auto it = templates->find(isolate);
  if (it == templates->end()) {
    v8::Local<v8::ObjectTemplate> location = v8::ObjectTemplate::New(isolate);
    // The room for the window has to be declared on the template before an instance is made, since
    // an object's internal fields can't be added later.
    location->SetInternalFieldCount(1);
    location->SetHandler(v8::NamedPropertyHandlerConfiguration(
        &CrossOriginLocationGet, &CrossOriginLocationSet, nullptr, &CrossOriginLocationRefuse,
        &CrossOriginLocationKeys, &CrossOriginLocationDefine, nullptr, {},
        v8::PropertyHandlerFlags::kNone));
    it = templates->emplace(isolate, v8::Eternal<v8::ObjectTemplate>(isolate, location)).first;
  }
  v8::Local<v8::Object> made;
  // A new object for each read, made in the calling context. Two reads of the same window's
  // location are therefore not equal.
  if (!it->second.Get(isolate)->NewInstance(isolate->GetCurrentContext()).ToLocal(&made)) return {};
  made->SetInternalField(0, window);
  return made;
}

// Reading a member of a window of another origin (V8 asks here once its
// access check refused): the members on the list answer, anything else is
// left to the failed-access handler, which throws.
void CrossOriginWindowGet(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> window = info.Holder();
  CrossOriginWindowDelegate* delegate = g_cross_origin_delegate;
  const CrossOriginMember member = MemberOf(isolate, property);
  // Returning without a value is what sends V8 on to ThrowSecurityError. It is used for names off
  // the list and when no delegate is set.
  if (member == CrossOriginMember::kNone || !delegate) return;
  // A missing relation, such as a window without an opener, is null for the page and not an error.
  auto set_window = [&](v8::MaybeLocal<v8::Object> other) {
    v8::Local<v8::Object> found;
    if (other.ToLocal(&found))
      info.GetReturnValue().Set(found);
    else
      info.GetReturnValue().SetNull();
  };
  switch (member) {
    case CrossOriginMember::kClosed:
      info.GetReturnValue().Set(delegate->IsWindowClosed(window));
      return;
    case CrossOriginMember::kClose:
    case CrossOriginMember::kFocus:
    case CrossOriginMember::kBlur:
    case CrossOriginMember::kPostMessage: {
      v8::Local<v8::Function> function = MemberFunction(isolate, member);
      if (!function.IsEmpty()) info.GetReturnValue().Set(function);
      return;
    }
    case CrossOriginMember::kLocation: {
      v8::Local<v8::Object> location;
      // A closed window has no frame to navigate, so its location is null.
      if (delegate->IsWindowClosed(window))
        info.GetReturnValue().SetNull();
      else if (CrossOriginLocation(isolate, window).ToLocal(&location))
        info.GetReturnValue().Set(location);
      return;
    }
    case CrossOriginMember::kFrames:
    case CrossOriginMember::kSelf:
    case CrossOriginMember::kWindow:
      // The three names all lead back to the window that was asked, which is still guarded, so
      // nothing more can be reached through them.
      info.GetReturnValue().Set(window);
      return;
    case CrossOriginMember::kLength:
      info.GetReturnValue().Set(delegate->ChildWindowCount(window));
      return;
    case CrossOriginMember::kOpener:
      set_window(delegate->OpenerWindow(window));
      return;
    case CrossOriginMember::kParent:
      set_window(delegate->ParentWindow(window));
      return;
    case CrossOriginMember::kTop:
      set_window(delegate->TopWindow(window));
      return;
    case CrossOriginMember::kThen:
      info.GetReturnValue().SetUndefined();
      return;
    case CrossOriginMember::kNone:
      return;
  }
}

// Only the location may be set (which navigates the window's frame); V8
// takes a setter that does not answer for a quiet refusal, so every other
// name throws here.
void CrossOriginWindowSet(v8::Local<v8::Name> property, v8::Local<v8::Value> value,
                          const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Names that can be read, such as `closed` or `opener`, are refused here like unknown ones.
  if (MemberOf(isolate, property) != CrossOriginMember::kLocation) {
    ThrowSecurityErrorIn(isolate);
    return;
  }
  NavigateWindow(isolate, info.Holder(), value, false);
  info.GetReturnValue().Set(value);
}

// `name in window` for the members on the list.
void CrossOriginWindowQuery(v8::Local<v8::Name> property, const v8::PropertyCallbackInfo<v8::Integer>& info) {
  const CrossOriginMember member = MemberOf(info.GetIsolate(), property);
  // `then` is left out although it can be read: it is there for promises alone and must not look
  // like a member that exists. The value returned marks the others as not enumerable.
  if (member == CrossOriginMember::kNone || member == CrossOriginMember::kThen) return;
  info.GetReturnValue().Set(static_cast<int32_t>(v8::DontEnum));
}

// window[i]: its frame's child windows, in document order; nothing may be
// set by index.
void CrossOriginWindowIndexed(uint32_t index, const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> child;
  // An index past the last child leaves the value unset, and V8 then treats the access as refused.
  if (g_cross_origin_delegate &&
      g_cross_origin_delegate->ChildWindow(info.Holder(), index).ToLocal(&child))
    info.GetReturnValue().Set(child);
}

void CrossOriginWindowIndexedSet(uint32_t, v8::Local<v8::Value>,
                                 const v8::PropertyCallbackInfo<v8::Value>& info) {
  ThrowSecurityErrorIn(info.GetIsolate());
}

// One window template per isolate (a renderer has one isolate), kept for
// the isolate's life.
// A document context deserialised ahead, per isolate (at most one).
std::map<v8::Isolate*, v8::Global<v8::Context>>& PreparedContexts() {
  // Filled by PrepareDocumentContext and emptied by NewDocumentContext, which hands each prepared
  // context to one document.
  static auto* contexts = new std::map<v8::Isolate*, v8::Global<v8::Context>>();
  return *contexts;
}

std::map<v8::Isolate*, v8::Eternal<v8::ObjectTemplate>>& GuardedWindowTemplates() {
  // Filled from one of two sides: GuardedWindowTemplate makes the template, or
  // TakeBackSnapshotTemplates brings back the one stored in the snapshot. The second must come
  // first on an isolate that uses the snapshot.
  static auto* templates = new std::map<v8::Isolate*, v8::Eternal<v8::ObjectTemplate>>();
  return *templates;
}

v8::Local<v8::ObjectTemplate> GuardedWindowTemplate(v8::Isolate* isolate) {
  auto* templates = &GuardedWindowTemplates();
  auto it = templates->find(isolate);
  if (it != templates->end()) return it->second.Get(isolate);
  v8::Local<v8::ObjectTemplate> window = v8::ObjectTemplate::New(isolate);
  // The first argument decides on accesses from another token, and the two handler sets answer
  // what is still offered after a refusal. These callbacks are addresses inside the snapshot, so
  // one added here also belongs in AppendDocumentEngineReferences.
  window->SetAccessCheckCallbackAndHandler(
      &RefuseOtherSecurityToken,
      v8::NamedPropertyHandlerConfiguration(&CrossOriginWindowGet, &CrossOriginWindowSet,
                                            &CrossOriginWindowQuery),
      v8::IndexedPropertyHandlerConfiguration(&CrossOriginWindowIndexed, &CrossOriginWindowIndexedSet),
      {});
  // Belongs to the isolate and not to the template, and is set once together with it.
  // TakeBackSnapshotTemplates sets it for isolates that get the template from a snapshot.
  isolate->SetFailedAccessCheckCallbackFunction(&ThrowSecurityError);
  templates->emplace(isolate, v8::Eternal<v8::ObjectTemplate>(isolate, window));
  return window;
}

}  // namespace

v8::Local<v8::Context> DocumentEngine::NewDocumentContext(v8::Isolate* isolate,
                                                          v8::Local<v8::Object> window) {
  v8::EscapableHandleScope scope(isolate);
  // A reused proxy was made from this same template (every document context
  // is, the snapshot's too), as V8 requires; its access check comes back
  // with it.
  if (UsesPageSnapshot(isolate)) {
    // A context prepared ahead has its own new window; a frame that keeps
    // its window across documents needs one made for it.
    auto prepared = PreparedContexts().find(isolate);
    // With a window given, the prepared context stays for a later document, since its global
    // object is already fixed and could not become the given one.
    if (window.IsEmpty() && prepared != PreparedContexts().end()) {
      v8::Local<v8::Context> context = prepared->second.Get(isolate);
      // Taken out at once, as a context serves one document. The local handle keeps it alive until
      // it is returned.
      PreparedContexts().erase(prepared);
      return scope.Escape(context);
    }
    v8::Local<v8::Context> context;
    // Each call deserialises a fresh copy, with the page globals and the engine's exports in it,
    // so Initialize does not run the engine script for it.
    if (v8::Context::FromSnapshot(isolate, kSnapshotDocumentContextIndex, {}, nullptr,
                                  window.IsEmpty() ? v8::MaybeLocal<v8::Value>()
                                                   : v8::MaybeLocal<v8::Value>(window))
            .ToLocal(&context))
      return scope.Escape(context);
    LOG(ERROR) << "the document context does not deserialise";
  }
  // The way for isolates without a snapshot, and the fallback when deserialising failed. Such a
  // context carries no exports, which Initialize notices, and it then installs everything itself.
  return scope.Escape(v8::Context::New(isolate, nullptr, GuardedWindowTemplate(isolate),
                                       window.IsEmpty() ? v8::MaybeLocal<v8::Value>()
                                                        : v8::MaybeLocal<v8::Value>(window)));
}

// Does the slow part of NewDocumentContext ahead of time. True means that a context is waiting,
// also when an earlier call has made it; false means there is no snapshot or it could not be read.
bool DocumentEngine::PrepareDocumentContext(v8::Isolate* isolate) {
  if (!UsesPageSnapshot(isolate)) return false;
  if (PreparedContexts().count(isolate)) return true;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!v8::Context::FromSnapshot(isolate, kSnapshotDocumentContextIndex).ToLocal(&context)) return false;
  PreparedContexts()[isolate].Reset(isolate, context);
  return true;
}

void DocumentEngine::SetCrossOriginWindowDelegate(CrossOriginWindowDelegate* delegate) {
  // Replaces the earlier delegate, and null takes it away. It is kept as a plain pointer, so it
  // has to be reset before the delegate goes.
  g_cross_origin_delegate = delegate;
}

namespace engine_internal {
void SetEngineCodeCacheEnabled(bool enabled) { g_code_cache_enabled = enabled; }
bool LastEngineCodeCacheRejected() { return g_code_cache_rejected; }
}  // namespace engine_internal

v8::MaybeLocal<v8::Promise> DocumentEngine::ImportModuleDynamically(
    v8::Local<v8::Context> context, v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier) {
  HappyDocumentEngine* engine = HappyDocumentEngine::FromContext(context);
  // An empty promise without an exception thrown here: the caller has to deal with contexts that
  // have no live engine.
  if (!engine) return {};
  return engine->ImportDynamically(resource_name, specifier);
}

bool DocumentEngine::InitializeImportMeta(v8::Local<v8::Context> context,
                                          v8::Local<v8::Module> module,
                                          v8::Local<v8::Object> meta) {
  HappyDocumentEngine* engine = HappyDocumentEngine::FromContext(context);
  // False for a context without a live engine as well as for a module that the engine does not
  // know.
  return engine && engine->InitializeImportMeta(module, meta);
}

std::unique_ptr<DocumentEngine> DocumentEngine::Create(v8::Isolate* isolate,
                                                       v8::Local<v8::Context> context,
                                                       DocumentHost* host) {
  // The caller owns the engine and gets one even when its start failed, so no null test is needed.
  // The constructor has registered it before Initialize runs, which lets natives called by the
  // engine script find it.
  auto engine = std::make_unique<HappyDocumentEngine>(isolate, context, host);
  // A script that fails to start leaves an engine that loads nothing; the
  // failure is in the log.
  engine->Initialize();
  return engine;
}

// ---- The start-up snapshot ------------------------------------------------------

namespace {

std::set<v8::Isolate*>& SnapshotIsolates() {
  // Isolates are added by UsePageSnapshot and are not taken out again.
  static auto* isolates = new std::set<v8::Isolate*>();
  return *isolates;
}

// The isolate's data, in order: the window template, the port and channel
// templates, then each named function template of the page natives as its
// name and its template.
void AddSnapshotTemplates(v8::SnapshotCreator* creator, v8::Isolate* isolate) {
  // The order here is the format: TakeBackSnapshotTemplates reads by index and has to be changed
  // together with this. The lists of variable length come last, so that they need no count.
  creator->AddData(GuardedWindowTemplate(isolate));
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  creator->AddData(cache.port.Get(isolate));
  creator->AddData(cache.channel.Get(isolate));
  // Names and templates alternate, so with the three fixed entries at 0 to 2 the first pair is at
  // 3 and 4 and the second at 5 and 6.
  for (auto& [name, templ] : cache.functions) {
    creator->AddData(Str(isolate, name));
    creator->AddData(templ.Get(isolate));
  }
}

void TakeBackSnapshotTemplates(v8::Isolate* isolate) {
  v8::HandleScope scope(isolate);
  size_t index = 0;
  v8::Local<v8::ObjectTemplate> window;
  // The index is raised whether or not the read succeeds, so one missing template does not shift
  // those behind it.
  if (isolate->GetDataFromSnapshotOnce<v8::ObjectTemplate>(index++).ToLocal(&window))
    GuardedWindowTemplates().emplace(isolate, v8::Eternal<v8::ObjectTemplate>(isolate, window));
  else
    LOG(ERROR) << "no window template in the snapshot";
  // The isolate's half of the window's access check, which no snapshot
  // keeps.
  isolate->SetFailedAccessCheckCallbackFunction(&ThrowSecurityError);
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  v8::Local<v8::FunctionTemplate> templ;
  if (isolate->GetDataFromSnapshotOnce<v8::FunctionTemplate>(index++).ToLocal(&templ))
    cache.port.Set(isolate, templ);
  if (isolate->GetDataFromSnapshotOnce<v8::FunctionTemplate>(index++).ToLocal(&templ))
    cache.channel.Set(isolate, templ);
  // The list has no stored length; the first index without data ends it.
  for (;;) {
    v8::Local<v8::String> name;
    if (!isolate->GetDataFromSnapshotOnce<v8::String>(index++).ToLocal(&name) ||
        !isolate->GetDataFromSnapshotOnce<v8::FunctionTemplate>(index++).ToLocal(&templ))
      break;
    cache.functions[ToUtf8(isolate, name)].Set(isolate, templ);
  }
}

}  // namespace

bool AddPageSnapshotContext(v8::SnapshotCreator* creator, bool use_code_cache, std::string* error) {
  v8::Isolate* isolate = creator->GetIsolate();
  v8::HandleScope scope(isolate);
  // The isolate being captured is not registered as one that uses a snapshot, so this makes a
  // plain context from the window template, the same template that is added to the blob later.
  v8::Local<v8::Context> context = DocumentEngine::NewDocumentContext(isolate);
  v8::Local<v8::Object> exports;
  {
    v8::Context::Scope context_scope(context);
    // Installed without an engine as host, because the context is not yet any document's. Attach
    // links the globals to one after deserialising.
    std::unique_ptr<PageNatives> natives = PageNatives::InstallForSnapshot(isolate, context);
    bool rejected = false;
    if (!natives || !RunEngineScript(isolate, context, use_code_cache, &rejected).ToLocal(&exports)) {
      *error = "the engine script does not run";
      return false;
    }
    // A rejected cache would still give a working snapshot, but it shows that the cache was built
    // for other settings, so the build stops here instead of hiding it.
    if (rejected) {
      *error = "V8 refused the engine's code cache: it was made with other flags";
      return false;
    }
    // What the script queued runs now; whatever it left waiting would be
    // every document's, at a time none of them chose.
    isolate->PerformMicrotaskCheckpoint();
    // Counted after the microtasks ran, since those may have set timers too. A timer left over
    // would refer to callbacks of this process, which a later process could not run.
    if (natives->pending_callback_count() != 0) {
      *error = "the engine script leaves timers behind";
      return false;
    }
    natives->Shutdown();
    // Nothing of this process may point into the blob's objects.
    for (int i = 0; i < context->GetNumberOfEmbedderDataFields(); ++i)
      context->SetEmbedderData(i, v8::Undefined(isolate));
  }
  // NewDocumentContext asks for the document context by a fixed index, so another context added
  // before this one would be deserialised in its place.
  if (creator->AddContext(context) != kSnapshotDocumentContextIndex) {
    *error = "the document context is not the first added";
    return false;
  }
  // The first data of the context, which is what kSnapshotExportsIndex stands for. It is attached
  // to the context and not to the isolate, so every deserialised document gets exports of its own.
  creator->AddData(context, exports);
  AddSnapshotTemplates(creator, isolate);
  return true;
}

void UsePageSnapshot(v8::Isolate* isolate) {
  // The stored data can be taken back once, so a second call for the same isolate has to stop
  // here. It must run before the first document context is made, as that would create another
  // window template.
  if (!SnapshotIsolates().insert(isolate).second) return;
  TakeBackSnapshotTemplates(isolate);
}

bool UsesPageSnapshot(v8::Isolate* isolate) { return SnapshotIsolates().count(isolate) != 0; }

void AppendDocumentEngineReferences(std::vector<NativeReference>* out) {
// Uses the function's own name as the entry's name, so the two can't drift apart. V8 stores
// callbacks in a snapshot as positions in such a list, which is why the process that reads it must
// supply the same ones in the same order.
#define ENGINE_REFERENCE(f) out->push_back({#f, reinterpret_cast<intptr_t>(&f)})
  ENGINE_REFERENCE(RefuseOtherSecurityToken);
  ENGINE_REFERENCE(CrossOriginWindowGet);
  ENGINE_REFERENCE(CrossOriginWindowSet);
  ENGINE_REFERENCE(CrossOriginWindowQuery);
  ENGINE_REFERENCE(CrossOriginWindowIndexed);
  ENGINE_REFERENCE(CrossOriginWindowIndexedSet);
#undef ENGINE_REFERENCE
}

}  // namespace platform::content
