/*
 * Gives a page or worker context its timers, immediates, microtasks, console, base64, structured
 * clone, performance, random values and a small process stub. One PageNativesImpl serves one
 * context and stays in the isolate's host list from construction to destruction; static callbacks
 * that need it look it up there through the current context. Timers and immediates wait in maps
 * under their ids, run from tasks on the thread's runner and enter script through RunAsEntry,
 * which reports exceptions to the host and lets microtasks run. Script may tear the natives down
 * meanwhile, so members are touched afterwards only if it says they are still alive.
 */
#include "platform/content/renderer/page_natives.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/message_port.h"
#include "platform/content/renderer/page_natives_names.h"
#include "platform/content/renderer/window_controls_overlay.h"

namespace platform::content {

namespace {

using binding::StringToSymbol;
using binding::StringToV8;

// Timers nested deeper than this are held to at least kMinNestedTimeout.
constexpr int kMaxUnclampedNesting = 5;
constexpr int32_t kMinNestedTimeoutMs = 4;
// How deep and how wide console output shows a value.
constexpr int kInspectDepth = 2;
// Caps the elements of an array, the entries of a map or set, the properties of an object and the
// rows of console.table, which bounds the output for long collections.
constexpr uint32_t kInspectMaxItems = 100;
constexpr int kTraceFrames = 10;

// What the stub process says it runs on (library code builds strings from
// them when it loads).
constexpr std::string_view kProcessPlatform = "linux";
#if defined(__x86_64__)
constexpr std::string_view kProcessArch = "x64";
#elif defined(__aarch64__)
constexpr std::string_view kProcessArch = "arm64";
#else
constexpr std::string_view kProcessArch = "ia32";
#endif

// What a console method does, apart from its name: several names can share a kind, as dirxml does
// with log. The value travels in the low eight bits of a callback's data, so there is room for 256
// kinds.
enum class ConsoleKind {
  kLog, kInfo, kWarn, kError, kDebug, kTrace, kAssert, kDir, kTable,
  kCount, kCountReset, kTime, kTimeLog, kTimeEnd, kGroup, kGroupEnd, kClear,
};

struct ConsoleMethod {
  std::string_view name;
  ConsoleKind kind;
};

// A method's position in this table is packed into its callback's data next to its kind.
// ForwardToIsolateConsole uses the position to recover the name, which the kind alone cannot give:
// group and groupCollapsed have the same kind.
constexpr ConsoleMethod kConsoleMethods[] = {
    {"log", ConsoleKind::kLog},           {"info", ConsoleKind::kInfo},
    {"warn", ConsoleKind::kWarn},         {"error", ConsoleKind::kError},
    {"debug", ConsoleKind::kDebug},       {"trace", ConsoleKind::kTrace},
    {"assert", ConsoleKind::kAssert},     {"dir", ConsoleKind::kDir},
    {"dirxml", ConsoleKind::kLog},        {"table", ConsoleKind::kTable},
    {"count", ConsoleKind::kCount},       {"countReset", ConsoleKind::kCountReset},
    {"time", ConsoleKind::kTime},         {"timeLog", ConsoleKind::kTimeLog},
    {"timeEnd", ConsoleKind::kTimeEnd},   {"group", ConsoleKind::kGroup},
    {"groupCollapsed", ConsoleKind::kGroup}, {"groupEnd", ConsoleKind::kGroupEnd},
    {"clear", ConsoleKind::kClear},
};

ConsoleLevel LevelOf(ConsoleKind kind) {
  switch (kind) {
    case ConsoleKind::kWarn:
      return ConsoleLevel::kWarning;
    case ConsoleKind::kError:
    case ConsoleKind::kAssert:
      return ConsoleLevel::kError;
    case ConsoleKind::kDebug:
      return ConsoleLevel::kVerbose;
    default:
      return ConsoleLevel::kInfo;
  }
}

// An empty handle, or a conversion that fails (a symbol, say, or a toString that throws), gives an
// empty string. The length is passed explicitly so that text with embedded NUL characters is not
// cut short.
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value.IsEmpty()) return {};
  v8::String::Utf8Value utf8(isolate, value);
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string();
}

// ---- Value text for the console ------------------------------------------------

std::string QuoteString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    switch (c) {
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "'";
}

// Decides whether a property name prints bare or quoted: item_1 and $x stay bare, while 1a, a-b
// and the empty name get quotes. Bytes from 0x80 up count as letters, so names with non-ASCII
// characters print bare without decoding their UTF-8.
bool IsIdentifier(const std::string& key) {
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

std::string DateText(double ms) {
  if (!std::isfinite(ms)) return "Invalid Date";
  // Rounding down rather than towards zero keeps the milliseconds in 0 to 999 for times before
  // 1970. For -1 ms the seconds are -1 and the rest is -1 + 1000 = 999, which prints
  // 1969-12-31T23:59:59.999Z.
  const double seconds = std::floor(ms / 1000);
  const int millis = static_cast<int>(ms - seconds * 1000);
  time_t t = static_cast<time_t>(seconds);
  struct tm tm_value;
  if (!gmtime_r(&t, &tm_value)) return "Invalid Date";
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
           tm_value.tm_year + 1900, tm_value.tm_mon + 1, tm_value.tm_mday, tm_value.tm_hour,
           tm_value.tm_min, tm_value.tm_sec, millis);
  return buffer;
}

// Shows values the way a developer console prints them, without running
// the page's getters or proxy traps.
class Inspector {
 public:
  explicit Inspector(v8::Isolate* isolate)
      : isolate_(isolate), context_(isolate->GetCurrentContext()) {}

  // Strings at the top level print as they are; inside a value, quoted.
  std::string Text(v8::Local<v8::Value> value, bool top = true) {
    if (value->IsString()) return top ? ToUtf8(isolate_, value) : QuoteString(ToUtf8(isolate_, value));
    return Inspect(value, 0);
  }

  std::string Primitive(v8::Local<v8::Value> value) {
    if (value->IsUndefined()) return "undefined";
    if (value->IsNull()) return "null";
    if (value->IsTrue()) return "true";
    if (value->IsFalse()) return "false";
    if (value->IsNumber()) return NumberText(value.As<v8::Number>()->Value());
    if (value->IsBigInt()) {
      v8::Local<v8::String> text;
      return value.As<v8::BigInt>()->ToString(context_).ToLocal(&text) ? ToUtf8(isolate_, text) + "n"
                                                                       : "0n";
    }
    if (value->IsSymbol()) {
      v8::Local<v8::Value> description = value.As<v8::Symbol>()->Description(isolate_);
      return "Symbol(" + (description->IsString() ? ToUtf8(isolate_, description) : "") + ")";
    }
    return ToUtf8(isolate_, value);
  }

  std::string NumberText(double number) {
    // Script's own conversion turns negative zero into 0, so the sign is looked at first.
    if (number == 0 && std::signbit(number)) return "-0";
    return ToUtf8(isolate_, v8::Number::New(isolate_, number));
  }

 private:
  // The order of the tests matters. Functions, proxies, dates, regular expressions, errors and
  // array buffers are answered in one piece, whatever their depth; what is left is walked member
  // by member with the object on the stack.
  std::string Inspect(v8::Local<v8::Value> value, int depth) {
    if (value->IsString()) return QuoteString(ToUtf8(isolate_, value));
    if (!value->IsObject()) return Primitive(value);
    v8::Local<v8::Object> object = value.As<v8::Object>();
    if (value->IsFunction()) {
      std::string name = ToUtf8(isolate_, object.As<v8::Function>()->GetName());
      return name.empty() ? "[Function (anonymous)]" : "[Function: " + name + "]";
    }
    if (value->IsProxy()) return "Proxy {}";
    // The stack holds the objects now being printed, from the outermost inwards, so this catches a
    // value that contains itself. An object that merely appears twice side by side has been popped
    // by then and prints in full both times.
    if (std::find(stack_.begin(), stack_.end(), object) != stack_.end()) return "[Circular]";
    if (value->IsDate()) return DateText(object.As<v8::Date>()->ValueOf());
    if (value->IsRegExp()) {
      return "/" + ToUtf8(isolate_, object.As<v8::RegExp>()->GetSource()) + "/" +
             RegExpFlags(object.As<v8::RegExp>()->GetFlags());
    }
    // An error prints as its stack, which in V8 normally starts with the name and message. If the
    // page replaced stack by something other than a string, the bare word Error stands in for it.
    if (value->IsNativeError()) {
      v8::Local<v8::Value> stack;
      if (object->GetRealNamedProperty(context_, StringToSymbol(isolate_, "stack")).ToLocal(&stack) &&
          stack->IsString())
        return ToUtf8(isolate_, stack);
      return "Error";
    }
    if (value->IsArrayBuffer())
      return "ArrayBuffer { byteLength: " +
             std::to_string(object.As<v8::ArrayBuffer>()->ByteLength()) + " }";
    // The outermost value has depth 0, and depths 0 to 2 are opened up. For {a: {b: {c: {}}}} the
    // value of c is at depth 3, so the text is { a: { b: { c: [Object] } } }.
    if (depth > kInspectDepth) return value->IsArray() ? "[Array]" : "[Object]";

    stack_.push_back(object);
    std::string out;
    if (value->IsArray() || value->IsTypedArray()) {
      uint32_t length = value->IsArray()
                            ? object.As<v8::Array>()->Length()
                            : static_cast<uint32_t>(object.As<v8::TypedArray>()->Length());
      std::vector<std::string> items;
      for (uint32_t i = 0; i < length && i < kInspectMaxItems; ++i) {
        v8::Local<v8::Value> item;
        items.push_back(OwnData(object, v8::Integer::NewFromUnsigned(isolate_, i), depth, &item));
      }
      if (length > kInspectMaxItems)
        items.push_back("... " + std::to_string(length - kInspectMaxItems) + " more items");
      std::string prefix;
      if (value->IsTypedArray())
        prefix = ToUtf8(isolate_, object->GetConstructorName()) + "(" + std::to_string(length) + ") ";
      out = prefix + Join("[", items, "]");
    } else if (value->IsMap() || value->IsSet()) {
      const bool map = value->IsMap();
      v8::Local<v8::Array> entries =
          map ? object.As<v8::Map>()->AsArray() : object.As<v8::Set>()->AsArray();
      std::vector<std::string> items;
      const uint32_t step = map ? 2 : 1;
      // AsArray lays a map out flat as key, value, key, value, so a map moves two slots per entry
      // and a set one. The condition asks that the entry's last slot exists: with four slots a map
      // reads at 0 and 2 and stops at 4.
      for (uint32_t i = 0; i + step - 1 < entries->Length() && items.size() < kInspectMaxItems;
           i += step) {
        v8::Local<v8::Value> key, entry;
        if (!entries->Get(context_, i).ToLocal(&key)) break;
        std::string text = Inspect(key, depth + 1);
        if (map) {
          if (!entries->Get(context_, i + 1).ToLocal(&entry)) break;
          text += " => " + Inspect(entry, depth + 1);
        }
        items.push_back(std::move(text));
      }
      const size_t size = map ? object.As<v8::Map>()->Size() : object.As<v8::Set>()->Size();
      out = std::string(map ? "Map(" : "Set(") + std::to_string(size) + ") " + Join("{", items, "}");
    } else if (value->IsPromise()) {
      v8::Local<v8::Promise> promise = object.As<v8::Promise>();
      std::string state;
      // The pending state is handled first because V8 allows Result() on a settled promise only.
      if (promise->State() == v8::Promise::kPending)
        state = "<pending>";
      else if (promise->State() == v8::Promise::kRejected)
        state = "<rejected> " + Inspect(promise->Result(), depth + 1);
      else
        state = Inspect(promise->Result(), depth + 1);
      out = "Promise { " + state + " }";
    } else {
      out = PlainObject(object, depth);
    }
    stack_.pop_back();
    return out;
  }

