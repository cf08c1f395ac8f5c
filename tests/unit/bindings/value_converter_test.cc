// Platform values to and from script, dates, and the argument-error
// helpers.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/value_converter.h"
#include "platform/base/json.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::base::JSONReader;
using platform::base::Time;
using platform::base::TimeDelta;
using platform::base::Value;
using platform::binding::ScriptArguments;
using platform::binding::V8ToString;
using test::ScriptTest;

// The parse result is dereferenced without a check, so each literal passed in has to be valid
// JSON.
Value FromJson(std::string_view json) { return *JSONReader::ReadValue(json); }

class ValueConverterTest : public ScriptTest {
 protected:
  // Parks the value in the script global `converted`, where JSON.stringify can reach it, and
  // returns the text. A later call overwrites the global, so the text has to be taken before the
  // next value is handed in.
  std::string Json(v8::Local<v8::Value> value) {
    // An empty handle is what a failed conversion yields. Turning it into a text makes the
    // caller's comparison fail with a readable message instead of handing SetGlobal nothing.
    if (value.IsEmpty()) return "(empty)";
    SetGlobal("converted", value);
    return V8ToString(isolate(), Run("JSON.stringify(converted)"));
  }

  // Instantiates the bound callback as a function of the test's context and stores it as a global,
  // so that test scripts call it through the same argument conversion as bound methods.
  template <typename Sig>
  void SetFunction(const char* name, platform::base::RepeatingCallback<Sig> callback) {
    SetGlobal(name, CreateMethodTemplate<Sig>(isolate(), std::move(callback), {})
                        ->GetFunction(context())
                        .ToLocalChecked());
  }
};

TEST_F(ValueConverterTest, ScriptValuesBecomePlatformValues) {
  // Numbers keep their kind: 7 stays an integer, while 2 ** 31 is 2147483648, one above the
  // largest int32_t, and is expected as a double. In a list a refused value or a hole keeps its
  // slot, so `[undefined, () => 1, , 3]` still has four entries and 3 stays at index 3. A Date
  // arrives as its milliseconds, a double.
  struct Case {
    const char* source;
    const char* json;
  } cases[] = {
      {"null", "null"},
      {"[true, 7, -7.5, 2 ** 31, '\u00e9']", "[true, 7, -7.5, 2147483648.0, \"\u00e9\"]"},
      // Refused values: a dropped key, a none in a list.
      {"({ a: 1, u: undefined, f() {}, s: Symbol(), b: 10n, n: NaN, i: Infinity })",
       R"({"a": 1})"},
      {"[undefined, () => 1, , 3]", "[null, null, null, 3]"},
      {"({ __proto__: { inherited: 1 }, own: { deep: [{}] }, [Symbol()]: 2, 5: 'five' })",
       R"({"5": "five", "own": {"deep": [{}]}})"},
      {"Object.defineProperty({ shown: 1 }, 'hidden', { value: 2, enumerable: false })",
       R"({"shown": 1})"},
      {"({ get computed() { return 'ran'; } })", R"({"computed": "ran"})"},
      {"({ d: new Date(1500), s: new String('boxed'), n: new Number(4), t: new Boolean(true) })",
       R"({"d": 1500.0, "n": 4, "s": "boxed", "t": true})"},
      {"({ m: new Map([[1, 2]]), r: /x/ })", R"({"m": {}, "r": {}})"},
      // The same object twice is no cycle.
      {"(() => { const s = { x: 1 }; return [s, { s }]; })()", R"([{"x": 1}, {"s": {"x": 1}}])"},
  };
  for (const Case& c : cases) {
    // The marker text shows whether the converter wrote at all: a success that left the output
    // untouched would fail the comparison below.
    Value value("unchanged");
    EXPECT_TRUE(V8ToBaseValue(isolate(), Run(c.source), &value)) << c.source;
    EXPECT_EQ(value, FromJson(c.json)) << c.source;
  }
}

