#include "net/security/IpAddress.h"
#include "net/security/UrlResolution.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct Classified {
    const char* text;
    int32_t kind;
    const char* host;
    const char* path;
    int32_t port;
};

TEST(UrlResolutionTest, ClassifiesSchemesHostsPortsAndPaths)
{
    const Classified cases[] = {
        {"HTTPS://Site.test/a", UrlResolution::network, "Site.test", "/a", 443},
        {"http://site.test:8080/x?y#z", UrlResolution::network, "site.test", "/x?y#z", 8080},
        {"ftp://files.test/a", UrlResolution::ftp, "files.test", "/a", 80},
        {"rtmp://server/app", UrlResolution::rtmp, "server", "/app", -1},
        {"rtmpe://server/app", UrlResolution::file, "", "rtmpe://server/app", 80},
        {"app:/main.swf", UrlResolution::app, "", "main.swf", -1},
        {"app:///main.swf", UrlResolution::app, "", "main.swf", -1},
        {"app://localhost/main.swf", UrlResolution::app, "", "main.swf", -1},
        {"app://other/main.swf", UrlResolution::app, "", "other/main.swf", -1},
        {"app-storage:/data/x", UrlResolution::appStorage, "", "data/x", -1},
        {"ad://h/x", UrlResolution::ad, "h", "/x", -1},
        {"file:///var/mobile/a.swf", UrlResolution::file, "", "var:mobile:a.swf", 80},
        {"file:///C|/dir/x%20y", UrlResolution::file, "", "C::dir:x y", 80},
        {"file://\\\\files.example\\share\\x", UrlResolution::fileShare, "files.example", "\\share\\x", 80},
        {"file://\\\\10.0.0.5\\share\\x", UrlResolution::file, "", "\\\\10.0.0.5\\share\\x", 80},
        {"blob:https%3a//h/x", UrlResolution::network, "h", "/x", 443},
        {"https%3a//h/x", UrlResolution::file, "", "https%3a//h/x", 80},
        {"jar:feed:http://h/x", UrlResolution::network, "h", "/x", 80},
        {"mailto:someone", UrlResolution::file, "", "mailto:someone", 80},
        {"  http://h/x", UrlResolution::network, "h", "/x", 80},
    };
    for (const Classified& item : cases) {
        UrlResolution url;
        url.set(item.text);
        EXPECT_EQ(url.kind, item.kind) << item.text;
        EXPECT_EQ(url.host, item.host) << item.text;
        EXPECT_EQ(url.path, item.path) << item.text;
        EXPECT_EQ(url.port, item.port) << item.text;
    }
}

TEST(UrlResolutionTest, UserInformationNeverNamesTheHost)
{
    UrlResolution url;
    url.set("http://u:p@h.test:8080/");
    EXPECT_EQ(url.authorityHost, "h.test");
    EXPECT_EQ(url.authorityPort, 8080);
    EXPECT_EQ(url.host, "u");
    EXPECT_EQ(url.port, 0);
    EXPECT_EQ(url.hostPort(), 8080);
    for (auto [text, port] : {std::pair{"https://u:443@h.test/", 443}, {"http://u:1@h.test/", 80}, {"blob:https%3a//h/x", 443},
                              {"ftp://u@h.test:21/", 21}, {"rtmp://h.test/app", -1}}) {
        url.set(text);
        EXPECT_EQ(url.hostPort(), port) << text;
    }

    url.set("http://trusted.example@attacker.example/");
    EXPECT_EQ(url.hostName(), "attacker.example");
    // An '@' after the path or in the query is no user information.
    url.set("http://h.test/a@b.test");
    EXPECT_EQ(url.hostName(), "h.test");
    url.set("http://h.test?x@b.test/");
    EXPECT_NE(url.hostName(), "b.test");
}

TEST(UrlResolutionTest, PortsBeyondTheRangeInvalidateTheUrl)
{
    UrlResolution url;
    url.set("http://h.test:65535/");
    EXPECT_EQ(url.port, 65535);
    for (const char* text : {"http://h.test:65536/", "http://h.test:4294967377/", "http://u@h.test:99999999999999/",
                             "http://10.0.0.1:70000/"}) {
        url.set(text);
        EXPECT_TRUE(url.url.empty()) << text;
        EXPECT_EQ(url.kind, UrlResolution::file) << text;
    }
}

