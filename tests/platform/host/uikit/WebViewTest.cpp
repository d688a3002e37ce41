#include "platform/host/uikit/WebView.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/host/uikit/WebPageScan.h"
#include "platform/host/uikit/Window.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::ui {
namespace {

using host::testing::runMainLoopUntil;

TEST(WebPageScanTest, FindsTitleLinksRefreshFramesAndBaseInTolerantMarkup)
{
    const WebPageScan page = scanWebPage("<!DOCTYPE html><HTML><head><TITLE>\n  Hall &amp;\t Stair &#x263A; &#169; &bogus; </TITLE>"
                                         "<base href=/root/><meta HTTP-EQUIV=Refresh content=\"2.5; URL='next.html'\">"
                                         "<!-- <a href=hidden> --><script>var s = '<a href=\"script\">';</script></head>"
                                         "<body><a name=top>x</a><A HREF='one?a=1&amp;b=2'>1</A><a href=two target=_blank>2"
                                         "<area href=\"three\"><iframe src=inner.html></iframe><frame src='f.html'>"
                                         "<title>second</title><a href=\"unclosed");
    EXPECT_EQ(page.title, "Hall & Stair \u263A \u00A9 &bogus;");
    EXPECT_EQ(page.base, "/root/");
    EXPECT_EQ(page.refreshSeconds, 2.5);
    EXPECT_EQ(page.refreshUrl, "next.html");
    EXPECT_EQ(page.links, (std::vector<std::string> {"one?a=1&b=2", "two", "three", "unclosed"}));
    EXPECT_EQ(page.frames, (std::vector<std::string> {"inner.html", "f.html"}));

    const struct {
        const char* html;
        double seconds;
        const char* url;
    } refreshes[] = {{"<meta http-equiv=refresh content=0>", 0, ""},
                     {"<meta http-equiv=refresh content='5;url=/a b'>", 5, "/a b"},
                     {"<meta http-equiv=refresh content='soon'>", -1, ""},
                     {"<meta name=refresh content='1'>", -1, ""}};
    for (const auto& refresh : refreshes) {
        const WebPageScan scanned = scanWebPage(refresh.html);
        EXPECT_EQ(scanned.refreshSeconds, refresh.seconds) << refresh.html;
        EXPECT_EQ(scanned.refreshUrl, refresh.url) << refresh.html;
    }
    for (const char* broken : {"<", "<a", "<a href='", "<title>", "<!--", "&#", "&#x;", "<a href=x", "<meta http-equiv=refresh content='1;url"})
        scanWebPage(broken);
}

// A page is read once through: each raw-text element and each '&' looks only as far as its own
// end, however many of them a hostile page holds (quadratic, these pages took hours).
TEST(WebPageScanTest, PagesOfManyRawTextElementsAndAmpersandsScanInOnePass)
{
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += i % 2 ? "<SCRIPT>x</Script >" : "<style></STYLE>";
    html += "<title>" + std::string(1000000, '&') + "&amp;</title><a href=last>";
    const WebPageScan page = scanWebPage(html);
    EXPECT_EQ(page.links, (std::vector<std::string> {"last"}));
    EXPECT_EQ(page.title, std::string(1000000, '&') + "&");
}

// What the delegate heard, a line each, in order.
class Recorder final : public WebView::Delegate
{
public:
    bool shouldStartLoad(WebView&, const std::string& url, WebView::NavigationType type) override
    {
        lines.push_back("should " + std::to_string(int32_t(type)) + " " + url);
        return url.find("/refused") == std::string::npos;
    }
    void didStartLoad(WebView&) override { lines.push_back("start"); }
    void didFinishLoad(WebView& view) override { lines.push_back("finish " + view.requestUrl()); }
    void didFailLoad(WebView&, const WebView::LoadError& error) override
    {
        lines.push_back("fail " + error.domain + " " + std::to_string(error.code) + " " + error.localizedDescription);
    }
    bool ended() const { return !lines.empty() && (lines.back().rfind("finish", 0) == 0 || lines.back().rfind("fail", 0) == 0); }

    std::vector<std::string> lines;
};

class WebViewTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        view.setDelegate(&recorder);
    }
    void TearDown() override
    {
        view.setDelegate(nullptr);
        view.stopLoading();
        runMainLoopUntil([] { return true; });
        WithLoopbackServer::TearDown();
    }
    bool load(const std::string& url)
    {
        recorder.lines.clear();
        view.loadRequest(url);
        return runMainLoopUntil([&] { return recorder.ended(); });
    }

    WebView view {cg::Rect {0, 0, 320, 480}};
    Recorder recorder;
};

TEST_F(WebViewTest, ARedirectedPageIsAskedForAtEveryHopAndFinishesWhereItLanded)
{
    const std::string target = server->url("/status?code=404&body=%3Ctitle%3Egone%3C/title%3E");
    const std::string first = server->url("/redirect?code=302&to=/redirect%3Fcode%3D301%26to%3D/status%253Fcode%253D404%2526body%253D%25253Ctitle%25253Egone%25253C/title%25253E");
    ASSERT_TRUE(load(first));
    ASSERT_EQ(recorder.lines.size(), 5u);
    EXPECT_EQ(recorder.lines[0], "should 5 " + first);
    EXPECT_EQ(recorder.lines[1], "start");
    EXPECT_EQ(recorder.lines[2].rfind("should 5 " + server->url("/redirect?code=301"), 0), 0u) << recorder.lines[2];
    EXPECT_EQ(recorder.lines[4], "finish " + target);
    EXPECT_EQ(view.pageText(), "<title>gone</title>") << "an error page is a page";
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("document.title"), "") << "plain text has no title";
    EXPECT_FALSE(view.canGoBack());

    ASSERT_TRUE(load(server->url("/redirect?code=302&to=%2Frefused"))) << ::testing::PrintToString(recorder.lines);
    EXPECT_EQ(recorder.lines.back(), "fail WebKitErrorDomain 102 Frame load interrupted");
    EXPECT_EQ(view.requestUrl(), target);
}

