// Frame identifiers, permission and option names, permission answers,
// referrers, resource usage and cloneable messages.
#include "common/bindings/page_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <v8.h>

#include "common/bindings/names.h"
#include "platform/binding/converter.h"
#include "platform/ipc/cloneable_message.h"
#include "tests/unit/bindings/converter_test_util.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::binding::StringToV8;
using platform::binding::V8ToString;
using test::ObjectSource;
using test::Quoted;

// The tests check converters between page-level values and script, mostly in tables that pair an
// input with the text or number expected. Results bound for script are compared as JSON through
// the global `converted`, or as plain text for names. For converters that read script, an output
// is often set beforehand to a value no case expects, such as -1 or 99, so that a missing write on
// success or a stray write on refusal shows. Frame identifiers need more than script source, since
// they live in internal fields that only native code can fill.
class PageConverterTest : public test::ScriptTest {
 protected:
  std::string Json(v8::Local<v8::Value> value) {
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }
  // An object with two internal fields, as every wrapper has, holding the
  // given values.
  v8::Local<v8::Object> TwoFieldObject(v8::Local<v8::Value> a, v8::Local<v8::Value> b) {
    // Script source cannot give an object internal fields. They come from a template, and the
    // count has to be set on it before the instance is made.
    v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate());
    templ->SetInternalFieldCount(2);
    v8::Local<v8::Object> object = templ->NewInstance(context()).ToLocalChecked();
    object->SetInternalField(0, a);
    object->SetInternalField(1, b);
    return object;
  }
};

TEST_F(PageConverterTest, FrameIdObjectsRoundTripAndNothingElseReadsAsOne) {
  // The negative routing id checks that the sign survives the round trip.
  v8::Local<v8::Value> object = FrameIdsToIdObject(isolate(), 7, -3);
  ASSERT_FALSE(object.IsEmpty());
  // The ids sit in internal fields, not in properties, so JSON finds nothing to write and script
  // cannot read or change them.
  EXPECT_EQ(Json(object), "{}");
  int32_t process = 0, routing = 0;
  ASSERT_TRUE(IdObjectToFrameIds(isolate(), object, &process, &routing));
  EXPECT_EQ(process, 7);
  EXPECT_EQ(routing, -3);

  // The first value has the right number of fields with numbers in both, so counting fields is not
  // enough: the converter has to recognise objects made by FrameIdsToIdObject. The second carries
  // the ids as ordinary properties, which do not count either.
  v8::Local<v8::Value> refused[] = {
      // A wrapper-shaped object: two internal fields, numbers in both.
      TwoFieldObject(v8::Integer::New(isolate(), 7), v8::Integer::New(isolate(), 3)),
      Run("({processId: 7, routingId: 3})"),
      v8::Integer::New(isolate(), 7),
      v8::Null(isolate()),
  };
  for (v8::Local<v8::Value> value : refused) {
    // The 99 is put back for each value, so the check below shows that a refusal left the process
    // id unwritten.
    process = routing = 99;
    EXPECT_FALSE(IdObjectToFrameIds(isolate(), value, &process, &routing));
    EXPECT_EQ(process, 99);
  }
}

