/*
 * Converts page and frame data between native records and script. Frames travel as opaque
 * identifier objects: two ids sit in internal fields of an object made from a per-isolate
 * template, and reading them back first checks that template, then the fields. A resolver
 * installed at run time turns the ids into a frame's script object. Names are read through tables
 * sorted at compile time and written by direct index into the name arrays they mirror. The
 * resolver pointer and the cached template are the only state kept between calls.
 */
#include "common/bindings/page_converter.h"

#include <cmath>
#include <string>

#include <v8.h>

#include "common/bindings/clone_serializer.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/ipc/cloneable_message.h"

namespace brivanel {

namespace content = platform::content;
using platform::binding::StringToV8;

namespace {

// One pointer for the whole process, shared by all isolates. It is null until
// SetFrameScriptObjectResolver runs, so it has to be tested before each call.
FrameScriptObjectResolver g_frame_resolver = nullptr;

// The key of the identifier objects' template in the isolate's cache. It
// is no wrapper class: nothing unwraps these objects as native pointers.
const platform::binding::WrapperInfo kFrameIdObjectInfo = {"FrameId"};

// Gives the same template on every call within an isolate. HasInstance recognises only objects
// made from the very template it is asked on, so a fresh template per call would make earlier
// identifier objects unrecognisable.
v8::Local<v8::FunctionTemplate> FrameIdTemplate(v8::Isolate* isolate) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> templ = data->GetFunctionTemplate(&kFrameIdObjectInfo);
  if (templ.IsEmpty()) {
    templ = v8::FunctionTemplate::New(isolate);
    // Field 0 holds the process id and field 1 the routing id. This count has to agree with the
    // writes in FrameIdsToIdObject and the check in IdObjectToFrameIds.
    templ->InstanceTemplate()->SetInternalFieldCount(2);
    data->SetFunctionTemplate(&kFrameIdObjectInfo, templ);
  }
  return templ;
}

bool ReadId(v8::Local<v8::Object> object, int field, int32_t* out) {
  v8::Local<v8::Data> data = object->GetInternalField(field);
  // An internal field can hold V8 data that is not a script value, so IsValue must pass before the
  // cast.
  if (data.IsEmpty() || !data->IsValue()) return false;
  v8::Local<v8::Value> value = data.As<v8::Value>();
  if (!value->IsNumber()) return false;
  // Truncating before the range test lets 2147483647.5 through as 2147483647, while 2147483648
  // fails. 7.9 gives 7 and -0.5 gives 0. NaN and infinities are refused, because casting them, or
  // a number out of range, to int32_t is undefined.
  double number = std::trunc(value.As<v8::Number>()->Value());
  if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) return false;
  *out = static_cast<int32_t>(number);
  return true;
}

// Ordered by name, so the enumerators run 2, 0, 1 here.
constexpr EnumName<StopFindAction> kStopFindTable[] = {
    {kStopFindActivateName, StopFindAction::kActivateSelection},
    {kStopFindClearName, StopFindAction::kClearSelection},
    {kStopFindKeepName, StopFindAction::kKeepSelection},
};
static_assert(IsEnumTableSorted(kStopFindTable));

// A name's position in kMenuSourceNames is its type number. The number is stored beside the name
// before sorting, so the entry for position 3 still yields 3 wherever it lands.
constexpr auto kMenuSourceTable = [] {
  std::array<EnumName<int32_t>, std::size(kMenuSourceNames)> table{};
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = {kMenuSourceNames[i], static_cast<int32_t>(i)};
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return table;
}();

// The size counts on exactly one empty name in kReferrerPolicyNames. With none, the fill would run
// past the end, which a constant expression rejects at compile time.
constexpr auto kReferrerPolicyTable = [] {
  std::array<EnumName<content::ReferrerPolicy>, std::size(kReferrerPolicyNames) - 1> table{};
  size_t n = 0;
  for (size_t i = 0; i < std::size(kReferrerPolicyNames); ++i) {
    // `n` counts filled rows and `i` stays the policy's number. If position 4 were the empty one,
    // the name at position 5 would go into row 4 but keep the value 5.
    if (kReferrerPolicyNames[i].empty()) continue;
    table[n++] = {kReferrerPolicyNames[i], static_cast<content::ReferrerPolicy>(i)};
  }
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return table;
}();

