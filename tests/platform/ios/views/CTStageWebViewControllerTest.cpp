#include "platform/ios/views/CTStageWebViewController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace platform {
namespace {

// What Debian's idn2 makes of a host: its ToASCII, or the host itself when it refuses it.
std::string idn2(const std::string& host)
{
    const std::string command = "idn2 -- '" + host + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    const int status = pclose(pipe.release());
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return status == 0 && !out.empty() ? out : host;
}

TEST(CTStageWebViewControllerTest, SchemesAreClassifiedByTheirTable)
{
    const struct {
        const char* url;
        int32_t index;
    } urls[] = {{"http://a/", 0},  {"HTTPS://a/", 1},     {"file:///tmp/x", 2},      {"/tmp/x", 2},   {"data:,x", 3},
                {"javascript:1", 4}, {"about:blank", 5}, {"tel:+1", 6},             {"SMS:1", 7},    {"app:/x", 8},
                {"app-storage:/x", 9}, {"ftp://a/", 1000}, {"httpx://a", 1000},     {"no scheme", 1000},
                {"abcdefghijklmnopqrstuvwxyzabcdefg:x", 1000}};
    for (const auto& url : urls)
        EXPECT_EQ(CTStageWebViewController::classifyUrl(url.url), url.index) << url.url;
}

TEST(CTStageWebViewControllerTest, EscapingForLoadingConvertsHostsAsIdn2DoesAndEscapesTheTail)
{
    // RFC 3492's samples, as the labels of hosts (lower case, where IDNA2008 maps none).
    const char* const labels[] = {"ليهمابتكلموشعربي؟", "他们为什么不说中文", "他們爲什麽不說中文", "pročprostěnemluvíčesky", "למההםפשוטלאמדבריםעברית",
                                  "यहलोगहिन्दीक्योंनहींबोलसकतेहैं", "なぜみんな日本語を話してくれないのか", "세계의모든사람들이한국어를이해한다면얼마나좋을까",
                                  "почемужеонинеговорятпорусски", "porquénopuedensimplementehablarenespañol", "tạisaohọkhôngthểchỉnóitiếngviệt",
                                  "3年b組金八先生", "安室奈美恵-with-super-monkeys", "hello-another-way-それぞれの場所", "ひとつ屋根の下2",
                                  "majiでkoiする5秒前", "パフィーdeルンバ", "そのスピードで", "-> $1.00 <-", "Bücher"};
    for (const char* label : labels) {
        const std::string host = std::string(label) + ".example";
        EXPECT_EQ(CTStageWebViewController::escapeUrlForLoading("http://" + host + "/", "%#"), "http://" + idn2(host) + "/") << label;
    }
    EXPECT_EQ(CTStageWebViewController::escapeUrlForLoading("https://user:pw@bücher.example:8443/a b/ü?q=\"x\"%41#frag", "%#"),
              "https://user:pw@xn--bcher-kva.example:8443/a%20b/%C3%BC?q=%22x%22%41#frag");
    EXPECT_EQ(CTStageWebViewController::escapeUrlForLoading("http://a.example/%41#f", "#"), "http://a.example/%2541#f");
    EXPECT_TRUE(CTStageWebViewController::isWellFormedUrl("http://a.example/%41?x=1#f"));
    for (const char* refused : {"", "http://a b/", "http://a/%4", "http://bücher/", "http://a/<x>"})
        EXPECT_FALSE(CTStageWebViewController::isWellFormedUrl(refused)) << refused;
}

} // namespace
} // namespace platform
