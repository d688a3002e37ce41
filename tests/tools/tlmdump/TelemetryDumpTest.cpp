#include "tools/tlmdump/TelemetryDump.h"

#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetryWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Capture final : diag::TelemetryByteSink {
    void write(const uint8_t* bytes, uint32_t length) override { all.insert(all.end(), bytes, bytes + length); }
    std::vector<uint8_t> all;
};

// Records as the connection writes them, with names and traits by reference after the first.
std::vector<uint8_t> capture()
{
    diag::TelemetryCodecContext context;
    Capture sink;
    diag::TelemetryWriter writer(context, sink);
    diag::TelemetryRecordValue version;
    version.form = diag::TelemetryRecordValue::kString;
    version.text = "3,2";
    diag::TelemetryValueRecord first(".tlm.version", version);
    writer.writeObject(&first);
    for (uint64_t span : {7u, 300000000u}) {
        diag::TelemetrySpanRecord record(".tlm.doplay", span, 16);
        writer.writeObject(&record);
    }
    diag::TelemetryRectRecord rect(0, 320, -4, 480);
    diag::TelemetryRecordValue resize;
    resize.form = diag::TelemetryRecordValue::kRecord;
    resize.record = &rect;
    diag::TelemetryValueRecord view(".player.view.resize", resize);
    writer.writeObject(&view);
    sink.write(writer.bufferedBytes(), writer.buffered());
    return sink.all;
}

TEST(TelemetryDumpTest, PrintsEveryRecordWithItsMembers)
{
    bool complete = false;
    EXPECT_EQ(tlmdump::dumpStream(capture(), &complete),
              ".value {name: \".tlm.version\", value: \"3,2\"}\n"
              ".span {name: \".tlm.doplay\", span: 7, delta: 16}\n"
              ".span {name: \".tlm.doplay\", span: 300000000, delta: 16}\n"
              ".value {name: \".player.view.resize\", value: .rect {xmin: 0, xmax: 320, ymin: -4, ymax: 480}}\n");
    EXPECT_TRUE(complete);
}

TEST(TelemetryDumpTest, SaysWhenTheStreamBreaksOff)
{
    std::vector<uint8_t> cut = capture();
    cut.resize(cut.size() - 3);
    bool complete = true;
    const std::string text = tlmdump::dumpStream(cut, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(text.find(".player.view.resize"), std::string::npos) << text;
}

} // namespace