// Policy names are tokens of a header: letter case carries no meaning.
void LowerCasePolicy(std::string* text) {
  for (char& c : *text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Sizes go out as doubles because they may not fit in 32 bits: 5368709120 would not, yet a double
// holds it exactly, as it does any whole number up to 2^53.
v8::Local<v8::Value> StatToV8(v8::Isolate* isolate, const content::ResourceTypeStat& stat) {
  return ScriptObjectBuilder(isolate)
      .SetValue(kCountKey, v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(stat.count)))
      .SetValue(kSizeKey, v8::Number::New(isolate, static_cast<double>(stat.size)))
      .SetValue(kLiveSizeKey, v8::Number::New(isolate, static_cast<double>(stat.live_size)))
      .Build();
}

}  // namespace

v8::Local<v8::Value> FrameIdsToIdObject(v8::Isolate* isolate, int32_t process_id,
                                        int32_t routing_id) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  if (!FrameIdTemplate(isolate)->InstanceTemplate()->NewInstance(context).ToLocal(&object))
    return {};
  // Internal fields are not properties, so script can pass the object around but can neither read
  // nor change the ids.
  object->SetInternalField(0, v8::Integer::New(isolate, process_id));
  object->SetInternalField(1, v8::Integer::New(isolate, routing_id));
  return object;
}

bool IdObjectToFrameIds(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* process_id,
                        int32_t* routing_id) {
  // The template test must precede any field access, as it is what tells these objects from
  // wrappers with the same field count.
  if (!value->IsObject() || !FrameIdTemplate(isolate)->HasInstance(value)) return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() != 2) return false;
  // Both ids are read into locals first, so a bad second field does not leave the caller with a
  // new process id and an old routing id.
  int32_t process = 0, routing = 0;
  if (!ReadId(object, 0, &process) || !ReadId(object, 1, &routing)) return false;
  *process_id = process;
  *routing_id = routing;
  return true;
}

v8::Local<v8::Value> FrameHostToIdObject(v8::Isolate* isolate, content::RenderFrameHost* frame) {
  if (!frame) return v8::Null(isolate);
  return FrameIdsToIdObject(isolate, frame->GetProcess()->GetID(), frame->GetRoutingID());
}

void SetFrameScriptObjectResolver(FrameScriptObjectResolver resolver) {
  g_frame_resolver = resolver;
}

v8::Local<v8::Value> IdObjectToFrameObject(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  int32_t process_id = 0, routing_id = 0;
  // The resolver is tested first, so before one is installed even a valid identifier object gives
  // an empty handle. A non-empty result still depends on the resolver finding the frame.
  if (!g_frame_resolver || !IdObjectToFrameIds(isolate, value, &process_id, &routing_id))
    return {};
  return g_frame_resolver(isolate, process_id, routing_id);
}

std::string_view PermissionKindText(content::PermissionType kind) {
  auto index = static_cast<int32_t>(kind);
  // Index 0 is refused along with the out-of-range ones, so the names in use start at 1. An empty
  // entry marks a number without a name and also reads as unknown.
  if (index < 1 || index >= static_cast<int32_t>(std::size(kPermissionNames)) ||
      kPermissionNames[index].empty())
    return kPermissionUnknownName;
  return kPermissionNames[index];
}

v8::Local<v8::Value> PermissionKindToV8(v8::Isolate* isolate, content::PermissionType kind) {
  return StringToV8(isolate, PermissionKindText(kind));
}

bool V8ToPageOptionEnum(v8::Isolate* isolate, v8::Local<v8::Value> value, StopFindAction* out) {
  return ScriptStringToEnum(isolate, value, kStopFindTable, out);
}

bool V8ToMenuOptionEnum(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* out) {
  return ScriptStringToEnum(isolate, value, std::span<const EnumName<int32_t>>(kMenuSourceTable),
                            out);
}