// The same undefined, function or NaN that merely loses its key inside an object makes the whole
// conversion fail when it is the outermost value.
TEST_F(ValueConverterTest, RefusedValuesLeaveTheOutputAlone) {
  // Cycles are refused however they close, through an object's key or through a list inside the
  // list. The nesting case starts with one array and wraps it 200 times, which makes 201 levels.
  const char* cases[] = {
      "undefined",
      "(function () {})",
      "Symbol()",
      "1n",
      "NaN",
      "new SharedArrayBuffer(4)",
      "(() => { const a = { b: {} }; a.b.back = a; return a; })()",
      "(() => { const a = [1]; a.push([a]); return a; })()",
      // Deeper than the limit.
      "(() => { let v = []; for (let i = 0; i < 200; i++) v = [v]; return v; })()",
      // A sparse array's length costs script nothing.
      "new Array(2 ** 32 - 1)",
      "({ get bad() { throw new Error('getter'); } })",
      "new Proxy({}, { ownKeys() { throw new Error('trap'); } })",
  };
  for (const char* source : cases) {
    Value value("unchanged");
    // Catches what the getter and the proxy trap throw during the conversion. It lives for one
    // iteration, so no case starts with the exception of the one before it.
    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(V8ToBaseValue(isolate(), Run(source), &value)) << source;
    EXPECT_EQ(value, Value("unchanged")) << source;
  }
  // Exactly at the limit: the innermost array is the last level allowed.
  Value deepest;
  // This loop starts at 1 and so wraps 199 times: with the innermost array that is 200 levels, one
  // fewer than the refused case in the list above.
  EXPECT_TRUE(V8ToBaseValue(
      isolate(), Run("(() => { let v = []; for (let i = 1; i < 200; i++) v = [v]; return v; })()"),
      &deepest));
}

TEST_F(ValueConverterTest, OnlyObjectsBecomeDictionaries) {
  Value::Dict dict;
  // This entry has to survive both refusals, a list and a text, and has to be gone after the
  // success, which replaces the dictionary rather than merging into it.
  dict.Set("kept", 1);
  EXPECT_FALSE(V8ToBaseDictionary(isolate(), Run("[1, 2]"), &dict));
  EXPECT_FALSE(V8ToBaseDictionary(isolate(), Run("'text'"), &dict));
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_TRUE(V8ToBaseDictionary(isolate(), Run("({ a: 'b' })"), &dict));
  EXPECT_EQ(Value(std::move(dict)), FromJson(R"({"a": "b"})"));
}

TEST_F(ValueConverterTest, NamedKeysAloneAreConverted) {
  // No source below has the key `missing`, so each successful case also shows that an absent key
  // is skipped and is not an error.
  constexpr std::string_view kKeys[] = {"a", "b", "self", "missing"};
  struct Case {
    const char* source;
    const char* json;  // null: the conversion fails
  } cases[] = {
      // Other keys are never read: neither their getter nor their value.
      {"({ a: 1, other: { get x() { throw new Error('read'); } }, "
       "get thrower() { throw new Error('read'); } })",
       R"({"a": 1})"},
      // Own keys only; refused values dropped; named values converted in
      // full, boxed ones unboxed.
      {"({ __proto__: { a: 1 }, b: new String('s'), self: undefined })", R"({"b": "s"})"},
      {"({ a: { deep: [1] }, b: NaN })", R"({"a": {"deep": [1]}})"},
      // A named value that is the object itself, or a getter that throws.
      {"(() => { const o = { a: 1 }; o.self = o; return o; })()", nullptr},
      {"({ get b() { throw new Error('getter'); } })", nullptr},
  };
  for (const Case& c : cases) {
    Value::Dict dict;
    // On failure the dictionary must still hold exactly this entry; on success it must be gone,
    // since the expected JSON does not contain it.
    dict.Set("unchanged", 1);
    // The throwing getter of `b` leaves an exception behind. It is caught here so that the next
    // case can run script again.
    v8::TryCatch try_catch(isolate());
    const bool converted =
        V8ToBaseDictionaryKeys(isolate(), Run(c.source).As<v8::Object>(), kKeys, &dict);
    EXPECT_EQ(converted, c.json != nullptr) << c.source;
    // A null `json` stands for a failed conversion, for which the expected content is the marker
    // entry set above.
    EXPECT_EQ(Value(std::move(dict)), FromJson(c.json ? c.json : R"({"unchanged": 1})"))
        << c.source;
  }
}

