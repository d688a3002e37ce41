#include "media/mp4/Mp4Metadata.h"
#include "media/mp4/Mp4Parser.h"
#include "tests/media/mp4/Mp4Boxes.h"
#include "tools/amfdump/AmfTreePrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace media::testing {
namespace {

bool parseBytes(Mp4Parser& parser, const std::string& file, int64_t limit = -1)
{
    MemoryByteSource source(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    return parser.parse(&source, nullptr, limit);
}

std::vector<Mp4Sample> sequence(Mp4Parser& parser)
{
    std::vector<Mp4Sample> out;
    for (Mp4Sample s; parser.nextSample(&s) && out.size() < 100000;)
        out.push_back(s);
    return out;
}

std::string amfText(const std::vector<uint8_t>& body) { return amfdump::printAmfValues(body.data(), body.size(), 10); }

std::string movie(const std::string& tracks, const std::string& extra = "") { return box("moov", mvhd(1000) + tracks + extra); }

const std::string kFtyp = box("ftyp", std::string("isom") + u32(0x200) + "isomavc1");

std::string videoTrack(uint32_t count, uint32_t delta, uint32_t timescale, const std::string& extra = "")
{
    return track(visualEntry("avc1", 320, 240, avcC()), timescale, count, delta, 100, 4096, extra);
}

std::string audioTrack(uint32_t count, uint32_t delta, uint32_t timescale, const std::string& extra = "")
{
    return track(audioEntry("mp4a", 2, 44100, esds(u8(0x12) + u8(0x10))), timescale, count, delta, 50, 8192, extra);
}

TEST(Mp4Boxes, TheWalkSkipsLargeBoxesWaitsForTheMovieBoxAndStopsOnBrokenTables)
{
    const std::string moov = movie(videoTrack(3, 1000, 30000));
    {
        // A 64-bit mdat before the movie box is skipped by its whole size.
        const std::string mdat = u32(1) + "mdat" + u64(16 + 100) + zeros(100);
        Mp4Parser parser;
        ASSERT_TRUE(parseBytes(parser, kFtyp + mdat + moov));
        EXPECT_EQ(parser.moovPosition(), int64_t(kFtyp.size() + mdat.size()));
        EXPECT_EQ(parser.messageCount(), 3 + 2);
    }
    const std::string file = kFtyp + box("mdat", zeros(200)) + moov;
    {
        // Arriving in steps: not ready and not stopped until the movie box is whole.
        MemoryByteSource source(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        Mp4Parser parser;
        for (uint64_t available = 0; available < file.size(); available += 37) {
            source.setAvailable(available);
            ASSERT_FALSE(parser.parse(&source, nullptr, -1)) << available;
            ASSERT_FALSE(parser.stopped()) << available;
        }
        source.setAvailable(file.size());
        EXPECT_TRUE(parser.parse(&source, nullptr, -1));
        EXPECT_TRUE(parser.ready());
    }
    {
        // A movie box that ends past the declared data size never will be whole.
        const int64_t limit = int64_t(file.size()) - 10;
        MemoryByteSource source(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        source.setAvailable(uint64_t(limit));
        Mp4Parser parser;
        EXPECT_FALSE(parser.parse(&source, nullptr, limit));
        EXPECT_TRUE(parser.stopped());
        source.setAvailable(file.size());
        EXPECT_FALSE(parser.parse(&source, nullptr, -1)) << "stopped stays until the next reset";
    }
    {
        std::string traks;
        for (int i = 0; i < 64; ++i)
            traks += box("trak", "");
        Mp4Parser parser;
        EXPECT_TRUE(parseBytes(parser, movie(traks)));
        EXPECT_EQ(parser.trackCount(), 64u);
        EXPECT_FALSE(parseBytes(parser, movie(traks + box("trak", ""))));
    }
    for (const auto& [constant, accepted] : std::vector<std::pair<uint32_t, bool>>{{0x01000000, false}, {0x00FFFFFF, true}}) {
        const std::string stbl = box("stbl", stsd({visualEntry("avc1", 8, 8, avcC())}) + pairs("stts", {{1, 1}}) +
                                                 stsc({{1, 1, 1}}) + stsz(constant, {}, 1) + list32("stco", {0}));
        const std::string trak = box("trak", tkhd() + box("mdia", mdhd(1000, 1) + box("minf", stbl)));
        Mp4Parser parser;
        EXPECT_EQ(parseBytes(parser, movie(trak)), accepted) << std::hex << constant;
        EXPECT_EQ(parser.stopped(), !accepted);
    }
    {
        // An entry claiming more than its box holds is scanned no further than the bytes there
        // are (the sanitizers check it); its configuration is still found.
        std::string entry = visualEntry("avc1", 8, 8, avcC());
        entry.replace(0, 4, u32(5000));
        Mp4Parser parser;
        EXPECT_TRUE(parseBytes(parser, movie(track(entry, 1000, 1, 1, 1, 0))));
        EXPECT_TRUE(parser.avcConfigSeen());
    }
    {
        // Counts larger than their box are refused before anything is allocated for them.
        const std::string stbl = box("stbl", fullBox("stts", 0, u32(1398101) + u32(1) + u32(1)));
        Mp4Parser parser;
        EXPECT_FALSE(parseBytes(parser, movie(box("trak", tkhd() + box("mdia", box("minf", stbl))))));
        EXPECT_TRUE(parser.stopped());
    }
}

TEST(Mp4Boxes, DescriptionsTransformSizesAndReadConfigurationsAndTags)
{
    // Rotated by 90 degrees: the width truncates toward zero.
    const std::string rotated = track(visualEntry("avc1", 320, 240, avcC(66, 21)), 1000, 1, 1, 1, 0, "",
                                      tkhd({0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000}));
    // Sampling index 15: the frequency written out, 22050, one channel.
    const std::string aac = track(audioEntry("mp4a", 2, 44100, esds(u8(0x17) + u8(0x80) + u8(0x2B) + u8(0x11) + u8(0x08))),
                                  22050, 1, 1024, 1, 0);
    const std::string ilst = box("ilst", tag("trkn", 0, u16(0) + u16(5) + u16(12) + u16(0)) + tag("\xA9nam", 1, "Name") +
                                             tag("tmpo", 21, u16(120)));
    const std::string udta = box("udta", fullBox("meta", 0, box("hdlr", zeros(25)) + ilst) +
                                             fullBox("titl", 0, u16(packedLanguage("eng")) + "Title"));
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, movie(rotated + aac, udta)));
    EXPECT_EQ(parser.track(0).descriptions[0].width, -239);
    EXPECT_EQ(parser.track(0).descriptions[0].height, 320);
    EXPECT_EQ(parser.track(0).avcProfile, 66);
    EXPECT_EQ(parser.track(0).avcLevel, 21);
    EXPECT_EQ(parser.track(1).descriptions[0].sampleRate, 22050.0);
    EXPECT_EQ(parser.track(1).descriptions[0].channels, 1u);
    EXPECT_EQ(parser.track(1).audioObjectType, 2);
    EXPECT_EQ(parser.audioKind(), 10);
    EXPECT_EQ(parser.audioTrack(), 1);

    ASSERT_EQ(parser.tagCount(), 4u);
    EXPECT_EQ(parser.tag(0).code, fourCC("trkn"));
    EXPECT_EQ(parser.tag(0).valueCount, 2u);
    EXPECT_EQ(parser.tag(0).values[0], 5);
    EXPECT_EQ(parser.tag(0).values[1], 12);
    EXPECT_STREQ(parser.tag(1).text.data(), "Name");
    EXPECT_EQ(parser.tag(2).valueCount, 1u);
    EXPECT_EQ(parser.tag(2).values[0], 120);
    EXPECT_EQ(parser.tag(3).code, fourCC("titl"));
    EXPECT_EQ(parser.tag(3).language, packedLanguage("eng"));

    MetadataWriter writer(&parser);
    const std::string text = amfText(writer.onMetaData());
    for (const char* line : {"    trkn: array (length 2)", "      0: number 5", "      1: number 12", "    \xC2\xA9nam: string \"Name\"",
                             "    tmpo: number 120", "    titl-eng: string \"Title\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(Mp4Sequence, TracksInterleaveByDecodeTimeWithConfigurationsAndAnEndOfSequence)
{
    // Audio first: at equal times the lower track goes first.
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, movie(audioTrack(3, 1024, 44100) + videoTrack(10, 1000, 30000))));
    EXPECT_EQ(parser.messageCount(), 3 + 10 + 2 + 1);
    const std::vector<Mp4Sample> all = sequence(parser);
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all[0].kind, kMp4AacConfig);
    EXPECT_EQ(all[0].track, 0);
    EXPECT_EQ(all[0].flags, 2);
    EXPECT_EQ(all[1].kind, kMp4Aac);
    EXPECT_EQ(all[2].kind, kMp4AvcConfig);
    EXPECT_EQ(all[2].flags, 1);
    EXPECT_EQ(all.back().kind, kMp4AvcEndOfSequence);
    EXPECT_EQ(all.back().time, 333);
    std::vector<int32_t> videoTimes;
    int keys = 0;
    for (const Mp4Sample& s : all)
        if (s.kind == kMp4Avc) {
            videoTimes.push_back(s.time);
            keys += s.flags;
            if (videoTimes.size() == 1) {
                EXPECT_EQ(s.flags, 1) << "only the first AVC sample is keyed without a sync table";
            }
        }
    EXPECT_EQ(std::vector<int32_t>(videoTimes.begin(), videoTimes.begin() + 4), (std::vector<int32_t>{0, 33, 67, 100}));
    EXPECT_EQ(keys, 1);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].time, all[i].time) << i;
}

