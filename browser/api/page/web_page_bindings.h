// Conversions that serve only the page object's members and events.
#pragma once

#include <string_view>

#include <v8-forward.h>
#include <v8-local-handle.h>

namespace brivanel {

// The platform's window-open dispositions that have texts of their own.
inline constexpr int kDispositionCurrentTabValue = 1;
inline constexpr int kDispositionSingletonTabValue = 2;
inline constexpr int kDispositionNewForegroundTabValue = 3;
inline constexpr int kDispositionNewBackgroundTabValue = 4;
inline constexpr int kDispositionNewPopupValue = 5;
inline constexpr int kDispositionNewWindowValue = 6;
inline constexpr int kDispositionSaveToDiskValue = 7;

// The text a window-open event gives for `disposition`; any value without
// a text of its own (0 and above 7 among them) gives the default text.
std::string_view WindowOpenDispositionText(int disposition);
v8::Local<v8::Value> WindowOpenDispositionToV8(v8::Isolate* isolate, int disposition);

void RegisterWebPageModule();

}  // namespace brivanel
