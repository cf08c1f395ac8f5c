/*
 * Runs extension scripts and styles in the frames of a tab, and keeps an extension's registered
 * content scripts up to date. An injection call parses its record, builds a list of source texts,
 * resolves the target to frames the extension may access, then hands both lists to RunInFrames,
 * which answers later through a callback. Styles travel the same road, as scripts that insert or
 * remove a keyed style. The registration calls answer at once and work on the list held by
 * UserScriptManager. The functions of the scripting namespace are wrapped in a permission check
 * when they are registered; the two tabs functions are not.
 */
#include "browser/extensions/api/scripting/scripting_api.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "browser/api/page/web_page.h"
#include "browser/extensions/api/scripting/scripting_names.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/user_script_manager.h"
#include "browser/extensions/user_script_names.h"
#include "common/extensions/content_style_script.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/web_contents.h"
#include "platform/content/web_contents_delegate_types.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/names.h"
#include "platform/net/url_match_pattern.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;
using extensions::ExtensionFunction;
using extensions::ResponseAction;
using extensions::ResponseValue;
using platform::net::UrlMatchPattern;

namespace {

// Puts `value` in place of the first "%s": "Bad '%s'." with "a.js" gives "Bad 'a.js'.". The format
// must contain a "%s", since the tail is cut two characters after where it was found.
std::string Format1(std::string_view format, const std::string& value) {
  std::string out;
  const size_t at = format.find("%s");
  out.append(format.substr(0, at));
  out.append(value);
  out.append(format.substr(at + 2));
  return out;
}

// Replaces the placeholders ("%d" or "%s") of `format` in order.
std::string FormatN(std::string_view format, const std::vector<std::string>& values) {
  // Only the format is scanned, not the inserted text, so a "%s" inside a value stays as it is.
  // "%d in %d" with {"5", "7"} gives "5 in 7".
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A placeholder with no value left is copied as plain text, and so is any other use of '%';
    // there is no "%%" escape.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's') &&
        next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Tells three cases apart: a missing key returns true and leaves `out` untouched, a list of
// strings returns true and fills it, anything else returns false. Callers therefore see "not
// given" as an empty optional, and an empty list as a present one.
bool ReadStringList(const base::Value::Dict& dict, std::string_view key,
                    std::optional<std::vector<std::string>>* out) {
  const base::Value* value = dict.Find(key);
  if (!value) return true;
  if (!value->is_list()) return false;
  // Gathered aside first, so a list with one wrong item leaves `out` as it was.
  std::vector<std::string> texts;
  for (const base::Value& item : value->GetList()) {
    if (!item.is_string()) return false;
    texts.push_back(item.GetString());
  }
  *out = std::move(texts);
  return true;
}

// Every frame of the page, pre-order.
std::vector<content::RenderFrameHost*> FramesOf(content::WebContents* contents) {
  std::vector<content::RenderFrameHost*> frames;
  // The callback gets the address of the local vector, so this relies on the walk being finished
  // when the call returns.
  contents->ForEachRenderFrameHost(base::BindRepeating(
      [](std::vector<content::RenderFrameHost*>* frames, content::RenderFrameHost* frame) {
        frames->push_back(frame);
      },
      &frames));
  return frames;
}

bool IsDescendantOf(content::RenderFrameHost* frame, content::RenderFrameHost* ancestor) {
  // Starts at the parent, so a frame does not count as its own descendant.
  for (content::RenderFrameHost* parent = frame->GetParent(); parent; parent = parent->GetParent()) {
    if (parent == ancestor) return true;
  }
  return false;
}

// The URL the access check is about: a local document (about:, data:)
// is checked by the origin it was made by.
base::Url CheckedUrlOf(content::RenderFrameHost* frame) {
  // Such a document's own URL names no site a host pattern could grant, so the origin's URL stands
  // in for it.
  const base::Url& url = frame->GetLastCommittedURL();
  if (url.SchemeIs(kAboutScheme) || url.SchemeIs(kDataScheme)) return frame->GetLastCommittedOriginURL();
  return url;
}

// World 0 is the page's own. The isolated world depends on the extension id alone, so separate
// calls by one extension share its globals.
int32_t WorldIdFor(const extensions::Extension& extension, bool main_world) {
  return main_world ? 0 : ContentScriptWorldIdFor(extension.id());
}

// Runs `sources` in order in each frame's world and hands back, in the
// order the frames answered, each frame's last value or its error.
struct FrameResult {
  content::RenderFrameHost* frame = nullptr;
  int frame_id = 0;
  std::string document_id;
  std::string error;
  base::Value value;
};
using FrameResultsCallback = std::function<void(std::vector<FrameResult>)>;

void RunInFrames(const std::vector<content::RenderFrameHost*>& frames, int32_t world_id,
                 const std::vector<std::u16string>& sources, FrameResultsCallback done) {
  // Shared by the callbacks of one run and kept alive by them, since they come in after
  // RunInFrames has returned.
  struct Gather {
    size_t waiting = 0;
    std::vector<FrameResult> results;
    FrameResultsCallback done;
  };
  auto gather = std::make_shared<Gather>();
  gather->done = std::move(done);
  // Counts frames, not executions: 3 frames with 2 sources make 6 executions but only 3
  // countdowns, one at each frame's last source.
  gather->waiting = frames.size();
  // With nothing to execute no callback would ever count down, so the empty answer is given here,
  // before the function returns.
  if (frames.empty() || sources.empty()) {
    std::vector<FrameResult> none;
    gather->done(std::move(none));
    return;
  }
  for (content::RenderFrameHost* frame : frames) {
    // One result per frame, shared by all its sources, so an error from an early source is still
    // there when the last one answers.
    auto result = std::make_shared<FrameResult>();
    // The ids are taken now, while the frame is known to exist; the callback does not touch the
    // frame, which may be gone by then.
    result->frame_id = ExtensionFunctionDispatcher::FrameIdOf(frame);
    result->document_id = ExtensionFunctionDispatcher::DocumentIdOf(frame);
    for (size_t i = 0; i < sources.size(); ++i) {
      // Only the last source's callback delivers the frame's result; the earlier ones just record
      // errors.
      const bool last = i + 1 == sources.size();
      frame->ExecuteJavaScriptInWorld(
          sources[i], world_id, /*user_gesture=*/false, /*await_promise=*/true,
          base::BindOnce(
              [](std::shared_ptr<Gather> gather, std::shared_ptr<FrameResult> result, bool last,
                 content::ExecuteScriptResult outcome) {
                // The first error of a frame is kept, and later ones do not overwrite it. A
                // failing source does not stop the next, as all of them were already sent.
                if (outcome.renderer_gone) {
                  if (result->error.empty()) result->error = std::string(kInjectionFrameGoneError);
                } else if (outcome.exception && result->error.empty()) {
                  // An exception not marked is_error is reported with the bare text "Error".
                  result->error = outcome.is_error ? outcome.error_message : std::string("Error");
                }
                if (!last) return;
                result->value = std::move(outcome.value);
                gather->results.push_back(std::move(*result));
                // The frame that brings the count to zero hands over the whole list, so `done`
                // runs once per call.
                if (--gather->waiting == 0) gather->done(std::move(gather->results));
              },
              gather, result, last));
    }
  }
}

// The answer of an execution: one frame's error alone, else the results
// of the frames that ran, the top frame's first.
ResponseValue ReportInjectionResults(std::vector<FrameResult> results) {
  // With more than one frame an error is not reported: the failed frame is left out below, and if
  // all of them failed the answer is an empty list.
  if (results.size() == 1 && !results[0].error.empty()) return ResponseValue::Error(results[0].error);
  base::Value::List list;
  for (FrameResult& result : results) {
    if (!result.error.empty()) continue;
    base::Value::Dict entry;
    entry.Set(kFrameIdKey, result.frame_id);
    // The member is left out rather than set to an empty text when the frame had no document id.
    if (!result.document_id.empty()) entry.Set(kDocumentIdKey, result.document_id);
    entry.Set(kResultKey, std::move(result.value));
    // Frame id 0 is the top frame. Answers arriving from frames 5, 0, 7 are listed as 0, 5, 7: the
    // rest keep the order in which they came.
    if (result.frame_id == 0)
      list.Insert(list.begin(), base::Value(std::move(entry)));
    else
      list.Append(std::move(entry));
  }
  return ResponseValue::OneResult(base::Value(std::move(list)));
}

// The texts of the resources, read inside the folder (a link changed
// since the load counts).
bool LoadInjectionFiles(const std::vector<std::string>& resources,
                        const extensions::Extension& extension, std::vector<std::u16string>* texts,
                        std::string* error) {
  // Appends one text per resource in the same order, so callers can pair texts[i] with
  // resources[i]. Stops at the first file that fails to resolve, cannot be read or exceeds the
  // size limit, with that file named in `error`.
  for (const std::string& relative : resources) {
    base::FilePath resolved;
    std::string bytes;
    if (extensions::ResolveInsideFolder(extension.path(), relative, &resolved) !=
            extensions::ResolveResult::kOk ||
        !base::ReadFileToStringWithMaxSize(resolved, &bytes, kMaxInjectionFileSize)) {
      *error = Format1(kBadFileErrorFormat, relative);
      return false;
    }
    texts->push_back(base::UTF8ToUTF16(bytes));
  }
  return true;
}

// The pointer leads into `args` and is good only as long as that list is.
const base::Value::Dict* FirstDict(const base::Value::List& args) {
  return !args.empty() && args[0].is_dict() ? &args[0].GetDict() : nullptr;
}

ResponseAction Now(ResponseValue value) { return ResponseAction::RespondNow(std::move(value)); }

// The record executeScript, insertCSS and removeCSS take: its target and
// file list, or the invalid-arguments answer naming what did not parse.
struct InjectionArgs {
  // Points into the function's own argument list; it is not owned here.
  const base::Value::Dict* injection = nullptr;
  InjectionTarget target;
  std::optional<std::vector<std::string>> files;
};

// Nothing returned means success, and only then are the fields of `out` fit to use. A returned
// value is the finished answer, to be passed on as it is.
std::optional<ResponseValue> ReadInjectionArgs(const base::Value::List& args, InjectionArgs* out) {
  out->injection = FirstDict(args);
  const base::Value::Dict* target_dict =
      out->injection ? out->injection->FindDict(kTargetKey) : nullptr;
  // Filled only by ParseInjectionTarget. It stays empty when the record or its target is missing,
  // and the answer then names the target member instead.
  std::string why;
  if (!out->injection || !target_dict || !ParseInjectionTarget(*target_dict, &out->target, &why))
    return ResponseValue::BadArguments(why.empty() ? std::string(kTargetKey) : why);
  if (!ReadStringList(*out->injection, kFilesKey, &out->files))
    return ResponseValue::BadArguments(std::string(kFilesKey));
  return std::nullopt;
}

// ---- scripting.executeScript ------------------------------------------------

class ExecuteScriptFunction : public ExtensionFunction {
 public:
  // Checks run from cheap to costly: types, world, the func/files choice, file contents, and the
  // target last. A call with several mistakes gets the error of the earliest check.
  ResponseAction Run() override {
    InjectionArgs parsed;
    if (std::optional<ResponseValue> bad = ReadInjectionArgs(args(), &parsed))
      return Now(std::move(*bad));
    const base::Value::Dict* injection = parsed.injection;
    InjectionTarget& target = parsed.target;
    std::optional<std::vector<std::string>>& files = parsed.files;
    // The function arrives as its source text, which is why a string is asked for.
    const base::Value* func = injection->Find(kFuncKey);
    const base::Value* function = injection->Find(kFunctionKey);
    const base::Value* arguments = injection->Find(kInjectionArgsKey);
    if ((func && !func->is_string()) || (function && !function->is_string()) ||
        (arguments && !arguments->is_list()))
      return Now(ResponseValue::BadArguments(std::string(kFuncKey)));
    const std::string* world = injection->FindString(kWorldKey);
    // A world that is not one of the two names is refused; leaving it out means the isolated
    // world.
    if (world && *world != kMainWorldName && *world != kIsolatedWorldName)
      return Now(ResponseValue::Error(std::string(kInvalidWorldError)));
    main_world_ = world && *world == kMainWorldName;
    // The older member name is the same function.
    if (function) {
      // Giving both spellings is an error even when the texts are equal; past this point only
      // `func` is looked at.
      if (func) return Now(ResponseValue::Error(std::string(kBothFunctionMembersError)));
      func = function;
    }
    std::vector<std::u16string> sources;
    if (files) {
      if (func) return Now(ResponseValue::Error(std::string(kExactlyOneOfFuncAndFilesError)));
      // Arguments are passed by calling a function with them, and a file has no such call.
      if (arguments) return Now(ResponseValue::Error(std::string(kArgsWithFilesError)));
      std::vector<std::string> resources;
      std::vector<std::u16string> texts;
      std::string error;
      // The order matters: loading reads the names that collecting has checked and normalised.
      if (!CollectFileResources(*files, *extension(), &resources, &error) ||
          !LoadInjectionFiles(resources, *extension(), &texts, &error))
        return Now(ResponseValue::Error(error));
      // Each file stays a source of its own, run in the order given; the result reported for a
      // frame is the last file's value.
      for (size_t i = 0; i < texts.size(); ++i) {
        // Each file names itself in stack traces by its resource URL.
        sources.push_back(texts[i] + u"\n//# sourceURL=" +
                          base::UTF8ToUTF16(extension()->GetResourceUrl(resources[i])));
      }
    } else {
      if (!func) return Now(ResponseValue::Error(std::string(kExactlyOneOfFuncAndFilesError)));
      base::Value::List none;
      // Empty when an argument cannot be written as JSON, since the arguments reach the page as
      // text inside the script.
      std::optional<std::string> call =
          BuildFunctionCall(func->GetString(), arguments ? arguments->GetList() : none);
      if (!call) return Now(ResponseValue::Error(std::string(kArgumentNotSerializableError)));
      sources.push_back(base::UTF8ToUTF16(*call));
    }
    ResolvedTarget resolved;
    std::string error;
    // The frames found here are used straight away in the call below, with no wait in between, so
    // the pointers have no time to go stale.
    if (!ResolveInjectionTarget(target, *extension(), &resolved, &error))
      return Now(ResponseValue::Error(error));
    // The callback holds this reference, which keeps the function object alive until Respond has
    // been called.
    auto self = shared_from_this();
    RunInFrames(resolved.frames, WorldIdFor(*extension(), main_world_), sources,
                [self](std::vector<FrameResult> results) {
                  self->Respond(ReportInjectionResults(std::move(results)));
                });
    return ResponseAction::RespondLater();
  }

 private:
  bool main_world_ = false;
};

// ---- scripting.insertCSS / removeCSS -----------------------------------------

class StyleFunction : public ExtensionFunction {
 public:
  explicit StyleFunction(bool insert) : insert_(insert) {}

  ResponseAction Run() override {
    InjectionArgs parsed;
    if (std::optional<ResponseValue> bad = ReadInjectionArgs(args(), &parsed))
      return Now(std::move(*bad));
    const base::Value::Dict* injection = parsed.injection;
    InjectionTarget& target = parsed.target;
    std::optional<std::vector<std::string>>& files = parsed.files;
    const base::Value* css = injection->Find(kCssKey);
    if (css && !css->is_string()) return Now(ResponseValue::BadArguments(std::string(kCssKey)));
    // Equal flags mean that both were given or neither was, and both cases get the same error.
    if (static_cast<bool>(files) == static_cast<bool>(css))
      return Now(ResponseValue::Error(std::string(kExactlyOneOfCssAndFilesError)));
    ResolvedTarget resolved;
    std::string error;
    // A removal looks at the target first; it reads no file.
    if (!insert_ && !ResolveInjectionTarget(target, *extension(), &resolved, &error))
      return Now(ResponseValue::Error(error));
    std::vector<std::u16string> sources;
    if (files) {
      std::vector<std::string> resources;
      if (!CollectFileResources(*files, *extension(), &resources, &error))
        return Now(ResponseValue::Error(error));
      std::vector<std::u16string> texts;
      // A removal has no need of the text, since the key alone names the style. So a stylesheet
      // whose path still resolves can be removed even when it can no longer be read.
      if (insert_ && !LoadInjectionFiles(resources, *extension(), &texts, &error))
        return Now(ResponseValue::Error(error));
      for (size_t i = 0; i < resources.size(); ++i) {
        // The key comes from the resource URL and not from the file's content, so an insert and a
        // later removal of the same path agree on it even if the file was edited in between.
        const std::string key =
            MakeStyleInjectionKey(extension()->id(), extension()->GetResourceUrl(resources[i]));
        sources.push_back(insert_ ? BuildInsertStyleScript(key, texts[i]) : BuildRemoveStyleScript(key));
      }
    } else {
      // Inline CSS has no name, so its own text takes that place: a removal has to pass the same
      // text as the insert did.
      const std::string key = MakeStyleInjectionKey(extension()->id(), css->GetString());
      sources.push_back(insert_ ? BuildInsertStyleScript(key, base::UTF8ToUTF16(css->GetString()))
                                : BuildRemoveStyleScript(key));
    }
    // An insert resolves its target only now, so a file error is reported ahead of a missing tab
    // or a refused page; a removal has it the other way round.
    if (insert_ && !ResolveInjectionTarget(target, *extension(), &resolved, &error))
      return Now(ResponseValue::Error(error));
    auto self = shared_from_this();
    // Styles go through the extension's isolated world, whatever world its scripts use, so insert
    // and remove meet in the same one.
    RunInFrames(resolved.frames, WorldIdFor(*extension(), false), sources,
                [self](std::vector<FrameResult> results) {
                  // A failure is told only when one frame was targeted; with several, the call
                  // succeeds with no result even if some frames failed.
                  if (results.size() == 1 && !results[0].error.empty())
                    return self->Respond(ResponseValue::Error(results[0].error));
                  self->Respond(ResponseValue::NoResult());
                });
    return ResponseAction::RespondLater();
  }

 private:
  const bool insert_;
};

// ---- Registered content scripts ---------------------------------------------------

// The id check: not empty, not of the reserved form.
std::optional<std::string> CheckScriptId(const std::string& id) {
  // The empty test has to come first, because front() on an empty string is undefined.
  if (id.empty()) return std::string(kEmptyScriptIdError);
  if (id.front() == kReservedScriptIdCharacter) return Format1(kReservedScriptIdErrorFormat, id);
  return std::nullopt;
}

// Ids of `records`, checked, prefixed; an error for a bad or repeated one
// (`existing` holds the prefixed ids already registered).
bool ValidateDynamicScriptIds(const base::Value::List& records, const std::set<std::string>& existing,
                              std::set<std::string>* ids, std::string* error) {
  // `ids` collects the accepted ids and doubles as the check for repeats within the call: records
  // "a", "b", "a" fail at the third. Ids are compared with the prefix on, while errors show the id
  // as the extension wrote it.
  for (const base::Value& record : records) {
    // A record that is not a dictionary is reported like one without an id. Once this function
    // succeeds, callers may take every record as a dictionary with a string id.
    const std::string* id = record.is_dict() ? record.GetDict().FindString(kScriptIdKey) : nullptr;
    if (!id) {
      *error = std::string(kEmptyScriptIdError);
      return false;
    }
    if (std::optional<std::string> refused = CheckScriptId(*id)) {
      *error = std::move(*refused);
      return false;
    }
    const std::string prefixed = std::string(kDynamicScriptIdPrefix) + *id;
    // An update passes an empty `existing`, so for it only a repeat within the same call is
    // refused.
    if (existing.contains(prefixed) || !ids->insert(prefixed).second) {
      *error = Format1(kDuplicateScriptIdErrorFormat, *id);
      return false;
    }
  }
  return true;
}

// Applies the members a record holds onto `spec` (a registration starts
// from the defaults, an update from the registered script).
bool ApplyRecord(const base::Value::Dict& record, UserScriptSpec* spec, std::string* error) {
  std::optional<std::vector<std::string>> list;
  const auto take = [&](std::string_view key, std::vector<std::string>* into) {
    // ReadStringList leaves its output alone when the key is missing. Without this reset, a list
    // read for an earlier member would still count as given and overwrite the next field.
    list.reset();
    if (!ReadStringList(record, key, &list)) {
      *error = std::string(key);
      return false;
    }
    // A missing member keeps the field, while an empty list replaces it. That is how an update can
    // clear, say, its stylesheets.
    if (list) *into = std::move(*list);
    return true;
  };
  // Stops at the first member of the wrong type; `spec` may then be half changed, so callers must
  // drop it on failure.
  if (!take(kMatchesKey, &spec->matches) || !take(kExcludeMatchesKey, &spec->exclude_matches) ||
      !take(kJsKey, &spec->js) || !take(kCssKey, &spec->css))
    return false;
  if (const base::Value* run_at = record.Find(kRunAtKey)) {
    // A value that is not a string takes the same path as an unknown name, and both give the
    // run-at error.
    std::optional<int32_t> parsed = run_at->is_string() ? ParseRunAt(run_at->GetString()) : std::nullopt;
    if (!parsed) {
      *error = std::string(kInvalidRunAtError);
      return false;
    }
    spec->run_at = *parsed;
  }
  if (const base::Value* world = record.Find(kWorldKey)) {
    if (!world->is_string() ||
        (world->GetString() != kMainWorldName && world->GetString() != kIsolatedWorldName)) {
      *error = std::string(kInvalidWorldError);
      return false;
    }
    spec->main_world = world->GetString() == kMainWorldName;
  }
  // For these three flags, a record without the member leaves what `spec` already had.
  if (std::optional<bool> all = record.FindBool(kAllFramesKey)) spec->all_frames = *all;
  if (std::optional<bool> blank = record.FindBool(kMatchOriginAsFallbackKey)) spec->match_about_blank = *blank;
  if (std::optional<bool> persist = record.FindBool(kPersistAcrossSessionsKey)) spec->persist = *persist;
  return true;
}

// The parsed script as the session will run it: its patterns parse, its
// files resolve inside the extension's folder.
bool CheckScript(const extensions::Extension& extension, const UserScriptSpec& spec,
                 std::string* error) {
  // Every pattern has to parse, the excluding ones too; the error names the first that does not.
  for (const std::vector<std::string>* patterns : {&spec.matches, &spec.exclude_matches}) {
    for (const std::string& text : *patterns) {
      UrlMatchPattern pattern(UrlMatchPattern::kAllSchemes);
      if (pattern.Parse(text) != UrlMatchPattern::ParseResult::kSuccess) {
        *error = Format1(kInvalidPatternErrorFormat, text);
        return false;
      }
    }
  }
  for (const std::vector<std::string>* files : {&spec.js, &spec.css}) {
    std::vector<std::string> resources;
    // The empty list is let through here because CollectFileResources refuses one, while a script
    // may have only js or only css. The two lists are checked apart, so a repeat is an error only
    // within one of them.
    if (!files->empty() && !CollectFileResources(*files, extension, &resources, error)) return false;
  }
  return true;
}

// The reverse of ApplyRecord, using the same member names, so a record handed out can be passed
// back as an update. The optional lists are left out when empty; the matches, flags and names are
// written every time.
base::Value::Dict SpecToRecord(const UserScriptSpec& spec) {
  base::Value::Dict record;
  record.Set(kScriptIdKey, spec.id);
  const auto list = [](const std::vector<std::string>& texts) {
    base::Value::List out;
    for (const std::string& text : texts) out.Append(text);
    return out;
  };
  record.Set(kMatchesKey, list(spec.matches));
  if (!spec.exclude_matches.empty()) record.Set(kExcludeMatchesKey, list(spec.exclude_matches));
  if (!spec.js.empty()) record.Set(kJsKey, list(spec.js));
  if (!spec.css.empty()) record.Set(kCssKey, list(spec.css));
  record.Set(kRunAtKey, std::string(RunAtName(spec.run_at)));
  record.Set(kAllFramesKey, spec.all_frames);
  record.Set(kMatchOriginAsFallbackKey, spec.match_about_blank);
  record.Set(kWorldKey, std::string(spec.main_world ? kMainWorldName : kIsolatedWorldName));
  record.Set(kPersistAcrossSessionsKey, spec.persist);
  return record;
}

// An empty result with `ok` true means no filter, as for a missing argument, null or a record
// without ids. A present but empty list is a filter that fits no script. With `ok` false the
// result must not be used.
std::optional<std::vector<std::string>> FilterIds(const base::Value::List& args, bool* ok) {
  *ok = true;
  std::optional<std::vector<std::string>> ids;
  if (args.empty() || args[0].is_none()) return ids;
  if (!args[0].is_dict() || !ReadStringList(args[0].GetDict(), kIdsKey, &ids)) *ok = false;
  return ids;
}

class DynamicScriptsFunction : public ExtensionFunction {
 protected:
  // Callers must allow for null: registering then answers an error, reading gives an empty list,
  // and unregistering succeeds with nothing to do.
  UserScriptManager* Manager() { return UserScriptManager::Get(browser_context()); }
};

// Registers new scripts or updates known ones, depending on `update_`. Either way the records are
// turned into full specs first, and a single bad record refuses the whole call.
class RegisterContentScriptsFunction : public DynamicScriptsFunction {
 public:
  explicit RegisterContentScriptsFunction(bool update) : update_(update) {}

  ResponseAction Run() override {
    if (args().empty() || !args()[0].is_list())
      return Now(ResponseValue::BadArguments(std::string(kScriptIdKey)));
    UserScriptManager* manager = Manager();
    if (!manager) return Now(ResponseValue::Error(std::string(kNoSuchTabError)));
    const base::Value::List& records = args()[0].GetList();
    std::set<std::string> existing;
    const std::vector<UserScriptSpec>& known = manager->GetDynamicScripts(extension()->id());
    // For an update the ids are meant to be known already, so they are not collected as conflicts;
    // an unknown one is caught in the loop below.
    if (!update_) {
      for (const UserScriptSpec& spec : known) existing.insert(std::string(kDynamicScriptIdPrefix) + spec.id);
    }
    std::set<std::string> ids;
    std::string error;
    if (!ValidateDynamicScriptIds(records, existing, &ids, &error)) return Now(ResponseValue::Error(error));
    std::vector<UserScriptSpec> scripts;
    for (const base::Value& value : records) {
      const base::Value::Dict& record = value.GetDict();
      // Can be dereferenced without a test because ValidateDynamicScriptIds has already refused
      // records without a string id.
      const std::string id = *record.FindString(kScriptIdKey);
      UserScriptSpec spec;
      if (update_) {
        auto it = std::find_if(known.begin(), known.end(),
                               [&](const UserScriptSpec& old) { return old.id == id; });
        if (it == known.end()) return Now(ResponseValue::Error(Format1(kNoSuchScriptErrorFormat, id)));
        // Works on a copy of the registered script, so the stored one stays untouched if a later
        // record fails.
        spec = *it;
      } else {
        spec.id = id;
        const base::Value::List* matches = record.FindList(kMatchesKey);
        // Checked on the record itself, because a new spec starts with no matches. A value that is
        // not a list also ends up here if FindList does not return it.
        if (!matches || matches->empty())
          return Now(ResponseValue::Error(Format1(kNoMatchesErrorFormat, id)));
      }
      if (!ApplyRecord(record, &spec, &error)) return Now(ResponseValue::Error(error));
      // An update may leave the matches out and keep the old ones, so the test is made on the
      // merged spec; it catches a record that sets them to an empty list.
      if (update_ && spec.matches.empty())
        return Now(ResponseValue::Error(Format1(kNoMatchesErrorFormat, id)));
      if (!CheckScript(*extension(), spec, &error)) return Now(ResponseValue::Error(error));
      scripts.push_back(std::move(spec));
    }
    // Nothing is registered unless every record passed.
    manager->SetDynamicScripts(extension()->id(), std::move(scripts));
    return Now(ResponseValue::NoResult());
  }

 private:
  const bool update_;
};

class GetRegisteredContentScriptsFunction : public DynamicScriptsFunction {
 public:
  ResponseAction Run() override {
    bool ok = true;
    std::optional<std::vector<std::string>> ids = FilterIds(args(), &ok);
    if (!ok) return Now(ResponseValue::BadArguments(std::string(kIdsKey)));
    base::Value::List list;
    if (UserScriptManager* manager = Manager()) {
      for (const UserScriptSpec& spec : manager->GetDynamicScripts(extension()->id())) {
        // Ids in the filter that belong to no script are passed over without an error, unlike in
        // the unregister call.
        if (ids && std::find(ids->begin(), ids->end(), spec.id) == ids->end()) continue;
        list.Append(SpecToRecord(spec));
      }
    }
    return Now(ResponseValue::OneResult(base::Value(std::move(list))));
  }
};

class UnregisterContentScriptsFunction : public DynamicScriptsFunction {
 public:
  ResponseAction Run() override {
    bool ok = true;
    std::optional<std::vector<std::string>> ids = FilterIds(args(), &ok);
    if (!ok) return Now(ResponseValue::BadArguments(std::string(kIdsKey)));
    UserScriptManager* manager = Manager();
    if (!manager) return Now(ResponseValue::NoResult());
    if (ids) {
      const std::vector<UserScriptSpec>& known = manager->GetDynamicScripts(extension()->id());
      // All ids are checked before anything is removed, so one unknown or reserved id leaves every
      // script registered.
      for (const std::string& id : *ids) {
        if (std::optional<std::string> refused = CheckScriptId(id)) return Now(ResponseValue::Error(*refused));
        if (std::none_of(known.begin(), known.end(), [&](const UserScriptSpec& s) { return s.id == id; }))
          return Now(ResponseValue::Error(Format1(kNoSuchScriptErrorFormat, id)));
      }
    }
    // The filter goes on as it came, with no value in it when the call named no ids.
    manager->RemoveDynamicScripts(extension()->id(), ids);
    return Now(ResponseValue::NoResult());
  }
};

// ---- tabs.executeScript / tabs.insertCSS ------------------------------------------

class TabExecuteCodeFunction : public ExtensionFunction {
 public:
  explicit TabExecuteCodeFunction(bool script) : script_(script) {}

  ResponseAction Run() override {
    // Initialise: a tab id (not negative) and the details, both given.
    if (args().size() < 2 || !args()[0].is_int() || args()[0].GetInt() < 0 || !args()[1].is_dict())
      return Now(ResponseValue::BadArguments(std::string(kTabIdKey)));
    // Past the check above the id is a non-negative integer, so there is no falling back to some
    // current tab.
    const int tab_id = args()[0].GetInt();
    const base::Value::Dict& details = args()[1].GetDict();
    const base::Value* code = details.Find(kDetailsCodeKey);
    const base::Value* file = details.Find(kDetailsFileKey);
    const base::Value* frame_value = details.Find(kFrameIdKey);
    if ((code && !code->is_string()) || (file && !file->is_string()) ||
        (frame_value && (!frame_value->is_int() || frame_value->GetInt() < 0)))
      return Now(ResponseValue::BadArguments(std::string(kDetailsCodeKey)));
    // Exactly one of the two must be given, and each wrong case has its own message.
    if (code && file) return Now(ResponseValue::Error(std::string(kCodeAndFileError)));
    if (!code && !file) return Now(ResponseValue::Error(std::string(kNoCodeOrFileError)));
    // May it run on the page: the page first.
    WebPage* page = WebPage::FromId(tab_id);
    content::WebContents* contents = page ? page->web_contents() : nullptr;
    if (!contents) return Now(ResponseValue::Error(std::string(kNoSuchTabError)));
    // No frame id means the top frame.
    const int frame_id = frame_value ? frame_value->GetInt() : 0;
    content::RenderFrameHost* frame = nullptr;
    const std::vector<content::RenderFrameHost*> all = FramesOf(contents);
    // The list is kept, since the walk over descendants below uses the same one.
    for (content::RenderFrameHost* candidate : all) {
      if (ExtensionFunctionDispatcher::FrameIdOf(candidate) == frame_id) frame = candidate;
    }
    if (!frame)
      return Now(ResponseValue::Error(
          FormatN(kTabFrameNotFoundErrorFormat, {std::to_string(frame_id), std::to_string(tab_id)})));
    const bool match_blank = details.FindBool(kMatchAboutBlankKey).value_or(false);
    base::Url url = frame->GetLastCommittedURL();
    // Remembered apart from `url`, which may be swapped on the next line, because the refusal
    // below words its message by the document's real scheme.
    const bool blank = url.SchemeIs(kAboutScheme);
    if (blank && match_blank) url = frame->GetLastCommittedOriginURL();
    // An URL that does not parse is the renderer's to check again.
    if (url.is_valid() && !ExtensionCanAccessUrl(*extension(), url)) {
      // The detailed message quotes the frame's URL and origin, so only an extension with the tabs
      // permission gets it.
      if (blank && extension()->HasPermission(kTabsApiPermission))
        return Now(ResponseValue::Error(FormatN(
            kBlankFrameAccessErrorFormat,
            {frame->GetLastCommittedURL().spec(), frame->GetLastCommittedOrigin()})));
      return Now(ResponseValue::Error(PageAccessError(*extension(), url)));
    }
    std::vector<content::RenderFrameHost*> frames = {frame};
    if (details.FindBool(kAllFramesKey).value_or(false)) {
      // The named frame must be accessible or the call fails, but a descendant that is not
      // accessible is just left out.
      for (content::RenderFrameHost* candidate : all) {
        if (IsDescendantOf(candidate, frame) && ExtensionCanAccessUrl(*extension(), CheckedUrlOf(candidate)))
          frames.push_back(candidate);
      }
    }
    std::u16string text;
    std::string key_source;
    if (file) {
      std::vector<std::string> resources;
      std::vector<std::u16string> texts;
      std::string error;
      if (!CollectFileResources({file->GetString()}, *extension(), &resources, &error) ||
          !LoadInjectionFiles(resources, *extension(), &texts, &error))
        return Now(ResponseValue::Error(error));
      // One path was passed in and both steps succeeded, so there is exactly one resource and one
      // text.
      text = texts[0];
      key_source = extension()->GetResourceUrl(resources[0]);
    } else {
      text = base::UTF8ToUTF16(code->GetString());
      key_source = code->GetString();
    }
    std::vector<std::u16string> sources;
    if (script_)
      sources.push_back(text);
    else
      sources.push_back(BuildInsertStyleScript(MakeStyleInjectionKey(extension()->id(), key_source), text));
    auto self = shared_from_this();
    // Copied to a local so that the callback can hold it without going through the function
    // object.
    const bool script = script_;
    RunInFrames(frames, WorldIdFor(*extension(), false), sources,
                [self, script](std::vector<FrameResult> results) {
                  if (results.size() == 1 && !results[0].error.empty())
                    return self->Respond(ResponseValue::Error(results[0].error));
                  if (!script) return self->Respond(ResponseValue::NoResult());
                  // One value per frame that ran, the named frame's first.
                  base::Value::List values;
                  for (FrameResult& result : results) {
                    // A failed frame adds no placeholder, so a value's position does not tell
                    // which frame it came from.
                    if (!result.error.empty()) continue;
                    values.Append(std::move(result.value));
                  }
                  self->Respond(ResponseValue::OneResult(base::Value(std::move(values))));
                });
    return ResponseAction::RespondLater();
  }

 private:
  const bool script_;
};

// The scripting namespace's functions answer only an extension that asked
// for the namespace: its registered scripts' worlds are believed only then.
template <typename T>
class NeedsScriptingPermission : public T {
 public:
  using T::T;
  // Runs ahead of the wrapped Run, so without the permission no argument is parsed and no tab or
  // script is looked up. A missing extension is refused as well, which lets the wrapped functions
  // use extension() without a null test.
  ResponseAction Run() override {
    if (!this->extension() || !this->extension()->HasPermission(kScriptingPermission))
      return ResponseAction::RespondNow(ResponseValue::Error(std::string(kScriptingPermissionError)));
    return T::Run();
  }
};

template <typename T, typename... Args>
extensions::ExtensionFunctionRegistry::Factory Make(Args... args) {
  // The arguments are copied into the factory, and each call to it builds a new object. It has to
  // be owned by a shared_ptr, because the functions that answer later call shared_from_this.
  return [args...]() -> std::shared_ptr<ExtensionFunction> { return std::make_shared<T>(args...); };
}

template <typename T, typename... Args>
extensions::ExtensionFunctionRegistry::Factory MakeScripting(Args... args) {
  return Make<NeedsScriptingPermission<T>>(args...);
}

}  // namespace

// Checks types only; whether the tab and frames exist is left to ResolveInjectionTarget. On
// failure `why` names the offending member, and `target` may be partly filled.
bool ParseInjectionTarget(const base::Value::Dict& dict, InjectionTarget* target, std::string* why) {
  const base::Value* tab = dict.Find(kTabIdKey);
  if (!tab || !tab->is_int()) {
    *why = std::string(kTabIdKey);
    return false;
  }
  target->tab_id = tab->GetInt();
  if (const base::Value* frames = dict.Find(kFrameIdsKey)) {
    if (!frames->is_list()) {
      *why = std::string(kFrameIdsKey);
      return false;
    }
    std::vector<int> ids;
    for (const base::Value& id : frames->GetList()) {
      if (!id.is_int()) {
        *why = std::string(kFrameIdsKey);
        return false;
      }
      ids.push_back(id.GetInt());
    }
    // Set only when the member was given, an empty list included, so that the resolver can tell
    // "no ids" from "not asked".
    target->frame_ids = std::move(ids);
  }
  if (!ReadStringList(dict, kDocumentIdsKey, &target->document_ids)) {
    *why = std::string(kDocumentIdsKey);
    return false;
  }
  if (const base::Value* all = dict.Find(kAllFramesKey)) {
    if (!all->is_bool()) {
      *why = std::string(kAllFramesKey);
      return false;
    }
    target->all_frames = all->GetBool();
  }
  return true;
}

// Goes from ids to live frames in steps: the tab, conflicting options, the ids, access to each
// named frame, then descendants. The caller passes an empty `resolved`; on failure it may already
// hold some frames and must not be used.
bool ResolveInjectionTarget(const InjectionTarget& target, const extensions::Extension& extension,
                            ResolvedTarget* resolved, std::string* error) {
  WebPage* page = WebPage::FromId(target.tab_id);
  content::WebContents* contents = page ? page->web_contents() : nullptr;
  if (!contents) {
    *error = FormatN(kNoTabErrorFormat, {std::to_string(target.tab_id)});
    return false;
  }
  const bool all_frames = target.all_frames.value_or(false);
  // Asking for all frames means starting from the top one, so it cannot be combined with a choice
  // of frames.
  if (all_frames && (target.frame_ids || target.document_ids)) {
    *error = std::string(kAllFramesWithIdsError);
    return false;
  }
  if (target.frame_ids && target.document_ids) {
    *error = std::string(kFrameAndDocumentIdsError);
    return false;
  }
  const std::vector<content::RenderFrameHost*> all = FramesOf(contents);
  const std::string tab = std::to_string(target.tab_id);
  // An ordered set: a frame named twice runs once.
  std::vector<int> frame_ids;
  const auto add = [&](int id) {
    if (std::find(frame_ids.begin(), frame_ids.end(), id) == frame_ids.end()) frame_ids.push_back(id);
  };
  if (target.frame_ids) {
    for (int id : *target.frame_ids) add(id);
  } else if (target.document_ids) {
    for (const std::string& document_id : *target.document_ids) {
      unsigned long long serial = 0;
      int process_id = 0, routing_id = 0;
      char rest = 0;
      // The trailing %c makes leftovers visible: "12-3-45" converts 3 items, "12-3-45x" converts 4
      // and "12-3" only 2, so just the first form passes. The numbers themselves are not used
      // afterwards.
      if (document_id.size() > 60 || std::sscanf(document_id.c_str(), "%d-%d-%llu%c", &process_id,
                                                 &routing_id, &serial, &rest) != 3) {
        *error = Format1(kInvalidDocumentIdErrorFormat, document_id);
        return false;
      }
      content::RenderFrameHost* found = nullptr;
      for (content::RenderFrameHost* frame : all) {
        // The whole text is compared, so an id that parses but is spelled differently, such as
        // "012-3-45" for "12-3-45", finds no document.
        if (ExtensionFunctionDispatcher::DocumentIdOf(frame) == document_id) found = frame;
      }
      if (!found) {
        *error = FormatN(kNoDocumentErrorFormat, {document_id, tab});
        return false;
      }
      // Turned into a frame id so that both ways of naming frames share the lookup and access
      // check below.
      add(ExtensionFunctionDispatcher::FrameIdOf(found));
    }
  } else {
    add(0);
  }
  // One missing or refused frame fails the whole call, so nothing runs in only some of the frames
  // that were named.
  for (int id : frame_ids) {
    content::RenderFrameHost* frame = nullptr;
    for (content::RenderFrameHost* candidate : all) {
      if (ExtensionFunctionDispatcher::FrameIdOf(candidate) == id) frame = candidate;
    }
    if (!frame) {
      *error = FormatN(kNoFrameErrorFormat, {std::to_string(id), tab});
      return false;
    }
    const base::Url url = CheckedUrlOf(frame);
    if (!url.is_valid()) {
      *error = std::string(kPageAccessError);
      return false;
    }
    // The check uses the URL that CheckedUrlOf picked, while the message quotes the frame's own
    // URL.
    if (!ExtensionCanAccessUrl(extension, url)) {
      *error = PageAccessError(extension, frame->GetLastCommittedURL());
      return false;
    }
    resolved->frames.push_back(frame);
  }
  if (all_frames) {
    // Each named frame's descendants, those the extension may script.
    std::vector<content::RenderFrameHost*> named = resolved->frames;
    // `named` is a copy made before this loop appends to the list, so the frames searched under
    // stay the ones asked for. Frames already in the list are skipped and do not run twice.
    for (content::RenderFrameHost* frame : all) {
      if (std::find(resolved->frames.begin(), resolved->frames.end(), frame) != resolved->frames.end())
        continue;
      const bool below = std::any_of(named.begin(), named.end(), [&](content::RenderFrameHost* top) {
        return IsDescendantOf(frame, top);
      });
      const base::Url url = CheckedUrlOf(frame);
      // Unlike a named frame, a descendant that cannot be accessed is skipped without an error.
      if (below && url.is_valid() && ExtensionCanAccessUrl(extension, url)) resolved->frames.push_back(frame);
    }
  }
  resolved->contents = contents;
  return true;
}

// Turns paths into normalised names relative to the extension's folder, in the order given.
// `resources` should come in empty, since names already in it count as repeats.
bool CollectFileResources(const std::vector<std::string>& paths,
                          const extensions::Extension& extension, std::vector<std::string>* resources,
                          std::string* error) {
  if (paths.empty()) {
    *error = std::string(kNoFilesError);
    return false;
  }
  for (const std::string& path : paths) {
    base::FilePath resolved;
    if (extensions::ResolveInsideFolder(extension.path(), path, &resolved) !=
        extensions::ResolveResult::kOk) {
      *error = Format1(kBadFileErrorFormat, path);
      return false;
    }
    // Equal relative paths are one resource ("./a.js" is "a.js").
    std::string relative = resolved.AsUTF8Unsafe().substr(extension.path().AsUTF8Unsafe().size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    // Compared after normalising: "a.js" and "./a.js" both become "a.js", and the second is
    // refused with the path as it was written.
    if (std::find(resources->begin(), resources->end(), relative) != resources->end()) {
      *error = Format1(kDuplicateFileErrorFormat, path);
      return false;
    }
    resources->push_back(std::move(relative));
  }
  return true;
}

// The page's URL is told only to an extension holding the tabs permission; others get a message
// without it.
std::string PageAccessError(const extensions::Extension& extension, const base::Url& url) {
  if (extension.HasPermission(kTabsApiPermission)) return Format1(kPageAccessWithUrlErrorFormat, url.spec());
  return std::string(kPageAccessError);
}

bool ExtensionCanAccessUrl(const extensions::Extension& extension, const base::Url& url) {
  // An invalid URL is refused here. TabExecuteCodeFunction tests validity itself before calling,
  // because it treats that case differently.
  if (!url.is_valid()) return false;
  // Its own pages are its own.
  if (url.SchemeIs(content::kExtensionScheme)) return url.host() == extension.id();
  // Access is the union of three manifest lists: host permissions, permissions and the matches of
  // the declared content scripts. Scripts registered at run time add nothing to it.
  std::vector<std::string> patterns;
  const base::Value::Dict& manifest = extension.manifest();
  for (std::string_view key : {extensions::kHostPermissionsKey, extensions::kPermissionsKey}) {
    if (const base::Value::List* list = manifest.FindList(key)) {
      for (const base::Value& value : *list) {
        if (value.is_string()) patterns.push_back(value.GetString());
      }
    }
  }
  if (const base::Value::List* scripts = manifest.FindList(extensions::kContentScriptsKey)) {
    for (const base::Value& script : *scripts) {
      if (!script.is_dict()) continue;
      if (const base::Value::List* matches = script.GetDict().FindList(extensions::kMatchesKey)) {
        for (const base::Value& value : *matches) {
          if (value.is_string()) patterns.push_back(value.GetString());
        }
      }
    }
  }
  for (const std::string& text : patterns) {
    UrlMatchPattern pattern(UrlMatchPattern::kAllSchemes);
    // The permissions list also holds plain names that are not patterns; those fail to parse and
    // are passed over. The first pattern that fits settles the answer, and DevTools pages stay
    // closed even then.
    if (pattern.Parse(text) == UrlMatchPattern::ParseResult::kSuccess && pattern.MatchesUrl(url))
      return !url.SchemeIs(content::kExtensionScheme) && !url.SchemeIs(content::kDevToolsScheme);
  }
  return false;
}

// Writes the call as text, with the function source first and the JSON arguments second. FormatN
// does not scan what it inserts, so a "%s" inside the function or an argument survives.
std::optional<std::string> BuildFunctionCall(const std::string& source, const base::Value::List& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string json;
    if (!base::JSONWriter::Write(args[i], &json)) return std::nullopt;
    // The separator goes before each argument but the first, so an empty list gives an empty
    // argument text.
    if (i) joined += kArgumentSeparator;
    joined += json;
  }
  return FormatN(kFunctionCallFormat, {source, joined});
}

// Binds each name to a factory. Pairs that share a class differ only in the flag given here: true
// inserts, updates or runs a script, false removes, registers or adds a style.
void RegisterScriptExecutionFunctions(extensions::ExtensionFunctionRegistry& registry) {
  const auto add = [&registry](const ExtensionFunctionName& row,
                               extensions::ExtensionFunctionRegistry::Factory factory) {
    registry.Register(std::string(row.name), row.histogram_value, std::move(factory));
  };
  add(kScriptingExecuteScriptFunction, MakeScripting<ExecuteScriptFunction>());
  add(kScriptingInsertCssFunction, MakeScripting<StyleFunction>(true));
  add(kScriptingRemoveCssFunction, MakeScripting<StyleFunction>(false));
  add(kScriptingRegisterFunction, MakeScripting<RegisterContentScriptsFunction>(false));
  add(kScriptingGetRegisteredFunction, MakeScripting<GetRegisteredContentScriptsFunction>());
  add(kScriptingUpdateFunction, MakeScripting<RegisterContentScriptsFunction>(true));
  add(kScriptingUnregisterFunction, MakeScripting<UnregisterContentScriptsFunction>());
  add(kTabsExecuteScriptRow, Make<TabExecuteCodeFunction>(true));
  add(kTabsInsertCssRow, Make<TabExecuteCodeFunction>(false));
}

}  // namespace brivanel
