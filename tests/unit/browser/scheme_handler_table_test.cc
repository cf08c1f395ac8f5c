// The scheme handler table: first registrations stay, schemes are matched
// lower-cased, the registered and intercepted maps are independent.
#include "browser/net/scheme_handler_table.h"

#include <gtest/gtest.h>

namespace brivanel {
namespace {

// A handler that records which one answered.
ProtocolHandler Handler(int id, int* answered) {
  // Writes its id and never touches the answer callback, which is why the tests can pass an empty
  // one. The pointer is raw, so the int must outlive the table's use of the handler.
  return platform::base::BindRepeating(
      [](int id, int* answered, const platform::net::ResourceRequest&, ProtocolAnswerCallback) { *answered = id; },
      id, answered);
}


// Every entry point lower-cases the scheme it is given, so "APP" collides with "app" and "MYAPP"
// removes what "MyApp" registered.
TEST(SchemeHandlerTableTest, TheFirstRegistrationServesAndSchemesAreLowerCased) {
  SchemeHandlerTable table;
  int answered = 0;
  EXPECT_TRUE(table.RegisterProtocol(HandlerKind::kString, "app", Handler(1, &answered)));
  // A different handler kind does not make room for a second registration; handler 1 and its kind
  // stay, as the next lines show.
  EXPECT_FALSE(table.RegisterProtocol(HandlerKind::kBuffer, "APP", Handler(2, &answered)));
  table.GetRegistered("app")->handler.Run(platform::net::ResourceRequest{}, ProtocolAnswerCallback());
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(table.GetRegistered("app")->kind, HandlerKind::kString);

  // Registered in upper case, it serves the lower-case scheme URLs carry.
  EXPECT_TRUE(table.RegisterProtocol(HandlerKind::kFile, "MyApp", Handler(3, &answered)));
  EXPECT_TRUE(table.IsProtocolRegistered("myapp"));
  table.GetRegistered("myapp")->handler.Run(platform::net::ResourceRequest{}, ProtocolAnswerCallback());
  EXPECT_EQ(answered, 3);
  // The stored keys themselves are lower-case, not just the lookups.
  EXPECT_EQ(table.registered().begin()->first, "app");
  EXPECT_EQ(std::next(table.registered().begin())->first, "myapp");

  EXPECT_TRUE(table.UnregisterProtocol("MYAPP"));
  // The entry is already gone, so a second removal reports false.
  EXPECT_FALSE(table.UnregisterProtocol("myapp"));
  EXPECT_FALSE(table.IsProtocolRegistered("myapp"));
  EXPECT_FALSE(table.GetRegistered("myapp"));
}

// One scheme can be in both maps at once, each with its own handler. Taking it out of the
// intercepted map leaves the registration in place, and within that map the first handler stays,
// as it does for registrations.
TEST(SchemeHandlerTableTest, RegisteredAndInterceptedAreIndependent) {
  SchemeHandlerTable table;
  int answered = 0;
  EXPECT_TRUE(table.RegisterProtocol(HandlerKind::kString, "https", Handler(1, &answered)));
  EXPECT_TRUE(table.InterceptProtocol(HandlerKind::kStream, "HTTPS", Handler(2, &answered)));
  EXPECT_FALSE(table.InterceptProtocol(HandlerKind::kStream, "https", Handler(3, &answered)));
  EXPECT_TRUE(table.IsProtocolIntercepted("https"));
  table.GetIntercepted("https")->handler.Run(platform::net::ResourceRequest{}, ProtocolAnswerCallback());
  // Handler 2 answers: neither the registered handler 1 nor the refused handler 3 took its place.
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(table.intercepted().count("https"), 1u);
  EXPECT_TRUE(table.UninterceptProtocol("https"));
  EXPECT_TRUE(table.IsProtocolRegistered("https"));
  EXPECT_FALSE(table.UninterceptProtocol("https"));
}

}  // namespace
}  // namespace brivanel
