// The frame interfaces between the browser and a renderer: one pipe each
// way per renderer process. The browser's `Renderer` remote creates and
// deletes frames and commits their navigations; the renderer's
// `RendererHost` remote reports what each frame's document does. Every
// message names its frame by routing id; a message naming a frame the
// browser does not know is a bad message, and the browser kills the
// renderer for it.
//
// Each interface is a C++ class with a Proxy (calls encoded onto a message
// pipe) and a Stub (messages decoded, checked and dispatched), as the
// loader interfaces are (platform/net/url_loader_interfaces.h). A message
// that does not decode exactly -- unknown name, short or trailing bytes, an
// id, code or enum out of range, a URL not in canonical form, a title that
// is not UTF-8, a missing or extra descriptor -- is refused, which closes
// the pipe.
//
// This is the one definitions file of the frame interfaces: later messages
// get the next ordinal of their interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ipc/message.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {

using ipc::PendingReceiver;
using ipc::PendingRemote;

// The routing id of no frame (a main frame's parent).
inline constexpr int32_t kNoRoutingId = -1;

// Bits of CreateFrameParams::renderer_flags: what the page's preferences
// turn on in its renderer.
inline constexpr uint32_t kRendererFlagJavaScript = 1u << 0;
inline constexpr uint32_t kRendererFlagNodeIntegration = 1u << 1;
inline constexpr uint32_t kRendererFlagContextIsolation = 1u << 2;
inline constexpr uint32_t kRendererFlagSandbox = 1u << 3;
inline constexpr uint32_t kRendererFlagWebSecurity = 1u << 4;
inline constexpr uint32_t kRendererFlagOffscreen = 1u << 5;
// The page's main worlds get the test IPC object (set only by the test
// hooks; a renderer built without them ignores it).
inline constexpr uint32_t kRendererFlagTestIpc = 1u << 6;
inline constexpr uint32_t kRendererFlagMask = (1u << 7) - 1;

struct CreateFrameParams {
  int32_t routing_id = 0;
  int32_t frame_tree_node_id = 0;
  int32_t parent_routing_id = kNoRoutingId;
  base::UnguessableToken token;
  std::string name;
  // Comma-separated, as the page's preferences give them.
  std::string accept_languages;
  std::string user_agent;
  uint32_t renderer_flags = 0;
};

struct CommitNavigationParams {
  int64_t navigation_id = 0;
  base::Url url;
  // The document's origin as text ("null" for an opaque one).
  std::string origin;
  std::string mime_type;
  // -1 and empty for a document without response headers (about:blank).
  int32_t http_status_code = -1;
  std::string http_status_text;
  // Where the committing entry sits in the page's history, and its length.
  int32_t history_offset = 0;
  int32_t history_length = 0;
};

struct BeginNavigationParams {
  base::Url url;
  std::string method = "GET";
  std::string referrer;
  std::vector<uint8_t> body;
  bool has_user_gesture = false;
  // The frame whose document started the navigation, when it is known.
  std::optional<base::UnguessableToken> initiator_frame_token;
  bool should_replace_current_entry = false;
};

enum class FaviconIconType : int32_t { kFavicon = 0, kTouchIcon = 1, kTouchPrecomposedIcon = 2 };
inline constexpr int32_t kMaxFaviconIconType = 2;

struct FaviconURL {
  base::Url icon_url;
  FaviconIconType icon_type = FaviconIconType::kFavicon;
};

// browser -> renderer.
class Renderer {
 public:
  enum Name : uint32_t {
    kCreateFrame = 1,
    kDeleteFrame = 2,
    kCommitNavigation = 3,
    kCommitFailedNavigation = 4,
    kCommitSameDocument = 5,
    kStop = 6,
    kFocusFromEdge = 7,
  };
  class Proxy;
  class Stub;

  virtual ~Renderer() = default;
  virtual void CreateFrame(CreateFrameParams params) = 0;
  virtual void DeleteFrame(int32_t routing_id) = 0;
  // The document's body arrives on `body` (none for a document without
  // one); the frame's sub-resources load through `subresource_loader_factory`
  // when it is valid.
  virtual void CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                                std::optional<ipc::DataPipeConsumerHandle> body,
                                PendingRemote<net::URLLoaderFactory> subresource_loader_factory) = 0;
  // An error document for `url`; `error` is a net error code.
  virtual void CommitFailedNavigation(int32_t routing_id, int64_t navigation_id, base::Url url,
                                      int32_t error) = 0;
  virtual void CommitSameDocument(int32_t routing_id, int64_t navigation_id, base::Url url) = 0;
  virtual void Stop(int32_t routing_id) = 0;
  virtual void FocusFromEdge(int32_t routing_id, bool reverse) = 0;
};

