// A process running as a plain Node.js interpreter is a kind of its own:
// whatever switch its command line holds, it takes none of the browser's
// policies (nor a renderer's or utility process's modules).
#include <gtest/gtest.h>

#include <v8.h>

#include "common/bindings/isolate_host.h"
#include "common/bindings/names.h"
#include "common/bindings/script_scopes.h"
#include "common/node/process_kind.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

TEST(RunAsNodeKindChild, DISABLED_MarkedInterpreter) {
  MarkRunAsNodeProcess();
  EXPECT_TRUE(IsRunAsNodeProcess());
  EXPECT_FALSE(IsBrowserProcess());
  EXPECT_FALSE(IsRendererProcess());
  EXPECT_FALSE(IsUtilityProcess());
  EXPECT_EQ(GetProcessTypeSwitch(), kRunAsNodeProcessTypeName);
  v8::Isolate* isolate = test::NodeTestEnvironment::Get()->host()->isolate();
  v8::HandleScope handle_scope(isolate);
  MicrotaskScope scope(isolate, isolate->GetCurrentContext()->GetMicrotaskQueue(), false,
                       v8::MicrotasksScope::kDoNotRunMicrotasks);
  EXPECT_TRUE(scope.has_v8_scope()) << "the browser's checkpoints";
  EXPECT_FALSE(IsolateLockScope(isolate).holds_lock()) << "the browser's lock";
}

TEST(RunAsNodeKindTest, NoSwitchMakesTheInterpreterAnotherKind) {
  EXPECT_FALSE(IsRunAsNodeProcess());
  for (const char* type : {"", "renderer", "utility"}) {
    std::vector<std::string> args;
    if (*type) args.push_back("--" + std::string(kProcessTypeSwitch) + "=" + type);
    std::string output;
    EXPECT_EQ(test::RunInChildProcess("RunAsNodeKindChild.DISABLED_MarkedInterpreter", args,
                                      &output),
              0)
        << type << "\n" << output;
  }
}

}  // namespace
}  // namespace brivanel
