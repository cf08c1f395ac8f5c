// A response that an extension's MIME handler shows (the built-in viewer's
// documents): handed from the navigation that fetched it to the handler
// page, which picks it up by its stream id (or, for the viewer, by the
// frame and internal id). UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/supports_user_data.h"
#include "platform/base/url.h"
#include "platform/ipc/data_pipe.h"

namespace platform::content {
class BrowserContext;
class WebContents;
struct MimeHandlerResponse;
}
namespace platform::extensions {
class ExtensionFunctionRegistry;
}

namespace brivanel {

// The intercepted response's loader: its body, and the load behind it,
// handed on as they are.
struct TransferableResponseLoader {
  platform::ipc::DataPipeConsumerHandle body;
  std::string mime_type;
  std::unique_ptr<platform::content::MimeHandlerResponse> response;
};

struct MimeHandlerStreamContainer {
  MimeHandlerStreamContainer();
  ~MimeHandlerStreamContainer();
  int tab_id = -1;
  bool embedded = false;
  platform::base::Url handler_url;
  std::string extension_id;
  std::unique_ptr<TransferableResponseLoader> loader;
  platform::base::Url original_url;
};

// A session's streams waiting for their handler pages, by stream id.
class MimeHandlerStreamManager : public platform::base::SupportsUserData::Data {
 public:
  static MimeHandlerStreamManager* Get(platform::content::BrowserContext* context);
  void AddStream(const std::string& stream_id, int frame_tree_node_id,
                 std::unique_ptr<MimeHandlerStreamContainer> stream);
  // The stream, taken (once).
  std::unique_ptr<MimeHandlerStreamContainer> TakeStream(const std::string& stream_id);
  size_t size() const { return streams_.size(); }

 private:
  struct Entry {
    int frame_tree_node_id;
    std::unique_ptr<MimeHandlerStreamContainer> stream;
  };
  std::map<std::string, Entry> streams_;
};

// The viewer's streams of one page, by frame and internal id.
class ViewerStreamManager : public platform::base::SupportsUserData::Data {
 public:
  static ViewerStreamManager* FromWebContents(platform::content::WebContents* contents);
  static ViewerStreamManager* CreateForWebContents(platform::content::WebContents* contents);
  void AddStream(int frame_tree_node_id, const std::string& internal_id,
                 std::unique_ptr<MimeHandlerStreamContainer> stream);
  std::unique_ptr<MimeHandlerStreamContainer> TakeStream(int frame_tree_node_id,
                                                         const std::string& internal_id);
  // The oldest stream of the frame, whatever its internal id, when it was
  // made for `handler_url`; it stays for its own page otherwise.
  std::unique_ptr<MimeHandlerStreamContainer> TakeStreamOfFrame(
      int frame_tree_node_id, const platform::base::Url& handler_url);
  size_t size() const { return streams_.size(); }

 private:
  std::map<std::pair<int, std::string>, std::unique_ptr<MimeHandlerStreamContainer>> streams_;
};

// Whether the viewer's own road is taken for the built-in viewer.
inline constexpr bool kViewerStreamsFeature = true;

// Hands an intercepted response to its handler page; every missing piece
// (page, enabled extension, handler path) drops it with its loader.
void SendMimeHandlerStream(const std::string& extension_id, const std::string& stream_id,
                           bool embedded, int frame_tree_node_id,
                           std::unique_ptr<TransferableResponseLoader> loader,
                           const platform::base::Url& original_url,
                           const std::string& internal_id);

// The handler page of `mime_type` in `context`: an enabled extension that
// handles it (the built-in viewer), or an invalid URL.
platform::base::Url MimeHandlerUrlFor(platform::content::BrowserContext* context,
                                      const std::string& mime_type);

// The handler page's function that takes its stream: its original URL, type
// and size (the body read to its end).
void RegisterStreamFunctions(platform::extensions::ExtensionFunctionRegistry& registry);

}  // namespace brivanel