  std::string PlainObject(v8::Local<v8::Object> object, int depth) {
    std::string prefix;
    if (object->GetPrototype()->IsNull()) {
      prefix = "[Object: null prototype] ";
    } else {
      std::string constructor = ToUtf8(isolate_, object->GetConstructorName());
      if (!constructor.empty() && constructor != "Object") prefix = constructor + " ";
    }
    std::vector<std::string> items;
    v8::Local<v8::Array> keys;
    if (object
            ->GetOwnPropertyNames(context_,
                                  static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE |
                                                                  v8::SKIP_SYMBOLS),
                                  v8::KeyConversionMode::kConvertToString)
            .ToLocal(&keys)) {
      for (uint32_t i = 0; i < keys->Length() && i < kInspectMaxItems; ++i) {
        v8::Local<v8::Value> key;
        if (!keys->Get(context_, i).ToLocal(&key)) break;
        std::string name = ToUtf8(isolate_, key);
        v8::Local<v8::Value> item;
        items.push_back((IsIdentifier(name) ? name : QuoteString(name)) + ": " +
                        OwnData(object, key, depth, &item));
      }
      if (keys->Length() > kInspectMaxItems)
        items.push_back("... " + std::to_string(keys->Length() - kInspectMaxItems) +
                        " more properties");
    }
    return prefix + Join("{", items, "}");
  }

  // An own property's text: its value, or what kind of accessor it is.
  std::string OwnData(v8::Local<v8::Object> object, v8::Local<v8::Value> key, int depth,
                      v8::Local<v8::Value>* value) {
    v8::Local<v8::Value> descriptor;
    v8::Local<v8::Name> name;
    // Array elements arrive as numbers, but a descriptor is looked up by name, so index 3 becomes
    // the string 3 here. Object keys were already converted to strings by PlainObject.
    if (key->IsNumber()) {
      v8::Local<v8::String> text;
      if (!key->ToString(context_).ToLocal(&text)) return "undefined";
      name = text;
    } else {
      name = key.As<v8::Name>();
    }
    // Going through the property descriptor shows an accessor without calling it. A hole in a
    // sparse array has no descriptor and so prints as undefined.
    if (!object->GetOwnPropertyDescriptor(context_, name).ToLocal(&descriptor) ||
        !descriptor->IsObject())
      return "undefined";
    v8::Local<v8::Object> record = descriptor.As<v8::Object>();
    v8::Local<v8::Value> getter, setter;
    const bool has_get = record->Get(context_, StringToSymbol(isolate_, "get")).ToLocal(&getter) &&
                         getter->IsFunction();
    const bool has_set = record->Get(context_, StringToSymbol(isolate_, "set")).ToLocal(&setter) &&
                         setter->IsFunction();
    if (has_get || has_set)
      return has_get && has_set ? "[Getter/Setter]" : has_get ? "[Getter]" : "[Setter]";
    if (!record->Get(context_, StringToSymbol(isolate_, "value")).ToLocal(value))
      return "undefined";
    return Inspect(*value, depth + 1);
  }

  static std::string RegExpFlags(v8::RegExp::Flags flags) {
    std::string out;
    if (flags & v8::RegExp::kHasIndices) out += 'd';
    if (flags & v8::RegExp::kGlobal) out += 'g';
    if (flags & v8::RegExp::kIgnoreCase) out += 'i';
    if (flags & v8::RegExp::kMultiline) out += 'm';
    if (flags & v8::RegExp::kDotAll) out += 's';
    if (flags & v8::RegExp::kUnicode) out += 'u';
    if (flags & v8::RegExp::kSticky) out += 'y';
    return out;
  }

  static std::string Join(const char* open, const std::vector<std::string>& items,
                          const char* close) {
    if (items.empty()) return std::string(open) + close;
    std::string out = std::string(open) + " ";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      out += items[i];
    }
    return out + " " + close;
  }

  v8::Isolate* isolate_;
  v8::Local<v8::Context> context_;
  // Local handles stay valid only while the caller's handle scope is open, so an Inspector belongs
  // on the stack of the call that uses it.
  std::vector<v8::Local<v8::Object>> stack_;
};

// The console's text of `args` from `start`: a first string argument is a
// format (%s %d %i %f %o %O %c %%); what the format does not take follows,
// separated by spaces.
std::string FormatConsoleArgs(v8::Isolate* isolate, const std::vector<v8::Local<v8::Value>>& args,
                              size_t start = 0) {
  if (start >= args.size()) return {};
  Inspector inspector(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::string out;
  // Index of the next argument still to be used. Directives advance it, and the loop at the end
  // prints whatever lies from it on. Example: the format '%d items %s' with 3.7, 'x' and 'y' gives
  // 3 items x, and then y is added after a space.
  size_t next = start + 1;
  if (args[start]->IsString()) {
    const std::string format = ToUtf8(isolate, args[start]);
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%' || i + 1 == format.size()) {
        out += format[i];
        continue;
      }
      const char directive = format[i + 1];
      if (directive == '%') {
        out += '%';
        ++i;
        continue;
      }
      // An unknown directive, or one with no argument left for it, keeps its percent sign; the
      // letter is then copied by the next round of the loop. A format of '%s' with nothing after
      // it therefore prints %s.
      if (std::string_view("sdifoOc").find(directive) == std::string_view::npos ||
          next >= args.size()) {
        out += format[i];
        continue;
      }
      v8::Local<v8::Value> arg = args[next++];
      ++i;
      switch (directive) {
        case 's':
          out += arg->IsObject() ? inspector.Text(arg, false) : inspector.Primitive(arg);
          break;
        case 'd':
        case 'i':
        case 'f': {
          if (arg->IsBigInt()) {
            out += inspector.Primitive(arg);
            break;
          }
          // Stays NaN when the value does not convert: a symbol is not tried at all, since
          // converting one throws, and an object whose valueOf throws has that exception swallowed
          // by the TryCatch.
          double number = std::nan("");
          if (!arg->IsSymbol()) {
            v8::TryCatch try_catch(isolate);
            v8::Local<v8::Number> converted;
            if (arg->ToNumber(context).ToLocal(&converted)) number = converted->Value();
            // Termination is no ordinary exception: it is passed on and the formatting stops, so
            // that a script being ended does not run further page code from here.
            if (try_catch.HasTerminated()) {
              try_catch.ReThrow();
              return out;
            }
          }
          // %d and %i drop the fraction towards zero, so -3.7 prints as -3; %f keeps it. NaN and
          // the infinities are left as they are.
          if (directive != 'f' && std::isfinite(number)) number = std::trunc(number);
          out += inspector.NumberText(number);
          break;
        }
        case 'o':
        case 'O':
          out += inspector.Text(arg, false);
          break;
        case 'c':
          break;
      }
    }
  } else {
    out = inspector.Text(args[start]);
  }
  for (size_t i = next; i < args.size(); ++i) {
    out += ' ';
    out += inspector.Text(args[i]);
  }
  return out;
}

