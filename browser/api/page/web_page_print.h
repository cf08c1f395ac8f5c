// The page's two printing members: print on a printer with options and an
// optional callback, and print to PDF answering a promise of the bytes.
#pragma once

#include <v8.h>

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

class WebPage;

void PrintPage(WebPage* page, platform::binding::ScriptArguments* args);
v8::Local<v8::Value> PrintPageToPdf(WebPage* page, platform::binding::ScriptArguments* args);

}  // namespace brivanel
