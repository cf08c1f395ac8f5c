// Which documents and workers are secure contexts (what crypto.subtle and
// isSecureContext depend on).
#pragma once

namespace platform::base {
class Url;
}

namespace platform::content {

// Whether a document or worker of `url` is a secure context: file:,
// https:, wss:, the schemes registered as secure, loopback hosts, and the
// origins of the secure-origin allow-list.
bool IsSecureContextUrl(const base::Url& url);

}  // namespace platform::content
