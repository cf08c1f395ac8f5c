// Where a link to an external application goes once the application's
// permission decision allows it. Nothing hands it to the system yet: the
// opener of the shell module takes it over when it exists; until then an
// allowed link is only recorded (the test hooks read the record). UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/url.h"

namespace brivanel {

// `text` with every byte an external handler could misread escaped as %XX:
// controls, space, non-ASCII bytes and "<>\^`{|}.
std::string EscapeExternalHandlerValue(const std::string& text);

void OpenLinkExternally(const platform::base::Url& url);

// The links allowed so far, in order.
const std::vector<std::string>& ExternalLinksOpened();

}  // namespace brivanel
