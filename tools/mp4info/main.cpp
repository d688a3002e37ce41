// mp4info [--amf3] FILE: the file's sample sequence (kind, track, time, composition, size, flags,
// offset), then every message body a net stream would hand its client, as AMF text and in hex.
#include "media/mp4/Mp4Metadata.h"
#include "media/mp4/Mp4Parser.h"
#include "tools/amfdump/AmfTreePrinter.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void printBody(const char* what, const std::vector<uint8_t>& body, bool amf3)
{
    std::printf("%s (%zu bytes)\n", what, body.size());
    for (size_t i = 0; i < body.size(); i += 32) {
        std::printf("  ");
        for (size_t j = i; j < body.size() && j < i + 32; ++j)
            std::printf("%02x", body[j]);
        std::printf("\n");
    }
    // The AMF0 printer reads the plain bodies; AMF3 data messages embed values it does not know.
    if (!amf3)
        std::fputs(amfdump::printAmfValues(body.data(), body.size(), 10).c_str(), stdout);
}

bool readAt(media::StreamByteSource& source, int64_t offset, uint32_t size, std::vector<uint8_t>& out)
{
    out.resize(size);
    uint32_t got = 0;
    return source.seek(offset, false) && source.read(out.data(), size, &got) && got == size;
}

} // namespace

int main(int argc, char** argv)
{
    bool amf3 = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--amf3") == 0)
            amf3 = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: mp4info [--amf3] FILE\n");
        return 2;
    }
    media::FileByteSource source(path);
    if (!source.isOpen()) {
        std::fprintf(stderr, "mp4info: cannot open %s\n", path);
        return 1;
    }
    media::Mp4Parser parser;
    if (!parser.parse(&source, nullptr, -1)) {
        std::fprintf(stderr, "mp4info: %s: %s\n", path, parser.stopped() ? "not a playable MP4 file" : "the movie box is incomplete");
        return 1;
    }
    std::printf("messages %" PRId64 ", movie box at %" PRId64 "\n", parser.messageCount(), parser.moovPosition());
    std::printf("kind track time composition size flags offset\n");
    std::vector<media::Mp4Sample> samples;
    for (media::Mp4Sample sample; parser.nextSample(&sample);) {
        samples.push_back(sample);
        std::printf("%u %u %d %d %u %u %" PRId64 "\n", sample.kind, sample.track, sample.time, sample.composition,
                    sample.size, sample.flags, sample.offset);
    }

    media::MetadataWriter writer(&parser, amf3);
    printBody("onMetaData", writer.onMetaData(), amf3);
    media::XmpScanner xmp;
    if (xmp.scan(&source, nullptr, -1))
        printBody("onXMPData", xmp.onXMPData(amf3), amf3);
    std::vector<uint8_t> bytes;
    for (const media::Mp4Sample& s : samples) {
        if (s.kind != media::kMp4Text && s.kind != media::kMp4Image)
            continue;
        if (!readAt(source, s.offset, s.size, bytes)) {
            std::fprintf(stderr, "mp4info: cannot read the sample at %" PRId64 "\n", s.offset);
            return 1;
        }
        char what[64];
        std::snprintf(what, sizeof what, "%s at %d ms", s.kind == media::kMp4Text ? "onTextData" : "onImageData", s.time);
        printBody(what, s.kind == media::kMp4Text ? writer.onTextData(s.track, bytes.data(), bytes.size())
                                                  : writer.onImageData(s.track, bytes.data(), bytes.size()),
                  amf3);
    }
    return 0;
}
