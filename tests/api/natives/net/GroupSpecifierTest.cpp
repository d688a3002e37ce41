// Expected texts were made with python3's hashlib, ipaddress and struct, e.g.
// ipaddress.IPv6Address('ff0e::1').packed.hex() + struct.pack('>H', 30000).hex().

#include "tests/api/natives/net/NetClassesFixture.h"

#include "api/natives/net/GroupspecEncoding.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Encoding = GroupspecEncoding;

TEST(GroupspecEncodingTest, NumbersAndOptions)
{
    const struct {
        uint32_t value;
        const char* hex;
    } kNumbers[] = {{0, "00"}, {5, "05"}, {127, "7f"}, {128, "8100"}, {300, "822c"}, {0x7fffffff, "87ffffff7f"}};
    for (const auto& number : kNumbers)
        EXPECT_EQ(Encoding::vlu(number.value), number.hex) << number.value;
    EXPECT_EQ(Encoding::option(0x00, ""), "0100");
    EXPECT_EQ(Encoding::option(0x0e, "61"), "020e61");
    std::string out;
    EXPECT_FALSE(Encoding::hexByte(256, out));
}

TEST(GroupspecEncodingTest, AddressFaults)
{
    const Encoding::Port none;
    const Encoding::Port port {true, true, 30000};
    const struct {
        const char* address;
        Encoding::Port port;
        Encoding::Fault fault;
    } kCases[] = {
        {"ff0e::1::2", port, Encoding::Fault::kRange},        // two "::"
        {"[ff0e::12345]", port, Encoding::Fault::kRange},     // a group above 0xffff
        {"1:2:3:4:5:6:7:8:9", port, Encoding::Fault::kRange}, // more than 16 bytes
        {"ff0e::1", none, Encoding::Fault::kArgument},        // no port anywhere
        {"[ff0e::1]:30000", port, Encoding::Fault::kArgument}, // the port twice
        {"ff0e", port, Encoding::Fault::kArgument},           // no colon
        {"", port, Encoding::Fault::kArgument},
        {"1.2.3.4::", port, Encoding::Fault::kArgument},      // IPv4 before any colon
        {"[ff0e::1]:70000", none, Encoding::Fault::kRange},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Encoding::ipv6(c.address, c.port).fault, c.fault) << c.address;
    EXPECT_EQ(Encoding::ipv4("225.256.0.1", port).fault, Encoding::Fault::kRange);
    const Encoding::Result invalid = Encoding::ipv4("no address", port);
    EXPECT_EQ(invalid.fault, Encoding::Fault::kArgument);
    EXPECT_STREQ(invalid.message, "Invalid address");
}

TEST(GroupspecEncodingTest, MulticastAddresses)
{
    const Encoding::Port none;
    const Encoding::Port port {true, true, 30000};
    EXPECT_EQ(Encoding::multicastAddress("225.225.0.1:30000", none, nullptr).hex, "070ae1e100017530");
    EXPECT_EQ(Encoding::multicastAddress("225.225.0.1", port, nullptr).hex, "070ae1e100017530");
    EXPECT_EQ(Encoding::multicastAddress("[225.225.0.1]:30000", none, nullptr).hex, "070ae1e100017530");
    EXPECT_EQ(Encoding::multicastAddress("[ff0e::1]:30000", none, nullptr).hex, "130aff0e" + std::string(24, '0') + "00017530");
    const std::string source = "2001:db8::5";
    EXPECT_EQ(Encoding::multicastAddress("ff0e::1", port, &source).hex,
              "230aff0e0000000000000000000000000001753020010db8000000000000000000000005");
    EXPECT_EQ(Encoding::multicastAddress("[::ffff:10.0.0.1]:1935", none, nullptr).hex, "130a00000000000000000000ffff0a000001078f");
}

