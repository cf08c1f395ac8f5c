// Script dictionaries: typed reads and their outcomes, writes, hidden
// values, computed properties, the object builder, and the argument holders
// that take paths, dictionaries and optional records.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/optional_argument.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/script_dictionary.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::binding::kArgumentErrorBeforeIndex;
using platform::binding::kArgumentErrorBeforeType;
using platform::binding::V8ToString;
using test::ScriptTest;

// A record read the way every options converter reads one: absent keys
// keep their defaults, script that throws fails the conversion.
struct Options {
  // Both defaults are visible in the last test of the suite: an empty object converts to a record
  // printed as "default-", because absent keys never write to these members.
  std::string name = "default";
  bool flag = false;
};

}  // namespace
}  // namespace brivanel

namespace platform::binding {
// The specialisation has to be declared before anything uses Options as a parameter type, since a
// template may not be specialised after it has been instantiated.
template <>
struct Converter<brivanel::Options> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::Options* out) {
    brivanel::ScriptDictionary dict;
    // A value that is no object fails here without an exception pending. That is how an optional
    // parameter can tell a malformed record from a throwing one: resolve('b', 5) ends as "b:none".
    if (!brivanel::ScriptValueToDictionary(isolate, value, &dict)) return false;
    // Stop at the first throw: reading on would run script with an
    // exception pending.
    if (dict.Read("name", &out->name) == brivanel::ReadResult::kThrew) return false;
    // Only a throw fails the conversion. An absent or refused flag still gives a record, and a
    // number is accepted by truthiness, so { flag: 1 } sets the flag to true.
    return dict.Read("flag", &out->flag) != brivanel::ReadResult::kThrew;
  }
};
}  // namespace platform::binding

namespace brivanel {
namespace {

class DictionaryTest : public ScriptTest {
 protected:
  // Evaluates the source and wraps the resulting object. A failure is recorded with the source
  // text and the view made so far is still returned, so callers go on running. Object literals
  // need outer parentheses, or script parses the brace as the start of a block.
  ScriptDictionary View(std::string_view source) {
    ScriptDictionary dict;
    EXPECT_TRUE(ScriptValueToDictionary(isolate(), Run(source), &dict)) << source;
    return dict;
  }

  // Publishes a native callback as a global script function. The callback's signature decides how
  // the script arguments are converted, so a test picks the argument holder under test through its
  // lambda's parameter types.
  template <typename Sig>
  void SetFunction(const char* name, platform::base::RepeatingCallback<Sig> callback) {
    SetGlobal(name, CreateMethodTemplate<Sig>(isolate(), std::move(callback), {})
                        ->GetFunction(context())
                        .ToLocalChecked());
  }