// ---- Base64 ---------------------------------------------------------------------

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes three bytes at a time as one 24-bit number and emits four characters of six bits each,
// with '=' where the input ran out. 'Ma' is 0x4D 0x61, giving the chunk 0x4D6100, whose indexes
// 19, 22 and 4 are T, W and E: TWE=.
std::string EncodeBase64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64Alphabet[(chunk >> 18) & 63];
    out += kBase64Alphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64Alphabet[chunk & 63] : '=';
  }
  return out;
}

// The forgiving decode: ASCII whitespace ignored, padding optional but
// never more than two, no other character outside the alphabet.
std::optional<std::string> DecodeBase64(const std::u16string& text) {
  std::string data;
  for (char16_t c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    if (c > 0x7F) return std::nullopt;
    data += static_cast<char>(c);
  }
  // Padding is removed only when the length with it is a multiple of four. Elsewhere an equals
  // sign stays and fails the alphabet lookup below: TWE and TWE= are both accepted, TW= is not.
  if (data.size() % 4 == 0) {
    if (data.ends_with("==")) data.resize(data.size() - 2);
    else if (data.ends_with("=")) data.resize(data.size() - 1);
  }
  // One character over a multiple of four carries six bits, too few for a byte.
  if (data.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    const size_t index = kBase64Alphabet.find(c);
    if (index == std::string_view::npos) return std::nullopt;
    // The output uses only the low bits of the buffer, so older bits may shift out of the top. For
    // TWE the values 19, 22 and 4 give 1238 >> 4 = 77 (M) and then, from the low byte of 79236 >>
    // 2, 97 (a); the two bits left over are dropped.
    buffer = (buffer << 6) | static_cast<uint32_t>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::u16string ToUtf16(v8::Isolate* isolate, v8::Local<v8::String> text) {
  std::u16string out(text->Length(), u'\0');
  text->Write(isolate, reinterpret_cast<uint16_t*>(out.data()), 0, static_cast<int>(out.size()),
              v8::String::NO_NULL_TERMINATION);
  return out;
}

// getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop goes
// on from where it got to. On false the buffer may be partly filled; both callers turn that into a
// CHECK failure.
bool FillRandom(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// ---- The natives of one context --------------------------------------------------

class PageNativesImpl;

PageNativesImpl* NativesOf(v8::Isolate* isolate);

// One object with two faces: PageNatives for its owner, PortHost for message ports and the lookup
// by context. It is live, then shut down, then destroyed, and shut_down_ is not set back.
// PortHostFor returns the first match, so a context should have one instance at a time.
class PageNativesImpl : public PageNatives, public PortHost {
 public:
  // Wall clock and monotonic clock are read together here: the first becomes timeOrigin, the
  // second is the zero point of performance.now(). The current thread's task runner is taken too,
  // so construct this on the thread that is to run the page's timers.
  PageNativesImpl(v8::Isolate* isolate, v8::Local<v8::Context> context, PageNativesHost* host)
      : isolate_(isolate),
        context_(isolate, context),
        host_(host),
        task_runner_(base::SingleThreadTaskRunner::GetCurrentDefault()),
        time_origin_(base::Time::Now().ToJsTime()),
        origin_ticks_(base::TimeTicks::Now()) {
    PageTemplateCache::For(isolate).hosts.push_back(this);
  }

  // Shutdown alone leaves the host list untouched, so script that calls in after it still finds a
  // shut-down instance. The entry is a raw pointer and has to go before the object does.
  ~PageNativesImpl() override {
    Shutdown();
    auto& hosts = PageTemplateCache::For(isolate_).hosts;
    std::erase(hosts, static_cast<PortHost*>(this));
  }

  // Defines the globals; the time origin too unless `for_snapshot` (it is
  // each document's own, defined when the natives attach).
  void InstallGlobals(bool for_snapshot = false);
  // For a context deserialised with the globals in place: what each
  // document has of its own.
  void AttachGlobals();
  void DefineTimeOrigin();

  // PageNatives:
  void Shutdown() override;
  void RemoveProcessStub() override;
  // The first call creates the overlay and later ones update it. After shutdown the call is
  // ignored, since the emptied overlay_ would otherwise be filled again.
  void SetTitlebarArea(const TitlebarArea& area) override {
    if (shut_down_) return;
    if (overlay_)
      overlay_->SetArea(area);
    else
      overlay_ = WindowControlsOverlay::Install(this, area);
  }
  double time_origin() const override { return time_origin_; }
  size_t pending_callback_count() const override { return timers_.size() + immediates_.size(); }
  v8::MaybeLocal<v8::Value> CallAsEntry(v8::Local<v8::Function> function,
                                        v8::Local<v8::Value> receiver, int argc,
                                        v8::Local<v8::Value> argv[]) override;

  // PortHost:
  v8::Isolate* isolate() const override { return isolate_; }
  v8::Local<v8::Context> GetContext() const override { return context_.Get(isolate_); }
  bool is_shut_down() const override { return shut_down_; }
  void AddPort(PageMessagePort* port) override { ports_.insert(port); }
  void RemovePort(PageMessagePort* port) override { ports_.erase(port); }
  void RunListener(v8::Local<v8::Function> function, v8::Local<v8::Value> receiver,
                   v8::Local<v8::Value> event) override {
    v8::HandleScope scope(isolate_);
    CallAsEntry(function, receiver, 1, &event);
  }

  // The script functions.
  static void SetTimeout(const v8::FunctionCallbackInfo<v8::Value>& info) { SetTimer(info, false); }
  static void SetInterval(const v8::FunctionCallbackInfo<v8::Value>& info) { SetTimer(info, true); }
  static void ClearTimer(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void SetImmediate(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ClearImmediate(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void QueueMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RunQueuedMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Btoa(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Atob(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void StructuredClone(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Console(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PerformanceNow(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PerformanceEntry(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PerformanceEntries(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PerformanceToJSON(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void Nothing(const v8::FunctionCallbackInfo<v8::Value>&) {}
  static void GetRandomValues(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RandomUUID(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ProcessCwd(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ReturnThis(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(info.This());
  }
  static void ReturnZero(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().Set(0);
  }

 private:
  // An entry lives in timers_ under its id, and while it waits it is also in timer_queue_ under
  // its deadline and order. Those two fields must not change while the queue holds the old pair,
  // or ClearTimer could not find the queue entry again.
  struct Timer {
    bool repeat = false;
    int32_t timeout_ms = 0;
    // The nesting level its task runs at.
    int nesting = 0;
    base::TimeTicks deadline;
    uint64_t order = 0;
    v8::Global<v8::Function> function;
    // A string handler, compiled as a script when the timer fires.
    std::string code;
    std::string code_source;
    std::vector<v8::Global<v8::Value>> args;
  };
  // Its task carries the id alone, so clearing an immediate is just erasing this entry: the task
  // then finds nothing to run.
  struct Immediate {
    v8::Global<v8::Function> function;
    std::vector<v8::Global<v8::Value>> args;
  };

  static void SetTimer(const v8::FunctionCallbackInfo<v8::Value>& info, bool repeat);
  void Schedule(int32_t id, Timer& timer, int32_t timeout_ms, int nesting);
  void ScheduleWake();
  void OnWake(base::TimeTicks wake);
  void RunImmediate(int32_t id);
  // Runs `body` (true when it did not throw) with the context entered,
  // then the checkpoint; an exception to the host. False when the natives
  // were shut down or destroyed meanwhile.
  template <typename Body>
  bool RunAsEntry(Body body);
  bool RunCode(const std::string& code, const std::string& source);
  void Report(v8::TryCatch& try_catch);
  void EmitConsole(ConsoleKind kind, std::string text);

  v8::Isolate* isolate_;
  v8::Global<v8::Context> context_;
  // Null for a snapshot context and after Shutdown, so a use has to test it first.
  PageNativesHost* host_;
  base::SingleThreadTaskRunnerPtr task_runner_;
  const double time_origin_;
  const base::TimeTicks origin_ticks_;
  bool shut_down_ = false;
  std::unique_ptr<WindowControlsOverlay> overlay_;
  v8::Global<v8::Object> process_stub_;

  std::map<int32_t, Timer> timers_;
  // Due time, then creation: the order timers fire in.
  std::map<std::pair<base::TimeTicks, uint64_t>, int32_t> timer_queue_;
  int32_t next_timer_id_ = 0;
  uint64_t next_order_ = 0;
  // True while the wake-up recorded in scheduled_wake_ is on its way. Wake-ups posted before it
  // for later times may be under way too; they are not tracked.
  bool wake_pending_ = false;
  base::TimeTicks scheduled_wake_;
  // The nesting level of the timer task running now; 0 outside timers.
  int running_nesting_ = 0;

  std::map<int32_t, Immediate> immediates_;
  int32_t next_immediate_id_ = 0;

  std::set<PageMessagePort*> ports_;

  std::unordered_map<std::string, int64_t> counts_;
  std::unordered_map<std::string, base::TimeTicks> console_timers_;
  int group_depth_ = 0;

  // Last, so that it is destroyed first and weak pointers are dead before the other members go.
  base::WeakPtrFactory<PageNativesImpl> weak_factory_{this};
};

// The downcast holds only as long as every host in the cache's list is a PageNativesImpl; a second
// kind of PortHost there would break it. A null result stays null.
PageNativesImpl* NativesOf(v8::Isolate* isolate) {
  return static_cast<PageNativesImpl*>(PortHostFor(isolate->GetCurrentContext()));
}

// The calling context's natives and the id a clear call names; null when
// either is missing (clearing then does nothing).
PageNativesImpl* NativesAndId(const v8::FunctionCallbackInfo<v8::Value>& info, int32_t* id) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  // An undefined argument converts to 0, an id that NextId never hands out, so
  // clearTimeout(undefined) finds nothing. When the conversion throws, the exception stays pending
  // for the calling script.
  if (!self || info.Length() < 1 || !info[0]->Int32Value(isolate->GetCurrentContext()).To(id))
    return nullptr;
  return self;
}

// Whether the first argument is a function; else raises a TypeError with
// `error`.
bool FirstArgumentIsFunction(const v8::FunctionCallbackInfo<v8::Value>& info,
                             std::string_view error) {
  if (info.Length() >= 1 && info[0]->IsFunction()) return true;
  info.GetIsolate()->ThrowException(v8::Exception::TypeError(StringToV8(info.GetIsolate(), error)));
  return false;
}

// Ids are positive; after the last one they start again from 1, passing
// over those still in use.
template <typename Map>
int32_t NextId(int32_t* counter, const Map& in_use) {
  do {
    // Going back to 0 first avoids overflowing a signed integer. From 2147483647 the counter goes
    // to 0 and then 1; if 1 is still in use the loop tries 2.
    if (*counter == std::numeric_limits<int32_t>::max()) *counter = 0;
    ++*counter;
  } while (in_use.count(*counter));
  return *counter;
}

std::vector<v8::Global<v8::Value>> KeepArgs(const v8::FunctionCallbackInfo<v8::Value>& info,
                                            int from) {
  std::vector<v8::Global<v8::Value>> args;
  for (int i = from; i < info.Length(); ++i) args.emplace_back(info.GetIsolate(), info[i]);
  return args;
}

std::vector<v8::Local<v8::Value>> LocalArgs(v8::Isolate* isolate,
                                            const std::vector<v8::Global<v8::Value>>& args) {
  std::vector<v8::Local<v8::Value>> out;
  out.reserve(args.size());
  for (const auto& arg : args) out.push_back(arg.Get(isolate));
  return out;
}

// Where console output says it came from is the application's to read
// (the browser logs it), never the page's: it names the script of any
// world of the frame that called, an isolated world's too, whose frames
// the page's own stack traces leave out.
constexpr auto kHostStackTraceOptions = static_cast<v8::StackTrace::StackTraceOptions>(
    v8::StackTrace::kDetailed | v8::StackTrace::kExposeFramesAcrossSecurityOrigins);

// The script name and line of the innermost script frame: of any world
// with `across_worlds`, else of the current context's only.
std::pair<std::string, int32_t> CallerLocation(v8::Isolate* isolate, bool across_worlds) {
  v8::Local<v8::StackTrace> trace = v8::StackTrace::CurrentStackTrace(
      isolate, 1, across_worlds ? kHostStackTraceOptions : v8::StackTrace::kDetailed);
  if (trace->GetFrameCount() == 0) return {"", 0};
  v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, 0);
  return {ToUtf8(isolate, frame->GetScriptNameOrSourceURL()), frame->GetLineNumber()};
}

void PageNativesImpl::SetTimer(const v8::FunctionCallbackInfo<v8::Value>& info, bool repeat) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The delay converts as a 32-bit integer would (valueOf runs, and may
  // throw); anything negative is zero.
  int32_t timeout = 0;
  if (info.Length() > 1 && !info[1]->Int32Value(context).To(&timeout)) return;
  timeout = std::max(timeout, 0);
  Timer timer;
  timer.repeat = repeat;
  if (info.Length() > 0 && info[0]->IsFunction()) {
    timer.function.Reset(isolate, info[0].As<v8::Function>());
    timer.args = KeepArgs(info, 2);
  } else {
    // A string handler is evaluated as a classic script of the page when
    // the timer fires, as documents have always done.
    v8::Local<v8::String> code;
    v8::Local<v8::Value> handler =
        info.Length() > 0 ? info[0] : v8::Local<v8::Value>(v8::Undefined(isolate));
    // A handler that is not a function is converted now, not when the timer fires, so later
    // changes to an object passed here have no effect.
    if (!handler->ToString(context).ToLocal(&code)) return;
    timer.code = ToUtf8(isolate, code);
    // The page's own script name: the text runs as page script.
    timer.code_source = CallerLocation(isolate, /*across_worlds=*/false).first;
  }
  // Tested after the conversions because the page code they can run may itself bring about the
  // shutdown. The 0 returned is no timer's id, so clearing it later does nothing.
  if (self->shut_down_) {
    info.GetReturnValue().Set(0);
    return;
  }
  // Timeouts and intervals share one counter and one map, which is why clearTimeout and
  // clearInterval can be the same callback.
  const int32_t id = NextId(&self->next_timer_id_, self->timers_);
  Timer& stored = self->timers_[id] = std::move(timer);
  // A timer set from within a timer callback, or from the microtasks that run in the same entry,
  // inherits that callback's nesting level; elsewhere the level is 0.
  self->Schedule(id, stored, timeout, self->running_nesting_);
  info.GetReturnValue().Set(id);
}

void PageNativesImpl::Schedule(int32_t id, Timer& timer, int32_t timeout_ms, int nesting) {
  // In a chain where each setTimeout(f, 0) sets the next, the first six are scheduled with levels
  // 0 to 5 and keep their 0 ms; the seventh comes with level 6 and is raised to 4 ms.
  if (nesting > kMaxUnclampedNesting && timeout_ms < kMinNestedTimeoutMs)
    timeout_ms = kMinNestedTimeoutMs;
  timer.timeout_ms = timeout_ms;
  timer.nesting = nesting + 1;
  timer.deadline = base::TimeTicks::Now() + base::Milliseconds(timeout_ms);
  // Deadline and order together are the queue key: order rises with each call, so timers due at
  // the same instant fire in the order they were scheduled. The timer must not be in the queue
  // already, as its old entry would stay behind; OnWake removes it before an interval comes back
  // here.
  timer.order = ++next_order_;
  timer_queue_[{timer.deadline, timer.order}] = id;
  ScheduleWake();
}

void PageNativesImpl::ScheduleWake() {
  if (shut_down_ || timer_queue_.empty()) return;
  const base::TimeTicks deadline = timer_queue_.begin()->first.first;
  // A wake-up that comes no later than the new deadline is enough, because OnWake looks again and
  // posts the next one. When the new deadline is earlier a second task is posted, and the later
  // one still arrives.
  if (wake_pending_ && scheduled_wake_ <= deadline) return;
  wake_pending_ = true;
  scheduled_wake_ = deadline;
  // Not nestable: a nested loop (a modal wait) runs no page timer while
  // the page's script that started it is still on the stack.
  task_runner_->PostNonNestableDelayedTask(
      FROM_HERE, base::BindOnce(&PageNativesImpl::OnWake, weak_factory_.GetWeakPtr(), deadline),
      deadline - base::TimeTicks::Now());
}

void PageNativesImpl::OnWake(base::TimeTicks wake) {
  // A leftover wake-up for another time leaves the flag set, since the tracked one is still to
  // come. It then goes through the same checks as any other, so an extra arrival at most runs a
  // timer that is due anyway.
  if (wake == scheduled_wake_) wake_pending_ = false;
  if (shut_down_ || timer_queue_.empty()) return;
  auto first = timer_queue_.begin();
  // Woken too early, as by a leftover wake-up or after the timer it was meant for was cleared:
  // wait for the one that is next.
  if (first->first.first > base::TimeTicks::Now()) {
    ScheduleWake();
    return;
  }
  // One timer per task, so that other work of the thread interleaves.
  const int32_t id = first->second;
  timer_queue_.erase(first);
  auto it = timers_.find(id);
  if (it == timers_.end()) {
    ScheduleWake();
    return;
  }
  v8::HandleScope scope(isolate_);
  const int nesting = it->second.nesting;
  const bool repeat = it->second.repeat;
  v8::Local<v8::Function> function;
  // What the call needs is copied to the stack here. The entry may be erased a few steps below,
  // and the callback itself may clear the timer or bring down this whole object.
  std::vector<v8::Local<v8::Value>> args = LocalArgs(isolate_, it->second.args);
  std::string code, code_source;
  if (!it->second.function.IsEmpty())
    function = it->second.function.Get(isolate_);
  else
    code = it->second.code, code_source = it->second.code_source;
  // A one-shot timer goes before its callback runs, so clearing its own id from inside finds
  // nothing. An interval stays, so that its callback can clear it.
  if (!repeat) timers_.erase(it);

  running_nesting_ = nesting;
  v8::Local<v8::Object> window = GetContext()->Global();
  const bool still_here =
      !function.IsEmpty()
          ? RunAsEntry([&](v8::Local<v8::Context> context) {
              return !function->Call(context, window, static_cast<int>(args.size()), args.data())
                          .IsEmpty();
            })
          : RunCode(code, code_source);
  // False means the natives were shut down or destroyed by the script: nothing of this object may
  // be touched from here on.
  if (!still_here) return;
  running_nesting_ = 0;
  // An interval goes again unless its callback cleared it; each repeat
  // nests one level deeper.
  if (repeat) {
    // Looked up anew because the callback can erase the entry. A 0 ms interval is scheduled with
    // levels 0, 1, 2 and so on; from level 6 it is held to 4 ms, which also becomes its stored
    // delay.
    auto again = timers_.find(id);
    if (again != timers_.end()) Schedule(id, again->second, again->second.timeout_ms, nesting);
  }
  // The wake-up that led here is used up, so the timer now at the front of the queue needs one of
  // its own.
  ScheduleWake();
}

void PageNativesImpl::ClearTimer(const v8::FunctionCallbackInfo<v8::Value>& info) {
  int32_t id = 0;
  PageNativesImpl* self = NativesAndId(info, &id);
  if (!self) return;
  auto it = self->timers_.find(id);
  if (it == self->timers_.end()) return;
  // In an interval's own callback the queue entry is already gone and this erases nothing; erasing
  // the timer below is what stops the repeat.
  self->timer_queue_.erase({it->second.deadline, it->second.order});
  self->timers_.erase(it);
}

void PageNativesImpl::SetImmediate(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self) return;
  if (!FirstArgumentIsFunction(info, kImmediateNotFunctionError)) return;
  if (self->shut_down_) {
    info.GetReturnValue().Set(0);
    return;
  }
  const int32_t id = NextId(&self->next_immediate_id_, self->immediates_);
  Immediate& immediate = self->immediates_[id];
  immediate.function.Reset(isolate, info[0].As<v8::Function>());
  immediate.args = KeepArgs(info, 1);
  // The weak pointer makes the task do nothing once the natives are shut down or gone. There is
  // one task per immediate, so other work of the thread can run in between.
  self->task_runner_->PostNonNestableTask(
      FROM_HERE, base::BindOnce(&PageNativesImpl::RunImmediate, self->weak_factory_.GetWeakPtr(), id));
  info.GetReturnValue().Set(id);
}

void PageNativesImpl::RunImmediate(int32_t id) {
  auto it = immediates_.find(id);
  if (shut_down_ || it == immediates_.end()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Function> function = it->second.function.Get(isolate_);
  std::vector<v8::Local<v8::Value>> args = LocalArgs(isolate_, it->second.args);
  // Erased before the call: the count of pending callbacks leaves it out while it runs, and
  // nothing of this object is used after CallAsEntry, during which script may destroy it.
  immediates_.erase(it);
  CallAsEntry(function, GetContext()->Global(), static_cast<int>(args.size()), args.data());
}

void PageNativesImpl::ClearImmediate(const v8::FunctionCallbackInfo<v8::Value>& info) {
  int32_t id = 0;
  PageNativesImpl* self = NativesAndId(info, &id);
  if (!self) return;
  self->immediates_.erase(id);
}

void PageNativesImpl::RunQueuedMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self || self->shut_down_) return;
  // The callback in info.Data() was put there by QueueMicrotask. Its exception is caught here
  // because a microtask has no calling script to receive it; Report passes it to the host.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Data().As<v8::Function>()->Call(context, v8::Undefined(isolate), 0, nullptr).IsEmpty())
    self->Report(try_catch);
}

void PageNativesImpl::QueueMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self) return;
  if (!FirstArgumentIsFunction(info, kMicrotaskNotFunctionError)) return;
  if (self->shut_down_) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The callback runs through a function of ours that reports what it
  // throws, as any other callback of the page.
  v8::Local<v8::Function> trampoline;
  if (!v8::Function::New(context, &RunQueuedMicrotask, info[0], 0, v8::ConstructorBehavior::kThrow)
           .ToLocal(&trampoline))
    return;
  // The microtask goes to the context's own queue, the one whose checkpoint RunAsEntry performs;
  // the isolate's default queue serves a context without one.
  if (v8::MicrotaskQueue* queue = context->GetMicrotaskQueue())
    queue->EnqueueMicrotask(isolate, trampoline);
  else
    isolate->EnqueueMicrotask(trampoline);
}

template <typename Body>
bool PageNativesImpl::RunAsEntry(Body body) {
  // The natives may be gone when the body returns (script removed the
  // frame, say): only what is on the stack is used after it.
  v8::Isolate* isolate = isolate_;
  // Shutdown invalidates weak pointers, so this one turns null both when the object is destroyed
  // and when it is merely shut down.
  base::WeakPtr<PageNativesImpl> alive = weak_factory_.GetWeakPtr();
  v8::Local<v8::Context> context = GetContext();
  v8::Context::Scope context_scope(context);
  v8::MicrotaskQueue* queue = context->GetMicrotaskQueue();
  {
    // The microtasks scope is outside the TryCatch, so an exception of the body is reported before
    // the microtasks run, and what those throw does not land in this TryCatch.
    v8::MicrotasksScope microtasks(isolate, queue, v8::MicrotasksScope::kRunMicrotasks);
    v8::TryCatch try_catch(isolate);
    if (!body(context) && alive) alive->Report(try_catch);
  }
  // An isolate whose microtasks run only when told: the checkpoint is ours.
  if (queue && isolate->GetMicrotasksPolicy() == v8::MicrotasksPolicy::kExplicit &&
      !isolate->IsExecutionTerminating())
    queue->PerformCheckpoint(isolate);
  return alive && !alive->shut_down_;
}

v8::MaybeLocal<v8::Value> PageNativesImpl::CallAsEntry(v8::Local<v8::Function> function,
                                                       v8::Local<v8::Value> receiver, int argc,
                                                       v8::Local<v8::Value> argv[]) {
  if (shut_down_) return {};
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Value> result;
  // The result of RunAsEntry is not needed: the value sits in a local of this frame and is
  // returned even if the microtasks that followed shut the natives down. A call that throws, or
  // natives already shut down, give an empty handle.
  RunAsEntry([&](v8::Local<v8::Context> context) {
    return function->Call(context, receiver, argc, argv).ToLocal(&result);
  });
  if (result.IsEmpty()) return {};
  return scope.Escape(result);
}

// Returns whether the natives are still alive, not whether the code worked. When the context
// forbids code from strings the answer is therefore true though nothing ran, and OnWake carries on
// with the other timers.
bool PageNativesImpl::RunCode(const std::string& code, const std::string& source) {
  if (shut_down_) return false;
  v8::HandleScope scope(isolate_);
  // Code made from strings is the page's to forbid.
  if (!GetContext()->IsCodeGenerationFromStringsAllowed()) return true;
  return RunAsEntry([&](v8::Local<v8::Context> context) {
    v8::ScriptOrigin origin(isolate_, StringToV8(isolate_, source));
    v8::ScriptCompiler::Source script_source(StringToV8(isolate_, code), origin);
    v8::Local<v8::Script> script;
    return v8::ScriptCompiler::Compile(context, &script_source).ToLocal(&script) &&
           !script->Run(context).IsEmpty();
  });
}

void PageNativesImpl::Report(v8::TryCatch& try_catch) {
  // A termination is not an error of the page and is left alone. Otherwise value and message are
  // taken out before Reset, which clears them from the TryCatch, and the host is called with the
  // exception no longer pending.
  if (try_catch.HasTerminated() || !try_catch.HasCaught()) return;
  v8::Local<v8::Value> exception = try_catch.Exception();
  v8::Local<v8::Message> message = try_catch.Message();
  try_catch.Reset();
  if (shut_down_ || !host_) return;
  v8::Context::Scope scope(GetContext());
  host_->UncaughtException(GetContext(), exception, message);
}

void PageNativesImpl::Shutdown() {
  if (shut_down_) return;
  // Set first, so that a call that comes back into this object during the cleanup below finds it
  // already shut down.
  shut_down_ = true;
  // Cancels the posted wake-ups and immediates, and tells a RunAsEntry further up the stack that
  // the natives are finished.
  weak_factory_.InvalidateWeakPtrs();
  v8::HandleScope scope(isolate_);
  timers_.clear();
  timer_queue_.clear();
  immediates_.clear();
  wake_pending_ = false;
  // Destroying a port removes it from the set.
  while (!ports_.empty()) (*ports_.begin())->Destroy();
  overlay_.reset();
  process_stub_.Reset();
  host_ = nullptr;
}

void PageNativesImpl::RemoveProcessStub() {
  if (process_stub_.IsEmpty()) return;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = GetContext();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::String> key = StringToSymbol(isolate_, kProcessGlobal);
  v8::Local<v8::Value> current;
  // Only the stub goes: a page that put its own `process` keeps it.
  if (global->GetRealNamedProperty(context, key).ToLocal(&current) &&
      current == process_stub_.Get(isolate_)) {
    v8::TryCatch try_catch(isolate_);
    global->Delete(context, key).IsJust();
  }
  process_stub_.Reset();
}

// ---- Console ------------------------------------------------------------------

}  // namespace

DevToolsHooks& GetDevToolsHooks() {
  static DevToolsHooks hooks;
  return hooks;
}

namespace {

void PageNativesImpl::EmitConsole(ConsoleKind kind, std::string text) {
  if (shut_down_ || !host_) return;
  if (group_depth_ > 0) text.insert(0, static_cast<size_t>(group_depth_) * 2, ' ');
  auto [source, line] = CallerLocation(isolate_, /*across_worlds=*/true);
  host_->ConsoleMessage(LevelOf(kind), text, line, source);
}

std::string StackText(v8::Isolate* isolate) {
  std::string out;
  v8::Local<v8::StackTrace> trace =
      v8::StackTrace::CurrentStackTrace(isolate, kTraceFrames, kHostStackTraceOptions);
  // Adds up to ten frames, innermost first, each starting with its own newline, so the result can
  // be appended directly to the message. Functions without a name show the position alone.
  for (int i = 0; i < trace->GetFrameCount(); ++i) {
    v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, i);
    std::string function = ToUtf8(isolate, frame->GetFunctionName());
    std::string where = ToUtf8(isolate, frame->GetScriptNameOrSourceURL()) + ":" +
                        std::to_string(frame->GetLineNumber()) + ":" +
                        std::to_string(frame->GetColumn());
    out += "\n    at ";
    out += function.empty() ? where : function + " (" + where + ")";
  }
  return out;
}

// console.table as text: a header row, then a row per own property of the
// data, the cells padded to their column's width.
std::string TableText(v8::Isolate* isolate, v8::Local<v8::Object> data,
                      v8::Local<v8::Value> columns_filter) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  Inspector inspector(isolate);
  std::vector<std::string> columns;
  bool filtered = false;
  if (!columns_filter.IsEmpty() && columns_filter->IsArray()) {
    // With a filter the columns are those listed, in that order, even when no row has them.
    // Without one they are collected below in the order in which the rows first show them.
    filtered = true;
    v8::Local<v8::Array> list = columns_filter.As<v8::Array>();
    for (uint32_t i = 0; i < list->Length(); ++i) {
      v8::Local<v8::Value> name;
      if (list->Get(context, i).ToLocal(&name)) columns.push_back(ToUtf8(isolate, name));
    }
  }
  v8::Local<v8::Array> keys;
  if (!data->GetOwnPropertyNames(context, v8::ONLY_ENUMERABLE).ToLocal(&keys)) return {};
  struct Row {
    std::string index;
    std::map<std::string, std::string> cells;
    std::optional<std::string> value;
  };
  std::vector<Row> rows;
  bool has_values = false;
  for (uint32_t i = 0; i < keys->Length() && i < kInspectMaxItems; ++i) {
    v8::Local<v8::Value> key, value;
    if (!keys->Get(context, i).ToLocal(&key) || !data->Get(context, key).ToLocal(&value)) break;
    Row row;
    row.index = ToUtf8(isolate, key);
    if (value->IsObject() && !value->IsFunction()) {
      v8::Local<v8::Object> object = value.As<v8::Object>();
      v8::Local<v8::Array> fields;
      if (object->GetOwnPropertyNames(context, v8::ONLY_ENUMERABLE).ToLocal(&fields)) {
        for (uint32_t j = 0; j < fields->Length(); ++j) {
          v8::Local<v8::Value> field, cell;
          if (!fields->Get(context, j).ToLocal(&field) || !object->Get(context, field).ToLocal(&cell))
            break;
          std::string name = ToUtf8(isolate, field);
          if (!filtered && std::find(columns.begin(), columns.end(), name) == columns.end())
            columns.push_back(name);
          row.cells[name] = inspector.Text(cell, false);
        }
      }
    } else {
      has_values = true;
      row.value = inspector.Text(value, false);
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::vector<std::string>> grid;
  std::vector<std::string> header = {std::string(kTableIndexColumn)};
  header.insert(header.end(), columns.begin(), columns.end());
  if (has_values) header.emplace_back(kTableValuesColumn);
  grid.push_back(header);
  for (const Row& row : rows) {
    // Every line gets a cell for each header, empty where a row lacks the property, so the widths
    // can be indexed by position. [{a: 1}, {b: 2}] gives the cells 0, 1, empty and then 1, empty,
    // 2.
    std::vector<std::string> line = {row.index};
    for (const std::string& column : columns) {
      auto it = row.cells.find(column);
      line.push_back(it == row.cells.end() ? "" : it->second);
    }
    if (has_values) line.push_back(row.value.value_or(""));
    grid.push_back(std::move(line));
  }
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& line : grid)
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  std::string out;
  for (size_t r = 0; r < grid.size(); ++r) {
    if (r) out += '\n';
    std::string line;
    for (size_t i = 0; i < grid[r].size(); ++i) {
      if (i) line += " | ";
      line += grid[r][i];
      line.append(widths[i] - grid[r][i].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
  }
  return out;
}

// The isolate's own console of a context, kept where page script cannot
// reach it when the page's console replaced it.
v8::Local<v8::Private> IsolateConsoleKey(v8::Isolate* isolate) {
  // ForApi returns the same private symbol for the same name each time, so InstallGlobals and
  // ForwardToIsolateConsole reach the same slot.
  return v8::Private::ForApi(isolate, StringToSymbol(isolate, "brivanel:isolate-console"));
}

// Hands the call on to the isolate's console method of the same name, which
// tells V8's inspector (it does nothing without one).
void ForwardToIsolateConsole(const v8::FunctionCallbackInfo<v8::Value>& info, size_t method) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Keeps a failure of the forwarding from showing up as an exception in the page's console call.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> console;
  if (!context->Global()->GetPrivate(context, IsolateConsoleKey(isolate)).ToLocal(&console) ||
      !console->IsObject())
    return;
  v8::Local<v8::Value> function;
  if (!console.As<v8::Object>()
           ->Get(context, StringToSymbol(isolate, kConsoleMethods[method].name))
           .ToLocal(&function) ||
      !function->IsFunction())
    return;
  std::vector<v8::Local<v8::Value>> args;
  for (int i = 0; i < info.Length(); ++i) args.push_back(info[i]);
  (void)function.As<v8::Function>()->Call(context, console, static_cast<int>(args.size()),
                                          args.data());
}

void PageNativesImpl::Console(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self || self->shut_down_) return;
  // One callback serves all console methods and learns from its data which was called. For dirxml
  // InstallGlobals packs 0 | 8 << 8 = 2048; here the low byte gives kind 0, log, and the rest
  // gives table position 8.
  const int32_t data = info.Data().As<v8::Int32>()->Value();
  const auto kind = static_cast<ConsoleKind>(data & 0xff);
  const size_t method = static_cast<size_t>(data >> 8);
  // Forwarded before this code looks at the arguments, so the isolate's console also gets calls
  // that print nothing here, such as a passing assert or a clear.
  if (GetDevToolsHooks().console_wanted && GetDevToolsHooks().console_wanted(isolate) &&
      method < std::size(kConsoleMethods))
    ForwardToIsolateConsole(info, method);
  std::vector<v8::Local<v8::Value>> args;
  for (int i = 0; i < info.Length(); ++i) args.push_back(info[i]);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Counters and timers follow the same rule for their label: no argument, undefined or a failing
  // conversion means the label default. They are kept in separate maps, so count('a') and
  // time('a') do not clash.
  auto label = [&]() -> std::string {
    if (args.empty() || args[0]->IsUndefined()) return "default";
    v8::Local<v8::String> text;
    return args[0]->ToString(context).ToLocal(&text) ? ToUtf8(isolate, text) : "default";
  };
  switch (kind) {
    case ConsoleKind::kTrace: {
      std::string text = args.empty() ? std::string(kTraceText) : FormatConsoleArgs(isolate, args);
      self->EmitConsole(kind, text + StackText(isolate));
      return;
    }
    case ConsoleKind::kAssert: {
      if (!args.empty() && args[0]->BooleanValue(isolate)) return;
      std::string text(kAssertionFailedText);
      if (args.size() > 1) {
        text += ": ";
        text += FormatConsoleArgs(isolate, args, 1);
      }
      self->EmitConsole(kind, text);
      return;
    }
    case ConsoleKind::kDir:
      if (!args.empty()) self->EmitConsole(kind, Inspector(isolate).Text(args[0], false));
      return;
    case ConsoleKind::kTable:
      if (!args.empty() && args[0]->IsObject()) {
        self->EmitConsole(kind, TableText(isolate, args[0].As<v8::Object>(),
                                          args.size() > 1 ? args[1] : v8::Local<v8::Value>()));
      } else {
        self->EmitConsole(kind, FormatConsoleArgs(isolate, args));
      }
      return;
    case ConsoleKind::kCount: {
      std::string name = label();
      // operator[] starts a new label at 0, so the first call prints 1. countReset erases the
      // entry, which makes the count start over.
      self->EmitConsole(kind, name + ": " + std::to_string(++self->counts_[name]));
      return;
    }
    case ConsoleKind::kCountReset:
      self->counts_.erase(label());
      return;
    case ConsoleKind::kTime:
      // emplace leaves an existing entry alone: a second time() with a running label keeps the
      // first start.
      self->console_timers_.emplace(label(), base::TimeTicks::Now());
      return;
    case ConsoleKind::kTimeLog:
    case ConsoleKind::kTimeEnd: {
      std::string name = label();
      auto it = self->console_timers_.find(name);
      if (it == self->console_timers_.end()) return;
      Inspector inspector(isolate);
      std::string text =
          name + ": " + inspector.NumberText((base::TimeTicks::Now() - it->second).InMillisecondsF()) +
          " ms";
      if (kind == ConsoleKind::kTimeEnd) self->console_timers_.erase(it);
      if (kind == ConsoleKind::kTimeLog && args.size() > 1)
        text += " " + FormatConsoleArgs(isolate, args, 1);
      self->EmitConsole(ConsoleKind::kLog, text);
      return;
    }
    case ConsoleKind::kGroup:
      // Printed before the depth goes up, so a group's heading stands at the level of what
      // surrounds it.
      if (!args.empty()) self->EmitConsole(kind, FormatConsoleArgs(isolate, args));
      ++self->group_depth_;
      return;
    case ConsoleKind::kGroupEnd:
      // An extra groupEnd stays at 0; a negative depth would make the next group print without its
      // indentation.
      self->group_depth_ = std::max(0, self->group_depth_ - 1);
      return;
    case ConsoleKind::kClear:
      return;
    default:
      self->EmitConsole(kind, FormatConsoleArgs(isolate, args));
  }
}

// ---- Base64, crypto, structured clone ------------------------------------------

void PageNativesImpl::Btoa(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kMissingArgumentError)));
    return;
  }
  v8::Local<v8::String> text;
  if (!info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&text)) return;
  std::u16string units = ToUtf16(isolate, text);
  std::string bytes;
  bytes.reserve(units.size());
  // Each code unit stands for one byte, so one above 0xFF cannot be encoded and ends the call with
  // an exception. The letter é is U+00E9, the single byte 0xE9, and becomes 6Q==.
  for (char16_t unit : units) {
    if (unit > 0xFF) {
      ThrowDOMException(isolate, kInvalidCharacterErrorName, kBtoaRangeError);
      return;
    }
    bytes += static_cast<char>(unit);
  }
  info.GetReturnValue().Set(StringToV8(isolate, EncodeBase64(bytes)));
}

void PageNativesImpl::Atob(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kMissingArgumentError)));
    return;
  }
  v8::Local<v8::String> text;
  if (!info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&text)) return;
  std::optional<std::string> bytes = DecodeBase64(ToUtf16(isolate, text));
  if (!bytes) {
    ThrowDOMException(isolate, kInvalidCharacterErrorName, kAtobInvalidError);
    return;
  }
  // One character per byte (Latin-1), not UTF-8.
  v8::Local<v8::String> result;
  if (v8::String::NewFromOneByte(isolate, reinterpret_cast<const uint8_t*>(bytes->data()),
                                 v8::NewStringType::kNormal, static_cast<int>(bytes->size()))
          .ToLocal(&result))
    info.GetReturnValue().Set(result);
}

