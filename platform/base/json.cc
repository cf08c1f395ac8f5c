/*
 * Parses JSON text into a Value tree and writes such trees back as text. Read first blanks
 * trailing commas if asked to, then lets nlohmann's SAX parser drive ValueBuilder, whose stack of
 * open containers ends up as one root. On failure it turns a byte offset, taken from the parser or
 * found by a second scan for the bracket that went too deep, into a line and column. The write
 * functions reach Writer through WriteNode or DebugText; it recurses over the tree, appending to
 * one string, and clears that string if something cannot be written.
 */
#include "platform/base/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace platform::base {
namespace {

using Json = nlohmann::json;

// ---- Reading ----------------------------------------------------------------

// Builds the Value tree straight from the parser's events. The parser itself
// is iterative; the tree is built with an explicit stack, and refusing to open
// a container past the limit bounds every later recursion over the result
// (destruction, Clone, writing).
class ValueBuilder {
 public:
  // One builder serves one parse, since nothing resets the stack, the flags or the root. A handler
  // returns true to go on and false to make sax_parse stop and return false itself.
  explicit ValueBuilder(size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return Add(Value()); }
  bool boolean(bool value) { return Add(Value(value)); }
  // The parser sends negative integers here and the rest to number_unsigned. -5 becomes an int,
  // while -3000000000 is below the int range and becomes a double, which may round once the
  // magnitude passes 2^53.
  bool number_integer(Json::number_integer_t value) {
    if (value >= std::numeric_limits<int>::min() &&
        value <= std::numeric_limits<int>::max()) {
      return Add(Value(static_cast<int>(value)));
    }
    return Add(Value(static_cast<double>(value)));
  }
  // The argument cannot be negative, so only the upper bound is tested, with the limit cast to the
  // same unsigned type. 2147483647 stays an int and 2147483648 becomes a double.
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value <= static_cast<Json::number_unsigned_t>(
                     std::numeric_limits<int>::max())) {
      return Add(Value(static_cast<int>(value)));
    }
    return Add(Value(static_cast<double>(value)));
  }
  // Numbers with a fraction or exponent arrive here, as do integers too large for 64 bits. The
  // type follows the spelling, so 1.0 stays a double although its value is whole.
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return Add(Value(value));
  }
  bool string(Json::string_t& value) { return Add(Value(std::move(value))); }
  bool binary(Json::binary_t&) { return false; }  // not part of JSON text

  bool start_object(std::size_t) { return Open(Value::Type::DICT); }
  bool key(Json::string_t& key) {
    // The key event comes before its value, so the key waits in the frame of the enclosing
    // dictionary until Add uses it. start_object has pushed that frame, so back() exists.
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Value::Type::LIST); }
  bool end_array() { return Close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const Json::exception& error) {
    // This flag lets Read tell a syntax error from a stop that the builder itself asked for in
    // Open, which does not pass through this handler.
    parse_failed_ = true;
    error_position_ = position;
    error_text_ = error.what();
    return false;
  }

  bool depth_exceeded() const { return depth_exceeded_; }
  bool parse_failed() const { return parse_failed_; }
  size_t error_position() const { return error_position_; }
  const std::string& error_text() const { return error_text_; }
  Value TakeRoot() { return std::move(root_); }

 private:
  // One container that has been opened but not yet closed. The innermost one is at the back of
  // open_.
  struct Frame {
    Value container;
    std::string key;  // the pending key while inside a dictionary
  };

  bool Open(Value::Type type) {
    // The size is the number of containers already around the new one. With a limit of 2, the
    // third bracket of "[[[" finds two frames and is refused; with a limit of 0 only scalars are
    // accepted.
    if (open_.size() >= max_depth_) {
      depth_exceeded_ = true;
      return false;
    }
    open_.push_back(Frame{Value(type), std::string()});
    return true;
  }

  bool Close() {
    // The container must be moved out before the pop destroys its frame, and the pop must precede
    // Add so that back() is the parent. In {"a":[1]} the finished list thus lands under "a", the
    // key still pending in the outer frame.
    Value done = std::move(open_.back().container);
    open_.pop_back();
    return Add(std::move(done));
  }

  // Puts a finished value where it belongs: the root if nothing is open, else the end of the
  // innermost list or the pending key of the innermost dictionary. Scalars come here directly and
  // containers by way of Close.
  bool Add(Value value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Value::List* list = open_.back().container.GetIfList()) {
      list->Append(std::move(value));
    } else {
      // A repeated key keeps the last value, as script's JSON.parse does.
      Frame& frame = open_.back();
      frame.container.GetDict().Set(frame.key, std::move(value));
    }
    return true;
  }

  const size_t max_depth_;
  std::vector<Frame> open_;
  Value root_;
  bool depth_exceeded_ = false;
  bool parse_failed_ = false;
  size_t error_position_ = 0;
  std::string error_text_;
};

