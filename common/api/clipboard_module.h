// The clipboard script module: text, HTML, RTF, bookmarks, raw formats and
// file lists on the copy-paste and selection clipboards.
#pragma once

namespace brivanel {

void RegisterClipboardModule();
// The names lib/browser/api/clipboard.js reads from `names`.
void InstallClipboardModuleNames();
// Test hooks that put foreign contents on the clipboard; nothing without
// test hooks.
void InstallClipboardTestHooks();

}  // namespace brivanel
