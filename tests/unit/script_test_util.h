// What the test binaries with a script environment share: running script
// with its exception reported, and running one test of the binary again in
// a child process (for behaviour fixed once per process).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "platform/binding/converter.h"

namespace brivanel::test {

// Runs `source` in `context`; on an exception returns an empty handle and
// puts the exception's text in *error (a test failure when error is null).
inline v8::Local<v8::Value> RunScript(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                      std::string_view source, std::string* error) {
  v8::EscapableHandleScope scope(isolate);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (v8::Script::Compile(context, platform::binding::StringToV8(isolate, source))
          .ToLocal(&script) &&
      script->Run(context).ToLocal(&result))
    return scope.Escape(result);
  std::string message = "(terminated)";
  v8::Local<v8::String> text;
  if (try_catch.HasCaught() && !try_catch.HasTerminated() &&
      try_catch.Exception()->ToString(context).ToLocal(&text))
    message = platform::binding::V8ToString(isolate, text);
  if (error)
    *error = message;
  else
    ADD_FAILURE() << "script threw: " << message << "\n" << source;
  return {};
}

// Runs `source` expecting an exception; returns its text ("Name: message").
inline std::string RunScriptExpectingError(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                           std::string_view source) {
  std::string error;
  EXPECT_TRUE(RunScript(isolate, context, source, &error).IsEmpty())
      << "expected an exception from: " << source;
  return error;
}

// Runs `program` (this test binary) again with a filter for `test_name`
// (disabled tests included) and `extra_args`; returns its exit code (128 +
// the signal for a death by signal), its output in *output.
inline int RunTestInChildProcess(const std::string& program, const std::string& test_name,
                                 const std::vector<std::string>& extra_args,
                                 std::string* output) {
  std::string command = program;
  command += " --gtest_also_run_disabled_tests --gtest_filter=" + test_name;
  for (const std::string& arg : extra_args) command += " '" + arg + "'";
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer;
  size_t n;
  output->clear();
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output->append(buffer.data(), n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace brivanel::test
