// A 1 MB page through the web view (fetched over the HTTP streams and scanned for its title,
// links and refresh) beside curl's own time for the same page (goal: at most 1.2 times).
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/host/uikit/WebView.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using platform::ns::RunLoop;
using platform::ui::WebView;

constexpr size_t kPageBytes = 1u << 20;

// A served folder holding page.html: a megabyte of paragraphs, each with a link, removed at exit.
struct PageFolder
{
    PageFolder()
    {
        char pattern[] = "/tmp/ravelmoor-webbench-XXXXXX";
        path = ::mkdtemp(pattern);
        std::string page = "<html><head><title>A long page</title></head><body>";
        for (int i = 0; page.size() < kPageBytes - 200; ++i)
            page += "<p>Paragraph " + std::to_string(i) + " of the page, with <a href='/files/next" + std::to_string(i)
                    + ".html'>a link</a> &amp; some words that fill the line.</p>\n";
        page += "</body></html>";
        page.resize(kPageBytes, ' ');
        std::ofstream(path + "/page.html", std::ios::binary) << page;
    }
    ~PageFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

PageFolder& folder()
{
    static PageFolder made;
    return made;
}

platform::host::testing::LoopbackHttpServer& server()
{
    static platform::host::testing::LoopbackHttpServer running(folder().path);
    return running;
}

class Ending final : public WebView::Delegate
{
public:
    void didFinishLoad(WebView&) override { ended = succeeded = true; }
    void didFailLoad(WebView&, const WebView::LoadError&) override { ended = true; }

    bool ended = false;
    bool succeeded = false;
};

void BM_WebViewMegabytePage(benchmark::State& state)
{
    const std::string url = server().url("/files/page.html");
    for (auto _ : state) {
        WebView view({0, 0, 320, 480});
        Ending ending;
        view.setDelegate(&ending);
        view.loadRequest(url);
        while (!ending.ended)
            RunLoop::main().runMode(RunLoop::kDefaultMode, 0.05, true);
        if (!ending.succeeded || view.page().title != "A long page") {
            state.SkipWithError("the page did not load whole");
            break;
        }
        view.setDelegate(nullptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_WebViewMegabytePage)->Unit(benchmark::kMillisecond);

// curl's own measure of the same GET, without its start-up.
void BM_CurlMegabytePage(benchmark::State& state)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' '" + server().url("/files/page.html") + "'";
    for (auto _ : state) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        char text[64] = {};
        const size_t read = pipe ? std::fread(text, 1, sizeof text - 1, pipe) : 0;
        if (!pipe || ::pclose(pipe) != 0 || read == 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(std::strtod(text, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_CurlMegabytePage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