// Calls `emit(c, offset)` for each character of `text` outside strings and
// comments; a whole string is reported once, as its opening quote. Tolerates
// malformed text (it only ever looks ahead within bounds), because the
// trailing-comma pass runs before the parser has seen the input.
template <typename Emit>
void ScanStructure(std::string_view text, bool comments, Emit emit) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '"') {
      size_t start = i;
      for (++i; i < n && text[i] != '"'; ++i) {
        // Skipping the escaped character keeps \" from ending the string. If the text ends in a
        // backslash, i runs past n, which the i < n tests of both loops tolerate.
        if (text[i] == '\\') ++i;
      }
      if (!emit(c, start)) return;
      continue;
    }
    if (comments && c == '/' && i + 1 < n) {
      if (text[i + 1] == '/') {
        while (i < n && text[i] != '\n') ++i;
        // Here i rests on the newline, or on n if the text ended, and the outer loop's increment
        // steps over it.
        continue;
      }
      if (text[i + 1] == '*') {
        size_t end = text.find("*/", i + 2);
        if (end == text.npos) return;
        i = end + 1;
        continue;
      }
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (!emit(c, i)) return;
  }
}

// Blanks out each comma that directly precedes a closing bracket and follows
// a value, keeping every offset (and so every error position) unchanged.
std::string BlankTrailingCommas(std::string_view text, bool comments) {
  std::string out(text);
  // The two structural characters before the current one. In "[1,]" the ']' sees last ',' and
  // before_comma '1', so offset 2 is blanked. In "[,]" before_comma is '[' and in "[1,,]" it is
  // ',', so both stay errors for the parser.
  char before_comma = 0;
  char last = 0;
  size_t last_offset = 0;
  ScanStructure(text, comments, [&](char c, size_t offset) {
    if ((c == ']' || c == '}') && last == ',' && before_comma != 0 &&
        before_comma != '[' && before_comma != '{' && before_comma != ',' &&
        before_comma != ':') {
      out[last_offset] = ' ';
    }
    before_comma = last;
    last = c;
    last_offset = offset;
    return true;
  });
  return out;
}

// The offset of the bracket that opens level `max_depth` + 1. Only called
// after the parser accepted everything before it, so the scan agrees with the
// parser on what is structure.
size_t FindTooDeepBracket(std::string_view text, bool comments,
                          size_t max_depth) {
  // With max_depth 2, "[[1],[[" reaches depth 2 at offset 1, drops to 1 at the first ']', and
  // passes the limit at offset 6, which is returned.
  size_t depth = 0;
  size_t found = text.size();
  ScanStructure(text, comments, [&](char c, size_t offset) {
    if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        found = offset;
        return false;
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
    return true;
  });
  return found;
}