// renderer -> browser.
class RendererHost {
 public:
  enum Name : uint32_t {
    kDidCommit = 1,
    kBeginNavigation = 2,
    kDidCommitSameDocument = 3,
    kCreateChildFrame = 4,
    kDetached = 5,
    kTitleChanged = 6,
    kDOMContentLoaded = 7,
    kDidFinishLoad = 8,
    kDidFailLoad = 9,
    kFaviconURLs = 10,
    kThemeColor = 11,
    kTakeFocus = 12,
    kConsole = 13,
  };
  class Proxy;
  class Stub;

  // Answered with the new frame's routing id and frame tree node id; with
  // -1, -1 when the browser refuses it (the frame is then not made).
  using CreateChildFrameCallback = base::OnceCallback<void(int32_t routing_id, int32_t node_id)>;

  virtual ~RendererHost() = default;
  virtual void DidCommit(int32_t routing_id, int64_t navigation_id, base::Url url,
                         std::string origin) = 0;
  virtual void BeginNavigation(int32_t routing_id, BeginNavigationParams params) = 0;
  virtual void DidCommitSameDocument(int32_t routing_id, base::Url url, bool replace) = 0;
  virtual void CreateChildFrame(int32_t parent_routing_id, base::UnguessableToken token,
                                std::string name, CreateChildFrameCallback callback) = 0;
  virtual void Detached(int32_t routing_id) = 0;
  // UTF-8.
  virtual void TitleChanged(int32_t routing_id, std::string title) = 0;
  virtual void DOMContentLoaded(int32_t routing_id) = 0;
  virtual void DidFinishLoad(int32_t routing_id, base::Url url) = 0;
  virtual void DidFailLoad(int32_t routing_id, base::Url url, int32_t error) = 0;
  virtual void FaviconURLs(int32_t routing_id, std::vector<FaviconURL> urls) = 0;
  // ARGB; none when the document declares no colour.
  virtual void ThemeColor(int32_t routing_id, std::optional<uint32_t> color) = 0;
  virtual void TakeFocus(int32_t routing_id, bool reverse) = 0;
  // A console line or an uncaught error of the frame's document: `level`
  // 0 (verbose) to 3 (error), the UTF-8 text, and the line and source of
  // the script that produced it (0 and empty when unknown).
  virtual void Console(int32_t routing_id, int32_t level, std::string text, int32_t line,
                       std::string source) = 0;
};

// The highest console level.
inline constexpr int32_t kMaxConsoleLevel = 3;

class Renderer::Proxy : public Renderer {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void CreateFrame(CreateFrameParams params) override;
  void DeleteFrame(int32_t routing_id) override;
  void CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                        std::optional<ipc::DataPipeConsumerHandle> body,
                        PendingRemote<net::URLLoaderFactory> subresource_loader_factory) override;
  void CommitFailedNavigation(int32_t routing_id, int64_t navigation_id, base::Url url,
                              int32_t error) override;
  void CommitSameDocument(int32_t routing_id, int64_t navigation_id, base::Url url) override;
  void Stop(int32_t routing_id) override;
  void FocusFromEdge(int32_t routing_id, bool reverse) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class Renderer::Stub {
 public:
  static bool Accept(Renderer* impl, ipc::Message message, ipc::Responder responder);
};

class RendererHost::Proxy : public RendererHost {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void DidCommit(int32_t routing_id, int64_t navigation_id, base::Url url,
                 std::string origin) override;
  void BeginNavigation(int32_t routing_id, BeginNavigationParams params) override;
  void DidCommitSameDocument(int32_t routing_id, base::Url url, bool replace) override;
  void CreateChildFrame(int32_t parent_routing_id, base::UnguessableToken token, std::string name,
                        CreateChildFrameCallback callback) override;
  void Detached(int32_t routing_id) override;
  void TitleChanged(int32_t routing_id, std::string title) override;
  void DOMContentLoaded(int32_t routing_id) override;
  void DidFinishLoad(int32_t routing_id, base::Url url) override;
  void DidFailLoad(int32_t routing_id, base::Url url, int32_t error) override;
  void FaviconURLs(int32_t routing_id, std::vector<FaviconURL> urls) override;
  void ThemeColor(int32_t routing_id, std::optional<uint32_t> color) override;
  void TakeFocus(int32_t routing_id, bool reverse) override;
  void Console(int32_t routing_id, int32_t level, std::string text, int32_t line,
               std::string source) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class RendererHost::Stub {
 public:
  static bool Accept(RendererHost* impl, ipc::Message message, ipc::Responder responder);
};

}  // namespace platform::content
