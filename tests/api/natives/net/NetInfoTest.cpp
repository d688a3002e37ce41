#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

using NetInfoTest = NetClassesTest;

TEST_F(NetInfoTest, LocalConnectionAcceptsEverythingAndKeepsOnlyItsClient)
{
    vm::VMObject* connection = make(Block::ClassId::LocalConnection);
    EXPECT_EQ(get(connection, "client"), vm::kNullObjectAtom);
    EXPECT_EQ(getText(connection, "domain"), "null");
    listen(connection, {"status", "asyncError", "securityError"});
    vm::VMObject* client = make(Block::ClassId::LocalConnection);
    set(connection, "client", client->toAtom());
    EXPECT_EQ(get(connection, "client"), client->toAtom());
    invoke(connection, "connect", {str("_shared")});
    invoke(make(Block::ClassId::LocalConnection), "connect", {str("_shared")});
    invoke(connection, "send", {str("_shared"), str("hello"), integer(1), integer(2)});
    invoke(connection, "allowDomain", {str("*")});
    invoke(connection, "close");
    set(connection, "isPerUser", vm::kTrueAtom);
    EXPECT_EQ(get(connection, "isPerUser"), vm::kFalseAtom);
    EXPECT_EQ(get(classObject(Block::ClassId::LocalConnection), "isSupported"), vm::kFalseAtom);
    EXPECT_TRUE(seen.empty());
}

TEST_F(NetInfoTest, NetworkInfoCannotBeMade)
{
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetworkInfo); }).find("2012"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(get(classObject(Block::ClassId::NetworkInfo), "networkInfo"), vm::kNullObjectAtom);
    EXPECT_EQ(get(classObject(Block::ClassId::NetworkInfo), "isSupported"), vm::kFalseAtom);
}

TEST_F(NetInfoTest, ALookupFailsDuringTheCall)
{
    vm::VMObject* resolver = make(Block::ClassId::DNSResolver);
    listen(resolver, {"error"}, [&](vm::VMObject* event) { return getText(event, "errorID"); });
    invoke(resolver, "lookup", {str("example.com"), classObject(Block::ClassId::ARecord)->toAtom()});
    EXPECT_EQ(seen, (std::vector<std::string> {"error:2014"}));
}

TEST_F(NetInfoTest, ValueHoldersStartWithTheirInitialValues)
{
    vm::VMObject* address = make(Block::ClassId::InterfaceAddress);
    EXPECT_EQ(getText(address, "prefixLength"), "-1");
    EXPECT_EQ(getText(address, "ipVersion"), "IPv4");
    vm::VMObject* networkInterface = make(Block::ClassId::NetworkInterface);
    EXPECT_EQ(getText(networkInterface, "mtu"), "-1");
    EXPECT_EQ(get(networkInterface, "addresses"), vm::kNullObjectAtom);
    vm::VMObject* record = make(Block::ClassId::SRVRecord);
    set(record, "port", integer(-70000));
    EXPECT_EQ(getText(record, "port"), "-70000");
    EXPECT_EQ(getText(record, "name"), "");
}

} // namespace
} // namespace api::testing