TEST(Mp4Sequence, SyncTablesLargeSamplesAndOffsets)
{
    const std::string sync = list32("stss", {1, 31});
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, movie(videoTrack(40, 1, 25, sync) + audioTrack(40, 1, 25, sync))));
    std::map<int, std::vector<int>> keyed;
    std::map<int, int> number;
    for (const Mp4Sample& s : sequence(parser))
        if (s.kind == kMp4Avc || s.kind == kMp4Aac) {
            ++number[s.track];
            if (s.flags)
                keyed[s.track].push_back(number[s.track] * 10 + s.flags);
        }
    EXPECT_EQ(keyed[0], (std::vector<int>{11, 311}));
    EXPECT_EQ(keyed[1], (std::vector<int>{12, 312}));
    // Seek points carry the sync samples' times and offsets.
    EXPECT_EQ(parser.track(0).syncSamples[1].decodeTime, 30);
    EXPECT_EQ(parser.track(0).syncSamples[1].offset, 4096 + 30 * 100);

    // A sample beyond the cap is reported capped; the next one still starts after all of it.
    const std::string stbl = box("stbl", stsd({visualEntry("avc1", 8, 8, avcC())}) + pairs("stts", {{2, 1}}) +
                                             stsc({{1, 2, 1}}) + stsz(0, {20 << 20, 10}) + list32("stco", {1000}));
    Mp4Parser big;
    ASSERT_TRUE(parseBytes(big, movie(box("trak", tkhd() + box("mdia", mdhd(1000, 2) + box("minf", stbl)))), 0));
    std::vector<Mp4Sample> samples = sequence(big);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[1].size, 16777216u);
    EXPECT_EQ(samples[2].offset, 1000 + (20 << 20));
    EXPECT_EQ(samples[2].size, 10u);
}

