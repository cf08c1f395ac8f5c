// An extension's version-3 background worker in its renderer. There is no
// service-worker lifecycle here: the extension's hidden background page (a
// generated empty document) hosts the worker, which runs on a thread of its
// own as a dedicated worker does, registered for the extension's base URL
// as its scope. Only when the client's service-worker check passes for
// that scope and script does the worker's global get the extension API;
// its calls and messages then travel under the worker's own world over the
// hosting frame's connection, and the browser's messages for that world
// come back to it. The browser decides the caller from the hosting frame.
//
// Made, used and destroyed on the renderer's main thread; the worker's
// side of the link runs on the worker's thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/weak_ptr.h"

namespace platform::content {
class DedicatedWorker;
class RenderFrame;
}  // namespace platform::content

namespace brivanel {

class BackgroundWorkerLink;
class BackgroundWorkerParent;

class ExtensionBackgroundWorker {
 public:
  // Starts `script_url` (a module when `module`) for the frame (its
  // extension's background page); `api_info` is the JSON the API script
  // reads, empty when the worker gets no API. Null when the worker could
  // not start.
  static std::unique_ptr<ExtensionBackgroundWorker> Start(platform::content::RenderFrame* frame,
                                                          const std::string& script_url, bool module,
                                                          std::string api_info);
  // Terminates the worker and waits for its threads.
  ~ExtensionBackgroundWorker();
  ExtensionBackgroundWorker(const ExtensionBackgroundWorker&) = delete;
  ExtensionBackgroundWorker& operator=(const ExtensionBackgroundWorker&) = delete;

  // A message of the browser for the worker's world.
  void DeliverMessage(const std::string& message);

 private:
  ExtensionBackgroundWorker();

  std::shared_ptr<BackgroundWorkerLink> link_;
  std::unique_ptr<BackgroundWorkerParent> parent_;
  std::unique_ptr<platform::content::DedicatedWorker> worker_;
};

}  // namespace brivanel
