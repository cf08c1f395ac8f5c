// MIME sniffing: the type of a resource told from its first bytes, by the
// rules of the WHATWG MIME Sniffing standard, for resources whose type is
// not known (no type, "unknown/unknown", "application/unknown", "*/*").
#pragma once

#include <string>
#include <string_view>

#include "platform/base/url.h"

namespace platform::net {

// The most bytes the rules look at.
inline constexpr size_t kMaxBytesToSniff = 1024;

// A type that does not tell what the resource is.
bool IsUnknownMimeType(std::string_view mime_type);

// The standard's rules for a resource of unknown type, over the first
// kMaxBytesToSniff bytes of `content`: with `sniff_scriptable`, HTML, XML
// and PDF signatures first; then PostScript, byte-order marks (text/plain),
// images, audio and video, archives; then text/plain for content without
// binary bytes and application/octet-stream for the rest.
std::string IdentifyUnknownMimeType(std::string_view content, bool sniff_scriptable);

// Whether file URLs may be sniffed as HTML (and XML or PDF). Off by
// default: a local file whose extension says nothing must not turn into a
// page that runs script.
enum class ForceSniffFileUrlsForHtml { kDisabled, kEnabled };

// The platform's sniffer: for an unknown `type_hint`, the type the content
// identifies as (scriptable types only for non-file URLs unless forced);
// for a known hint, the hint. Returns false when the content is shorter
// than kMaxBytesToSniff and more bytes could change the answer; `result`
// is set either way.
bool SniffMimeType(std::string_view content, const base::Url& url, std::string_view type_hint,
                   ForceSniffFileUrlsForHtml force_sniff_file_url_for_html,
                   std::string* result);

}  // namespace platform::net
