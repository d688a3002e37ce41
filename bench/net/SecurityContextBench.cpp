// 10,000 scripting checks between remote contexts of different hosts (the domain check and its
// allow lists run each time), to be held against a 16.7 ms frame.
#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void canAccessChecks(benchmark::State& state)
{
    net::SecurityHost host;
    net::SecurityContextTable table(host);
    std::vector<net::SecurityContext*> contexts;
    for (int i = 0; i < 16; ++i) {
        net::UrlResolution url;
        url.set("http://host" + std::to_string(i) + ".site.test/movie.swf");
        contexts.push_back(table.findOrCreateContext(url, i % 2 ? 9 : 6, i % 2, 1));
        net::UrlResolution allowed;
        allowed.set("http://friend" + std::to_string(i) + ".test");
        contexts.back()->addAllowEntry(allowed, false);
    }
    for (auto _ : state) {
        int allowed = 0;
        for (int i = 0; i < 10000; ++i)
            allowed += contexts[size_t(i) % 16]->canAccess(contexts[size_t(i * 7 + 3) % 16], false);
        benchmark::DoNotOptimize(allowed);
    }
}

} // namespace

BENCHMARK(canAccessChecks)->Unit(benchmark::kMicrosecond);
