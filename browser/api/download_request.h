// Reading a script caller's download request (the session's and a page's
// download methods share it).
#pragma once

#include "platform/content/download/download_item.h"

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

// Takes the URL and the optional options object from `args` into
// `request`. False when it threw (a URL that is not text: an argument
// error; headers that are not text names and values, or hold a line
// break: the headers TypeError); nothing is to be downloaded then.
bool ReadDownloadRequest(platform::binding::ScriptArguments* args, platform::content::DownloadItem::Request* request);

}  // namespace brivanel
