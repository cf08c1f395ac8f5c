// The isolate host of the bindings test binary, with Node.js initialised
// once and one environment loaded in the host's context, plus helpers to
// run script in it.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <v8.h>

namespace node {
class Environment;
class IsolateData;
}  // namespace node

namespace platform::base {
class RunLoop;
}

namespace brivanel {
class IsolateHost;
}

namespace brivanel::test {

class ScriptTestEnvironment : public ::testing::Environment {
 public:
  static void Install(int argc, char** argv);
  static ScriptTestEnvironment* Get();

  void SetUp() override;
  void TearDown() override;

  IsolateHost* host() const { return host_; }
  v8::Isolate* isolate() const;
  v8::Local<v8::Context> context() const;
  const char* program() const { return program_; }

 private:
  int argc_ = 0;
  char** argv_ = nullptr;
  const char* program_ = nullptr;
  IsolateHost* host_ = nullptr;
  node::IsolateData* isolate_data_ = nullptr;
  node::Environment* environment_ = nullptr;
};

// A test with a handle scope in the host's context.
class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest();

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const;

  // Runs `source`; on an exception returns an empty handle and puts the
  // exception's message in *error.
  v8::Local<v8::Value> Run(std::string_view source, std::string* error = nullptr);
  // Runs `source` expecting an exception; returns "Name: message".
  std::string RunExpectingError(std::string_view source);
  void SetGlobal(std::string_view name, v8::Local<v8::Value> value);
  // Sets the global `quit` to a function that ends `loop`, for script that
  // says when a test's wait is over.
  void SetQuitGlobal(platform::base::RunLoop* loop);
  // Runs every task ready on the main thread's loop.
  void RunUntilIdle();
  // Full garbage collections until the heap settles.
  void CollectGarbage();

 private:
  v8::Isolate* isolate_;
  v8::HandleScope handle_scope_;
};

// Runs this test binary again with `extra_args` and a filter for `test_name`
// (disabled tests included); returns its exit code, output in *output.
int RunInChildProcess(const std::string& test_name, const std::vector<std::string>& extra_args,
                      std::string* output);

}  // namespace brivanel::test
