/*
 * Builds the JavaScript texts that add and remove a style element, and the key that pairs them.
 * The two scripts share a Map on the world's global, found through a registered symbol: insertion
 * creates and fills it, removal looks the element up there. Values enter the script text through
 * Literal, so quotes and line breaks in a style sheet cannot end their string early.
 */
#include "common/extensions/content_style_script.h"

#include "common/archive/vesk_format.h"
#include "common/extensions/content_style_names.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"

namespace brivanel {

namespace {

// A JavaScript string literal of `text` (JSON's escaping is JavaScript's).
std::string Literal(std::string_view text) {
  std::string json;
  platform::base::JSONWriter::Write(platform::base::Value(std::string(text)), &json);
  return json;
}

}  // namespace

// The root element takes the style when the document has no head. The key is stored last, so a
// failed append leaves it free for another try.
std::u16string BuildInsertStyleScript(std::string_view key, std::u16string_view css) {
  // Defined non-enumerable on first use, so that the world's own scripts
  // walking the global do not trip over it.
  std::string script =
      "(() => { const symbol = Symbol.for(" + Literal(kStyleRegistrySymbol) +
      "); if (!Object.prototype.hasOwnProperty.call(globalThis, symbol)) "
      "Object.defineProperty(globalThis, symbol, {value: new Map()}); "
      "const styles = globalThis[symbol]; const key = " +
      Literal(key) +
      "; if (styles.has(key)) return; const style = document.createElement('style'); "
      "style.textContent = " +
      Literal(platform::base::UTF16ToUTF8(css)) +
      "; (document.head || document.documentElement).appendChild(style); "
      "styles.set(key, style); })();";
  return platform::base::UTF8ToUTF16(script);
}

// Before the first insertion there is no map, and the script then returns quietly. Deleting the
// key lets the same style be inserted again.
std::u16string BuildRemoveStyleScript(std::string_view key) {
  std::string script = "(() => { const styles = globalThis[Symbol.for(" +
                       Literal(kStyleRegistrySymbol) + ")]; const key = " + Literal(key) +
                       "; const style = styles && styles.get(key); if (!style) return; "
                       "style.remove(); styles.delete(key); })();";
  return platform::base::UTF8ToUTF16(script);
}

// Hashing bounds the key's length however long the style text is: id "abc" gives "abc#" plus the
// digest.
std::string MakeStyleInjectionKey(std::string_view extension_id, std::string_view source) {
  return std::string(extension_id) + '#' + vesk::Sha256Hex(source);
}

}  // namespace brivanel
