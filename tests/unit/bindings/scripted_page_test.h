// A script test whose pages render on the scripted renderer, in sessions
// under a temporary user-data folder.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/api/page/web_page_names.h"
#include "browser/session_context.h"
#include "common/api/event_emitter_module.h"
#include "common/app_paths.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/content/scripted_renderer.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel::test {

// Puts temporary folders and scripted renderers in place before a test makes any session or page,
// and takes them away in an order that lets those shut down first.
class ScriptedPageTest : public ScriptTest {
 protected:
  void SetUp() override {
    CHECK(user_data_.CreateUniqueTempDir());
    // Has to precede the first session, so that session data goes to the temporary folder.
    platform::base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    // The previous factory is kept, because the setting is shared by the process and must be put
    // back.
    old_factory_ =
        platform::content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
  }
  void TearDown() override {
    // Queued tasks run first, while sessions still exist. The sessions go next, with the path
    // override and the scripted factory still in force. The folder itself goes last, with the
    // fixture's members.
    RunUntilIdle();
    SessionContext::DestroyAll();
    platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
    platform::content::RenderProcessHost::SetRendererBackendFactory(std::move(old_factory_));
  }

  // A page (options: `members`, script object members) whose document has
  // a child frame, loaded by the scripted renderer, its wrapper in `page`.
  WebPage* LoadedPage(const std::string& members = "") {
    // The script has to be registered for kMain before the load starts.
    platform::content::DocumentScript main;
    main.children = {{"f", kSub}};
    renderers_.SetScript(kMain, main);
    // The members text is spliced into an object literal after the partition option and needs no
    // leading comma: "a: 1" gives a literal with the partition and then a: 1. The page is handed
    // out as a plain pointer, while the global keeps its wrapper reachable.
    auto* page = new WebPage(
        isolate(), ScriptDictionary(isolate(), Run("({'" + std::string(kPartitionOption) +
                                                   "': 'scripted-page-test'" +
                                                   (members.empty() ? "" : ", " + members) + "})")
                                                   .As<v8::Object>()));
    SetGlobal("page", page->GetOrCreateWrapper(isolate()).ToLocalChecked());
    platform::base::RunLoop loop;
    // The quit function and the listener are both in place before the load begins, so the event
    // cannot be missed. Using once means that a later load does not call quit on a loop that has
    // gone.
    SetQuitGlobal(&loop);
    Run("page.once('" + std::string(kPageStopLoadingEvent) + "', () => quit());");
    CHECK(LoadUrlInPage(page->web_contents(), page, kMain, {}));
    loop.Run();
    return page;
  }

  static constexpr char kSub[] = "data:text/html,sub";
  static constexpr char kMain[] = "data:text/html,main";

  platform::base::ScopedTempDir user_data_;
  platform::content::ScriptedRendererFactory renderers_;
  platform::content::RendererBackendFactory old_factory_;
};

// A remote of interface `I` bound to a new `Handler` of `frame` (made by
// Handler::Create), with a flag set when its connection closes.
template <typename I>
struct Connection {
  platform::ipc::Remote<I> remote;
  // Shared with the disconnect handler and not a plain member, because the struct is returned by
  // value and a pointer into it could be left behind by a move.
  std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};
// The receiving end goes to the handler and the other end is bound here. What Create returns is
// not kept, so the handler's lifetime is not tied to the Connection.
template <typename I, typename Handler>
Connection<I> Connect(platform::content::RenderFrameHost* frame) {
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<I>();
  Handler::Create(frame, std::move(receiver));
  Connection<I> connection;
  connection.remote.Bind(std::move(remote));
  // Set after Bind, as the handler belongs to the bound pipe. It holds its own reference to the
  // flag.
  connection.remote.set_disconnect_handler(
      platform::base::BindOnce([](std::shared_ptr<bool> closed) { *closed = true; },
                               connection.closed));
  return connection;
}

}  // namespace brivanel::test
