// Fixed texts of the session module: its name and exports, the session's
// members, events, option and result keys and error texts, and the test
// hooks that read a session's network state.
#pragma once

#include <string_view>

#include "common/api/net_names.h"

namespace brivanel {

// Holds the session module's script-visible texts as compile-time constants, so that the code that
// defines a member and the code that reports on it can share one spelling. The strings have static
// storage, so a view of them never dangles, and `inline` gives the whole program one object per
// name. Many constants are followed by an assertion that stops the build when the length leaves a
// fixed number or range. These assertions compare length, not spelling. A few texts are taken from
// another constant and change along with it.
inline constexpr std::string_view kSessionModule = "brivanel_browser_session";
inline constexpr std::string_view kSessionPublicName = "session";

// The exports: the class (its name is the type name), the partition and
// path lookups, and the default session (a getter of the script module).
inline constexpr std::string_view kSessionTypeName = "Session";
// An exact-length check: "Session" has 7 characters, so adding or dropping a letter stops the
// build here. Whoever renames the type must update the number too.
static_assert(kSessionTypeName.size() == 7);
inline constexpr std::string_view kFromPartitionFunction = "fromPartition";
static_assert(kFromPartitionFunction.size() == 13);
inline constexpr std::string_view kFromPathFunction = "fromPath";
static_assert(kFromPathFunction.size() == 8);
inline constexpr std::string_view kDefaultSessionProperty = "defaultSession";

// The members, in binding order.
// The net module's host resolution is spelled the same.
inline constexpr std::string_view kResolveHostMethod = kNetResolveHostFunction;
// The text comes from common/api/net_names.h, so an edit in that header which changes its length
// stops the build here as well.
static_assert(kResolveHostMethod.size() == 11);
inline constexpr std::string_view kResolveProxyMethod = "resolveProxy";
inline constexpr std::string_view kGetCacheSizeMethod = "getCacheSize";
// A range check instead of an exact one: "getCacheSize" has 12 characters and passes, as would any
// other name of 8 to 15.
static_assert(kGetCacheSizeMethod.size() >= 8 && kGetCacheSizeMethod.size() <= 15);
inline constexpr std::string_view kClearCacheMethod = "clearCache";
static_assert(kClearCacheMethod.size() >= 8 && kClearCacheMethod.size() <= 15);
inline constexpr std::string_view kSetProxyMethod = "setProxy";
inline constexpr std::string_view kForceReloadProxyConfigMethod = "forceReloadProxyConfig";
static_assert(kForceReloadProxyConfigMethod.size() >= 16 &&
              kForceReloadProxyConfigMethod.size() <= 23);
inline constexpr std::string_view kEnableNetworkEmulationMethod = "enableNetworkEmulation";
static_assert(kEnableNetworkEmulationMethod.size() >= 16 &&
              kEnableNetworkEmulationMethod.size() <= 23);
inline constexpr std::string_view kDisableNetworkEmulationMethod = "disableNetworkEmulation";
// "disableNetworkEmulation" is 23 characters long, the top of its range, so one more letter fails.
// Its "enable" counterpart has 22 and leaves room for one.
static_assert(kDisableNetworkEmulationMethod.size() >= 16 &&
              kDisableNetworkEmulationMethod.size() <= 23);
inline constexpr std::string_view kClearHostResolverCacheMethod = "clearHostResolverCache";
static_assert(kClearHostResolverCacheMethod.size() >= 16 &&
              kClearHostResolverCacheMethod.size() <= 23);
inline constexpr std::string_view kSetDefaultCredentialServersMethod = "setDefaultCredentialServers";
// 27 characters, inside the range of 24 to 31.
static_assert(kSetDefaultCredentialServersMethod.size() >= 24 &&
              kSetDefaultCredentialServersMethod.size() <= 31);
inline constexpr std::string_view kIsPersistentMethod = "isPersistent";
static_assert(kIsPersistentMethod.size() >= 8 && kIsPersistentMethod.size() <= 15);
// Shared with the page object's methods of the same role.
inline constexpr std::string_view kSetUserAgentMethod = "setUserAgent";
// The setter and the getter below both have 12 characters, so these checks cannot notice if the
// two texts are swapped.
static_assert(kSetUserAgentMethod.size() == 12);
inline constexpr std::string_view kGetUserAgentMethod = "getUserAgent";
static_assert(kGetUserAgentMethod.size() == 12);
// Script property names are case-sensitive: the text has "SSL" in capitals although the constant's
// own name writes Ssl.
inline constexpr std::string_view kSetSslConfigMethod = "setSSLConfig";
static_assert(kSetSslConfigMethod.size() >= 8 && kSetSslConfigMethod.size() <= 15);
// Also the name of the event a page's preconnect hint becomes.
inline constexpr std::string_view kPreconnectMethod = "preconnect";
// This also fixes the length of kPreconnectEvent, which is defined from the same constant and has
// no check of its own.
static_assert(kPreconnectMethod.size() == 10);
inline constexpr std::string_view kCloseAllConnectionsMethod = "closeAllConnections";
static_assert(kCloseAllConnectionsMethod.size() >= 16 && kCloseAllConnectionsMethod.size() <= 23);
inline constexpr std::string_view kGetStoragePathMethod = "getStoragePath";
static_assert(kGetStoragePathMethod.size() >= 8 && kGetStoragePathMethod.size() <= 15);
inline constexpr std::string_view kProtocolProperty = "protocol";
static_assert(kProtocolProperty.size() == 8);
inline constexpr std::string_view kStoragePathProperty = "storagePath";
static_assert(kStoragePathProperty.size() >= 8 && kStoragePathProperty.size() <= 15);

// Events. The application's, once per session object, carries the session
// alone (no event object).
inline constexpr std::string_view kSessionCreatedEvent = "session-created";
static_assert(kSessionCreatedEvent.size() == 15);
// An alias, not a second literal: renaming the method renames the event too. Give the event its
// own text if the two ever have to differ.
inline constexpr std::string_view kPreconnectEvent = kPreconnectMethod;

// Keys: the host-resolution result, proxy options, emulation options,
// preconnect options and the TLS configuration.
// (kResolvedEndpointsKey: the net module's, common/api/net_names.h.)
inline constexpr std::string_view kPacScriptOption = "pacScript";
static_assert(kPacScriptOption.size() == 9);
inline constexpr std::string_view kProxyRulesOption = "proxyRules";
static_assert(kProxyRulesOption.size() == 10);
inline constexpr std::string_view kProxyBypassRulesOption = "proxyBypassRules";
static_assert(kProxyBypassRulesOption.size() == 16);
// The constant's name says proxy mode, but the key that script writes is just "mode".
inline constexpr std::string_view kProxyModeOption = "mode";
static_assert(kProxyModeOption.size() == 4);
inline constexpr std::string_view kOfflineOption = "offline";
static_assert(kOfflineOption.size() == 7);
inline constexpr std::string_view kDownloadThroughputOption = "downloadThroughput";
static_assert(kDownloadThroughputOption.size() == 18);
inline constexpr std::string_view kUploadThroughputOption = "uploadThroughput";
static_assert(kUploadThroughputOption.size() == 16);
inline constexpr std::string_view kLatencyOption = "latency";
static_assert(kLatencyOption.size() == 7);
// The same text as kNetStateUrlKey further down, but an independent constant: changing one leaves
// the other as it was.
inline constexpr std::string_view kPreconnectUrlOption = "url";
static_assert(kPreconnectUrlOption.size() == 3);
inline constexpr std::string_view kPreconnectSocketsOption = "numSockets";
static_assert(kPreconnectSocketsOption.size() == 10);
// The lowest and highest version keys are both 10 characters long, so their length checks do not
// tell them apart.
inline constexpr std::string_view kMinVersionKey = "minVersion";
static_assert(kMinVersionKey.size() == 10);
inline constexpr std::string_view kMaxVersionKey = "maxVersion";
static_assert(kMaxVersionKey.size() == 10);
inline constexpr std::string_view kDisabledCipherSuitesKey = "disabledCipherSuites";
static_assert(kDisabledCipherSuitesKey.size() == 20);
// The two TLS versions a session may name, in their record's order.
inline constexpr std::string_view kTls12Name = "tls1.2";
static_assert(kTls12Name.size() == 6);
// Differs from kTls12Name in the last character alone. kTlsConfigError spells out both names by
// hand, so a change here needs the same change in that message.
inline constexpr std::string_view kTls13Name = "tls1.3";
static_assert(kTls13Name.size() == 6);

// Errors.
inline constexpr std::string_view kSessionConstructionError =
    "Sessions come from fromPartition or fromPath";
// The message names the two lookup functions as plain text. Renaming fromPartition or fromPath
// does not update it, though a corrected text of another length has to adjust this 44.
static_assert(kSessionConstructionError.size() == 44);
inline constexpr std::string_view kSessionBeforeReadyError =
    "Sessions can only be looked up after app ready";
static_assert(kSessionBeforeReadyError.size() == 46);
// Empty and relative paths have separate texts, so the caller can tell a path that was left out
// from one that is not absolute.
inline constexpr std::string_view kSessionPathEmptyError = "A session path is required.";
static_assert(kSessionPathEmptyError.size() == 27);
inline constexpr std::string_view kSessionPathRelativeError = "The session path is not absolute.";
static_assert(kSessionPathRelativeError.size() == 33);
// Arguments are counted from 1 in these messages, so "Argument 1" is the first one the caller
// passed.
inline constexpr std::string_view kSessionArgumentKindError = "Argument 1 must be a string";
// The five accepted modes are listed in the text itself. Adding or renaming a mode means editing
// this list and the length checked below it.
inline constexpr std::string_view kUnknownProxyModeError =
    "Unknown proxy mode; expected direct, auto_detect, pac_script, fixed_servers or system";
static_assert(kUnknownProxyModeError.size() == 85);
// A session whose preference store is gone (its context is being torn
// down) cannot keep a proxy setting: the promise says so.
inline constexpr std::string_view kSessionOptionError = "The session option must be a Session";
// The text for the case described above, a session whose preference store is gone.
// kSessionOptionError, which stands between, is a separate error about the type of an option's
// value.
inline constexpr std::string_view kProxyStoreGoneError =
    "The session can no longer keep a proxy setting";
// A proxy option that is present but no string.
inline constexpr std::string_view kProxyOptionFormat = "The %s option must be a string";
// The key "url" is written into the sentence, unlike in the formats below, which take the key as a
// parameter. A change to kPreconnectUrlOption must be repeated here.
inline constexpr std::string_view kPreconnectUrlError =
    "The url option must hold a valid URL for preconnect.";
static_assert(kPreconnectUrlError.size() == 52);
// Filled with the option key, the lowest and the highest count.
inline constexpr std::string_view kPreconnectSocketsFormat =
    "The %s option must be a whole number from %d to %d";
// Both limits are inclusive. Put into kPreconnectSocketsFormat with the key numSockets, they give
// "The numSockets option must be a whole number from 1 to 6".
inline constexpr int kMinPreconnectSockets = 1;
// Passing this constant to the format, not a literal 6, keeps the message in step when the limit
// changes.
inline constexpr int kMaxPreconnectSockets = 6;
// Filled with the option key.
inline constexpr std::string_view kEmulationNumberFormat =
    "The %s option must be a finite number of at least 0";
// Filled with an option key: with "offline" it reads "The offline option must be a boolean". The
// format has exactly one %s, so it takes exactly one string.
inline constexpr std::string_view kEmulationBooleanFormat = "The %s option must be a boolean";
// A general text that names no option, for a first argument that is not an object at all. The
// formats above are about a single key inside such an object.
inline constexpr std::string_view kOptionsObjectError = "Argument 1 must be an object";
// In HTTP/1.1 a CR or LF inside a header value could end the header line early and start another,
// and NUL is not allowed in a field value. The text names all three characters so the caller knows
// what to remove.
inline constexpr std::string_view kUserAgentTextError =
    "The user agent must not contain CR, LF or NUL";
// The same three characters as for the user agent, since accepted languages also travel in a
// request header, Accept-Language.
inline constexpr std::string_view kAcceptLanguagesTextError =
    "The accepted languages must not contain CR, LF or NUL";
// One message covers both a bad version name and suites that are not an array, so it does not say
// which key was wrong.
inline constexpr std::string_view kTlsConfigError =
    "Argument 1 must be a TLS configuration: versions tls1.2 or tls1.3, suites an array";

// ---- Preloads and spell checking ------------------------------------------------
inline constexpr std::string_view kSetPreloadsMethod = "setPreloads";
static_assert(kSetPreloadsMethod.size() >= 8 && kSetPreloadsMethod.size() <= 15);
inline constexpr std::string_view kGetPreloadsMethod = "getPreloads";
static_assert(kGetPreloadsMethod.size() >= 8 && kGetPreloadsMethod.size() <= 15);
// Extensions.
inline constexpr std::string_view kLoadExtensionMethod = "loadExtension";
static_assert(kLoadExtensionMethod.size() >= 8 && kLoadExtensionMethod.size() <= 15);
inline constexpr std::string_view kRemoveExtensionMethod = "removeExtension";
static_assert(kRemoveExtensionMethod.size() >= 8 && kRemoveExtensionMethod.size() <= 15);
inline constexpr std::string_view kGetExtensionMethod = "getExtension";
static_assert(kGetExtensionMethod.size() >= 8 && kGetExtensionMethod.size() <= 15);
inline constexpr std::string_view kGetAllExtensionsMethod = "getAllExtensions";
static_assert(kGetAllExtensionsMethod.size() >= 16 && kGetAllExtensionsMethod.size() <= 23);
// The load's option that lets the extension's pages read file URLs.
inline constexpr std::string_view kAllowFileAccessOption = "allowFileAccess";
static_assert(kAllowFileAccessOption.size() == 15);
inline constexpr std::string_view kExtensionLoadedEvent = "extension-loaded";
static_assert(kExtensionLoadedEvent.size() == 16);
inline constexpr std::string_view kExtensionUnloadedEvent = "extension-unloaded";
static_assert(kExtensionUnloadedEvent.size() == 18);
inline constexpr std::string_view kExtensionReadyEvent = "extension-ready";
static_assert(kExtensionReadyEvent.size() == 15);
// An extension's description, in this key order.
inline constexpr std::string_view kExtensionIdKey = "id";
inline constexpr std::string_view kExtensionNameKey = "name";
inline constexpr std::string_view kExtensionPathKey = "path";
inline constexpr std::string_view kExtensionUrlKey = "url";
static_assert(kExtensionUrlKey.size() == 3);
inline constexpr std::string_view kExtensionVersionKey = "version";
inline constexpr std::string_view kExtensionManifestKey = "manifest";
inline constexpr std::string_view kGetSpellCheckerLanguagesMethod = "getSpellCheckerLanguages";
static_assert(kGetSpellCheckerLanguagesMethod.size() >= 24 &&
              kGetSpellCheckerLanguagesMethod.size() <= 31);
inline constexpr std::string_view kSetSpellCheckerLanguagesMethod = "setSpellCheckerLanguages";
static_assert(kSetSpellCheckerLanguagesMethod.size() >= 24 &&
              kSetSpellCheckerLanguagesMethod.size() <= 31);
inline constexpr std::string_view kAvailableSpellCheckerLanguagesProperty =
    "availableSpellCheckerLanguages";
static_assert(kAvailableSpellCheckerLanguagesProperty.size() >= 24 &&
              kAvailableSpellCheckerLanguagesProperty.size() <= 31);
inline constexpr std::string_view kSetDictionaryDownloadUrlMethod =
    "setSpellCheckerDictionaryDownloadURL";
static_assert(kSetDictionaryDownloadUrlMethod.size() >= 32 &&
              kSetDictionaryDownloadUrlMethod.size() <= 39);
inline constexpr std::string_view kListDictionaryWordsMethod = "listWordsInSpellCheckerDictionary";
static_assert(kListDictionaryWordsMethod.size() >= 32 && kListDictionaryWordsMethod.size() <= 39);
inline constexpr std::string_view kAddDictionaryWordMethod = "addWordToSpellCheckerDictionary";
static_assert(kAddDictionaryWordMethod.size() >= 24 && kAddDictionaryWordMethod.size() <= 31);
inline constexpr std::string_view kRemoveDictionaryWordMethod =
    "removeWordFromSpellCheckerDictionary";
static_assert(kRemoveDictionaryWordMethod.size() >= 32 && kRemoveDictionaryWordMethod.size() <= 39);
inline constexpr std::string_view kSetSpellCheckerEnabledMethod = "setSpellCheckerEnabled";
static_assert(kSetSpellCheckerEnabledMethod.size() >= 16 &&
              kSetSpellCheckerEnabledMethod.size() <= 23);
inline constexpr std::string_view kIsSpellCheckerEnabledMethod = "isSpellCheckerEnabled";
static_assert(kIsSpellCheckerEnabledMethod.size() >= 16 && kIsSpellCheckerEnabledMethod.size() <= 23);
inline constexpr std::string_view kSpellCheckerEnabledProperty = "spellCheckerEnabled";
static_assert(kSpellCheckerEnabledProperty.size() >= 16 && kSpellCheckerEnabledProperty.size() <= 23);
// The dictionary events, each with the language code.
inline constexpr std::string_view kDictionaryInitializedEvent = "spellcheck-dictionary-initialized";
static_assert(kDictionaryInitializedEvent.size() == 33);
inline constexpr std::string_view kDictionaryDownloadBeginEvent =
    "spellcheck-dictionary-download-begin";
static_assert(kDictionaryDownloadBeginEvent.size() == 36);
inline constexpr std::string_view kDictionaryDownloadSuccessEvent =
    "spellcheck-dictionary-download-success";
static_assert(kDictionaryDownloadSuccessEvent.size() == 38);
inline constexpr std::string_view kDictionaryDownloadFailureEvent =
    "spellcheck-dictionary-download-failure";
static_assert(kDictionaryDownloadFailureEvent.size() == 38);
// An unsupported language: the prefix, the application's text, the suffix.
inline constexpr std::string_view kUnsupportedLanguagePrefix = "Invalid spell-checker language \"";
inline constexpr std::string_view kUnsupportedLanguageSuffix = "\": it is not a known language.";
static_assert(kUnsupportedLanguageSuffix.size() == 30);
inline constexpr std::string_view kInvalidDictionaryUrlError =
    "The dictionary download URL must be a valid URL, such as https://example.com/d/";
static_assert(kInvalidDictionaryUrlError.size() == 79);
inline constexpr std::string_view kNoSpellCheckerError =
    "This session has no spell checker, so it has no dictionary words.";
static_assert(kNoSpellCheckerError.size() == 65);
// The service workers object.
inline constexpr std::string_view kServiceWorkersProperty = "serviceWorkers";
static_assert(kServiceWorkersProperty.size() >= 8 && kServiceWorkersProperty.size() <= 15);

// Test hooks.
inline constexpr std::string_view kSessionNetworkStateFunction = "sessionNetworkState";
inline constexpr std::string_view kHoldNetworkAnswersFunction = "holdNetworkAnswers";
inline constexpr std::string_view kRestartNetworkServiceFunction = "restartNetworkService";
inline constexpr std::string_view kSendPreconnectHintFunction = "sendPreconnectHint";
// Cookies: the fan-out's listener registrations.
inline constexpr std::string_view kCookieListenerBindsFunction = "cookieListenerBinds";
// From here on the constants are result keys, not functions. Tests read these exact strings, so a
// renamed key has to be changed in the tests as well.
inline constexpr std::string_view kNetStateConditionsKey = "conditions";
inline constexpr std::string_view kNetStateUserAgentKey = "userAgent";
inline constexpr std::string_view kNetStateAcceptLanguageKey = "acceptLanguage";
inline constexpr std::string_view kNetStateTlsKey = "tls";
inline constexpr std::string_view kNetStateProxyKey = "proxy";
inline constexpr std::string_view kNetStatePreconnectsKey = "preconnects";
inline constexpr std::string_view kNetStateClosedKey = "connectionsClosed";
inline constexpr std::string_view kNetStateCacheClearsKey = "cacheClears";
inline constexpr std::string_view kNetStateHostCacheClearsKey = "hostCacheClears";
inline constexpr std::string_view kNetStateProxyReloadsKey = "proxyReloads";
inline constexpr std::string_view kNetStateCredentialServersKey = "credentialServers";
inline constexpr std::string_view kNetStateAuthSchemesKey = "authSchemes";
inline constexpr std::string_view kNetStateLiveContextsKey = "liveContexts";
inline constexpr std::string_view kNetStateSocketsKey = "sockets";
inline constexpr std::string_view kNetStateUrlKey = "url";
// The unit is part of the key: a latency of 20 milliseconds is 20000 here. The emulation option's
// key, "latency", names no unit.
inline constexpr std::string_view kNetStateLatencyKey = "latencyMicroseconds";

}  // namespace brivanel