void PageNativesImpl::GetRandomValues(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsArrayBufferView()) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kRandomValuesNotViewError)));
    return;
  }
  v8::Local<v8::Value> value = info[0];
  const bool integer = value->IsInt8Array() || value->IsUint8Array() ||
                       value->IsUint8ClampedArray() || value->IsInt16Array() ||
                       value->IsUint16Array() || value->IsInt32Array() || value->IsUint32Array() ||
                       value->IsBigInt64Array() || value->IsBigUint64Array();
  if (!integer) {
    ThrowDOMException(isolate, kTypeMismatchErrorName, kRandomValuesTypeError);
    return;
  }
  v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
  const size_t length = view->ByteLength();
  // The limit is in bytes, not elements: a Uint32Array counts four times its length. It is tested
  // before anything is allocated or written.
  if (length > kMaxRandomValuesBytes) {
    ThrowDOMException(isolate, kQuotaExceededErrorName,
                      std::string(kRandomValuesQuotaPrefix) + std::to_string(length) +
                          std::string(kRandomValuesQuotaEnd));
    return;
  }
  // A view of length zero, which a detached buffer gives too, may have no memory behind it, so
  // nothing is written.
  if (length > 0) {
    std::vector<uint8_t> bytes(length);
    // Without randomness from the kernel the process stops here; going on would hand the page
    // predictable bytes as if they were random.
    CHECK(FillRandom(bytes.data(), bytes.size()));
    // The offset matters for a view into the middle of a buffer: the bytes outside the view stay
    // as they were.
    auto* data = static_cast<uint8_t*>(view->Buffer()->Data()) + view->ByteOffset();
    std::copy(bytes.begin(), bytes.end(), data);
  }
  info.GetReturnValue().Set(value);
}