void SetErrorPosition(std::string_view text, size_t offset,
                      JSONReader::Result* result) {
  offset = std::min(offset, text.size());
  std::string_view before = text.substr(0, offset);
  size_t line_start = before.rfind('\n');
  line_start = line_start == before.npos ? 0 : line_start + 1;
  // The result fields are ints, so counts from a huge text stop at the largest int instead of
  // wrapping.
  auto clamp = [](size_t n) {
    return static_cast<int>(
        std::min<size_t>(n, std::numeric_limits<int>::max()));
  };
  result->error_line =
      clamp(1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n')));
  result->error_column = clamp(offset - line_start + 1);
}

// The parser's text reads "[json.exception.parse_error.101] parse error at
// line 1, column 4: syntax error ..."; keep what follows the position, which
// we report in fields of our own.
std::string CleanParserMessage(std::string_view text) {
  if (text.starts_with("[json.exception.")) {
    size_t end = text.find("] ");
    if (end != text.npos) text.remove_prefix(end + 2);
  }
  // Some library errors carry no position, such as the number overflow for 1e999; they lack this
  // prefix and keep the rest of their text.
  if (text.starts_with("parse error")) {
    size_t colon = text.find(": ");
    if (colon != text.npos) text.remove_prefix(colon + 2);
  }
  // The parser quotes the token it was reading, which may be a huge string.
  constexpr size_t kMaxMessage = 256;
  std::string message(text.substr(0, kMaxMessage));
  if (text.size() > kMaxMessage) message += "...";
  // The quote may hold the very bytes that were not UTF-8, or a character
  // cut in two above.
  if (!IsStringUTF8(message)) message = UTF16ToUTF8(UTF8ToUTF16(message));
  return message;
}

// ---- Writing ----------------------------------------------------------------

class Writer {
 public:
  // Debug output implies the pretty layout and lifts the refusals of strict JSON. The string stays
  // the caller's and must outlive the writer.
  Writer(int options, bool debug, std::string* out)
      : pretty_(debug || (options & JSONWriter::OPTIONS_PRETTY_PRINT)),
        preserve_double_type_(
            !(options & JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION)),
        debug_(debug),
        out_(out) {}

  // WriteValue adds 1 on entering a container, so it starts from 0, while the overloads below
  // enter one directly and start from 1. Either way the outermost container has depth 1.
  bool WriteTop(const Value& value) { return Finish(WriteValue(value, 0)); }
  bool WriteTop(const Value::Dict& dict) { return Finish(WriteDict(dict, 1)); }
  bool WriteTop(const Value::List& list) { return Finish(WriteList(list, 1)); }

 private:
  bool Finish(bool ok) {
    // A refusal may come deep in the tree, after much text has been appended, so the partial
    // output is dropped here in one place.
    if (!ok) {
      out_->clear();
      return false;
    }
    if (pretty_ && !debug_) out_->push_back('\n');
    return true;
  }

  // `depth` counts the containers around `value`.
  bool WriteValue(const Value& value, size_t depth) {
    switch (value.type()) {
      case Value::Type::NONE:
        out_->append("null");
        return true;
      case Value::Type::BOOLEAN:
        out_->append(value.GetBool() ? "true" : "false");
        return true;
      case Value::Type::INTEGER:
        out_->append(NumberToString(value.GetInt()));
        return true;
      case Value::Type::DOUBLE:
        return WriteDouble(value.GetDouble());
      case Value::Type::STRING:
        WriteString(value.GetString());
        return true;
      case Value::Type::BINARY:
        // JSON has no form for bytes, so a strict write fails; the debug text shows just the size.
        if (!debug_) return false;
        out_->append("<binary: " + NumberToString(value.GetBlob().size()) +
                     " bytes>");
        return true;
      case Value::Type::DICT:
        return WriteDict(value.GetDict(), depth + 1);
      case Value::Type::LIST:
        return WriteList(value.GetList(), depth + 1);
    }
    return false;
  }

  // Here `depth` includes this dictionary, unlike in WriteValue. The test matches the reader's
  // default limit: 200 nested containers pass and the 201st fails.
  bool WriteDict(const Value::Dict& dict, size_t depth) {
    if (!debug_ && depth > JSONReader::kMaxDepth) return false;
    out_->push_back('{');
    bool first = true;
    for (const auto& [key, value] : dict) {
      if (!first) out_->push_back(',');
      first = false;
      NewLine(depth);
      WriteString(key);
      out_->append(pretty_ ? ": " : ":");
      if (!WriteValue(value, depth)) return false;
    }
    // An empty dictionary skips this and stays "{}" even in pretty mode. The closing brace is
    // indented one level less than the members.
    if (!dict.empty()) NewLine(depth - 1);
    out_->push_back('}');
    return true;
  }

  bool WriteList(const Value::List& list, size_t depth) {
    if (!debug_ && depth > JSONReader::kMaxDepth) return false;
    out_->push_back('[');
    bool first = true;
    for (const Value& value : list) {
      if (!first) out_->push_back(',');
      first = false;
      NewLine(depth);
      if (!WriteValue(value, depth)) return false;
    }
    if (!list.empty()) NewLine(depth - 1);
    out_->push_back(']');
    return true;
  }

  void NewLine(size_t depth) {
    if (!pretty_) return;
    out_->push_back('\n');
    out_->append(depth * 2, ' ');
  }

  bool WriteDouble(double value) {
    if (!std::isfinite(value)) {
      if (!debug_) return false;
      out_->append(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
      return true;
    }
    std::string text = NumberToString(value);
    out_->append(text);
    // Whole numbers come out without '.' or exponent: "1", "-0", "300".
    // Without a marker they would read back as ints.
    if (preserve_double_type_ && text.find_first_of(".e") == text.npos) {
      out_->append(".0");
    }
    return true;
  }

  void WriteString(std::string_view text) {
    // Declared outside the if because `text` may view it for the rest of the function.
    std::string repaired;
    if (!IsStringUTF8(text)) {
      repaired = UTF16ToUTF8(UTF8ToUTF16(text));
      text = repaired;
    }
    out_->push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
      // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test
      // below; the unsigned copy prevents that.
      unsigned char c = static_cast<unsigned char>(text[i]);
      switch (c) {
        // The `continue` statements in this switch go to the next byte of the loop, skipping the
        // plain copy at its end.
        case '"': out_->append("\\\""); continue;
        case '\\': out_->append("\\\\"); continue;
        case '\b': out_->append("\\b"); continue;
        case '\f': out_->append("\\f"); continue;
        case '\n': out_->append("\\n"); continue;
        case '\r': out_->append("\\r"); continue;
        case '\t': out_->append("\\t"); continue;
        default: break;
      }
      if (c < 0x20) {
        StringAppendF(out_, "\\u%04X", c);
        continue;
      }
      // U+2028 and U+2029 are line breaks to older script parsers; escaping
      // them keeps the output safe to embed in script source.
      if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
          (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
        out_->append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
        // The character takes three bytes, E2 80 A8 or E2 80 A9; two are skipped here and the
        // loop's increment passes the third.
        i += 2;
        continue;
      }
      out_->push_back(static_cast<char>(c));
    }
    out_->push_back('"');
  }

  const bool pretty_;
  const bool preserve_double_type_;
  const bool debug_;
  std::string* out_;
};

// Node is Value, Value::Dict or Value::List, and overload resolution picks the matching WriteTop.
// Clearing first matters because Writer only appends.
template <typename Node>
bool WriteNode(const Node& node, int options, std::string* json) {
  json->clear();
  return Writer(options, /*debug=*/false, json).WriteTop(node);
}

template <typename Node>
std::string DebugText(const Node& node) {
  std::string out;
  // The result can be ignored, since debug mode turns off the refusals for binary values,
  // non-finite doubles and depth.
  Writer(0, /*debug=*/true, &out).WriteTop(node);
  return out;
}

}  // namespace

