/*
 * Brings up one isolate host and one Node.js environment for the whole test binary and gives its
 * tests the means to run script there. Install registers the environment with GoogleTest, whose
 * SetUp builds the executor, host and Node.js state in that order before the first test, and whose
 * TearDown takes them apart after the last. Each ScriptTest borrows the same isolate and context,
 * so globals and patched built-ins last from one test to the next unless a test removes them.
 */
#include "tests/unit/bindings/script_test_environment.h"

#include "tests/unit/script_test_util.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>

#include <node.h>
#include <uv.h>

#include "common/bindings/isolate_host.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"

namespace brivanel::test {
namespace {

// Owned by GoogleTest once registered; this is only a way to find it.
ScriptTestEnvironment* g_environment = nullptr;
platform::base::SingleThreadTaskExecutor* g_executor = nullptr;

}  // namespace

// Only stores the arguments, so it must be called before the tests are run. The pointers are kept,
// not copied, and argv has to outlive the environment.
void ScriptTestEnvironment::Install(int argc, char** argv) {
  auto* environment = new ScriptTestEnvironment();
  environment->argc_ = argc;
  environment->argv_ = argv;
  environment->program_ = argv[0];
  g_environment = environment;
  ::testing::AddGlobalTestEnvironment(environment);  // Takes ownership.
}

ScriptTestEnvironment* ScriptTestEnvironment::Get() { return g_environment; }

void ScriptTestEnvironment::SetUp() {
  platform::base::CommandLine::Init(argc_, argv_);
  g_executor = new platform::base::SingleThreadTaskExecutor();
  host_ = new IsolateHost(uv_default_loop(), false);

  // V8 and its platform are the host's; Node.js only adds its own state.
  std::vector<std::string> args = {program_};
  auto result = node::InitializeOncePerProcess(
      args, {node::ProcessInitializationFlags::kNoInitializeV8,
             node::ProcessInitializationFlags::kNoInitializeNodeV8Platform,
             node::ProcessInitializationFlags::kNoStdioInitialization,
             node::ProcessInitializationFlags::kNoDefaultSignalHandling});
  CHECK(!result->early_return()) << "Node.js initialisation failed";

  v8::Isolate* isolate = host_->isolate();
  node::SetIsolateUpForNode(isolate);
  v8::HandleScope scope(isolate);
  // No context is entered here, so this relies on the host keeping its own context entered. The
  // tests' context() does the same.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  isolate_data_ = node::CreateIsolateData(isolate, uv_default_loop(), host_->platform());
  environment_ = node::CreateEnvironment(isolate_data_, context, args, {},
                                         node::EnvironmentFlags::kDefaultFlags);
  CHECK(environment_);
  // The callback runs no main script and returns undefined. A non-empty result therefore means
  // that Node.js finished its own start-up.
  v8::MaybeLocal<v8::Value> loaded = node::LoadEnvironment(
      environment_, [](const node::StartExecutionCallbackInfo& info) -> v8::MaybeLocal<v8::Value> {
        return v8::Undefined(info.process_object->GetIsolate());
      });
  CHECK(!loaded.IsEmpty());
}

void ScriptTestEnvironment::TearDown() {
  {
    // The inner block closes the handle scope before the host is deleted, as the scope needs a
    // living isolate. The environment is freed before its isolate data, and both before the host.
    v8::HandleScope scope(host_->isolate());
    node::Stop(environment_);
    node::FreeEnvironment(environment_);
    node::FreeIsolateData(isolate_data_);
  }
  delete host_;
  host_ = nullptr;
  delete g_executor;
  g_executor = nullptr;
  node::TearDownOncePerProcess();
}

v8::Isolate* ScriptTestEnvironment::isolate() const { return host_->isolate(); }

v8::Local<v8::Context> ScriptTestEnvironment::context() const {
  return isolate()->GetCurrentContext();
}

// The scope lasts as long as the test, so handles returned by Run stay valid throughout. They also
// keep their objects alive, which is why tests that expect a collection open a scope of their own.
ScriptTest::ScriptTest()
    : isolate_(ScriptTestEnvironment::Get()->isolate()), handle_scope_(isolate_) {}

v8::Local<v8::Context> ScriptTest::context() const { return isolate_->GetCurrentContext(); }

v8::Local<v8::Value> ScriptTest::Run(std::string_view source, std::string* error) {
  return RunScript(isolate_, context(), source, error);
}

std::string ScriptTest::RunExpectingError(std::string_view source) {
  return RunScriptExpectingError(isolate_, context(), source);
}

void ScriptTest::SetGlobal(std::string_view name, v8::Local<v8::Value> value) {
  // FromJust stops the process if the assignment threw, and CHECK does so if it returned false.
  CHECK(context()
            ->Global()
            ->Set(context(), platform::binding::StringToV8(isolate_, name), value)
            .FromJust());
}

void ScriptTest::SetQuitGlobal(platform::base::RunLoop* loop) {
  // The function carries a bare pointer to the loop, so the loop must outlive every call of quit.
  // The global itself stays set after the test.
  SetGlobal("quit", v8::Function::New(
                        context(),
                        [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                          static_cast<platform::base::RunLoop*>(
                              info.Data().As<v8::External>()->Value())
                              ->Quit();
                        },
                        v8::External::New(isolate_, loop))
                        .ToLocalChecked());
}

void ScriptTest::RunUntilIdle() { platform::base::RunLoop().RunUntilIdle(); }

// Repeated because finalizers run by one collection can release the last references to further
// objects, which only the next one can free.
void ScriptTest::CollectGarbage() {
  // Full collections with the second weak pass run synchronously.
  for (int i = 0; i < 3; ++i) isolate_->LowMemoryNotification();
}

int RunInChildProcess(const std::string& test_name, const std::vector<std::string>& extra_args,
                      std::string* output) {
  return RunTestInChildProcess(ScriptTestEnvironment::Get()->program(), test_name, extra_args,
                               output);
}

}  // namespace brivanel::test