TEST_F(PageConverterTest, FrameIdFieldsMustBeFiniteInt32Numbers) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, so 3.9 reads as 3 and -3.9 as -3. The range applies to the cut
  // value: 2147483647.5 becomes INT32_MAX and passes, while 2147483648.0 is one too many. For
  // refused rows `read` is not compared.
  struct { double process; bool ok; int32_t read; } cases[] = {
      {3.9, true, 3}, {-3.9, true, -3}, {2147483647.5, true, INT32_MAX},
      {-2147483648.0, true, INT32_MIN}, {2147483648.0, false, 0}, {-2147483649.0, false, 0},
      {kNaN, false, 0}, {kInf, false, 0}, {-kInf, false, 0},
  };
  for (const auto& c : cases) {
    // The case starts from a genuine id object and replaces one field. A look-alike would be
    // refused for its origin, and the number would not be tested.
    v8::Local<v8::Object> object = FrameIdsToIdObject(isolate(), 0, 5).As<v8::Object>();
    object->SetInternalField(0, v8::Number::New(isolate(), c.process));
    int32_t process = 0, routing = 0;
    EXPECT_EQ(IdObjectToFrameIds(isolate(), object, &process, &routing), c.ok) << c.process;
    if (c.ok) EXPECT_EQ(process, c.read) << c.process;
  }
  v8::Local<v8::Object> object = FrameIdsToIdObject(isolate(), 1, 2).As<v8::Object>();
  // The second field is held to the same rule as the first. The text "2" would convert to a number
  // in script, but here it is refused.
  object->SetInternalField(1, StringToV8(isolate(), "2"));
  int32_t process = 0, routing = 0;
  EXPECT_FALSE(IdObjectToFrameIds(isolate(), object, &process, &routing));
}

TEST_F(PageConverterTest, PermissionKindTexts) {
  // Numbers outside 1 to 47 get the unknown name instead of reading past the table. Number 8 is
  // expected to give entry 9, because the two capture kinds share that text.
  struct { int32_t kind; std::string_view text; } cases[] = {
      {0, kPermissionUnknownName}, {48, kPermissionUnknownName}, {-1, kPermissionUnknownName},
      // Retired numbers have no text of their own.
      {2, kPermissionUnknownName}, {11, kPermissionUnknownName}, {3, kPermissionNames[3]},
      // Audio and video capture share one text.
      {8, kPermissionNames[9]}, {47, kPermissionNames[47]},
  };
  for (const auto& c : cases) {
    auto kind = static_cast<content::PermissionType>(c.kind);
    EXPECT_EQ(V8ToString(isolate(), PermissionKindToV8(isolate(), kind)), c.text) << c.kind;
  }
  // Every kind has a text, and 38 texts are distinct.
  std::set<std::string_view> texts;
  // The set folds equal texts together. Of the 47 numbers nine add nothing to the count of 38: 8
  // repeats the text of 9, and numbers such as 2 and 11 yield only the unknown name.
  for (int32_t kind = 1; kind <= 47; ++kind)
    texts.insert(PermissionKindText(static_cast<content::PermissionType>(kind)));
  // The retired numbers put the unknown name into the set, so it has to come out before the count.
  texts.erase(kPermissionUnknownName);
  EXPECT_EQ(texts.size(), 38u);
}

// The numbers applications and stored grants rely on.
TEST_F(PageConverterTest, PermissionKindNumbersArePinned) {
  using K = content::PermissionType;
  // kMaxValue is pinned to the last kind, 47. Adding a kind moves it, and then the upper bound and
  // the count in PermissionKindTexts have to move too.
  struct { K kind; int32_t number; } cases[] = {
      {K::kMidiSysex, 1},     {K::kNotifications, 3}, {K::kGeolocation, 4},
      {K::kAudioCapture, 8},  {K::kVideoCapture, 9},  {K::kKeyboardLock, 38},
      {K::kPointerLock, 39},  {K::kFullscreen, 41},   {K::kOpenExternal, 42},
      {K::kSerial, 43},       {K::kHid, 44},          {K::kUsb, 45},
      {K::kFileSystem, 47},   {K::kMaxValue, 47},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<int32_t>(c.kind), c.number);
  // Their texts follow the numbers.
  EXPECT_EQ(PermissionKindText(K::kNotifications), "notifications");
  // These texts are spelled out because a comparison with kPermissionNames would still pass after
  // an entry of that table was changed.
  EXPECT_EQ(PermissionKindText(K::kGeolocation), "geolocation");
  EXPECT_EQ(PermissionKindText(K::kPointerLock), "pointerLock");
  EXPECT_EQ(PermissionKindText(K::kOpenExternal), "openExternal");
  EXPECT_EQ(PermissionKindText(K::kFileSystem), "fileSystem");
  EXPECT_EQ(PermissionKindText(K::kUsb), "usb");
}