TEST_F(ValueConverterTest, BinaryDataCrossesAsBytes) {
  // A view gives just the bytes it covers, not its whole buffer: subarray(1, 3) of four elements
  // holds elements 1 and 2, and a DataView at offset 2 of three bytes holds the last one. Wider
  // elements cross in memory order, so 0x0102 comes out as 0x02, 0x01 on a little-endian machine.
  struct Case {
    const char* source;
    Value::BlobStorage bytes;
  } cases[] = {
      {"new Uint8Array([1, 2, 3, 4]).subarray(1, 3)", {2, 3}},
      {"new Uint8Array([9, 8]).buffer", {9, 8}},
      {"new DataView(new Uint8Array([5, 6, 7]).buffer, 2)", {7}},
      {"new Uint16Array([0x0102])", {0x02, 0x01}},
      {"Buffer.from('hi')", {'h', 'i'}},
      {"new ArrayBuffer(0)", {}},
  };
  for (const Case& c : cases) {
    Value value;
    ASSERT_TRUE(V8ToBaseValue(isolate(), Run(c.source), &value)) << c.source;
    // Asserted rather than expected, because GetBlob below needs a value that really is a blob.
    ASSERT_TRUE(value.is_blob()) << c.source;
    EXPECT_EQ(value.GetBlob(), c.bytes) << c.source;
  }

  // The other direction: a blob inside a dictionary becomes a Buffer. The byte 255 must read back
  // as 255, not as a negative number.
  Value::Dict dict;
  dict.Set("data", Value(Value::BlobStorage{0, 255, 7}));
  SetGlobal("back", BaseValueToV8(isolate(), dict));
  EXPECT_TRUE(Run("Buffer.isBuffer(back.data) && back.data.length === 3 && back.data[1] === 255")
                  ->IsTrue());
}

TEST_F(ValueConverterTest, PlatformValuesBecomeScriptValues) {
  // The keys are given as z, a, e but expected as a, e, z, because the dictionary keeps them
  // sorted. The expected text spells the accented letter as its two UTF-8 bytes.
  Value value = FromJson(
      R"({"z": [1, 2.5, "t\u00e9xt", null, false, {"n": {}}], "a": {"b": []}, "e": ""})");
  EXPECT_EQ(Json(BaseValueToV8(isolate(), value)),
            "{\"a\":{\"b\":[]},\"e\":\"\",\"z\":[1,2.5,\"t\xC3\xA9xt\",null,false,{\"n\":{}}]}");
  EXPECT_EQ(Json(BaseValueToV8(isolate(), value.GetDict().FindList("z")->front())), "1");

  // A setter on the prototype is not run: keys are created, not assigned.
  Run("Object.defineProperty(Object.prototype, 'trap', { set() { throw new Error('ran'); },"
      "  configurable: true });");
  Value trap = FromJson(R"({"trap": 1})");
  // Has to happen while the throwing setter is still on Object.prototype; an assignment of `trap`
  // would run it and fail. The setter was defined as configurable, so that the next line can
  // delete it again.
  v8::Local<v8::Value> converted = BaseValueToV8(isolate(), trap);
  Run("delete Object.prototype.trap;");
  EXPECT_EQ(Json(converted), R"({"trap":1})");

  // Round trip.
  Value back;
  // Equality after both conversions also covers the kinds of number: 1 must come back as an
  // integer and 2.5 as a double.
  ASSERT_TRUE(V8ToBaseValue(isolate(), BaseValueToV8(isolate(), value), &back));
  EXPECT_EQ(back, value);
}

TEST_F(ValueConverterTest, TimesBecomeDates) {
  // Returns the Date's number of milliseconds since the epoch, which is NaN for an invalid date.
  auto date_value = [&](Time time) {
    v8::Local<v8::Value> date = TimeToV8Date(isolate(), time);
    EXPECT_TRUE(date->IsDate());
    return date.As<v8::Date>()->ValueOf();
  };
  EXPECT_EQ(date_value(Time()), 0) << "the null time is the epoch, not null";
  EXPECT_EQ(date_value(Time::UnixEpoch()), 0);
  EXPECT_EQ(date_value(Time::UnixEpoch() + TimeDelta::FromMicroseconds(1500)), 1)
      << "a Date holds whole milliseconds";
  // Microseconds are divided by 1000 here without a remainder, so the date is exact; the case
  // above has 1.5 milliseconds and loses the half.
  EXPECT_EQ(date_value(Time::FromUnixMicros(1704067200000000)), 1704067200000);
  // Times before the epoch are negative, not clamped to 0.
  EXPECT_EQ(date_value(Time::UnixEpoch() - TimeDelta::FromSeconds(1)), -1000);
  // Dates made from the infinities (and from a saturated distance) are
  // invalid dates, not thrown errors.
  for (Time time : {Time::Max(), Time::Min(),
                    Time::FromDeltaSinceWindowsEpoch(TimeDelta::FromMicroseconds(
                        std::numeric_limits<int64_t>::min() + 1))}) {
    EXPECT_TRUE(std::isnan(date_value(time)));
  }
}