TEST(Mp4Metadata, ChaptersAndDownloadRates)
{
    const std::string chapters = box("udta", fullBox("chpl", 0, u8(2) + u64(0) + u8(5) + "Intro" + u64(50000) + u8(3) + "End"));
    const std::string pdin = fullBox("pdin", 0, u32(1000) + u32(2) + u32(2000) + u32(1));
    const std::string file = kFtyp + pdin + movie(videoTrack(2, 1, 25), chapters);
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, file));
    const std::string text = amfText(MetadataWriter(&parser).onMetaData());
    for (const char* line : {"  chapters: array (length 2)", "      time: number 0\n      title: string \"Intro\"",
                             "      time: number 50\n      title: string \"End\"", "  progressivedownloadinfo: array (length 2)",
                             "      rate: number 1000\n      initialdelay: number 2", "      rate: number 2000\n      initialdelay: number 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // A second download box spoils the file for later parses; this one still ends ready.
    Mp4Parser twice;
    EXPECT_TRUE(parseBytes(twice, kFtyp + pdin + pdin + movie(videoTrack(2, 1, 25))));
    EXPECT_TRUE(twice.stopped());
    EXPECT_FALSE(parseBytes(twice, file));
    // Rates that do not fill whole entries are passed over.
    Mp4Parser odd;
    ASSERT_TRUE(parseBytes(odd, kFtyp + fullBox("pdin", 0, u32(1000) + u16(2)) + movie(videoTrack(2, 1, 25))));
    EXPECT_TRUE(odd.downloadEntries().empty());
}

TEST(Mp4Metadata, BlobsImagesAndTheXmpPacket)
{
    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    const std::string covr = box("covr", box("data", u32(13) + u32(0) + jpeg) + box("data", u32(13) + u32(0) + jpeg + "1") +
                                             box("data", u32(13) + u32(0) + jpeg + "22"));
    const std::string file = movie(videoTrack(2, 1, 25), box("udta", fullBox("meta", 0, box("ilst", covr))));
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, file));
    ASSERT_EQ(parser.tagCount(), 3u);

    // AMF3 messages: one property, an array of the three images as byte arrays.
    const std::vector<uint8_t> amf3 = MetadataWriter(&parser, true).onMetaData();
    ASSERT_EQ(amf3[0], 0);
    const std::string body(amf3.begin(), amf3.end());
    const size_t at = body.find(u16(4) + "covr");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(body.substr(at + 6, 5 + 3 + 4), u8(0x0A) + u32(3) + u8(0x11) + u8(0x0C) + u8(4 * 2 + 1) + jpeg);
    EXPECT_EQ(body.find("covr", at + 6), std::string::npos) << "the following images are not written again";
    EXPECT_EQ(MetadataWriter(&parser, true).onImageData(0, reinterpret_cast<const uint8_t*>(jpeg.data()), 4).back(), 0x09);

    // AMF0: images are the number 0 and onImageData carries the track only.
    MetadataWriter amf0(&parser);
    EXPECT_NE(amfText(amf0.onMetaData()).find("    covr: number 0"), std::string::npos);
    const std::string image = amfText(amf0.onImageData(0, reinterpret_cast<const uint8_t*>(jpeg.data()), 4));
    EXPECT_NE(image.find("trackid: number 0"), std::string::npos);
    EXPECT_EQ(image.find("data"), std::string::npos);
    EXPECT_TRUE(amf0.onImageData(1, nullptr, 0).empty());

    const std::string xmpText = "<x:xmpmeta/>";
    const std::string xmp = box("uuid", std::string(reinterpret_cast<const char*>(XmpScanner::kXmpUuid), 16) + xmpText);
    for (const auto& [layout, found] : std::vector<std::pair<std::string, bool>>{
             {kFtyp + file + xmp, true}, {kFtyp + xmp + file, true}, {kFtyp + file + box("free", "") + xmp, false}}) {
        MemoryByteSource source(reinterpret_cast<const uint8_t*>(layout.data()), layout.size());
        XmpScanner scanner;
        EXPECT_EQ(scanner.scan(&source, nullptr, -1), found);
        if (found) {
            EXPECT_NE(amfText(scanner.onXMPData(false)).find("data: string \"<x:xmpmeta/>\""), std::string::npos);
        }
    }
}