TEST_F(PageConverterTest, NameTablesMatchExactly) {
  // The starting value is neither of the two expected results, so a converter that returned true
  // without writing would fail.
  StopFindAction action = StopFindAction::kClearSelection;
  EXPECT_TRUE(V8ToPageOptionEnum(isolate(), StringToV8(isolate(), kStopFindKeepName), &action));
  EXPECT_EQ(action, StopFindAction::kKeepSelection);
  EXPECT_TRUE(V8ToPageOptionEnum(isolate(), StringToV8(isolate(), kStopFindActivateName), &action));
  EXPECT_EQ(action, StopFindAction::kActivateSelection);

  // A menu source's number is its index in kMenuSourceNames, and both directions are checked
  // against that one table.
  for (int32_t type = 0; type < 11; ++type) {
    int32_t out = -1;
    EXPECT_TRUE(V8ToMenuOptionEnum(isolate(), StringToV8(isolate(), kMenuSourceNames[type]), &out));
    EXPECT_EQ(out, type);
    EXPECT_EQ(MenuSourceTypeText(type), kMenuSourceNames[type]);
  }
  std::string upper(kMenuSourceNames[1]);
  // The arithmetic turns a lower-case ASCII letter into its capital, so entry 1 must begin with
  // one. The result differs from the known name in case only.
  upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
  int32_t out = -1;
  const std::string refused[] = {upper, std::string(kMenuSourceNames[1]) + "x", ""};
  for (const std::string& text : refused)
    EXPECT_FALSE(V8ToMenuOptionEnum(isolate(), StringToV8(isolate(), text), &out)) << text;
  // The number 1 would be a valid source type, yet only texts are accepted. After this and the
  // three refused texts `out` must still be -1.
  EXPECT_FALSE(V8ToMenuOptionEnum(isolate(), v8::Integer::New(isolate(), 1), &out));
  EXPECT_EQ(out, -1);
}

// Truthy values give 0 and falsy ones 1, by script's own rules: the text '0' and an empty array
// are truthy, so both give 0. No input in the table makes the conversion fail, not even undefined.
TEST_F(PageConverterTest, InvertedFlagFollowsTruthiness) {
  struct { const char* source; int32_t answer; } cases[] = {
      {"0", 1}, {"''", 1}, {"undefined", 1}, {"null", 1}, {"({})", 0}, {"[]", 0}, {"true", 0},
      {"'0'", 0},
  };
  for (const auto& c : cases) {
    int32_t out = -1;
    EXPECT_TRUE(V8ToInvertedFlag(isolate(), Run(c.source), &out));
    EXPECT_EQ(out, c.answer) << c.source;
  }
}

