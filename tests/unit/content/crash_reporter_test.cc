/*
 * Checks the crash annotations and the report that a dying process leaves behind. Annotations join
 * a list shared by the whole process when they first get a value, and the tests walk that list
 * from First through next. The last test lets a child process abort and reads the annotations back
 * from the file it wrote.
 */
#include "platform/content/crash_reporter.h"

#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::content {
namespace {

// Compares addresses and not names, so annotations of the same name are told apart.
bool IsRegistered(const CrashAnnotation* annotation) {
  for (const CrashAnnotation* a = CrashAnnotation::First(); a; a = a->next()) {
    if (a == annotation) return true;
  }
  return false;
}

TEST(CrashAnnotationTest, JoinsReportsOnFirstValueAndStaysWhenCleared) {
  // Static because the list goes on pointing to it after the test has returned.
  static StringCrashAnnotation<8> annotation("test-annotation");
  EXPECT_FALSE(IsRegistered(&annotation));
  // An empty value does not count as a first value.
  annotation.SetValue("");
  EXPECT_FALSE(IsRegistered(&annotation));
  annotation.SetValue("0123456789");
  EXPECT_TRUE(IsRegistered(&annotation));
  // Ten characters are cut to the capacity of 8.
  EXPECT_EQ(annotation.value(), "01234567");
  annotation.Clear();
  EXPECT_TRUE(IsRegistered(&annotation));
  EXPECT_EQ(annotation.size(), 0u);
}

TEST(CrashAnnotationTest, ConcurrentFirstValuesRegisterEachAnnotationOnce) {
  // Held by pointer so that an annotation keeps its address while the vector grows, and static
  // because the list keeps those addresses.
  static std::vector<std::unique_ptr<StringCrashAnnotation<16>>> annotations;
  for (int i = 0; i < 32; ++i) {
    annotations.push_back(std::make_unique<StringCrashAnnotation<16>>("concurrent"));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      // All four threads go through the same 32 annotations, so they compete to register each one.
      for (auto& annotation : annotations) annotation->SetValue("value");
    });
  }
  for (std::thread& thread : threads) thread.join();
  int found = 0;
  for (const CrashAnnotation* a = CrashAnnotation::First(); a; a = a->next()) {
    // Adds 1 for each match, so an annotation linked twice would push the total above 32.
    for (auto& annotation : annotations) found += a == annotation.get();
  }
  EXPECT_EQ(found, 32);
}

class TestClient : public CrashReporterClient {
 public:
  explicit TestClient(base::FilePath dir) : dir_(std::move(dir)) {}
  bool GetCrashDumpLocation(base::FilePath* crash_dir) override {
    *crash_dir = dir_;
    return true;
  }
  void GetProcessSimpleAnnotations(std::map<std::string, std::string>* annotations) override {
    (*annotations)["prod"] = "Test";
  }
  // Lets the death test try a refused and an accepted process type.
  bool EnableCrashReportingForProcess(const std::string& type) override { return type == "yes"; }

 private:
  base::FilePath dir_;
};

using CrashReporterDeathTest = testing::Test;

TEST_F(CrashReporterDeathTest, FatalSignalWritesTheAnnotationsToAReport) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The dying child runs the test again from the start, so it finds the
  // folder by its parent's pid.
  auto reports_of = [](pid_t test_pid) {
    base::FilePath tmp;
    base::GetTempDir(&tmp);
    return tmp.Append("brivanel-crash-test-" + std::to_string(test_pid));
  };
  base::FilePath reports = reports_of(getpid());
  // Removes what an earlier run with the same pid may have left. In the child, getpid gives
  // another folder name, so the parent's folder is not touched.
  ASSERT_TRUE(base::DeletePathRecursively(reports));
  // Exit codes 1 and 2 tell the two setup failures apart; neither passes, as only death by SIGABRT
  // is accepted.
  EXPECT_EXIT(
      {
        static TestClient client(reports_of(getppid()));
        SetCrashReporterClient(&client);
        if (StartCrashReporter("no")) _exit(1);
        if (!StartCrashReporter("yes")) _exit(2);
        static StringCrashAnnotation<32> annotation("report-key");
        annotation.SetValue("two\nlines");
        // What a failed CHECK does. (The sanitizers keep SIGSEGV to themselves.)
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
  base::FileEnumerator files(reports, false, base::FileEnumerator::FILES, "*.crash");
  base::FilePath report = files.Next();
  ASSERT_FALSE(report.empty());
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(report, &text));
  EXPECT_NE(text.find("prod=Test\n"), std::string::npos) << text;
  EXPECT_NE(text.find("signal=" + std::to_string(SIGABRT) + "\n"), std::string::npos) << text;
  // The line break in the value is written as a backslash and an n, which keeps an entry on one
  // line of the report.
  EXPECT_NE(text.find("report-key=two\\nlines\n"), std::string::npos) << text;
  base::DeletePathRecursively(reports);
}

}  // namespace
}  // namespace platform::content
