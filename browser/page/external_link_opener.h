// Where a link to an external application goes once the application's
// permission decision allows it: to the desktop's handler, as the shell
// module opens URLs, unless its scheme is one no page may hand out (local
// files, script, the runtime's own pages), whatever the grant. Opened links
// are also recorded (the test hooks read the record). UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/url.h"

namespace brivanel {

// `text` with every byte an external handler could misread escaped as %XX:
// controls, space, non-ASCII bytes and "<>\^`{|}.
std::string EscapeExternalHandlerValue(const std::string& text);

// Whether a page-started open of `url` is refused: invalid, or one of the
// schemes above.
bool IsRefusedForPages(const platform::base::Url& url);

void OpenLinkExternally(const platform::base::Url& url);

// The links allowed so far, in order.
const std::vector<std::string>& ExternalLinksOpened();

}  // namespace brivanel