// ---- JSONReader -------------------------------------------------------------

std::string JSONReader::Result::ErrorString() const {
  if (value) return std::string();
  return StringPrintf("Line: %d, column: %d, %s", error_line, error_column,
                      error_message.c_str());
}

JSONReader::Result JSONReader::Read(std::string_view json, int options,
                                    size_t max_depth) {
  const bool comments = options & JSON_ALLOW_COMMENTS;
  // Lives as long as the function because `text` may view it up to the error reporting. Blanking
  // keeps the length, so positions in it hold for the caller's text too.
  std::string blanked;
  std::string_view text = json;
  if (options & JSON_ALLOW_TRAILING_COMMAS) {
    blanked = BlankTrailingCommas(json, comments);
    text = blanked;
  }

  ValueBuilder builder(max_depth);
  // Strict mode demands the end of input after the value, so "1 2" is an error.
  bool ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                            Json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/comments);
  Result result;
  if (ok) {
    result.value = builder.TakeRoot();
    return result;
  }
  if (builder.parse_failed()) {
    result.error_message = CleanParserMessage(builder.error_text());
    // The parser counts the byte it stopped at; offsets count from zero.
    size_t position = builder.error_position();
    SetErrorPosition(text, position > 0 ? position - 1 : 0, &result);
  } else {
    // The parser stopped without reporting an error, so a handler must have refused; for JSON text
    // that can only be Open.
    CHECK(builder.depth_exceeded());
    result.error_message = StringPrintf("nesting deeper than %zu levels",
                                        max_depth);
    // The builder does not learn where in the text it stopped, so the offset is found by scanning
    // again, under the same comment setting as the parse.
    SetErrorPosition(text, FindTooDeepBracket(text, comments, max_depth),
                     &result);
  }
  return result;
}

