#include "player/core/NetworkServices.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(NetworkText, UrlsHeadersAndAddressLiterals)
{
    struct Case
    {
        const char* text;
        const char* base;
        const char* url;
        int32_t kind;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        {"HTTPS://Site.test/a", nullptr, "HTTPS://Site.test/a", UrlResolution::network, "Site.test", 443},
        {"http://h.test:8080/x?y", nullptr, "http://h.test:8080/x?y", UrlResolution::network, "h.test", 8080},
        {"ftp://h.test/x", nullptr, "ftp://h.test/x", UrlResolution::ftp, "h.test", 80},
        {"b.swf", "http://h/dir/a.swf?q", "http://h/dir/b.swf", UrlResolution::network, "h", 80},
        {"/x", "http://h", "http://h/x", UrlResolution::network, "h", 80},
        {"a.swf", "file:///games/room.swf", "file:///games/a.swf", UrlResolution::file, "", 80},
        {"mailto:someone", nullptr, "mailto:someone", UrlResolution::file, "", 80},
        {"app:/main.swf", nullptr, "app:/main.swf", UrlResolution::app, "", -1},
        {"logos/a.png", "app:/game.swf", "app:/logos/a.png", UrlResolution::app, "", -1},
        {"b.png", "app-storage:/saves/a.swf", "app-storage:/saves/b.png", UrlResolution::appStorage, "", -1},
        {"/b.png", "app:/dir/a.swf", "app:/b.png", UrlResolution::app, "", -1},
    };
    for (const Case& item : cases) {
        UrlResolution base;
        if (item.base)
            resolveUrlText(item.base, nullptr, base);
        UrlResolution resolved;
        resolveUrlText(item.text, item.base ? &base : nullptr, resolved);
        EXPECT_EQ(resolved.url, item.url) << item.text;
        EXPECT_EQ(resolved.kind, item.kind) << item.text;
        EXPECT_EQ(resolved.host, item.host) << item.text;
        EXPECT_EQ(resolved.port, item.port) << item.text;
    }
    std::string canonical;
    EXPECT_TRUE(canonicalIpLiteral("10.0.0.1", canonical));
    EXPECT_FALSE(canonicalIpLiteral("10.0.0.1x", canonical));
    EXPECT_FALSE(canonicalIpLiteral("256.0.0.1", canonical));
    EXPECT_TRUE(validHeaderText("A: 1\r\nB: 2"));
    EXPECT_FALSE(validHeaderText("A: 1\r\nnot a header"));
}

} // namespace
} // namespace player
