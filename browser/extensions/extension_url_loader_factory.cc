/*
 * Answers requests for extension URLs with files or a generated page of an enabled extension. The
 * creation functions at the end return one end of a pipe whose other end goes to a new factory,
 * which keeps the document's URL for sub-resources and nothing for navigations. For each request
 * the factory looks up the extension, checks the document's access, rewrites the URL to a file URL
 * and starts a file loader with a bound resolver. That resolver supplies the body: a file found
 * inside the folder, or the background page built in memory.
 */
#include "browser/extensions/extension_url_loader_factory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <optional>

#include "browser/extensions/extension_names.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/session_context.h"
#include "platform/base/callback.h"
#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/base/weak_ptr.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_registry.h"
#include "platform/extensions/names.h"
#include "platform/content/names.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/file_url_loader.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_completion_status.h"
#include "platform/net/url_loader_factories.h"

namespace brivanel {

namespace base = platform::base;
namespace extensions = platform::extensions;
namespace net = platform::net;

namespace {

// The extension's folder-relative path of a URL's path, decoded.
std::string RelativePathOf(const base::Url& url) {
  // Decoding comes before the stripping, so slashes that decoding puts at the front are removed
  // too and the result is relative: "//js/a.js" becomes "js/a.js", and "/" becomes empty.
  std::string path = base::PercentDecode(url.path());
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return path;
}

// Runs on the load's pool sequence.
int ResolveExtensionFile(const base::FilePath& folder, const std::string& relative,
                         const base::FilePath&, net::FileBody* body) {
  base::FilePath resolved;
  switch (extensions::ResolveInsideFolder(folder, relative, &resolved)) {
    case extensions::ResolveResult::kOutside:
      return net::ERR_ACCESS_DENIED;
    case extensions::ResolveResult::kMissing:
      return net::ERR_FILE_NOT_FOUND;
    case extensions::ResolveResult::kOk:
      break;
  }
  // Opens the path the folder check resolved, not the one requested; the loader's own path
  // argument is ignored for the same reason.
  return net::ResolvePlainFile(resolved, body);
}

// The generated background page of an extension with background scripts,
// as an unlinked in-memory file; -6 when the extension has none.
std::string GeneratedBackgroundPage(const extensions::Extension& extension) {
  const base::Value::Dict* background = extension.manifest().FindDict(extensions::kBackgroundKey);
  // Scripts win over a worker: a manifest with both gets the page with script tags, and the empty
  // host page is used only when the script list is absent or empty.
  const base::Value::List* scripts = background ? background->FindList("scripts") : nullptr;
  // A worker's host page holds no script: the renderer starts the worker.
  if ((!scripts || scripts->empty()) && background && background->FindString("service_worker"))
    return "<!doctype html>\n<html><head></head><body></body></html>\n";
  // The empty string is the signal for "no background page", which ServeGeneratedPage turns into a
  // not-found error.
  if (!scripts || scripts->empty()) return {};
  std::string html = "<!doctype html>\n<html><head>";
  for (const base::Value& script : *scripts) {
    // Entries that are not text are skipped and the rest keep their order: ["a.js", 5, "b.js"]
    // yields tags for /a.js and /b.js.
    if (!script.is_string()) continue;
    html += "<script src=\"/" + base::EscapeHtml(script.GetString()) + "\"></script>";
  }
  html += "</head><body></body></html>\n";
  return html;
}

int ServeGeneratedPage(const std::string& html, const base::FilePath&, net::FileBody* body) {
  if (html.empty()) return net::ERR_FILE_NOT_FOUND;
  base::ScopedFd fd = base::CreateMemoryFile("background", html);
  if (!fd.is_valid()) return net::ERR_FAILED;
  body->file = std::move(fd);
  body->offset = 0;
  body->size = html.size();
  // The in-memory file has no path of its own, so the page's name is given here for the MIME type.
  body->mime_path = base::FilePath(std::string(kGeneratedBackgroundPage));
  return net::OK;
}

class ExtensionURLLoaderFactory : public net::SelfDeletingURLLoaderFactory {
 public:
  static net::PendingRemote<net::URLLoaderFactory> Create(SessionContext* context,
                                                          std::optional<base::Url> document) {
    auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    if (!remote) return {};
    new ExtensionURLLoaderFactory(std::move(receiver), context, std::move(document));
    // The move is needed: a name from a structured binding is not moved implicitly on return.
    return std::move(remote);
  }

  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader> loader, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> client) override {
    // The session is held weakly and the registry is asked on every request, so a factory that
    // outlives its session, or whose extension was disabled since, answers with an error.
    SessionExtensionSystem* system =
        context_ ? SessionExtensionSystem::Get(context_.get()) : nullptr;
    const std::string id = base::ToLowerASCII(request.url.host());
    std::shared_ptr<const extensions::Extension> extension =
        system ? system->registry()->GetEnabled(id) : nullptr;
    if (!extension) return net::CompleteWithError(std::move(client), net::ERR_BLOCKED_BY_CLIENT);
    const std::string relative = RelativePathOf(request.url);
    // The order of the tests matters: IsOwnDocument dereferences document_, which is absent for
    // navigations, and those skip the access check altogether.
    if (document_ && !IsOwnDocument(*extension) &&
        !extension->IsResourceWebAccessible(relative, OriginOf(*document_))) {
      return net::CompleteWithError(std::move(client), net::ERR_BLOCKED_BY_CLIENT);
    }
    // Tested after the access check, so a foreign document needs this name to be web-accessible
    // too, and before the folder is read, so a file of the same name there is not served. The HTML
    // is built now and bound by value; the callback needs no extension object.
    if (relative == kGeneratedBackgroundPage) {
      request.url = base::FilePathToFileUrl(extension->path().Append(relative));
      net::StartFileBodyLoader(std::move(request), std::move(loader), std::move(client),
                               net::HttpResponseHeaders::Create(net::names::kDefaultStatusLine),
                               base::BindOnce(&ServeGeneratedPage, GeneratedBackgroundPage(*extension)));
      return;
    }
    // The file loader reads a file URL: the lexical path in the folder,
    // resolved with its links (and refused outside) by the resolver.
    request.url = base::FilePathToFileUrl(extension->path().Append(relative));
    net::StartFileBodyLoader(std::move(request), std::move(loader), std::move(client),
                             net::HttpResponseHeaders::Create(net::names::kDefaultStatusLine),
                             base::BindOnce(&ResolveExtensionFile, extension->path(), relative));
  }