TEST(GroupspecEncodingTest, SaltedDigestIsSaltThenDigestOfSaltAndPassword)
{
    const std::string salt = "NaCl";
    EXPECT_EQ(Encoding::saltedSha256(&salt, "secret"), "4e61436c1ae64ea46f1b1656b372cb1fc25e17402040909e093a7640a11f2039b073a3d5");
    EXPECT_EQ(Encoding::saltedSha256(nullptr, "secret"), "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b");
    EXPECT_EQ(Encoding::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(GroupspecEncodingTest, MessagesLeaveOutClearTextPasswords)
{
    const struct {
        const char* specifier;
        const char* shown;
    } kCases[] = {
        {"G:027f02020e61000417616263", "G:027f02020e6100"},
        {"G:020e6100020baa0415616263", "G:020e6100020baa"},
        {"G:21072bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b020e6100",
         "G:21072bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b020e6100"},
        {"G:0417", "G:"},
        {"not a specifier", "no"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Encoding::withoutAuthorizations(c.specifier), c.shown) << c.specifier;
}

class GroupSpecifierTest : public NetClassesTest {
protected:
    vm::VMObject* specifier(const char* name) { return make(Block::ClassId::GroupSpecifier, {str(name)}); }
    vm::VMObject* specifierClass() { return classObject(Block::ClassId::GroupSpecifier); }
};

TEST_F(GroupSpecifierTest, ANameAloneGivesVersionNameAndTerminator)
{
    vm::VMObject* groupspec = specifier("a");
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f02020e6100");
    EXPECT_EQ(invokeText(groupspec, "groupspecWithoutAuthorizations"), "G:027f02020e6100");
    // Version 1 writes no version option; it is the floor of the setting.
    set(groupspec, "minGroupspecVersion", integer(-3));
    EXPECT_EQ(textOf(get(groupspec, "minGroupspecVersion")), "1");
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:020e6100");
    EXPECT_EQ(textOf(get(specifierClass(), "maxSupportedGroupspecVersion")), "2");
}

TEST_F(GroupSpecifierTest, ContentBeforeVersion18StartsAtVersion1)
{
    // The movie's header: signature, version 17, a declared length.
    const uint8_t header[] = {'F', 'W', 'S', 17, 100, 0, 0, 0};
    movie.parseData(header, int32_t(sizeof header), nullptr, false);
    ASSERT_EQ(movie.swfVersion(), 17);
    vm::VMObject* groupspec = specifier("a");
    EXPECT_EQ(textOf(get(groupspec, "minGroupspecVersion")), "1");
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:020e6100");
}

TEST_F(GroupSpecifierTest, CapabilitiesComeBeforeTheNameAndAddressesAfterTheTerminator)
{
    vm::VMObject* groupspec = specifier("a");
    set(groupspec, "postingEnabled", vm::kTrueAtom);
    set(groupspec, "routingEnabled", vm::kTrueAtom);
    EXPECT_EQ(get(groupspec, "routingEnabled"), vm::kTrueAtom);
    EXPECT_EQ(get(groupspec, "multicastEnabled"), vm::kFalseAtom);
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f0201000103020e6100");
    invoke(groupspec, "addIPMulticastAddress", {str("225.225.0.1:30000")});
    invoke(groupspec, "addBootstrapPeer", {str("aa")});
    invoke(groupspec, "addBootstrapPeer", {str("bb")});
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f0201000103020e6100070ae1e100017530020baa020bbb");
    set(groupspec, "routingEnabled", vm::kFalseAtom);
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f020103020e6100070ae1e100017530020baa020bbb");
}

TEST_F(GroupSpecifierTest, PasswordsHashBeforeTheTerminatorAndAppearInClearOnlyInAuthorizations)
{
    vm::VMObject* groupspec = specifier("a");
    invoke(groupspec, "setPostingPassword", {str("secret")});
    const std::string hash = "21072bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b";
    EXPECT_EQ(invokeText(groupspec, "groupspecWithoutAuthorizations"), "G:027f02" + hash + "020e6100");
    EXPECT_EQ(invokeText(groupspec, "authorizations"), "0717736563726574");
    EXPECT_EQ(invokeText(groupspec, "groupspecWithAuthorizations"), "G:027f02" + hash + "020e6100" + "0717736563726574");
    invoke(groupspec, "setPostingPassword", {str("secret"), str("NaCl")});
    EXPECT_EQ(invokeText(groupspec, "groupspecWithoutAuthorizations"),
              "G:027f02" "25074e61436c1ae64ea46f1b1656b372cb1fc25e17402040909e093a7640a11f2039b073a3d5" "020e6100");
    invoke(groupspec, "setPostingPassword", {vm::kNullStringAtom});
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f02020e6100");
}

TEST_F(GroupSpecifierTest, AddressesPortsAndStaticEncoders)
{
    vm::VMObject* groupspec = specifier("a");
    invoke(groupspec, "addIPMulticastAddress", {str("225.225.0.1"), integer(30000)});
    invoke(groupspec, "addIPMulticastAddress", {str("[ff0e::1]"), str("30000")});
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f02020e6100070ae1e100017530130aff0e" + std::string(24, '0') + "00017530");
    vm::VMObject* type = specifierClass();
    EXPECT_EQ(invokeText(type, "encodeIPMulticastAddressSpec", {str("[ff0e::1]:30000")}),
              "130aff0e" + std::string(24, '0') + "00017530");
    EXPECT_EQ(invokeText(type, "encodePostingAuthorization", {str("secret")}), "0717736563726574");
    EXPECT_EQ(invokeText(type, "encodePublishAuthorization", {str("secret")}), "0715736563726574");
    EXPECT_EQ(invokeText(type, "encodeBootstrapPeerIDSpec", {str("abcd")}), "030babcd");
}

TEST_F(GroupSpecifierTest, ErrorsOfNamesAndAddresses)
{
    EXPECT_NE(errorOf([&] { specifier(""); }).find("Name can not be empty"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    vm::VMObject* groupspec = specifier("a");
    errorOf([&] { invoke(groupspec, "addIPMulticastAddress", {str("ff0e::1::2"), integer(1)}); });
    // Not IPv6, so read as IPv4, which finds no address.
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_NE(errorOf([&] { invoke(groupspec, "addIPMulticastAddress", {str("225.256.0.1:30000")}); }), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
    EXPECT_EQ(invokeText(groupspec, "toString"), "G:027f02020e6100");
}

TEST_F(GroupSpecifierTest, MakeUniqueAppendsARandomNameOption)
{
    vm::VMObject* groupspec = specifier("a");
    invoke(groupspec, "makeUnique");
    const std::string first = invokeText(groupspec, "toString");
    ASSERT_EQ(first.size(), std::string("G:027f02020e61").size() + 68 + 2);
    EXPECT_EQ(first.substr(14, 4), "210e");
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    invoke(groupspec, "makeUnique");
    EXPECT_NE(invokeText(groupspec, "toString"), first);
    EXPECT_EQ(invokeText(groupspec, "toString").size(), first.size());
}

} // namespace
} // namespace api::testing