void PageNativesImpl::RandomUUID(const v8::FunctionCallbackInfo<v8::Value>& info) {
  uint8_t bytes[16];
  CHECK(FillRandom(bytes, sizeof(bytes)));
  // Sets the bits that mark a random UUID: version 4 in the high half of byte 6 and the variant in
  // the top two bits of byte 8. 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF; the
  // other 122 bits stay random.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  char text[37];
  snprintf(text, sizeof(text),
           "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
           bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
           bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  info.GetReturnValue().Set(StringToV8(info.GetIsolate(), text));
}

void PageNativesImpl::StructuredClone(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kMissingArgumentError)));
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> transfer;
  if (info.Length() > 1 && info[1]->IsObject()) {
    // Reading transfer can run a getter of the page; if it throws, that exception is left pending.
    // Options of undefined or null count as no options, and transfer then stays an empty handle.
    if (!info[1].As<v8::Object>()->Get(context, StringToSymbol(isolate, "transfer")).ToLocal(&transfer))
      return;
  } else if (info.Length() > 1 && !info[1]->IsUndefined() && !info[1]->IsNull()) {
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kTransferListTypeError)));
    return;
  }
  ipc::CloneableMessage message;
  if (!SerializePageValue(isolate, info[0], transfer, &message)) return;
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> value;
  if (DeserializePageValue(isolate, std::move(message), &ports).ToLocal(&value))
    info.GetReturnValue().Set(value);
  else if (!isolate->IsExecutionTerminating())
    ThrowDOMException(isolate, kDataCloneErrorName, kCloneReadError);
}

