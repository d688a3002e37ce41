#include "media/mp4/Mp4Metadata.h"
#include "media/mp4/Mp4Parser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Parses, walks every sample and builds every message the stream would send, in both encodings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    media::MemoryByteSource source(data, size);
    media::Mp4Parser parser;
    if (parser.parse(&source, nullptr, int64_t(size))) {
        for (bool amf3 : {false, true}) {
            media::MetadataWriter writer(&parser, amf3);
            writer.onMetaData();
        }
        media::MetadataWriter writer(&parser, true);
        std::vector<uint8_t> bytes;
        for (media::Mp4Sample sample; parser.nextSample(&sample);) {
            if (sample.kind != media::kMp4Text && sample.kind != media::kMp4Image)
                continue;
            if (sample.offset < 0 || uint64_t(sample.offset) >= size)
                continue;
            const std::size_t length = std::min<std::size_t>(sample.size, size - std::size_t(sample.offset));
            if (sample.kind == media::kMp4Text)
                writer.onTextData(sample.track, data + sample.offset, length);
            else
                writer.onImageData(sample.track, data + sample.offset, length);
        }
    }
    media::XmpScanner xmp;
    if (xmp.scan(&source, nullptr, int64_t(size)))
        xmp.onXMPData(true);
    return 0;
}