std::string_view MenuSourceTypeText(int32_t type) {
  // Indexes the unsorted name array, not kMenuSourceTable, whose rows no longer follow the type
  // numbers.
  if (type < 0 || type >= static_cast<int32_t>(std::size(kMenuSourceNames)))
    return kMenuSourceNames[0];
  return kMenuSourceNames[type];
}

// Follows script truthiness, which neither runs script nor throws, so this cannot fail. undefined,
// 0 and "" give 1, while the non-empty string "false" is truthy and gives 0.
bool V8ToInvertedFlag(v8::Isolate* isolate, v8::Local<v8::Value> value, int32_t* out) {
  *out = value->BooleanValue(isolate) ? 0 : 1;
  return true;
}

std::string_view ReferrerPolicyText(content::ReferrerPolicy policy) {
  auto index = static_cast<int32_t>(policy);
  // Unlike PermissionKindText, index 0 is accepted here. The policy whose name is empty reads as
  // the default name, the same text as a number out of range.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kReferrerPolicyNames)) ||
      kReferrerPolicyNames[index].empty())
    return kReferrerPolicyDefaultName;
  return kReferrerPolicyNames[index];
}

v8::Local<v8::Value> ReferrerPolicyToV8(v8::Isolate* isolate, content::ReferrerPolicy policy) {
  return StringToV8(isolate, ReferrerPolicyText(policy));
}

v8::Local<v8::Value> ReferrerToV8(v8::Isolate* isolate, const content::Referrer& referrer) {
  return ScriptObjectBuilder(isolate)
      .SetValue(kUrlKey, StringToV8(isolate, referrer.url.possibly_invalid_spec()))
      .SetValue(kPolicyKey, ReferrerPolicyToV8(isolate, referrer.policy))
      .Build();
}

bool V8ToReferrer(v8::Isolate* isolate, v8::Local<v8::Value> value, content::Referrer* out) {
  ScriptDictionary dict;
  if (!ScriptValueToDictionary(isolate, value, &dict)) return false;
  v8::Local<v8::Value> url;
  // The string test comes before the conversion, so a missing or non-string URL fails with *out
  // untouched.
  if (!dict.Get(kUrlKey, &url) || !url->IsString()) return false;
  if (!ScriptStringToUrl(isolate, url, &out->url)) return false;
  v8::Local<v8::Value> policy;
  if (!dict.Get(kPolicyKey, &policy)) return false;
  // LowerCasePolicy is applied to script's text for the lookup, so "ORIGIN" and "origin" are
  // treated alike. The names in the table must therefore be lower case, since one with a capital
  // could not be matched.
  return ScriptStringToEnum(isolate, policy,
                            std::span<const EnumName<content::ReferrerPolicy>>(kReferrerPolicyTable),
                            &out->policy, &LowerCasePolicy);
}

v8::Local<v8::Value> ResourceUsageToV8(v8::Isolate* isolate,
                                       const content::ResourceUsage& usage) {
  // Each statistic becomes an object of its own made by StatToV8, so all six have the same three
  // keys.
  return ScriptObjectBuilder(isolate)
      .SetValue(kImagesKey, StatToV8(isolate, usage.images))
      .SetValue(kScriptsKey, StatToV8(isolate, usage.scripts))
      .SetValue(kCssStyleSheetsKey, StatToV8(isolate, usage.css_style_sheets))
      .SetValue(kXslStyleSheetsKey, StatToV8(isolate, usage.xsl_style_sheets))
      .SetValue(kFontsKey, StatToV8(isolate, usage.fonts))
      .SetValue(kOtherKey, StatToV8(isolate, usage.other))
      .Build();
}

bool V8ToCloneableMessage(v8::Isolate* isolate, v8::Local<v8::Value> value,
                          platform::ipc::CloneableMessage* out) {
  return SerializeValue(isolate, value, out);
}

v8::Local<v8::Value> CloneableMessageToV8(v8::Isolate* isolate,
                                          const platform::ipc::CloneableMessage& message) {
  v8::Local<v8::Value> value;
  // An unreadable message and a message that holds null both come out as null, so a caller cannot
  // tell them apart by the result.
  if (!DeserializeValue(isolate, message).ToLocal(&value)) return v8::Null(isolate);
  return value;
}

}  // namespace brivanel