TEST(UrlResolutionTest, NormalisesLiteralIpHosts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://010.001.002.003/", "http://10.1.2.3/"},
        {"HTTP://[::1]:81/", "http://[::1]:81/"},
        {"https://[2001:DB8::1]/x", "https://[2001:db8:0:0:0:0:0:1]/x"},
        {"xmlsocket://127.000.0.1:843", "xmlsocket://127.0.0.1:843"},
        {"http://Site.test/", "http://Site.test/"},
        {"http://::1/", "http://::1/"},
    };
    for (auto [text, expected] : cases) {
        UrlResolution url;
        url.set(text);
        EXPECT_EQ(url.url, expected) << text;
    }
}

TEST(UrlResolutionTest, ResolvesRelativeTexts)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"http://h/dir/a.swf?q", "b.swf", "http://h/dir/b.swf"},
        {"http://h/a/b.swf", "../../../x", "http://h/x"},
        {"http://h", "/x", "http://h/x"},
        {"https://h/", "//cdn/x", "https://cdn/x"},
        {"http://h/a/b", "c/./d", "http://h/a/c/./d"},
        {"http://h/a/b", "ftp://o/x", "ftp://o/x"},
        {"file:///dir/a.swf", "b.swf", "file:///dir/b.swf"},
        {"app:/dir/main.swf", "data/manifest.xml", "app:/dir/data/manifest.xml"},
        {"app:/main.swf", "manifest.xml", "app:/manifest.xml"},
        {"app:/dir/a.swf", "/b.png", "app:/b.png"},
        {"app:/dir/a.swf", "../../b.png", "app:/b.png"},
    };
    for (const Case& item : cases) {
        UrlResolution base;
        base.set(item.base);
        UrlResolution url;
        url.set(item.relative, &base);
        EXPECT_EQ(url.url, item.expected) << item.base << " + " << item.relative;
    }
    UrlResolution remote;
    remote.set("http://h/a.swf");
    UrlResolution unknown;
    unknown.set("mailto:x", &remote);
    EXPECT_EQ(unknown.kind, UrlResolution::network);
}

TEST(UrlResolutionTest, IpAddressesParseAndPrint)
{
    const std::pair<const char*, const char*> good[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"::", "[::]"},
        {"::1", "[::1]"},
        {"::ffff:1.2.3.4", "[::ffff:1.2.3.4]"},
        {"::1.2.3.4", "[::1.2.3.4]"},
        {"2001:db8::1", "[2001:db8:0:0:0:0:0:1]"},
        {"1:2:3:4:5:6:7:8", "[1:2:3:4:5:6:7:8]"},
        {"1:2:3:4:5:6:1.2.3.4", "[1:2:3:4:5:6:102:304]"},
    };
    for (auto [text, printed] : good) {
        IpAddress address;
        ASSERT_TRUE(address.parse(text, false)) << text;
        EXPECT_EQ(address.toString(), printed);
    }
    for (const char* text : {"1.2.3.4x", "1.2.3", "256.1.1.1", "::1.2.3.4::", "1::2:3:4:5:6:7:8", "1.2.3.4::", "0x1.2.3.4",
                             ":1::", "1:::2", "12345::", "1:2:3:4:5:6:7:8:9", "[::1]", ""}) {
        IpAddress address;
        EXPECT_FALSE(address.parse(text, false)) << text;
        EXPECT_EQ(address.family, IpAddress::none);
    }
    IpAddress address;
    EXPECT_TRUE(address.parse("[fe80::1]", true));
    EXPECT_TRUE(address.isPrivate() && address.isLinkLocal());
    EXPECT_FALSE(address.parse("fe80::1", true));
    struct Range {
        const char* text;
        bool privateRange;
        bool loopback;
    } ranges[] = {{"10.1.1.1", true, false},  {"172.31.0.1", true, false}, {"172.32.0.1", false, false},
                  {"192.168.3.4", true, false}, {"127.0.0.1", false, true}, {"127.0.0.2", false, false},
                  {"fec0::1", true, false},    {"::1", false, true},        {"2001:db8::1", false, false}};
    for (const Range& range : ranges) {
        ASSERT_TRUE(address.parse(range.text, false));
        EXPECT_EQ(address.isPrivate(), range.privateRange) << range.text;
        EXPECT_EQ(address.isLoopback(), range.loopback) << range.text;
    }
}

