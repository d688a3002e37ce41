#include "tests/api/natives/net/CameraStreamPictures.h"

#include "media/video/FlvVideoTags.h"
#include "media/video/sorenson/SorensonVideoDecoder.h"
#include "tests/net/stream/sources/FlvFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace api::testing {

namespace {

constexpr size_t kFlvHeaderSize = 13;
constexpr size_t kTagFrame = 11 + 4;

bool isKeyFrame(const StreamPicture& picture)
{
    return picture.payload[0] >> 4 == 1;
}

bool isDisposable(const StreamPicture& picture)
{
    return picture.payload[0] >> 4 == 3;
}

std::string listOf(const std::vector<size_t>& values)
{
    std::ostringstream out;
    for (size_t value : values)
        out << ' ' << value;
    return out.str();
}

} // namespace

std::vector<StreamPicture> picturesFromFirstKeyFrame(const std::vector<uint8_t>& flv)
{
    std::vector<media::FlvVideoTag> tags;
    media::readFlvVideoTags(flv.data(), int32_t(flv.size()), tags);
    std::vector<StreamPicture> pictures;
    for (const media::FlvVideoTag& tag : tags) {
        const uint8_t* body = flv.data() + tag.offset;
        if (tag.length < 2 || (pictures.empty() && body[0] >> 4 != 1))
            continue;
        pictures.push_back({tag.timestamp, std::vector<uint8_t>(body, body + tag.length)});
    }
    return pictures;
}

void writeFlv(const std::string& path, const std::vector<StreamPicture>& pictures)
{
    std::vector<uint8_t> flv {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const StreamPicture& picture : pictures) {
        const auto size = uint32_t(picture.payload.size()), time = picture.time;
        const uint8_t header[11] = {9, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16),
                                    uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
        flv.insert(flv.end(), header, header + 11);
        flv.insert(flv.end(), picture.payload.begin(), picture.payload.end());
        const uint32_t tag = 11 + size;
        flv.insert(flv.end(), {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)});
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(flv.data()), std::streamsize(flv.size()));
}

::testing::AssertionResult everyPictureDecodes(const std::vector<StreamPicture>& pictures, const std::string& path)
{
    if (pictures.size() < 2 || !isKeyFrame(pictures[0]))
        return ::testing::AssertionFailure() << pictures.size() << " pictures, from a key frame on, are too few";

    media::SorensonVideoDecoder decoder(nullptr);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const StreamPicture& picture = pictures[i];
        if (decoder.decodeMessage(nullptr, picture.payload.data(), int32_t(picture.payload.size()), 0) != 1)
            return ::testing::AssertionFailure() << "our decoder refuses picture " << i << " of " << pictures.size();
    }

    // ffmpeg names each picture it shows by its tag's place in the file.
    std::vector<size_t> expected, shown;
    std::vector<long long> positions;
    long long at = kFlvHeaderSize;
    for (size_t i = 0; i < pictures.size(); ++i) {
        positions.push_back(at);
        at += (long long)(kTagFrame + pictures[i].payload.size());
        if (i != 1 || !isDisposable(pictures[1]))
            expected.push_back(i);
    }
    std::istringstream lines(
        net::flvtest::run("ffprobe -v error -select_streams v -show_entries frame=pkt_pos -of csv=p=0 " + path + " 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        const auto place = std::find(positions.begin(), positions.end(), std::atoll(line.c_str()));
        if (place == positions.end())
            return ::testing::AssertionFailure() << "ffprobe: " << line;
        shown.push_back(size_t(place - positions.begin()));
    }
    if (shown != expected)
        return ::testing::AssertionFailure() << "ffmpeg shows pictures" << listOf(shown) << ", not" << listOf(expected);
    return ::testing::AssertionSuccess();
}

} // namespace api::testing
