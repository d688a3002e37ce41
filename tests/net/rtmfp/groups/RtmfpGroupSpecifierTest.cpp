#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"

#include "net/rtmfp/RtmfpRandomSource.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>

using namespace net;

namespace {

std::string hexOf(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string hexOf(const std::string& bytes) { return hexOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

// python3's hashlib, run over the text: once, or over its own digest when `twice`.
std::string pythonSha256(const std::string& text, bool twice)
{
    std::string command = "python3 -c \"import hashlib,sys; d=hashlib.sha256(sys.argv[1].encode()).digest(); ";
    command += twice ? "d=hashlib.sha256(d).digest(); " : "";
    command += "print(d.hex())\" '" + text + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char line[80] = {};
    std::string answer = fgets(line, sizeof line, pipe) ? std::string(line, 64) : std::string();
    pclose(pipe);
    return answer;
}

// Option bytes in hexadecimal: length, type, value.
std::string option(unsigned type, const std::string& valueHex = "")
{
    char head[8];
    std::snprintf(head, sizeof head, "%02x%02x", static_cast<unsigned>(1 + valueHex.size() / 2), type);
    return head + valueHex;
}

// Salt then SHA-256(salt, password), as a password option carries them (libcrypto's digest).
std::string saltedHash(const std::string& salt, const std::string& password)
{
    std::string both = salt + password;
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(both.data()), both.size(), digest);
    return hexOf(salt) + hexOf(digest, sizeof digest);
}

} // namespace

TEST(RtmfpGroupSpecifierTest, ReadsOptionsAndRefusesMalformedTexts)
{
    RtmfpGroupSpecifier spec;
    ASSERT_TRUE(spec.read("G:0100"));
    EXPECT_TRUE(spec.routing);
    EXPECT_FALSE(spec.multicast || spec.posting || spec.objectReplication);
    EXPECT_EQ(spec.proper, "G:0100") << "no split: the whole text";
    EXPECT_EQ(spec.version, 1u);

    // Flags after the split mean nothing; an authorization there is read.
    ASSERT_TRUE(spec.read("G:" + option(1) + option(2) + "00" + option(3) + option(21, "aa")));
    EXPECT_TRUE(spec.multicast && spec.objectReplication);
    EXPECT_FALSE(spec.posting);
    EXPECT_TRUE(spec.publishAuthorization.present);

    const char* refused[] = {
        "0100",     // no prefix
        "G:010",    // odd digit count
        "G:01zz",   // not hexadecimal
        "G:05",     // a length past the end
        "G:0301aa", // the same, inside an option
        "G:027f03", // version 3
        "G:1005" "00112233445566778899aabbccddeeff", // a password value shorter than 32 bytes
    };
    for (const char* text : refused)
        EXPECT_FALSE(spec.read(text)) << text;
    EXPECT_TRUE(spec.read("G:")) << "no options at all";

    struct Mode {
        const char* text;
        int mode;
    } modes[] = {
        {"G:0100", 1}, {"G:010d00", 2}, {"G:010000010d", 1}, {"G:05", 0}, {"X:0100", 0}, {"G:010", 0},
        {"G:01000005", 1}, // unreadable only after the split
    };
    for (const Mode& m : modes)
        EXPECT_EQ(groupspecMode(m.text), m.mode) << m.text;
}

TEST(RtmfpGroupSpecifierTest, GroupIdIsTheDigestOfTheTextUpToTheSplit)
{
    std::string proper = "G:" + option(0) + option(3) + option(14, "1234abcd");
    RtmfpGroupSpecifier a, b;
    ASSERT_TRUE(a.read(proper + "00" + option(23, hexOf("secret"))));
    ASSERT_TRUE(b.read(proper + "00" + option(11, std::string(64, 'e'))));
    EXPECT_EQ(a.proper, proper);
    EXPECT_EQ(a.groupIdText(), pythonSha256(proper, false));
    EXPECT_EQ(a.groupIdText(), b.groupIdText());
    EXPECT_EQ(b.bootstrapPeers.size(), 1u);

    // Version 2 names the group by the digest of that digest; the unique tag still counts.
    std::string versioned = proper + option(127, "02");
    ASSERT_TRUE(a.read(versioned));
    EXPECT_EQ(a.version, 2u);
    EXPECT_EQ(a.groupIdText(), pythonSha256(versioned, true));
    EXPECT_NE(a.groupIdText(), pythonSha256(versioned, false));
}

TEST(RtmfpGroupSpecifierTest, MulticastAddressesNeedAPortFrom1024AndAKnownLength)
{
    RtmfpGroupSpecifier spec;
    EXPECT_FALSE(spec.read("G:" + option(1) + option(10, "e00000010050"))) << "port 80";
    EXPECT_FALSE(spec.read("G:" + option(1) + option(10, "e0000001040000"))) << "7 bytes";
    ASSERT_TRUE(spec.read("G:" + option(1) + "00" + option(10, "e00000010400")));
    ASSERT_EQ(spec.multicastAddresses.size(), 1u);

    std::string group6 = "ff0e0000000000000000000000000001";
    std::string source6 = "20010db8000000000000000000000005";
    struct Case {
        std::string hex;
        uint8_t family;
        uint16_t port;
        bool source;
    } cases[] = {
        {"e00000010400", RtmfpSocketAddress::FamilyIPv4, 1024, false},
        {"e8010203ffff0a000001", RtmfpSocketAddress::FamilyIPv4, 65535, true},
        {group6 + "1f40", RtmfpSocketAddress::FamilyIPv6, 8000, false},
        {group6 + "1f40" + source6, RtmfpSocketAddress::FamilyIPv6, 8000, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < c.hex.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(c.hex.substr(i, 2), nullptr, 16)));
        RtmfpMulticastAddress record;
        ASSERT_TRUE(record.decode(bytes.data(), bytes.size())) << c.hex;
        EXPECT_EQ(record.address.family(), c.family);
        EXPECT_EQ(record.address.port(), c.port);
        EXPECT_EQ(record.hasSource(), c.source);
        uint8_t again[RtmfpMulticastAddress::EncodedMaxBytes];
        ASSERT_EQ(record.encode(again), bytes.size());
        EXPECT_EQ(hexOf(again, bytes.size()), c.hex);
    }