TEST_F(ValueConverterTest, ArgumentErrorHelpers) {
  // A callback that takes the ScriptArguments pointer gets the call itself, which lets it throw
  // into the calling script.
  SetFunction("fail", platform::base::BindRepeating([](ScriptArguments* args) {
                ThrowErrorOnArguments(args, "plain failure");
              }));
  EXPECT_EQ(RunExpectingError("fail(1)"), "Error: plain failure");

  // The int32_t parameter is converted before the callback runs and moves the argument cursor on,
  // so the helper reports on whatever follows the first argument.
  SetFunction("failNext", platform::base::BindRepeating([](int32_t, ScriptArguments* args) {
                ThrowErrorForNextArgument(args);
              }));
  // Builds the expected text from the shared message pieces, so the test follows a change of their
  // wording.
  auto error = [](int index, const char* type) {
    return "TypeError: " + std::string(platform::binding::kArgumentErrorBeforeIndex) +
           std::to_string(index) + std::string(platform::binding::kArgumentErrorBeforeType) + type;
  };
  // The 1 is consumed by the int32_t parameter and the cursor stands on 'two', which gives index 1
  // and the type string. With a single argument it stays on index 0, a number.
  EXPECT_EQ(RunExpectingError("failNext(1, 'two')"), error(1, "string"));
  EXPECT_EQ(RunExpectingError("failNext(1)"), error(0, "number"))
      << "at the end of the list the cursor stays on the last argument";
}

// While script execution terminates nothing may throw (an exception would
// replace the termination), and every conversion that needs script fails
// instead of stopping the process.
TEST_F(ValueConverterTest, TerminationFailsConversionsAndThrowsNothing) {
  SetFunction("terminate", platform::base::BindRepeating([](ScriptArguments* args) {
                v8::Isolate* isolate = args->isolate();
                v8::Local<v8::Context> context = isolate->GetCurrentContext();
                // Both arguments are plain reads of the call's values and need no script, so they
                // work even once termination has been requested.
                v8::Local<v8::Object> proxy = args->info()[0].As<v8::Object>();
                // This merely requests termination. V8 acts on it when running script next checks
                // for interrupts, which is why the endless function is called below: it is
                // entered, interrupted, and returns an empty result.
                isolate->TerminateExecution();
                v8::Local<v8::Function> spin = args->info()[1].As<v8::Function>();
                EXPECT_TRUE(spin->Call(context, spin, 0, nullptr).IsEmpty());
                // Without this state the checks below would prove nothing, so the callback stops
                // here if it is not reached.
                ASSERT_TRUE(isolate->IsExecutionTerminating());

                Value value;
                EXPECT_FALSE(V8ToBaseValue(isolate, proxy, &value));
                std::map<std::string, std::string> map;
                EXPECT_FALSE(ScriptObjectToStringMap(isolate, proxy, &map));
                std::string text;
                // The proxy's target does have `key`, so a failed read comes from the termination
                // and must be reported as a throw, not as a missing key.
                EXPECT_EQ(ScriptDictionary(isolate, proxy).Read("key", &text), ReadResult::kThrew);
                ThrowErrorOnArguments(args, "must not replace the termination");
                ThrowErrorForNextArgument(args);
              }));
  {
    // Sits outside the script so that it sees the termination arrive after the callback has
    // returned.
    v8::TryCatch try_catch(isolate());
    v8::Local<v8::Script> script =
        v8::Script::Compile(context(), platform::binding::StringToV8(
                                           isolate(), "terminate(new Proxy({ key: 'v' }, {}),"
                                                      "  function () { for (;;) {} })"))
            .ToLocalChecked();
    EXPECT_TRUE(script->Run(context()).IsEmpty());
    EXPECT_TRUE(try_catch.HasTerminated());
    // V8 reports a termination with null as the exception. An Error here would mean that one of
    // the two helpers had thrown over it.
    EXPECT_TRUE(try_catch.Exception()->IsNull()) << "no Error may stand in its place";
  }
  // Until the termination is cancelled the isolate runs no script, and the fixture still needs it.
  // The sum below shows that it works again.
  isolate()->CancelTerminateExecution();
  EXPECT_EQ(Run("1 + 1")->Int32Value(context()).FromJust(), 2);
}

}  // namespace
}  // namespace brivanel
