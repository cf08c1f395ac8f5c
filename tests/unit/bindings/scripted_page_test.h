// A script test whose pages render on the scripted renderer, in sessions
// under a temporary user-data folder.
#pragma once

#include <utility>

#include <v8.h>

#include "browser/session_context.h"
#include "common/api/event_emitter_module.h"
#include "common/app_paths.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel::test {

class ScriptedPageTest : public ScriptTest {
 protected:
  void SetUp() override {
    CHECK(user_data_.CreateUniqueTempDir());
    platform::base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    old_factory_ =
        platform::content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
  }
  void TearDown() override {
    RunUntilIdle();
    SessionContext::DestroyAll();
    platform::base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
    platform::content::RenderProcessHost::SetRendererBackendFactory(std::move(old_factory_));
  }

  platform::base::ScopedTempDir user_data_;
  platform::content::ScriptedRendererFactory renderers_;
  platform::content::RendererBackendFactory old_factory_;
};

}  // namespace brivanel::test
