// The scripts that add and remove an extension's style sheets in a page: a
// style element per injection key, made in the extension's own world (it
// reaches the page's document through the world bridge, so nothing the page
// redefined takes part), and remembered there by key so that a removal by
// the same key finds it. Browser and renderer build the same scripts.
#pragma once

#include <string>
#include <string_view>

namespace brivanel {

// Adds a style element holding `css` under `key`; a key already present
// adds nothing.
std::u16string BuildInsertStyleScript(std::string_view key, std::u16string_view css);
// Removes the style element of `key`, if there is one.
std::u16string BuildRemoveStyleScript(std::string_view key);

// The injection key of a style, from its extension and either the file's
// resource URL or the style text: equal inputs give equal keys.
std::string MakeStyleInjectionKey(std::string_view extension_id, std::string_view source);

}  // namespace brivanel