TEST(Mp4TimedText, SamplesBecomeOnTextDataWithTheirModifiers)
{
    Mp4Parser parser;
    ASSERT_TRUE(parseBytes(parser, movie(videoTrack(1, 1, 25))));
    MetadataWriter writer(&parser);
    const auto text = [&](const std::string& sample) {
        return amfText(writer.onTextData(0, reinterpret_cast<const uint8_t*>(sample.data()), sample.size()));
    };
    const std::string styl = box("styl", u16(2) + u16(0) + u16(5) + u16(1) + u8(1) + u8(12) + u32(0xFF0000FF) + u16(5) +
                                             u16(9) + u16(2) + u8(0) + u8(14) + u32(0x00FF00FF));
    struct Case {
        const char* what;
        std::string sample;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"empty", u16(0), {"  trackid: number 0", "  text: string \"\""}, {"style"}},
        {"text longer than the sample", u16(40) + "Short", {"  text: string \"Short\""}, {}},
        {"two styles", u16(9) + "Hello you" + styl,
         {"  style: array (length 2) #1", "      fontsize: number 12", "      textcolor: number 16711935"}, {}},
        {"karaoke", u16(0) + box("krok", u32(1500) + u16(1) + u32(2500) + u16(0) + u16(3)),
         {"    starttime: number 1.5", "        endtime: number 2.5", "        endchar: number 3"}, {}},
        {"a zero size ends the list", u16(0) + u32(0) + "hclr" + box("hclr", u32(7)), {}, {"highlightcolor"}},
        {"a colour cut short", u16(0) + u32(12) + "hclr" + "\x12\x34", {"  highlightcolor: number 4660"}, {}},
        {"hypertext and shadow", u16(0) + box("href", u16(1) + u16(4) + u8(5) + "a.b/c" + u8(2) + "hi") +
                                     box("drpo", u16(0xFFFE) + u16(3)),
         {"    url: string \"a.b/c\"", "    alt: string \"hi\"", "  dropshadowoffsetx: number -2"}, {}},
    };
    for (const Case& c : cases) {
        const std::string out = text(c.sample);
        for (const std::string& line : c.lines)
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << c.what << ": " << line << "\n" << out;
        for (const std::string& word : c.absent)
            EXPECT_EQ(out.find(word), std::string::npos) << c.what << ": " << word;
    }
    // Two styles of six properties each.
    const std::string two = text(u16(9) + "Hello you" + styl);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2 + 2 + 1 + 2 * 7);
    EXPECT_TRUE(writer.onTextData(1, nullptr, 0).empty());
}