  // The message of the exception pending in `try_catch`.
  std::string Message(const v8::TryCatch& try_catch) {
    // A missing exception is reported first and then returned as an empty string, because without
    // a caught exception the handle below would be empty and could not be converted.
    EXPECT_TRUE(try_catch.HasCaught());
    if (!try_catch.HasCaught()) return {};
    return V8ToString(isolate(), try_catch.Exception()->ToString(context()).ToLocalChecked());
  }
};

// Contrasts the two families of reads: Read checks for the key first and can answer kAbsent, while
// the direct ones convert whatever the lookup gives, which is undefined for a missing key.
TEST_F(DictionaryTest, ReadTellsAbsentFromPresentAndGetDirectDoesNot) {
  ScriptDictionary dict = View(
      "({ yes: true, text: 'words', five: 5, nothing: undefined,"
      "   __proto__: { inherited: 'from the prototype' } })");
  // Starts as true so that an untouched value and one converted from undefined (false) can be told
  // apart.
  bool flag = true;
  EXPECT_EQ(dict.Read("missing", &flag), ReadResult::kAbsent);
  EXPECT_TRUE(flag) << "an absent key leaves the out value alone";
  EXPECT_TRUE(dict.GetDirect("missing", &flag)) << "undefined is falsy, and booleans never fail";
  EXPECT_FALSE(flag);

  // A key that holds undefined counts as present, so the conversion runs. The boolean accepts
  // undefined, while the string two lines on refuses the same value.
  EXPECT_EQ(dict.Read("nothing", &flag), ReadResult::kConverted);
  std::string text = "kept";
  EXPECT_EQ(dict.Read("nothing", &text), ReadResult::kRefused);
  EXPECT_EQ(dict.Read("five", &text), ReadResult::kRefused) << "no coercion to text";
  // The direct read has no absent outcome: the missing key yields undefined, which text refuses.
  EXPECT_EQ(dict.ReadDirect("missing", &text), ReadResult::kRefused);
  EXPECT_EQ(text, "kept");
  // In an object literal __proto__ sets the prototype, so this key is not the object's own and is
  // found through the prototype chain.
  EXPECT_TRUE(dict.Get("inherited", &text));
  EXPECT_EQ(text, "from the prototype");

  int32_t number = 0;
  EXPECT_TRUE(dict.Get("five", &number));
  EXPECT_EQ(number, 5);
  std::vector<std::string> list;
  // A string is not split into a list of characters, though script could iterate it.
  EXPECT_EQ(dict.Read("text", &list), ReadResult::kRefused);
}

// Covers three stages at which script can run during a read: fetching the value, the check for the
// key, and the conversion of an element.
TEST_F(DictionaryTest, ScriptThatThrowsDuringAReadIsReportedAndLeftPending) {
  struct Case {
    const char* object;
    const char* key;
  } cases[] = {
      {"({ get bad() { throw new Error('getter'); } })", "bad"},
      {"new Proxy({}, { has() { throw new Error('has trap'); } })", "any"},
      // The value itself reads fine; its conversion meets the throw.
      {"({ list: Object.defineProperty(['a'], 1, { get() { throw new Error('element'); } }) })",
       "list"},
  };
  for (const Case& c : cases) {
    ScriptDictionary dict = View(c.object);
    // Declared after the view is built, so it sees only what the read throws. Its end at each turn
    // of the loop drops the exception, and the next case starts with none pending.
    v8::TryCatch try_catch(isolate());
    // A list is needed for the third case: only converting the elements touches index 1, whose
    // getter throws.
    std::vector<std::string> out;
    EXPECT_EQ(dict.Read(c.key, &out), ReadResult::kThrew) << c.object;
    EXPECT_FALSE(Message(try_catch).empty()) << c.object << ": the exception stays pending";
  }
}

TEST_F(DictionaryTest, SetConvertsThenWritesThroughSetters) {
  ScriptDictionary dict = ScriptDictionary::CreateEmpty(isolate());
  // Script gets the object while it is still empty. Later writes show up there only because the
  // dictionary refers to this object instead of holding its own copy.
  SetGlobal("made", dict.GetHandle());
  EXPECT_TRUE(dict.Set("path", FilePath("/tmp/x")));
  EXPECT_TRUE(dict.Set("count", 3));
  EXPECT_TRUE(dict.Set("label", "text"));
  // JSON.stringify lists such keys in the order they were added, so the comparison also pins the
  // order of the writes.
  EXPECT_EQ(V8ToString(isolate(), Run("JSON.stringify(made)")),
            R"({"path":"/tmp/x","count":3,"label":"text"})");

  ScriptDictionary guarded =
      View("({ set locked(v) { throw new Error('setter says no'); } })");
  v8::TryCatch try_catch(isolate());
  // The write is an ordinary assignment that runs the setter. The throw comes back as false with
  // the exception left pending, which is why the TryCatch must already be in place.
  EXPECT_FALSE(guarded.Set("locked", 1));
  EXPECT_EQ(Message(try_catch), "Error: setter says no");
}

// Hidden values belong to the object and not to the view: one view writes, a second view of the
// same object reads, and script looks for traces in between.
TEST_F(DictionaryTest, HiddenValuesAreSharedByNativeViewsAndInvisibleToScript) {
  v8::Local<v8::Object> object = Run("globalThis.holder = { visible: 1 }; holder").As<v8::Object>();
  ScriptDictionary writer(isolate(), object);
  EXPECT_TRUE(writer.SetHidden("secret", platform::binding::StringToV8(isolate(), "native")));

  ScriptDictionary reader(isolate(), Run("holder").As<v8::Object>());
  std::string text;
  EXPECT_TRUE(reader.GetHidden("secret", &text));
  EXPECT_EQ(text, "native");
  // A plain value handle accepts any type, so a refused conversion cannot be mistaken for the
  // missing key.
  v8::Local<v8::Value> plain;
  EXPECT_EQ(reader.Read("secret", &plain), ReadResult::kAbsent);
  EXPECT_FALSE(reader.GetHidden("never-set", &text));
  // Reflect.ownKeys lists non-enumerable and symbol keys too, so it would reveal a hidden value
  // stored as an ordinary property under a symbol.
  EXPECT_TRUE(Run("Reflect.ownKeys(holder).join() === 'visible' && !('secret' in holder) &&"
                  "holder.secret === undefined && JSON.stringify(holder) === '{\"visible\":1}' &&"
                  "Object.getOwnPropertySymbols(holder).length === 0")
                  ->IsTrue());
  // A script property of the same name is another property altogether.
  Run("holder.secret = 'from script'");
  // The value is still "native" after script assigned 'from script' under the same name, so the
  // two stores do not overlap.
  EXPECT_TRUE(reader.GetHidden("secret", &text));
  EXPECT_EQ(text, "native");
}

TEST_F(DictionaryTest, GetterRunsOnEveryReadAndFailsCleanlyWhereItCannotBeDefined) {
  ScriptDictionary dict = View("globalThis.details = {}; details");
  int reads = 0;
  SetGlobal("reads", v8::External::New(isolate(), &reads));
  // The lambda must capture nothing to convert to a plain function pointer, so the counter reaches
  // it through the callback data instead.
  v8::AccessorNameGetterCallback getter = [](v8::Local<v8::Name>,
                                             const v8::PropertyCallbackInfo<v8::Value>& info) {
    int* count = static_cast<int*>(info.Data().As<v8::External>()->Value());
    // The count is raised before it is returned, so two reads give 1 and 2, which add up to 3. A
    // getter whose first answer was kept would give 2.
    info.GetReturnValue().Set(++*count);
  };
  // The data is a raw pointer to a local counter, so the property may be read only while this test
  // body is running.
  ASSERT_TRUE(dict.SetGetter("frame", getter, v8::External::New(isolate(), &reads),
                             v8::PropertyAttribute::DontEnum));
  EXPECT_EQ(Run("details.frame + details.frame")->Int32Value(context()).FromJust(), 3);
  EXPECT_TRUE(Run("Object.keys(details).length === 0")->IsTrue());

  // The engine does not define a native accessor on a proxy, even one without traps, so the call
  // has to report false.
  ScriptDictionary proxy = View("new Proxy({}, {})");
  EXPECT_FALSE(proxy.SetGetter("frame", getter, v8::External::New(isolate(), &reads)));
}

// The frame (7, 3) while it lives; the one frame object of the tests.
v8::Global<v8::Object>* g_live_frame = nullptr;
v8::Local<v8::Value> ResolveLiveFrame(v8::Isolate* isolate, int32_t process_id, int32_t routing_id) {
  // An empty handle means that no such frame exists. The getter turns it into undefined for
  // script.
  if (!g_live_frame || process_id != 7 || routing_id != 3) return {};
  return g_live_frame->Get(isolate);
}

TEST_F(DictionaryTest, AFrameGetterReadsTheLiveFrameAndFailsWithoutEndingTheProcess) {
  v8::Global<v8::Object> frame(isolate(), v8::Object::New(isolate()));
  // A raw pointer to a local handle, so it has to be cleared before the handle goes out of scope.
  // Clearing it is also how the test makes the frame disappear.
  g_live_frame = &frame;
  SetFrameScriptObjectResolver(&ResolveLiveFrame);
  SetGlobal("frameObject", frame.Get(isolate()));
  Run("globalThis.a = {}; globalThis.b = {}; globalThis.none = {};");
  // The property keeps the pair of ids and not the frame, so each read asks the resolver again.
  // That is what lets the same object answer differently later on.
  ASSERT_TRUE(View("a").SetGetter("frame", FrameIds{7, 3}));
  ASSERT_TRUE(View("b").SetGetter("frame", FrameIds{7, 3}, v8::DontEnum));
  // Without ids the property is still accepted, and its value shows as an empty entry in the
  // joined text, as null and undefined do in Array.prototype.join.
  ASSERT_TRUE(View("none").SetGetter("frame", std::optional<FrameIds>()));
  // The same frame object on every read; the ids hidden; objects given the
  // same frame properties share their getter.
  EXPECT_EQ(V8ToString(isolate(),
                       Run("[a.frame === frameObject, b.frame === a.frame, none.frame,"
                           " Object.keys(a).join(), Object.keys(b).length,"
                           " Object.getOwnPropertySymbols(a).length,"
                           " Object.getOwnPropertyDescriptor(a, 'frame').get ==="
                           " Object.getOwnPropertyDescriptor(b, 'frame').get].join()")),
            "true,true,,frame,0,0,true");
  // Once the frame has gone: undefined, for a kept object too.
  g_live_frame = nullptr;
  // Object a was set up while the frame lived and has not been touched since; only the resolver's
  // answer has changed.
  EXPECT_TRUE(Run("a.frame === undefined")->IsTrue());

  // No answer from the engine (an object that refuses the property, a
  // trap that throws): false, and the process goes on.
  for (const char* refusing : {"Object.freeze({})",
                               "new Proxy({}, { defineProperty() { throw new Error('no'); } })"}) {
    // One per case, so that an exception thrown by the trap does not stay pending for the next
    // script that runs.
    v8::TryCatch try_catch(isolate());
    EXPECT_FALSE(View(refusing).SetGetter("frame", FrameIds{7, 3})) << refusing;
  }
  // Removes the resolver installed above, which this test would otherwise leave in place for code
  // that runs later.
  SetFrameScriptObjectResolver(nullptr);
}

TEST_F(DictionaryTest, OnlyObjectsBecomeDictionaries) {
  const char* refused[] = {"5", "'text'", "null", "undefined", "true", "Symbol()", "10n"};
  for (const char* source : refused) {
    // A fresh view for each source, already holding an object, so that a refused conversion that
    // cleared it would show.
    ScriptDictionary dict = View("({ kept: 1 })");
    EXPECT_FALSE(ScriptValueToDictionary(isolate(), Run(source), &dict)) << source;
    EXPECT_FALSE(dict.IsEmpty()) << source << ": the out view is untouched";
  }
  // No further check is needed, since View itself expects the conversion to succeed. Arrays and
  // functions count as objects here.
  for (const char* source : {"({})", "[]", "(function () {})"}) View(source);

  // One element to begin with, so that the two failing calls can be seen to leave the list as it
  // was.
  std::vector<ScriptDictionary> list(1, ScriptDictionary(isolate()));
  // One bad element refuses the whole list, and the good first element does not reach the output.
  EXPECT_FALSE(ScriptArrayToDictionaryList(isolate(), Run("[{}, 5]"), &list));
  EXPECT_FALSE(ScriptArrayToDictionaryList(isolate(), Run("({})"), &list));
  EXPECT_EQ(list.size(), 1u);
  // The result replaces the old content. Appending would have given three entries instead of two.
  EXPECT_TRUE(ScriptArrayToDictionaryList(isolate(), Run("[{ a: 1 }, []]"), &list));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(ScriptArrayToDictionaryList(isolate(), Run("[]"), &list));
  EXPECT_TRUE(list.empty());
}

// The builder defines properties directly on the new object instead of assigning them, so
// inherited setters do not run, and it gives either a complete object or none.
TEST_F(DictionaryTest, BuilderCreatesDataPropertiesOrNothing) {
  // A setter on the prototype must not see the builder's writes.
  Run("Object.defineProperty(Object.prototype, 'trap', { set() { throw new Error('ran'); },"
      "  configurable: true });");
  ScriptObjectBuilder builder(isolate());
  builder.Set("trap", 1).Set("url", platform::base::Url("HTTPS://Example.com")).Set("ok", true);
  v8::Local<v8::Object> built = builder.Build();
  // Removed before the first ASSERT, because a failed assertion leaves the test at once and the
  // throwing setter would stay on Object.prototype.
  Run("delete Object.prototype.trap;");
  ASSERT_FALSE(built.IsEmpty());
  SetGlobal("built", built);
  // The URL is written in its canonical form: scheme and host in lower case, with a slash for the
  // empty path.
  EXPECT_EQ(V8ToString(isolate(), Run("JSON.stringify(built)")),
            R"({"trap":1,"url":"https://example.com/","ok":true})");

  ScriptObjectBuilder spoiled(isolate());
  // The empty handle stands for a value that could not be made. It spoils the whole object, and
  // the valid write after it does not repair that.
  spoiled.Set("a", 1).SetValue("b", v8::Local<v8::Value>()).Set("c", 2);
  EXPECT_TRUE(spoiled.Build().IsEmpty());
}

TEST_F(DictionaryTest, PathAndDictionaryParametersConvertOrRaiseTheArgumentError) {
  std::vector<std::string> seen;
  // The bound vector pointer fills the first parameter, so the script's first argument, index 0,
  // goes to the path.
  SetFunction("takePath", platform::base::BindRepeating(
                              [](std::vector<std::string>* seen, FilePath path) {
                                seen->push_back("path:" + path.value());
                              },
                              &seen));
  SetFunction("takeOptions", platform::base::BindRepeating(
                                 [](std::vector<std::string>* seen, ScriptDictionary options) {
                                   std::string name;
                                   options.Get("name", &name);
                                   seen->push_back("dict:" + name);
                                 },
                                 &seen));
  // Both null and the empty string become an empty path, hence two entries of "path:" in the
  // expected list.
  Run("takePath(null); takePath(''); takePath('/a b'); takeOptions({ name: 'n' })");
  EXPECT_EQ(seen, (std::vector<std::string>{"path:", "path:", "path:/a b", "dict:n"}));

  // Puts together the expected text for argument 0, followed by the word for the type that script
  // passed.
  auto error = [](const char* type) {
    return "TypeError: " + std::string(kArgumentErrorBeforeIndex) + "0" +
           std::string(kArgumentErrorBeforeType) + type;
  };
  EXPECT_EQ(RunExpectingError("takePath(5)"), error("number"));
  // Unlike null, undefined is refused, so leaving the argument out by mistake does not pass as an
  // empty path.
  EXPECT_EQ(RunExpectingError("takePath(undefined)"), error("undefined"));
  EXPECT_EQ(RunExpectingError("takeOptions('name')"), error("string"));
  // Still the four entries of the successful calls: a refused argument keeps the method from
  // running.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(DictionaryTest, OptionalRecordIsEmptyWhenMissingOrMalformedAndFailsOnlyWhenScriptThrows) {
  std::vector<std::string> seen;
  SetFunction("resolve", platform::base::BindRepeating(
                             [](std::vector<std::string>* seen, std::string host,
                                std::optional<Options> options) {
                               // Each call leaves one short text: "none" without a record,
                               // otherwise the name followed by "+" or "-" for the flag.
                               seen->push_back(host + ":" +
                                               (options ? options->name + (options->flag ? "+" : "-")
                                                        : std::string("none")));
                             },
                             &seen));
  // Calls a to c have no usable object and give no record. An empty object does give one, filled
  // with the defaults, and the extra third argument of the last call is ignored.
  Run("resolve('a'); resolve('b', 5); resolve('c', null); resolve('d', {});"
      "resolve('e', { name: 'x', flag: 1 }, 'ignored');");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:none", "b:none", "c:none", "d:default-", "e:x+"}));

  // The name is absent, so the converter goes on to flag, whose getter throws. The converter
  // returns false with the RangeError pending, and that must not be replaced by a TypeError.
  EXPECT_EQ(RunExpectingError("resolve('f', { get flag() { throw new RangeError('flag'); } })"),
            "RangeError: flag")
      << "the script's own exception, not an argument error";
  EXPECT_EQ(seen.size(), 5u) << "the method does not run with an exception pending";
}

}  // namespace
}  // namespace brivanel