 private:
  ExtensionURLLoaderFactory(net::PendingReceiver<net::URLLoaderFactory> receiver,
                            SessionContext* context, std::optional<base::Url> document)
      : SelfDeletingURLLoaderFactory(std::move(receiver)),
        context_(context->GetWeakPtr()),
        document_(std::move(document)) {}

  static std::string OriginOf(const base::Url& url) {
    if (!url.is_valid() || url.host().empty()) return {};
    std::string origin = url.scheme() + "://" + url.host();
    if (!url.port().empty()) origin += ":" + url.port();
    return origin;
  }

  // Call only when document_ is set.
  bool IsOwnDocument(const extensions::Extension& extension) const {
    return document_->SchemeIs(platform::content::kExtensionScheme) &&
           base::ToLowerASCII(document_->host()) == extension.id();
  }

  base::WeakPtr<SessionContext> context_;
  // Absent for navigations.
  std::optional<base::Url> document_;
};

}  // namespace

net::PendingRemote<net::URLLoaderFactory> CreateExtensionNavigationURLLoaderFactory(
    SessionContext* context) {
  if (!context || !SessionExtensionSystem::Get(context)) return {};
  return ExtensionURLLoaderFactory::Create(context, std::nullopt);
}

net::PendingRemote<net::URLLoaderFactory> CreateExtensionSubresourceURLLoaderFactory(
    SessionContext* context, const base::Url& document_url) {
  if (!context || !SessionExtensionSystem::Get(context)) return {};
  // Passing the URL, even an invalid one, sets document_, so these requests go through the access
  // check that navigations skip.
  return ExtensionURLLoaderFactory::Create(context, document_url);
}

}  // namespace brivanel