    // Ordering: by address, then an absent source before a present one.
    RtmfpMulticastAddress plain, sourced, other;
    const uint8_t p[] = {0xe0, 0, 0, 1, 0x04, 0x00};
    const uint8_t s[] = {0xe0, 0, 0, 1, 0x04, 0x00, 10, 0, 0, 1};
    const uint8_t o[] = {0xe0, 0, 0, 2, 0x04, 0x00};
    ASSERT_TRUE(plain.decode(p, sizeof p) && sourced.decode(s, sizeof s) && other.decode(o, sizeof o));
    EXPECT_LT(RtmfpMulticastAddress::compare(plain, sourced), 0);
    EXPECT_LT(RtmfpMulticastAddress::compare(sourced, other), 0);
    EXPECT_EQ(RtmfpMulticastAddress::compare(sourced, sourced), 0);
}

TEST(RtmfpGroupSpecifierTest, PasswordsGrantPublishingAndPostingOnlyToTheirAuthorization)
{
    std::string publish = option(5, saltedHash("salt", "pw"));
    std::string post = option(7, saltedHash("", "letter"));
    struct Case {
        std::string text;
        bool mayPublish;
        bool mayPost;
    } cases[] = {
        {"G:" + option(1) + option(3), true, true},                          // no hashes
        {"G:" + option(3), false, true},                                     // no multicast
        {"G:" + option(1) + publish, false, false},                          // hash, no authorization
        {"G:" + option(1) + publish + "00" + option(21, hexOf("pw")), true, false},
        {"G:" + option(1) + publish + "00" + option(21, hexOf("pW")), false, false},
        {"G:" + option(1) + publish + "00" + option(21, hexOf("x")) + option(21, hexOf("pw")), true, false},
        {"G:" + option(3) + post + "00" + option(23, hexOf("letter")), false, true},
        // A hash after the split is not a password: posting stays open.
        {"G:" + option(3) + "00" + post, false, true},
    };
    for (const Case& c : cases) {
        RtmfpGroupSpecifier spec;
        ASSERT_TRUE(spec.read(c.text)) << c.text;
        EXPECT_EQ(spec.mayPublish(), c.mayPublish) << c.text;
        EXPECT_EQ(spec.mayPost(), c.mayPost) << c.text;
    }
}

TEST(RtmfpGroupSpecifierTest, PeerToPeerDisabledMakesEveryKeyTextUnique)
{
    RtmfpRandomSource random;
    RtmfpGroupSpecifier open, closed;
    ASSERT_TRUE(open.read("G:" + option(0)));
    ASSERT_TRUE(closed.read("G:" + option(0) + option(13)));
    std::string first, second, shared;
    ASSERT_TRUE(open.groupKeyText(&random, &shared));
    EXPECT_EQ(shared, open.proper);
    ASSERT_TRUE(closed.groupKeyText(&random, &first));
    ASSERT_TRUE(closed.groupKeyText(&random, &second));
    EXPECT_EQ(first.size(), closed.proper.size() + 64);
    EXPECT_EQ(first.compare(0, closed.proper.size(), closed.proper), 0);
    EXPECT_NE(first, second);
}