// ---- Against ffprobe's reading of ffmpeg's files ----

struct Packet {
    int stream;
    int64_t pts, dts, pos;
    uint32_t size;
    bool key;
};

std::vector<Packet> ffprobePackets(const std::string& path)
{
    std::vector<Packet> packets;
    std::ifstream in(path + ".packets");
    for (std::string line; std::getline(in, line);) {
        std::stringstream fields(line);
        std::string f[6];
        for (std::string& field : f)
            std::getline(fields, field, ',');
        // ffprobe's columns: stream, pts, dts, size, pos, flags.
        if (f[1] == "N/A")
            continue;  // the cover image of the tags, shown as a stream of its own
        packets.push_back({std::stoi(f[0]), std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[4]), uint32_t(std::stoul(f[3])), f[5][0] == 'K'});
    }
    return packets;
}

std::map<std::string, std::string> ffprobeStreams(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path + ".streams");
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

class Mp4Fixtures : public ::testing::TestWithParam<const char*> {
protected:
    std::string path() const { return std::string(MEDIA_FIXTURE_DIR) + "/mp4/" + GetParam(); }
};

TEST_P(Mp4Fixtures, TheSequenceHoldsFfprobesPacketsInDecodeOrder)
{
    FileByteSource source(path().c_str());
    Mp4Parser parser;
    ASSERT_TRUE(parser.parse(&source, nullptr, -1));
    const std::vector<Mp4Sample> all = sequence(parser);
    const std::map<std::string, std::string> streams = ffprobeStreams(path());
    std::map<int, std::vector<Packet>> expected;
    for (const Packet& p : ffprobePackets(path()))
        expected[p.stream].push_back(p);
    std::map<int, std::vector<Mp4Sample>> got;
    for (const Mp4Sample& s : all)
        if (s.kind != kMp4AvcConfig && s.kind != kMp4AacConfig && s.kind != kMp4AvcEndOfSequence)
            got[s.track].push_back(s);
    ASSERT_EQ(got.size(), expected.size());
    for (auto& [stream, packets] : expected) {
        SCOPED_TRACE(stream);
        std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.dts < b.dts; });
        const std::string base = streams.at("streams.stream." + std::to_string(stream) + ".time_base");
        const double timescale = std::stod(base.substr(base.find('/') + 1));
        const bool video = streams.at("streams.stream." + std::to_string(stream) + ".codec_name") == "h264";
        const std::vector<Mp4Sample>& ours = got[stream];
        ASSERT_EQ(ours.size(), packets.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            const Packet& p = packets[i];
            const int32_t time = int32_t(std::lrint(double(p.dts) / timescale * 1000));
            EXPECT_EQ(ours[i].offset, p.pos) << i;
            EXPECT_EQ(ours[i].size, p.size) << i;
            EXPECT_EQ(ours[i].time, time) << i;
            EXPECT_EQ(ours[i].composition, int32_t(std::lrint(double(p.pts) / timescale * 1000)) - time) << i;
            // ffprobe keys every audio packet; without a sync table only video keys are read.
            if (video) {
                EXPECT_EQ(ours[i].flags == 1, p.key) << i;
            }
        }
    }
    // The end of sequence comes last, at the video's own end.
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].kind != kMp4AvcEndOfSequence) {
            EXPECT_LE(all[i - 1].time, all[i].time) << i;
        }
    }
    if (parser.avcConfigSeen()) {
        EXPECT_EQ(all.front().kind, kMp4AvcConfig);
        EXPECT_EQ(all.back().kind, kMp4AvcEndOfSequence);
    }
}