TEST_F(PageConverterTest, ReferrersBothWays) {
  // The range runs one past each end of the valid policies 0 to 8. The values -1 and 9, and also
  // 1, are written with the default name.
  for (int32_t value = -1; value <= 9; ++value) {
    content::Referrer referrer(platform::base::Url("https://a.test/p"),
                               static_cast<content::ReferrerPolicy>(value));
    v8::Local<v8::Value> object = ReferrerToV8(isolate(), referrer);
    std::string_view name = (value >= 0 && value <= 8 && value != 1)
                                ? kReferrerPolicyNames[value]
                                : kReferrerPolicyDefaultName;
    EXPECT_EQ(Json(object), "{\"" + std::string(kUrlKey) + "\":\"https://a.test/p\",\"" +
                                std::string(kPolicyKey) + "\":\"" + std::string(name) + "\"}");
    content::Referrer back;
    // The named policies convert back; the default text is no name.
    EXPECT_EQ(V8ToReferrer(isolate(), object, &back), name != kReferrerPolicyDefaultName) << value;
    // Policies that share the default name could not be told apart on the way back, so only the
    // others are compared with the original.
    if (name != kReferrerPolicyDefaultName) EXPECT_EQ(back, referrer);
  }

  // Policy names match without regard to case. The URL is read and stored before the policy, so a
  // bad or missing policy fails with the new URL in place, whereas a URL that is not text fails
  // with nothing written.
  struct { std::string source; bool ok; const char* url; content::ReferrerPolicy policy; } cases[] = {
      {ObjectSource({{kUrlKey, "'https://b.test/'"}, {kPolicyKey, "'NO-REFERRER'"}}), true,
       "https://b.test/", content::ReferrerPolicy::kNever},
      // An unparsable URL still converts.
      {ObjectSource({{kUrlKey, "'::'"}, {kPolicyKey, Quoted(kReferrerPolicyNames[4])}}), true,
       "::", content::ReferrerPolicy::kOrigin},
      // An unknown policy fails, with the URL already written.
      {ObjectSource({{kUrlKey, "'https://c.test/'"}, {kPolicyKey, "'sometimes'"}}), false,
       "https://c.test/", content::ReferrerPolicy::kDefault},
      {ObjectSource({{kUrlKey, "'https://d.test/'"}}), false, "https://d.test/",
       content::ReferrerPolicy::kDefault},
      {ObjectSource({{kUrlKey, "5"}, {kPolicyKey, "'origin'"}}), false, "",
       content::ReferrerPolicy::kDefault},
      {"'https://e.test/'", false, "", content::ReferrerPolicy::kDefault},
  };
  for (const auto& c : cases) {
    content::Referrer out;
    EXPECT_EQ(V8ToReferrer(isolate(), Run(c.source), &out), c.ok) << c.source;
    // The possibly invalid form is read because '::' does not parse, and its text must be kept all
    // the same.
    EXPECT_EQ(out.url.possibly_invalid_spec(), c.url) << c.source;
    EXPECT_EQ(out.policy, c.policy) << c.source;
  }
}

TEST_F(PageConverterTest, ResourceUsageKeysAndWidths) {
  content::ResourceUsage usage;
  // The fields are count, size and live size. The count is cut to 32 bits on its way to script, so
  // 2^32 + 5 arrives as 5.
  usage.images = {(uint64_t{1} << 32) + 5, 10, 4};
  // Sizes become script numbers, which are doubles. 2^53 + 1 has no exact double and arrives as
  // 9007199254740992, which is 2^53.
  usage.scripts.size = (uint64_t{1} << 53) + 1;
  usage.other = {1, 2, 3};
  auto stat = [](const char* count, const char* size, const char* live) {
    return ObjectSource({{kCountKey, count}, {kSizeKey, size}, {kLiveSizeKey, live}});
  };
  // Groups that were not filled in are still present, with zeros. Both sides go through Json, so
  // the order of the six groups and of the keys inside them counts.
  std::string expected = ObjectSource({{kImagesKey, stat("5", "10", "4")},
                                       {kScriptsKey, stat("0", "9007199254740992", "0")},
                                       {kCssStyleSheetsKey, stat("0", "0", "0")},
                                       {kXslStyleSheetsKey, stat("0", "0", "0")},
                                       {kFontsKey, stat("0", "0", "0")},
                                       {kOtherKey, stat("1", "2", "3")}});
  EXPECT_EQ(Json(ResourceUsageToV8(isolate(), usage)), Json(Run(expected)));
}

TEST_F(PageConverterTest, CloneableMessagesCarryValues) {
  platform::ipc::CloneableMessage message;
  ASSERT_TRUE(V8ToCloneableMessage(isolate(), Run("({a: [1, 'two']})"), &message));
  EXPECT_EQ(Json(CloneableMessageToV8(isolate(), message)), "{\"a\":[1,\"two\"]}");
  // A function cannot be cloned, and the attempt raises a script exception besides returning
  // false. The TryCatch is in place before the call so that the exception can be checked and goes
  // no further.
  v8::TryCatch try_catch(isolate());
  platform::ipc::CloneableMessage refused;
  EXPECT_FALSE(V8ToCloneableMessage(isolate(), Run("(() => 1)"), &refused));
  EXPECT_TRUE(try_catch.HasCaught());
}

}  // namespace
}  // namespace brivanel