std::optional<Value> JSONReader::ReadValue(std::string_view json, int options) {
  return std::move(Read(json, options).value);
}

std::optional<Value::Dict> JSONReader::ReadDict(std::string_view json,
                                                int options) {
  Result result = Read(json, options);
  // The first test must come first: the second dereferences the value, which is empty after a
  // failed read.
  if (!result || !result->is_dict()) return std::nullopt;
  return std::move(*result).TakeDict();
}

// ---- JSONWriter -------------------------------------------------------------

bool JSONWriter::Write(const Value& node, std::string* json) {
  // Options 0 means compact output in which whole doubles keep their ".0".
  return WriteNode(node, 0, json);
}
bool JSONWriter::Write(const Value::Dict& node, std::string* json) {
  return WriteNode(node, 0, json);
}
bool JSONWriter::Write(const Value::List& node, std::string* json) {
  return WriteNode(node, 0, json);
}
bool JSONWriter::WriteWithOptions(const Value& node, int options,
                                  std::string* json) {
  return WriteNode(node, options, json);
}
bool JSONWriter::WriteWithOptions(const Value::Dict& node, int options,
                                  std::string* json) {
  return WriteNode(node, options, json);
}
bool JSONWriter::WriteWithOptions(const Value::List& node, int options,
                                  std::string* json) {
  return WriteNode(node, options, json);
}

namespace {
template <typename Node>
std::optional<std::string> WriteOptional(const Node& node, int options) {
  std::string json;
  // WriteNode's false becomes nullopt here, so callers cannot mistake the cleared string for
  // output.
  if (!WriteNode(node, options, &json)) return std::nullopt;
  return json;
}
}  // namespace

std::optional<std::string> WriteJson(const Value& node, int options) {
  return WriteOptional(node, options);
}
std::optional<std::string> WriteJson(const Value::Dict& node, int options) {
  return WriteOptional(node, options);
}
std::optional<std::string> WriteJson(const Value::List& node, int options) {
  return WriteOptional(node, options);
}

namespace internal {
std::string ValueToDebugString(const Value& value) { return DebugText(value); }
std::string ValueToDebugString(const Value::Dict& dict) {
  return DebugText(dict);
}
std::string ValueToDebugString(const Value::List& list) {
  return DebugText(list);
}
}  // namespace internal

}  // namespace platform::base