TEST(UrlResolutionTest, ParentSegmentsAndComparisonKeys)
{
    struct Case {
        const char* path;
        bool strict;
        bool lenient;
    } cases[] = {
        {"a/b/c", false, false},
        {"a/../b", true, true},
        {"a/b/../c", true, false},
        {"a/%2e%2E/b", true, true},
        {"a%2f..%5cb", true, true},
        {"a/%u002e./b", true, true},
        {"a/%c0%ae%c0%ae/b", true, true},
        {"a/\xC0\xAE\xC0\xAE/b", true, true},
        {"a/.../b", false, false},
        {"a/x?/../../", false, true},
        {"..", true, true},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(climbsAboveRoot(item.path, true), item.strict) << item.path;
        EXPECT_EQ(climbsAboveRoot(item.path, false), item.lenient) << item.path;
    }
    const std::pair<const char*, const char*> keys[] = {
        {"HTTP://H.test//a%2F%2fb?q#f", "http://H.test/a/b"},
        {"file:////Share\\x", "file:////Share/x"},
        {"C:\\dir\\\\x", "C:\\dir\\x"},
        {"\\\\server\\\\x", "\\\\server\\x"},
    };
    for (auto [text, key] : keys) {
        std::string out;
        EXPECT_TRUE(urlComparisonKey(text, out));
        EXPECT_EQ(out, key) << text;
    }
}

TEST(UrlResolutionTest, PathAndTextHelpers)
{
    EXPECT_EQ(pathToFileUrl("/var/mobile/a b.swf", true, false), "file:///var/mobile/a b.swf");
    EXPECT_EQ(pathToFileUrl("C:\\a b?x=1", false, true), "file:///C/%5Ca%20b?x=1");
    EXPECT_EQ(pathToFileUrl("http://h/x", false, false), "http://h/x");
    UrlResolution local;
    local.setFromPath("C:\\dir\\a.swf", false, false);
    EXPECT_EQ(local.path, "C:\\dir\\a.swf");
    EXPECT_EQ(stripDefaultPort("http://h:80/x"), "http://h/x");
    EXPECT_EQ(stripDefaultPort("https://h:443/x"), "https://h/x");
    EXPECT_EQ(stripDefaultPort("http://h:8080/x"), "http://h:8080/x");
    const std::pair<const char*, const char*> bare[] = {
        {"site.test", "http://site.test"}, {"2001:db8::1", "2001:db8::1"}, {"[::1]", "http://[::1]"}, {"010.0.0.1", "http://10.0.0.1"}};
    for (auto [text, expected] : bare) {
        std::string domain = text;
        bareDomainToUrl(domain);
        EXPECT_EQ(domain, expected);
    }
    EXPECT_EQ(trimAndEscapeSpaces(" \ta b\r\n"), "a%20b");
    EXPECT_TRUE(hasNonAsciiBeforeQuery("h\xC3\xA9?"));
    EXPECT_FALSE(hasNonAsciiBeforeQuery("h?\xC3\xA9"));
    std::string native;
    EXPECT_TRUE(urlToNativePath("file://host/a%20b/", native, false, true));
    EXPECT_EQ(native, "/a b");
    EXPECT_FALSE(urlToNativePath("", native, false, true));
    UrlResolution root;
    UrlResolution url;
    url.set("http://h.test:81/a/b?c");
    ASSERT_TRUE(url.rootUrl(root));
    EXPECT_EQ(root.url, "http://h.test:81/");
}

} // namespace
} // namespace net
