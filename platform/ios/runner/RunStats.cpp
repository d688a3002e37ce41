#include "platform/ios/runner/RunStats.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "platform/host/core/SystemClock.h"
#include "gc/TickClock.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

double threadCpuMillis()
{
    return double(host::SystemClock::threadCpuNanoseconds()) / 1e6;
}

uint64_t peakProcessBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

double mebibytes(uint64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

const char* RunStats::kindName(Kind kind)
{
    static constexpr const char* kNames[kKindCount] = {"start", "increment", "final", "sweep", "reap", "full"};
    return kNames[kind];
}

RunStats::RunStats(gc::GC& collector) : collector_(collector), previous_(collector.telemetry())
{
    collector_.setTelemetry(this);
}

RunStats::~RunStats()
{
    collector_.setTelemetry(previous_);
}

void RunStats::beginSpan(const char* name)
{
    if (previous_)
        previous_->beginSpan(name);
    // Only the outermost span is a pause: the phases nested in it are part of it.
    if (depth_++ > 0)
        return;
    markingAtStart_ = collector_.marking();
    openKind_ = std::strcmp(name, ".gc.Reap") == 0 ? kReap : std::strcmp(name, ".gc.Collect") == 0 ? kFull : kIncrement;
    startCpuMillis_ = threadCpuMillis();
}

void RunStats::endSpan(const char* name)
{
    if (previous_)
        previous_->endSpan(name);
    if (depth_ == 0 || --depth_ > 0)
        return;
    const double millis = threadCpuMillis() - startCpuMillis_;
    Kind kind = openKind_;
    if (kind == kIncrement) {
        const bool marking = collector_.marking();
        kind = !markingAtStart_ && marking ? kStart : markingAtStart_ && !marking ? kFinal : marking ? kIncrement : kSweep;
    }
    pauses_[kind].push_back(millis);
}

double RunStats::percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0;
    const size_t rank = size_t(std::ceil(share * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

RunStats::Summary RunStats::summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Summary summary;
    summary.count = values.size();
    summary.p50 = percentile(values, 0.5);
    summary.p99 = percentile(values, 0.99);
    summary.max = values.empty() ? 0 : values.back();
    return summary;
}

std::string RunStats::jsonFields(const Summary& summary)
{
    char text[160];
    std::snprintf(text, sizeof text, "\"count\":%zu,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f", summary.count, summary.p50,
                  summary.p99, summary.max);
    return text;
}

void RunStats::write(std::FILE* out, bool asJson) const
{
    const Summary frames = summarize(frames_);
    std::vector<double> allPauses;
    Summary kinds[kKindCount];
    for (int kind = 0; kind < kKindCount; ++kind) {
        allPauses.insert(allPauses.end(), pauses_[kind].begin(), pauses_[kind].end());
        kinds[kind] = summarize(pauses_[kind]);
    }
    const Summary pauses = summarize(std::move(allPauses));
    const uint64_t heapBytes = gc::GCHeap::instance() ? gc::GCHeap::instance()->maxTotalSize() * gc::platformPageSize() : 0;
    const uint64_t processBytes = peakProcessBytes();
    if (asJson) {
        std::string line = "{\"frames\":{" + jsonFields(frames) + "},\"pauses\":{" + jsonFields(pauses) + ",\"by_kind\":{";
        for (int kind = 0; kind < kKindCount; ++kind)
            line += std::string(kind ? "," : "") + "\"" + kindName(Kind(kind)) + "\":{" + jsonFields(kinds[kind]) + "}";
        line += "}},\"peak_heap_bytes\":" + std::to_string(heapBytes) + ",\"peak_process_bytes\":" + std::to_string(processBytes) + "}";
        std::fprintf(out, "%s\n", line.c_str());
        return;
    }
    auto figures = [out](const char* what, const Summary& summary) {
        std::fprintf(out, "stats: %s %zu, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", what, summary.count, summary.p50, summary.p99,
                     summary.max);
    };
    figures("frames", frames);
    figures("collector pauses", pauses);
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::string what = std::string("  ") + kindName(Kind(kind));
        figures(what.c_str(), kinds[kind]);
    }
    std::fprintf(out, "stats: peak heap %.1f MB, peak process memory %.1f MB\n", mebibytes(heapBytes), mebibytes(processBytes));
}

} // namespace platform
