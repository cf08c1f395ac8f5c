/*
 * Starts Node.js once for the whole test binary and gives each test a new V8 context in which it
 * can load an environment. Install must run before gtest starts its tests, because gtest then
 * calls SetUp and every fixture reaches the shared host and embedder through Get. A test calls
 * StartEnvironment, runs scripts through the Run methods, and its destructor stops what is still
 * loaded. The isolate and the default uv loop outlive each test, so work left on them would reach
 * the next one.
 */
#include "tests/unit/node/node_test_environment.h"

#include "tests/unit/script_test_util.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include <node.h>

#include "common/bindings/isolate_host.h"
#include "common/node/builtin_scripts.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"

namespace brivanel::test {
namespace {

NodeTestEnvironment* g_environment = nullptr;
platform::base::SingleThreadTaskExecutor* g_executor = nullptr;

}  // namespace

void NodeTestEnvironment::Install(int argc, char** argv) {
  auto* environment = new NodeTestEnvironment();
  environment->argc_ = argc;
  environment->argv_ = argv;
  g_environment = environment;
  ::testing::AddGlobalTestEnvironment(environment);  // Takes ownership.
}

// Null until Install has run; the fixture and RunInChildProcess use the result unchecked.
NodeTestEnvironment* NodeTestEnvironment::Get() { return g_environment; }

void NodeTestEnvironment::SetUp() {
  platform::base::CommandLine::Init(argc_, argv_);
  g_executor = new platform::base::SingleThreadTaskExecutor();
  AddBuiltinScriptForTesting("browser/init", std::string(kTestInitScript));
  AddBuiltinScriptForTesting("renderer/init", std::string(kTestInitScript));
  AddBuiltinScriptForTesting("utility/init", std::string(kTestInitScript));
  embedder_ = NodeEmbedder::Create(EmbedderKind::kBrowser);
  // The host is built on the embedder's uv loop, so the embedder has to exist first, and TearDown
  // frees them in the opposite order.
  host_ = std::make_unique<IsolateHost>(embedder_->uv_loop(), false);
  v8::HandleScope scope(host_->isolate());
  embedder_->Initialize(host_->isolate()->GetCurrentContext());
}

void NodeTestEnvironment::TearDown() {
  host_.reset();
  embedder_.reset();
  delete g_executor;
  g_executor = nullptr;
  node::TearDownOncePerProcess();
}

// The handle scope opens before the context is made and closes after the destructor's body, so
// local handles a test creates directly stay valid until the fixture goes.
NodeTest::NodeTest()
    : isolate_(NodeTestEnvironment::Get()->host()->isolate()), handle_scope_(isolate_) {
  v8::Local<v8::Context> context = node::NewContext(isolate_);
  context_.Reset(isolate_, context);
  context_scope_ = std::make_unique<v8::Context::Scope>(context);
}

NodeTest::~NodeTest() {
  StopEnvironment();
  context_scope_.reset();
  context_.Reset();
}

bool NodeTest::StartEnvironment(NodeEmbedder* embedder, std::vector<std::string> args,
                                NodeEmbedder::AppCodeLoadedCallback app_code_loaded) {
  embedder_ = embedder ? embedder : NodeTestEnvironment::Get()->embedder();
  environment_ = embedder_->CreateEnvironment(context(),
                                              NodeTestEnvironment::Get()->host()->platform(),
                                              std::move(args), {}, std::move(app_code_loaded));
  if (!environment_) {
    ADD_FAILURE() << "no environment";
    return false;
  }
  std::string error;
  // On a failed load environment_ stays set, so the destructor still stops it.
  if (!embedder_->LoadEnvironment(environment_.get(), &error)) {
    ADD_FAILURE() << "the environment did not load: " << error;
    return false;
  }
  return true;
}

void NodeTest::StopEnvironment() {
  // Makes a second call harmless: a test may stop the environment itself, and the destructor calls
  // this again.
  if (!environment_) return;
  // The isolate belongs to the shared host and later tests still need it.
  environment_->Stop(/*terminate_isolate=*/false);
  // The embedder may already point at another environment, which must stay; its pointer to this
  // one is cleared before the reset frees it.
  if (embedder_->environment() == environment_.get()) embedder_->set_environment(nullptr);
  environment_.reset();
  // Let the closed handles of the environment finish.
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
}

v8::Local<v8::Value> NodeTest::Run(std::string_view source, std::string* error) {
  return RunScript(isolate_, context(), source, error);
}

std::string NodeTest::RunToString(std::string_view source) {
  v8::Local<v8::Value> value = Run(source);
  v8::Local<v8::String> text;
  // A script that threw and one that returned "" both give an empty string here.
  if (value.IsEmpty() || !value->ToString(context()).ToLocal(&text)) return {};
  return platform::binding::V8ToString(isolate_, text);
}

std::string NodeTest::RunExpectingError(std::string_view source) {
  return RunScriptExpectingError(isolate_, context(), source);
}

int RunInChildProcess(const std::string& test_name, const std::vector<std::string>& extra_args,
                      std::string* output) {
  return RunTestInChildProcess(NodeTestEnvironment::Get()->program(), test_name, extra_args,
                               output);
}

}  // namespace brivanel::test
