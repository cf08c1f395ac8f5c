/*
 * Checks that a command line's argument vector and its parsed switches and arguments agree, in
 * places by feeding argv() into a new CommandLine and expecting the same answers. The tests first
 * parse and build lines, then cover switch values, copying between lines and quoting for display.
 * The last ones use the single process-wide instance, which their fixture saves, resets and
 * restores around each test because the whole binary shares it.
 */
#include "platform/base/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::base {
namespace {

using Strings = CommandLine::StringVector;
using Switches = CommandLine::SwitchMap;

TEST(CommandLineTest, ParsesSwitchesAndArguments) {
  // Each case gives the input, then the expected switches and arguments; the program name belongs
  // to neither.
  struct Case {
    Strings argv;
    Switches switches;
    Strings args;
  } cases[] = {
      // The last occurrence of a switch wins.
      {{"prog", "--a=1", "x", "--b", "--a=2"}, {{"a", "2"}, {"b", ""}}, {"x"}},
      // "--" ends the switches; it is dropped, later ones are arguments.
      {{"prog", "--s", "--", "--a=1", "-b", "--", "y"}, {{"s", ""}}, {"--a=1", "-b", "--", "y"}},
      // Only "--" starts a switch; values keep their '='.
      {{"prog", "-a", "-", "--x=y=z", "--e="}, {{"x", "y=z"}, {"e", ""}}, {"-a", "-"}},
      // Names are case-sensitive and kept as given.
      {{"prog", "--Name=1", "--name=2"}, {{"Name", "1"}, {"name", "2"}}, {}},
      // No name: an argument.
      {{"prog", "--=v"}, {}, {"--=v"}},
      {{"prog"}, {}, {}},
  };
  for (const Case& c : cases) {
    // Names the failing case, since all cases share the expectations below.
    SCOPED_TRACE(CommandLine(c.argv).GetCommandLineString());
    CommandLine line(c.argv);
    EXPECT_EQ(line.GetProgram().value(), "prog");
    EXPECT_EQ(line.GetSwitches(), c.switches);
    EXPECT_EQ(line.GetArgs(), c.args);
    // Parsing argv() again must give the same command line.
    CommandLine again(line.argv());
    EXPECT_EQ(again.GetSwitches(), c.switches);
    EXPECT_EQ(again.GetArgs(), c.args);
  }
}

TEST(CommandLineTest, ParsesArgcArgv) {
  const char* argv[] = {"/bin/prog", "--flag", "file", nullptr};
  // The count leaves out the terminating null pointer.
  CommandLine line(3, argv);
  EXPECT_EQ(line.GetProgram().value(), "/bin/prog");
  EXPECT_TRUE(line.HasSwitch("flag"));
  EXPECT_FALSE(line.HasSwitch("Flag"));
  EXPECT_EQ(line.GetArgs(), Strings{"file"});
  // Even with no input there is one element, an empty program name.
  EXPECT_TRUE(CommandLine(0, nullptr).argv() == Strings{""});
}

TEST(CommandLineTest, BuildsArgvInOrder) {
  CommandLine line(FilePath("/bin/prog"));
  line.AppendArg("first");
  line.AppendSwitch("plain");
  line.AppendSwitchASCII("level", "3");
  line.AppendSwitchPath("dir", FilePath("/tmp/a b"));
  line.AppendArg("--looks-like-a-switch");
  line.AppendArg("last");
  // Switches come before arguments whatever the order of the calls, so "first" follows the three
  // switches. The "--" stands directly before the argument that looks like a switch; without it,
  // parsing this argv() again would turn that argument into a switch.
  EXPECT_EQ(line.argv(), (Strings{"/bin/prog", "--plain", "--level=3", "--dir=/tmp/a b", "first",
                                  "--", "--looks-like-a-switch", "last"}));
  EXPECT_EQ(line.GetSwitchValuePath("dir").value(), "/tmp/a b");
  // The "--" separator is not reported as an argument.
  EXPECT_EQ(line.GetArgs(), (Strings{"first", "--looks-like-a-switch", "last"}));

  // A repeated switch replaces the value; removing drops every occurrence.
  line.AppendSwitchASCII("level", "4");
  EXPECT_EQ(line.GetSwitchValueASCII("level"), "4");
  EXPECT_EQ(CommandLine(line.argv()).GetSwitchValueASCII("level"), "4");
  line.RemoveSwitch("level");
  EXPECT_FALSE(line.HasSwitch("level"));
  EXPECT_EQ(line.argv(), (Strings{"/bin/prog", "--plain", "--dir=/tmp/a b", "first", "--",
                                  "--looks-like-a-switch", "last"}));
  // An older --level=3 left behind in argv() would bring the switch back here.
  EXPECT_FALSE(CommandLine(line.argv()).HasSwitch("level"));
}

TEST(CommandLineTest, SwitchValues) {
  // The text value is one UTF-8 character of two bytes, both outside ASCII: GetSwitchValue returns
  // them unchanged, the ASCII getter an empty string.
  CommandLine line(Strings{"prog", "--ascii=abc", "--text=\xc3\xbc", "--empty"});
  EXPECT_EQ(line.GetSwitchValueASCII("ascii"), "abc");
  EXPECT_EQ(line.GetSwitchValue("text"), "\xc3\xbc");
  EXPECT_EQ(line.GetSwitchValueASCII("text"), "");  // not ASCII
  EXPECT_EQ(line.GetSwitchValue("empty"), "");
  EXPECT_TRUE(line.HasSwitch("empty"));
  // An absent switch and one without a value both read as empty; HasSwitch tells them apart.
  EXPECT_EQ(line.GetSwitchValue("absent"), "");
}

TEST(CommandLineTest, CopiesAndAppendsFromOtherLines) {
  CommandLine source(Strings{"src", "--keep=1", "--drop", "--flag", "arg"});
  CommandLine target(FilePath("tgt"));
  target.CopySwitchesFrom(source, {"keep", "flag", "missing"});
  // "drop" was not asked for, and "missing" is not in the source, so it is not created.
  EXPECT_EQ(target.GetSwitches(), (Switches{{"keep", "1"}, {"flag", ""}}));
  EXPECT_TRUE(target.GetArgs().empty());

  CommandLine joined(FilePath("tgt"));
  joined.AppendArg("mine");
  // With false the target keeps its own program, while switches and arguments are still added;
  // true, below, takes over the source's program as well.
  joined.AppendArguments(source, false);
  EXPECT_EQ(joined.GetProgram().value(), "tgt");
  EXPECT_EQ(joined.GetArgs(), (Strings{"mine", "arg"}));
  EXPECT_EQ(joined.GetSwitches().size(), 3u);
  joined.AppendArguments(source, true);
  EXPECT_EQ(joined.GetProgram().value(), "src");
}

TEST(CommandLineTest, QuotesForDisplay) {
  CommandLine line(Strings{"/bin/prog", "--name=a b", "plain-1.0", "", "it's", "$HOME"});
  // A space, an empty argument, a quote or a dollar sign causes quoting. A single quote cannot
  // stand inside single quotes, so the quoted text is closed, an escaped quote added and the text
  // reopened: it's becomes 'it'\''s'.
  EXPECT_EQ(line.GetCommandLineString(),
            "/bin/prog '--name=a b' plain-1.0 '' 'it'\\''s' '$HOME'");
  EXPECT_EQ(line.GetArgumentsString(), "'--name=a b' plain-1.0 '' 'it'\\''s' '$HOME'");
}

// The process-wide instance; the one the test binary may have is put back.
class CommandLineProcessTest : public ::testing::Test {
 protected:
  // The arguments are saved before Reset() drops the instance, and each test then starts with
  // none.
  void SetUp() override {
    if (CommandLine::InitializedForCurrentProcess()) {
      saved_ = CommandLine::ForCurrentProcess()->argv();
    }
    CommandLine::Reset();
  }
  void TearDown() override {
    // Init() refuses while an instance exists, so one left by the test has to go first.
    CommandLine::Reset();
    if (saved_) {
      std::vector<const char*> argv;
      // These pointers borrow from `saved_`, which stays unchanged until Init() has returned.
      for (const std::string& arg : *saved_) argv.push_back(arg.c_str());
      CommandLine::Init(static_cast<int>(argv.size()), argv.data());
    }
  }
  // Empty if the process had no command line before the test; TearDown() then leaves it without
  // one.
  std::optional<Strings> saved_;
};

TEST_F(CommandLineProcessTest, InitOnlyOnce) {
  EXPECT_FALSE(CommandLine::InitializedForCurrentProcess());
  const char* first[] = {"prog", "--first"};
  const char* second[] = {"prog", "--second"};
  EXPECT_TRUE(CommandLine::Init(2, first));
  // The refused call leaves the first command line in place.
  EXPECT_FALSE(CommandLine::Init(2, second));
  EXPECT_TRUE(CommandLine::ForCurrentProcess()->HasSwitch("first"));
  EXPECT_FALSE(CommandLine::ForCurrentProcess()->HasSwitch("second"));

  // The change is made to the shared instance itself, so the next ForCurrentProcess() call sees
  // it.
  CommandLine::ForCurrentProcess()->AppendSwitch("added");
  EXPECT_TRUE(CommandLine::ForCurrentProcess()->HasSwitch("added"));

  CommandLine::Reset();
  EXPECT_TRUE(CommandLine::Init(2, second));
  EXPECT_TRUE(CommandLine::ForCurrentProcess()->HasSwitch("second"));
}

TEST_F(CommandLineProcessTest, UseBeforeInitIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SetUp() has reset the instance, so there is nothing to return here.
  EXPECT_DEATH(CommandLine::ForCurrentProcess(), "Init");
}

}  // namespace
}  // namespace platform::base
