// The resolver's rules and the names it refuses before any lookup.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/service/host_resolver.h"

namespace platform::net::service {
namespace {

TEST(HostRulesTest, MapEntriesExactAndBySuffix) {
  // Find returns a pointer that is null when no rule covers the host.
  HostRules rules;
  // The verb matches in either case, and a comma separates entries with or without a space. The
  // entries for bad.test and x must give no rule: one has an address that does not parse, the
  // other a different verb.
  rules.AddRules("MAP a.test 127.0.0.2, map *.b.test 127.0.0.3,MAP c.test ::1, MAP bad.test nope, "
                 "RULE x 1.2.3.4, MAP too many words here");
  // An empty address means no match. The pattern *.b.test covers x.b.test and y.x.b.test but not
  // b.test itself, and a.test must not match the tail of aa.test.
  const std::pair<std::string, std::string> cases[] = {
      {"a.test", "127.0.0.2"}, {"x.b.test", "127.0.0.3"}, {"y.x.b.test", "127.0.0.3"},
      {"b.test", ""},          {"c.test", "::1"},         {"bad.test", ""},
      {"x", ""},               {"aa.test", ""},
  };
  for (const auto& [host, address] : cases) {
    const IPAddress* found = rules.Find(host);
    EXPECT_EQ(found ? found->ToString() : std::string(), address) << host;
  }
}

TEST(HostRulesTest, NamesRefusedBeforeAnyLookup) {
  // The name with a NUL needs its length of 3 spelled out, since a plain literal would end at the
  // NUL and test "a". Lengths 253 and 254 sit on either side of the limit.
  const std::pair<std::string, bool> cases[] = {
      {"example.test", true},          {"", false},
      {"a b", false},                  {std::string("a\0b", 3), false},
      {"tab\there", false},            {"line\nfeed", false},
      {std::string(253, 'a'), true},   {std::string(254, 'a'), false},
      {"\x7f", false},
  };
  for (const auto& [host, ok] : cases) EXPECT_EQ(IsResolvableHostName(host), ok) << host.size();
}

}  // namespace
}  // namespace platform::net::service
