// The node test binary: one isolate host for its whole life, Node.js
// initialised once through a browser-kind embedder, and a fixture that
// gives each test a fresh context with an environment of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "common/node/node_embedder.h"
#include "common/node/node_environment.h"

namespace brivanel {
class IsolateHost;
}

namespace brivanel::test {

// The initialisation script the browser kind runs in this binary: the real
// one looks for an application, which these tests have none of.
inline constexpr std::string_view kTestInitScript = R"js(
  'use strict';
  if (process.argv.includes('--init-throws')) throw new Error('the init script gave up');
  globalThis.initScriptArgs = { process, require };
  globalThis.emitted = [];
  const emit = process.emit;
  process.emit = function (name, ...rest) {
    emitted.push(name);
    return Reflect.apply(emit, this, [name, ...rest]);
  };
  process.appCodeLoaded();
)js";

class NodeTestEnvironment : public ::testing::Environment {
 public:
  static void Install(int argc, char** argv);
  static NodeTestEnvironment* Get();

  void SetUp() override;
  void TearDown() override;

  IsolateHost* host() const { return host_.get(); }
  NodeEmbedder* embedder() const { return embedder_.get(); }
  const char* program() const { return argv_[0]; }

 private:
  int argc_ = 0;
  char** argv_ = nullptr;
  std::unique_ptr<IsolateHost> host_;
  std::unique_ptr<NodeEmbedder> embedder_;
};

// A test with its own context and a loaded environment of `kind`, made by
// `embedder` (the binary's own when null).
class NodeTest : public ::testing::Test {
 protected:
  NodeTest();
  ~NodeTest() override;

  // Creates and loads the environment; false (with a failure) when it
  // cannot. Tests that need a special embedder call it themselves.
  bool StartEnvironment(NodeEmbedder* embedder = nullptr,
                        std::vector<std::string> args = {"node_unittests"},
                        NodeEmbedder::AppCodeLoadedCallback app_code_loaded = {});
  void StopEnvironment();

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_.Get(isolate_); }
  NodeEnvironmentHandle* environment() const { return environment_.get(); }

  // Runs `source` in the test's context; on an exception returns empty and
  // puts "Name: message" in *error (or fails the test when error is null).
  v8::Local<v8::Value> Run(std::string_view source, std::string* error = nullptr);
  std::string RunToString(std::string_view source);
  std::string RunExpectingError(std::string_view source);

 private:
  v8::Isolate* isolate_;
  v8::HandleScope handle_scope_;
  v8::Global<v8::Context> context_;
  std::unique_ptr<v8::Context::Scope> context_scope_;
  NodeEnvironmentPtr environment_;
  NodeEmbedder* embedder_ = nullptr;
};

// Runs this binary again with `extra_args` and a filter for `test_name`
// (disabled tests included); returns its exit code, output in *output.
int RunInChildProcess(const std::string& test_name, const std::vector<std::string>& extra_args,
                      std::string* output);

}  // namespace brivanel::test
