/*
 * Checks how the utility process hands out network access from one granted factory pipe and one
 * resolver pipe. The test keeps the far end of the factory, asks for a factory twice and starts a
 * load on each, then counts what arrives. Calls travel as messages, so the task loop has to run
 * before anything can be seen at the far end. The access object is a process-wide singleton and is
 * emptied before and after use.
 */
#include "utility/network_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "platform/base/run_loop.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {
namespace {

namespace net = platform::net;
namespace ipc = platform::ipc;

// The far end of the granted factory: counts the clones it was asked for
// and the loads that reached it through them.
class CountingFactory : public net::URLLoaderFactory {
 public:
  // The loader and client ends are dropped on return, so a load gets no answer; the test looks
  // only at what arrived.
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader>, int32_t, uint32_t options,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient>) override {
    ++loads;
    last_options = options;
    last_url = request.url.spec();
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory> receiver) override {
    ++clones;
    // Each clone gets its own receiver on this same object. Keeping it in the list keeps its pipe
    // open after this call returns.
    auto clone = std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this);
    clone->Bind(std::move(receiver));
    receivers.push_back(std::move(clone));
  }
  int loads = 0;
  int clones = 0;
  uint32_t last_options = 0;
  std::string last_url;
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> receivers;
};

template <typename Pred>
bool RunUntil(Pred done) {
  // The bound turns a message that never arrives into a failed check instead of a hang.
  for (int i = 0; i < 100000 && !done(); ++i) platform::base::RunLoop().RunUntilIdle();
  return done();
}

// What the start record carries is the one factory of every request: each
// request gets a clone of it, and a load on a clone reaches it.
TEST(UtilityNetworkAccessTest, EveryRequestGetsAPipeToTheGrantedFactory) {
  platform::base::SingleThreadTaskExecutor executor;
  UtilityNetworkAccess* access = UtilityNetworkAccess::Instance();
  // With no pipes granted, callers get an invalid factory and a null resolver rather than a crash.
  access->SetFactoryAndResolver({}, {});
  EXPECT_FALSE(access->has_url_loader_factory());
  EXPECT_FALSE(access->GetUrlLoaderFactory().is_valid());
  EXPECT_EQ(access->GetHostResolver(), nullptr);

  CountingFactory factory;
  // Declared after the factory it points to, so it is destroyed first.
  ipc::Receiver<net::URLLoaderFactory> bound(&factory);
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  ASSERT_TRUE(bound.Bind(std::move(receiver)));
  auto [resolver_remote, resolver_receiver] = ipc::CreateInterfacePipe<net::NetworkHostResolver>();
  access->SetFactoryAndResolver(remote.PassPipe(), resolver_remote.PassPipe());
  EXPECT_TRUE(access->has_url_loader_factory());
  EXPECT_NE(access->GetHostResolver(), nullptr);

  for (int i = 0; i < 2; ++i) {
    ipc::Remote<net::URLLoaderFactory> clone(access->GetUrlLoaderFactory());
    ASSERT_TRUE(clone.is_bound());
    net::ResourceRequest request;
    request.url = platform::base::Url("http://example.test/" + std::to_string(i));
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    auto [client, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
    clone->CreateLoaderAndStart(std::move(loader_receiver), 0, 34, request, std::move(client));
    ASSERT_TRUE(RunUntil([&] { return factory.loads == i + 1; }));
    // The request was passed as a copy, so its URL is still there to compare.
    EXPECT_EQ(factory.last_url, request.url.spec());
    EXPECT_EQ(factory.last_options, 34u);
  }
  // One clone per request shows that the granted pipe itself was not given away.
  EXPECT_EQ(factory.clones, 2);
  access->SetFactoryAndResolver({}, {});
}

}  // namespace
}  // namespace brivanel