// ---- Performance ----------------------------------------------------------------

void PageNativesImpl::PerformanceNow(const v8::FunctionCallbackInfo<v8::Value>& info) {
  PageNativesImpl* self = NativesOf(info.GetIsolate());
  if (!self) return;
  // Taken from the monotonic clock, so a change of the system time does not make it jump. The
  // result is in milliseconds with a fraction.
  info.GetReturnValue().Set((base::TimeTicks::Now() - self->origin_ticks_).InMillisecondsF());
}

// mark(name) and measure(name): an entry without a timeline behind it.
void PageNativesImpl::PerformanceEntry(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The callback's data tells mark from measure. A mark starts now and lasts 0; a measure starts
  // at 0, the time origin, and lasts until now.
  const bool mark = info.Data()->IsTrue();
  v8::Local<v8::String> name;
  if (!(info.Length() > 0 ? info[0] : v8::Local<v8::Value>(v8::Undefined(isolate)))
           ->ToString(context)
           .ToLocal(&name))
    return;
  const double now = (base::TimeTicks::Now() - self->origin_ticks_).InMillisecondsF();
  v8::Local<v8::Object> entry = v8::Object::New(isolate);
  entry->Set(context, StringToSymbol(isolate, "name"), name).Check();
  entry->Set(context, StringToSymbol(isolate, "entryType"),
             StringToSymbol(isolate, mark ? "mark" : "measure"))
      .Check();
  entry->Set(context, StringToSymbol(isolate, "startTime"), v8::Number::New(isolate, mark ? now : 0))
      .Check();
  entry->Set(context, StringToSymbol(isolate, "duration"), v8::Number::New(isolate, mark ? 0 : now))
      .Check();
  entry->Set(context, StringToSymbol(isolate, "detail"), v8::Null(isolate)).Check();
  info.GetReturnValue().Set(entry);
}