TEST_P(Mp4Fixtures, OnMetaDataHoldsFfprobesFiguresInOrder)
{
    FileByteSource source(path().c_str());
    Mp4Parser parser;
    ASSERT_TRUE(parser.parse(&source, nullptr, -1));
    const std::map<std::string, std::string> s = ffprobeStreams(path());
    const std::string text = amfText(MetadataWriter(&parser).onMetaData());
    std::vector<std::string> names;
    std::map<std::string, std::string> top;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ') {
            const size_t colon = line.find(": ");
            names.push_back(line.substr(2, colon - 2));
            top[names.back()] = line.substr(colon + 2);
        }
    const bool hasVideo = s.count("streams.stream.0.width") != 0;
    std::vector<std::string> order = {"duration", "moovposition"};
    if (hasVideo)
        order.insert(order.end(), {"width", "height", "videocodecid", "audiocodecid", "avcprofile", "avclevel", "aacaot",
                                   "videoframerate", "seekpoints", "audiosamplerate", "audiochannels"});
    else
        order.insert(order.end(), {"audiocodecid", "aacaot", "audiosamplerate", "audiochannels"});
    std::vector<std::string> seen;
    for (const std::string& n : names)
        if (n != "tags")
            seen.push_back(n);
    order.push_back("trackinfo");
    EXPECT_EQ(seen, order) << text;

    const std::string a = hasVideo ? "streams.stream.1." : "streams.stream.0.";
    if (hasVideo) {
        const std::string v = "streams.stream.0.";
        EXPECT_EQ(top["width"], "number " + s.at(v + "width"));
        EXPECT_EQ(top["height"], "number " + s.at(v + "height"));
        EXPECT_EQ(top["videocodecid"], "string \"avc1\"");
        EXPECT_EQ(s.at(v + "profile"), "High");
        EXPECT_EQ(top["avcprofile"], "number 100");
        EXPECT_EQ(top["avclevel"], "number " + s.at(v + "level"));
        const std::string rate = s.at(v + "r_frame_rate");
        EXPECT_EQ(top["videoframerate"], "number " + rate.substr(0, rate.find('/')));
    }
    EXPECT_EQ(top["audiocodecid"], "string \"mp4a\"");
    EXPECT_EQ(s.at(a + "profile"), "LC");
    EXPECT_EQ(top["aacaot"], "number 2");
    EXPECT_EQ(top["audiosamplerate"], "number " + s.at(a + "sample_rate"));
    EXPECT_EQ(top["audiochannels"], "number " + s.at(a + "channels"));
    double duration = 0;
    for (const std::string& st : {std::string("streams.stream.0."), a}) {
        const std::string base = s.at(st + "time_base");
        duration = std::max(duration, std::stod(s.at(st + "duration_ts")) / std::stod(base.substr(base.find('/') + 1)));
    }
    EXPECT_NEAR(std::stod(top["duration"].substr(7)), duration, 1e-9);

    // The tags as ffprobe reads them.
    const std::string name = GetParam();
    if (name.find(".3gp") != std::string::npos) {
        EXPECT_NE(text.find("    titl-eng: string \"The Title\"\n"), std::string::npos) << text;
    } else if (name.find(".mov") == std::string::npos) {
        EXPECT_EQ(s.at("format.tags.title"), "The Title");
        EXPECT_EQ(s.at("format.tags.track"), "5/12");
        EXPECT_EQ(s.at("format.tags.disc"), "1/2");
        for (const char* line : {"    \xC2\xA9nam: string \"The Title\"\n", "    \xC2\xA9\x63mt: string \"A comment\"\n",
                                 "    trkn: array (length 2)", "      0: number 5\n      1: number 12\n",
                                 "    disk: array (length 2)", "      0: number 1\n      1: number 2\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Mp4Fixtures, ::testing::Values("av.mp4", "av.mov", "av.3gp", "tags.m4a"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(Mp4Fixtures, TimedTextCuesArriveAtTheirTimes)
{
    const std::string file = std::string(MEDIA_FIXTURE_DIR) + "/mp4/av.mp4";
    FileByteSource source(file.c_str());
    Mp4Parser parser;
    ASSERT_TRUE(parser.parse(&source, nullptr, -1));
    MetadataWriter writer(&parser);
    std::vector<std::string> cues;
    for (const Mp4Sample& s : sequence(parser)) {
        if (s.kind != kMp4Text)
            continue;
        std::vector<uint8_t> bytes(s.size);
        uint32_t got = 0;
        ASSERT_TRUE(source.seek(s.offset, false) && source.read(bytes.data(), s.size, &got) && got == s.size);
        const std::string body = amfText(writer.onTextData(s.track, bytes.data(), bytes.size()));
        ASSERT_NE(body.find("  trackid: number 2\n"), std::string::npos) << body;
        const size_t at = body.find("  text: string \"");
        ASSERT_NE(at, std::string::npos);
        const std::string cue = body.substr(at + 16, body.find('"', at + 16) - at - 16);
        if (!cue.empty())
            cues.push_back(std::to_string(s.time) + " " + cue);
    }
    EXPECT_EQ(cues, (std::vector<std::string>{"500 Hello there", "1400 Second line"}));
}

} // namespace
} // namespace media::testing