// A page is kept whole: one longer than the view keeps fails, from the network as it arrives
// and from a file before it is read, and the page shown before stays.
TEST_F(WebViewTest, APageLongerThanTheViewKeepsFailsItsLoad)
{
    ASSERT_TRUE(load(server->url("/hex?type=text/html&data=3c7469746c653e6b6570743c2f7469746c653e")));
    const std::string tooLong = "fail NSURLErrorDomain -1103 resource exceeds maximum size";
    ASSERT_TRUE(load(server->url("/size?n=" + std::to_string(WebView::kMaxPageBytes + 1))));
    EXPECT_EQ(recorder.lines.back(), tooLong);
    const tests::TemporaryFolder folder("webview");
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.path() + "/long.html";
    std::ofstream(file) << "<title>long</title>";
    std::filesystem::resize_file(file, WebView::kMaxPageBytes + 1);
    const bool loaded = load("file://" + file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(recorder.lines.back(), tooLong);
    EXPECT_EQ(view.page().title, "kept");
}

TEST_F(WebViewTest, LocalFilesDataUrlsAndFailuresLoadAsUIKitReportsThem)
{
    const tests::TemporaryFolder folder("webview");
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.path() + "/a page.html";
    std::ofstream(file) << "<title>local</title><a href='#end'>end</a><a href='other.html'>other</a>";
    ASSERT_TRUE(load("file://" + folder.path() + "/a%20page.html"));
    EXPECT_EQ(view.page().title, "local");
    ASSERT_TRUE(load("data:text/html;base64,PHRpdGxlPmRhdGE8L3RpdGxlPg=="));
    EXPECT_EQ(view.page().title, "data");
    EXPECT_TRUE(view.canGoBack());
    ASSERT_TRUE(load("file://" + folder.path() + "/missing.html"));
    EXPECT_EQ(recorder.lines.back(), "fail NSURLErrorDomain -1100 The requested URL was not found on this server.");

    ASSERT_TRUE(load(server->url("/drop?total=100&send=10")));
    EXPECT_EQ(recorder.lines.back(), "fail NSURLErrorDomain -1005 The network connection was lost.");
    ASSERT_TRUE(load("gopher://example.org/"));
    EXPECT_EQ(recorder.lines.back(), "fail WebKitErrorDomain 101 The URL can\u2019t be shown");

    recorder.lines.clear();
    view.loadRequest(server->url("/silent?seconds=5"));
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder.lines.size() == 2; }));
    view.stopLoading();
    EXPECT_EQ(recorder.lines.back(), "fail NSURLErrorDomain -999 cancelled");
    EXPECT_FALSE(view.isLoading());
}

TEST_F(WebViewTest, LinksFragmentsHistoryAndRefreshNavigateLikeAUser)
{
    const std::string second = server->url("/status?code=200&body=second");
    const std::string html = "<title>first</title><a href='#part'>part</a><a href='/status?code=200&amp;body=second'>second</a>";
    recorder.lines.clear();
    view.loadHTMLString(html, server->url("/base/"));
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder.ended(); }));

    recorder.lines.clear();
    ASSERT_TRUE(view.followLink(0));
    EXPECT_EQ(recorder.lines, (std::vector<std::string> {"should 0 " + server->url("/base/#part")})) << "a fragment loads nothing";
    EXPECT_EQ(view.requestUrl(), server->url("/base/#part"));
    EXPECT_FALSE(view.followLink(2));

    recorder.lines.clear();
    EXPECT_FALSE(WebView::followLinkOfShownView(1)) << "a view in no window is not shown";
    Window window({0, 0, 320, 480});
    window.addSubview(&view);
    ASSERT_TRUE(WebView::followLinkOfShownView(1));
    view.removeFromSuperview();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.lines, (std::vector<std::string> {"should 0 " + second, "start", "finish " + second}));
    EXPECT_EQ(view.pageText(), "second");

    recorder.lines.clear();
    ASSERT_TRUE(view.canGoBack());
    view.goBack();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.lines.front(), "should 2 " + server->url("/base/#part"));
    EXPECT_TRUE(view.canGoForward());

    const std::string refreshing = server->url("/hex?type=text/html&data="
                                               "3C6D65746120687474702D65717569763D7265667265736820636F6E74656E743D27313B75726C3D2F7374617475733F636F64653D32303026626F64793D726566726573686564273E");
    ASSERT_TRUE(load(refreshing));
    EXPECT_FALSE(view.canGoForward()) << "a new page drops the pages ahead";
    recorder.lines.clear();
    advanceMs(1000);
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.lines.back(), "finish " + server->url("/status?code=200&body=refreshed"));
}

} // namespace
} // namespace platform::ui