void PageNativesImpl::PerformanceEntries(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(v8::Array::New(info.GetIsolate()));
}

void PageNativesImpl::PerformanceToJSON(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  PageNativesImpl* self = NativesOf(isolate);
  if (!self) return;
  v8::Local<v8::Object> json = v8::Object::New(isolate);
  json->Set(isolate->GetCurrentContext(), StringToSymbol(isolate, "timeOrigin"),
            v8::Number::New(isolate, self->time_origin_))
      .Check();
  info.GetReturnValue().Set(json);
}

void PageNativesImpl::ProcessCwd(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(StringToV8(info.GetIsolate(), "/"));
}

// ---- Installation ---------------------------------------------------------------

v8::Local<v8::FunctionTemplate> FunctionTemplateFor(v8::Isolate* isolate, std::string_view key,
                                                    v8::FunctionCallback callback, int length,
                                                    v8::Local<v8::Value> data = {}) {
  // Looked up by key alone: for a key already cached, the callback, length and data passed in are
  // ignored. A key must therefore stand for one combination, and data must not belong to a
  // context, because the template is shared by the isolate's contexts.
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  auto it = cache.functions.find(std::string(key));
  if (it != cache.functions.end()) return it->second.Get(isolate);
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(
      isolate, callback, data, {}, length, v8::ConstructorBehavior::kThrow);
  cache.functions[std::string(key)].Set(isolate, templ);
  return templ;
}

std::string_view AfterDot(std::string_view key) {
  // The prefix keeps cache keys of different objects apart and is not shown to script: console.log
  // becomes log, and setTimeout, without a dot, stays as it is.
  const size_t dot = key.find('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

void DefineFunction(v8::Local<v8::Context> context, v8::Local<v8::Object> target,
                    std::string_view key, v8::FunctionCallback callback, int length,
                    v8::Local<v8::Value> data = {}) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  if (!FunctionTemplateFor(isolate, key, callback, length, data)->GetFunction(context).ToLocal(&function))
    return;
  v8::Local<v8::String> name = StringToSymbol(isolate, AfterDot(key));
  function->SetName(name);
  target->DefineOwnProperty(context, name, function, v8::DontEnum).Check();
}

v8::Local<v8::Object> DefineObject(v8::Local<v8::Context> context, v8::Local<v8::Object> target,
                                   std::string_view name) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  target->DefineOwnProperty(context, StringToSymbol(isolate, name), object, v8::DontEnum).Check();
  return object;
}

