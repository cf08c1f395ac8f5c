// Serving file: URLs whose paths pass through an archive: the entry's bytes
// from the archive (a packed entry of a checked archive block by block
// through the validator), an unpacked entry from the side folder, and every
// other path -- the archive file itself included -- as a plain file. Ranges,
// MIME types and error codes as for plain files (platform/net/
// file_url_loader.h); an entry the archive does not have is -6.
#pragma once

#include <memory>

#include "common/archive/vesk_format.h"
#include "platform/base/file_path.h"
#include "platform/net/file_url_loader.h"
#include "platform/net/url_loader_factories.h"

namespace brivanel {

class VeskFileLoaderFactory : public platform::net::SelfDeletingURLLoaderFactory {
 public:
  static platform::net::PendingRemote<platform::net::URLLoaderFactory> Create();

  void CreateLoaderAndStart(platform::net::PendingReceiver<platform::net::URLLoader> loader,
                            int32_t request_id, uint32_t options,
                            platform::net::ResourceRequest request,
                            platform::net::PendingRemote<platform::net::URLLoaderClient> client)
      override;

 private:
  using SelfDeletingURLLoaderFactory::SelfDeletingURLLoaderFactory;
};

// One load, with the creator's header object (null: a new "200 OK" one).
void StartVeskFileLoader(platform::net::ResourceRequest request,
                         platform::net::PendingReceiver<platform::net::URLLoader> loader,
                         platform::net::PendingRemote<platform::net::URLLoaderClient> client,
                         std::shared_ptr<platform::net::HttpResponseHeaders> headers);

// The body of `path`, in or out of an archive (blocks on file access).
int ResolveVeskFileBody(const platform::base::FilePath& path, platform::net::FileBody* body);

// A checker of an entry's blocks against `integrity`, reading the rest of a
// block from `descriptor` (which it takes over). Any mismatch ends the
// process.
std::unique_ptr<platform::net::BlockChecker> CreateVeskBlockChecker(VeskIntegrity integrity,
                                                                    int descriptor);

}  // namespace brivanel