void PageNativesImpl::DefineTimeOrigin() {
  v8::Local<v8::Context> context = GetContext();
  v8::Isolate* isolate = isolate_;
  v8::Local<v8::Value> performance;
  // Needs performance on the global, so InstallGlobals calls DefineTimeOrigin after defining that
  // object. Once defined, the property can be neither written nor deleted by script.
  if (!context->Global()->Get(context, StringToSymbol(isolate, "performance")).ToLocal(&performance) ||
      !performance->IsObject())
    return;
  performance.As<v8::Object>()
      ->DefineOwnProperty(context, StringToSymbol(isolate, "timeOrigin"),
                          v8::Number::New(isolate, time_origin_),
                          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
      .Check();
}

void PageNativesImpl::AttachGlobals() {
  v8::Local<v8::Context> context = GetContext();
  v8::Context::Scope context_scope(context);
  DefineTimeOrigin();
  v8::Local<v8::Value> process;
  // Whatever object is called process at this moment is taken to be the stub, so attach before
  // page script can put one of its own there.
  if (context->Global()->Get(context, StringToSymbol(isolate_, kProcessGlobal)).ToLocal(&process) &&
      process->IsObject())
    process_stub_.Reset(isolate_, process.As<v8::Object>());
}

void PageNativesImpl::InstallGlobals(bool for_snapshot) {
  v8::Local<v8::Context> context = GetContext();
  v8::Context::Scope context_scope(context);
  v8::Isolate* isolate = isolate_;
  v8::Local<v8::Object> global = context->Global();

  DefineFunction(context, global, "setTimeout", &SetTimeout, 1);
  DefineFunction(context, global, "setInterval", &SetInterval, 1);
  DefineFunction(context, global, "clearTimeout", &ClearTimer, 0);
  DefineFunction(context, global, "clearInterval", &ClearTimer, 0);
  DefineFunction(context, global, "setImmediate", &SetImmediate, 1);
  DefineFunction(context, global, "clearImmediate", &ClearImmediate, 1);
  DefineFunction(context, global, "queueMicrotask", &QueueMicrotask, 1);
  DefineFunction(context, global, "atob", &Atob, 1);
  DefineFunction(context, global, "btoa", &Btoa, 1);
  DefineFunction(context, global, "structuredClone", &StructuredClone, 1);

  // The isolate's console goes on under a private key: the page's console
  // hands calls on to it while a debugger listens.
  v8::Local<v8::Value> isolate_console;
  // Must come before DefineObject below, which replaces the console property and would leave no
  // way to reach the isolate's own.
  if (global->Get(context, StringToSymbol(isolate, "console")).ToLocal(&isolate_console) &&
      isolate_console->IsObject())
    global->SetPrivate(context, IsolateConsoleKey(isolate), isolate_console).Check();
  v8::Local<v8::Object> console = DefineObject(context, global, "console");
  for (size_t i = 0; i < std::size(kConsoleMethods); ++i) {
    const ConsoleMethod& method = kConsoleMethods[i];
    DefineFunction(context, console, "console." + std::string(method.name), &Console, 0,
                   v8::Integer::New(isolate, static_cast<int32_t>(method.kind) |
                                                 static_cast<int32_t>(i << 8)));
  }

  v8::Local<v8::Object> performance = DefineObject(context, global, "performance");
  DefineFunction(context, performance, "performance.now", &PerformanceNow, 0);
  // mark and measure share a callback but not a key: with one key the cached template would carry
  // the data of whichever came first.
  DefineFunction(context, performance, "performance.mark", &PerformanceEntry, 1, v8::True(isolate));
  DefineFunction(context, performance, "performance.measure", &PerformanceEntry, 1,
                 v8::False(isolate));
  DefineFunction(context, performance, "performance.getEntries", &PerformanceEntries, 0);
  DefineFunction(context, performance, "performance.getEntriesByName", &PerformanceEntries, 1);
  DefineFunction(context, performance, "performance.getEntriesByType", &PerformanceEntries, 1);
  DefineFunction(context, performance, "performance.clearMarks", &Nothing, 0);
  DefineFunction(context, performance, "performance.clearMeasures", &Nothing, 0);
  DefineFunction(context, performance, "performance.clearResourceTimings", &Nothing, 0);
  DefineFunction(context, performance, "performance.setResourceTimingBufferSize", &Nothing, 1);
  DefineFunction(context, performance, "performance.toJSON", &PerformanceToJSON, 0);
  if (!for_snapshot) DefineTimeOrigin();

  v8::Local<v8::Object> crypto = DefineObject(context, global, "crypto");
  DefineFunction(context, crypto, "crypto.getRandomValues", &GetRandomValues, 1);
  DefineFunction(context, crypto, "crypto.randomUUID", &RandomUUID, 0);

  PageMessagePort::InstallConstructors(context, global);

  // What library code written for both sides looks at as it loads. The
  // document engine's bundle keeps a process of its own and takes this one
  // (and the immediates) off a frame's global before any page script runs;
  // a worker drops it at once; what is left goes once the document loaded.
  v8::Local<v8::Object> process = DefineObject(context, global, kProcessGlobal);
  process->Set(context, StringToSymbol(isolate, kProcessEnvKey), v8::Object::New(isolate)).Check();
  process->Set(context, StringToSymbol(isolate, kProcessBrowserKey), v8::True(isolate)).Check();
  process->Set(context, StringToSymbol(isolate, "title"), StringToSymbol(isolate, "browser")).Check();
  process->Set(context, StringToSymbol(isolate, "argv"), v8::Array::New(isolate)).Check();
  process->Set(context, StringToSymbol(isolate, "version"), StringToSymbol(isolate, "")).Check();
  process->Set(context, StringToSymbol(isolate, "versions"), v8::Object::New(isolate)).Check();
  process->Set(context, StringToSymbol(isolate, kProcessPlatformKey),
               StringToSymbol(isolate, kProcessPlatform))
      .Check();
  process->Set(context, StringToSymbol(isolate, kProcessArchKey), StringToSymbol(isolate, kProcessArch))
      .Check();
  // nextTick is the plain microtask function, so its callbacks take their turn with promise
  // reactions and do not run ahead of them.
  DefineFunction(context, process, "process.nextTick", &QueueMicrotask, 1);
  DefineFunction(context, process, "process.cwd", &ProcessCwd, 0);
  // Listeners on the stub hear nothing.
  DefineFunction(context, process, "process.on", &ReturnThis, 2);
  DefineFunction(context, process, "process.off", &ReturnThis, 2);
  DefineFunction(context, process, "process.listenerCount", &ReturnZero, 1);
  process_stub_.Reset(isolate, process);
}

}  // namespace

// Compares the context with that of each host in the isolate's list, so the cost grows with the
// number of natives and is paid again by each callback that looks up its own. Instances shut down
// but not yet destroyed are still found, hence the shut_down_ tests in the callbacks. A handle
// scope must be open, since GetContext makes local handles.
PortHost* PortHostFor(v8::Local<v8::Context> context) {
  if (context.IsEmpty()) return nullptr;
  for (PortHost* host : PageTemplateCache::For(context->GetIsolate()).hosts)
    if (host->GetContext() == context) return host;
  return nullptr;
}

// The caller owns the result. Destroying it while the context lives on leaves the functions in
// place, but they then find no natives: setTimeout does nothing, while btoa and others that need
// no instance still work.
std::unique_ptr<PageNatives> PageNatives::Install(v8::Isolate* isolate,
                                                  v8::Local<v8::Context> context,
                                                  PageNativesHost* host) {
  v8::HandleScope scope(isolate);
  auto natives = std::make_unique<PageNativesImpl>(isolate, context, host);
  natives->InstallGlobals();
  return natives;
}

std::unique_ptr<PageNatives> PageNatives::InstallForSnapshot(v8::Isolate* isolate,
                                                             v8::Local<v8::Context> context) {
  v8::HandleScope scope(isolate);
  auto natives = std::make_unique<PageNativesImpl>(isolate, context, nullptr);
  natives->InstallGlobals(/*for_snapshot=*/true);
  return natives;
}

std::unique_ptr<PageNatives> PageNatives::Attach(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                 PageNativesHost* host) {
  v8::HandleScope scope(isolate);
  // The functions came with the context and are not defined again; they find this instance because
  // the constructor lists it under that context.
  auto natives = std::make_unique<PageNativesImpl>(isolate, context, host);
  natives->AttachGlobals();
  return natives;
}

void AppendPageNativesReferences(std::vector<NativeReference>* out) {
// Each entry pairs a callback's name with its address. A V8 snapshot cannot hold raw native
// addresses and refers to callbacks through such a table, so a callback newly handed to a function
// template or to v8::Function::New needs a line here too; RunQueuedMicrotask is an example of the
// second.
#define NATIVE_REFERENCE(f) out->push_back({#f, reinterpret_cast<intptr_t>(&PageNativesImpl::f)})
  NATIVE_REFERENCE(SetTimeout);
  NATIVE_REFERENCE(SetInterval);
  NATIVE_REFERENCE(ClearTimer);
  NATIVE_REFERENCE(SetImmediate);
  NATIVE_REFERENCE(ClearImmediate);
  NATIVE_REFERENCE(QueueMicrotask);
  NATIVE_REFERENCE(RunQueuedMicrotask);
  NATIVE_REFERENCE(Btoa);
  NATIVE_REFERENCE(Atob);
  NATIVE_REFERENCE(StructuredClone);
  NATIVE_REFERENCE(Console);
  NATIVE_REFERENCE(PerformanceNow);
  NATIVE_REFERENCE(PerformanceEntry);
  NATIVE_REFERENCE(PerformanceEntries);
  NATIVE_REFERENCE(PerformanceToJSON);
  NATIVE_REFERENCE(Nothing);
  NATIVE_REFERENCE(GetRandomValues);
  NATIVE_REFERENCE(RandomUUID);
  NATIVE_REFERENCE(ProcessCwd);
  NATIVE_REFERENCE(ReturnThis);
  NATIVE_REFERENCE(ReturnZero);
#undef NATIVE_REFERENCE
  PageMessagePort::AppendReferences(out);
}

PageNatives* PageNatives::From(v8::Local<v8::Context> context) {
  return static_cast<PageNativesImpl*>(PortHostFor(context));
}

}  // namespace platform::content
