#include "display/ScriptPlayer.h"

#include "display/ByteRing.h"
#include "display/ImageHeader.h"
#include "display/MpegAudioFrame.h"
#include "display/PlayerServices.h"
#include "display/SwfWriter.h"
#include "display/bitmap/TextureImages.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace display {

namespace {

constexpr int32_t ringSize = 10000;
constexpr int32_t pieceSize = 5000;
constexpr int32_t longestFrame = 1050;

void beginMovie(SwfWriter& writer, int version)
{
    writer.writeU8('F');
    writer.writeU8('W');
    writer.writeU8('S');
    writer.writeU8(uint32_t(version));
    writer.writeU32(0);
}

void writeTwips(SwfWriter& writer, int32_t value, int bits)
{
    writer.writeBits(uint32_t(value), bits);
}

} // namespace

int ScriptPlayer::writtenMovieVersion() const
{
    const int32_t version = version_ ? version_ : swfVersion();
    if (loaderInfo_)
        return std::max(version, 9);
    return version < 7 ? 6 : version;
}

void ScriptPlayer::wrapImage(const uint8_t* bytes, int32_t length, int imageKind)
{
    SwfWriter writer;
    if (imageKind == 0) {
        const int32_t first = MpegAudioFrame::findFirst(bytes, length);
        int64_t samples = 0;
        int32_t rate = 0;
        for (int64_t at = first; first >= 0 && at + 4 <= length;) {
            MpegAudioFrame frame;
            if (!MpegAudioFrame::parse(bytes + at, frame) || at + frame.length > length)
                break;
            samples += frame.samples;
            rate = frame.sampleRate;
            at += frame.length;
        }
        beginMovie(writer, writtenMovieVersion());
        writer.writeRect(0, 20, 0, 20);
        writer.writeU16(3072);
        writer.writeU16(1);
        writer.beginTag(1022, true);
        writer.writeU16(1);
        writer.writeU8(0x2F);
        writer.writeU32(rate ? uint32_t(double(samples) * (44100.0 / rate) + 0.5) : 0);
        writer.writeU16(0);
        const int32_t start = first >= 0 ? first : 0;
        writer.writeBytes(bytes + start, length - start);
        writer.endTag();
    } else {
        ImageHeader image;
        if (imageKind == kTextureImageKind) {
            TextureImages* images = player_ ? player_->loadedTextureImages() : nullptr;
            const codecs::PlayerRules* rules = player_ ? player_->bitmapSizeRules() : nullptr;
            bool alpha = false;
            if (!images || !rules || !images->previewSize(bytes, length, *rules, image.width, image.height, alpha))
                return;
        } else if (!ImageHeader::read(bytes, length, imageKind, image)) {
            return;
        }
        const bool jpeg = imageKind == 1;
        const int32_t width = int32_t(std::min<int64_t>(int64_t(image.width) * 20, 0x3FFFFFFF));
        const int32_t height = int32_t(std::min<int64_t>(int64_t(image.height) * 20, 0x3FFFFFFF));
        static constexpr uint8_t jpegJoin[] = {0xFF, 0xD9, 0xFF, 0xD8};
        beginMovie(writer, writtenMovieVersion());
        writer.writeRect(0, width, 0, height);
        writer.writeU16(3072);
        writer.writeU16(1);
        if (loaderInfo_) {
            writer.beginTag(69, true);
            writer.writeU32(8);
            writer.endTag();
            writer.beginTag(90, true);
            writer.writeU16(1);
            // The image bytes exactly: an offset that reaches past the tag marks the data bad.
            writer.writeU32(uint32_t(length + (jpeg ? 4 : 0)));
            writer.writeU16(0);
            if (jpeg)
                writer.writeBytes(jpegJoin, 4);
            writer.writeBytes(bytes, length);
            writer.endTag();
            writer.beginTag(85, false);
            writer.writeU16(1);
            writer.writeU16(1);
            writer.writeRect(0, width, 0, height);
            writer.endTag();
        } else {
            writer.beginTag(21, true);
            writer.writeU16(1);
            if (jpeg)
                writer.writeBytes(jpegJoin, 4);
            writer.writeBytes(bytes, length);
            writer.endTag();
            writer.beginTag(2, true);
            writer.writeU16(2);
            writer.writeRect(0, width, 0, height);
            writer.writeU8(2);
            const int32_t version = version_ ? version_ : swfVersion();
            for (uint32_t bitmapId : {0xFFFFu, 1u}) {
                writer.writeU8(version < 8 ? 0x41 : 0x43);
                writer.writeU16(bitmapId);
                writer.writeBitmapFillMatrix();
            }
            writer.writeU8(0);
            writer.writeU8(0x20);
            writer.resetBits();
            writer.writeBits(0, 1);
            writer.writeBits(0x05, 5);
            const int moveBits = SwfWriter::bitLength(uint32_t(std::max(width, height))) + 1;
            writer.writeBits(uint32_t(moveBits), 5);
            writeTwips(writer, width, moveBits);
            writeTwips(writer, height, moveBits);
            writer.writeBits(2, 2);
            writer.writeStraightEdge(-width, false);
            writer.writeStraightEdge(-height, true);
            writer.writeStraightEdge(width, false);
            writer.writeStraightEdge(height, true);
            writer.writeBits(0, 6);
            writer.flushBits();
            writer.endTag();
            writer.beginTag(26, false);
            writer.writeU8(0x02);
            writer.writeU16(1);
            writer.writeU16(2);
            writer.endTag();
        }
        writer.beginTag(1, false);
        writer.endTag();
    }
    writer.patchU32(4, uint32_t(writer.length()));
    parseData(writer.data(), writer.length(), nullptr, true);
}

void ScriptPlayer::wrapMp3Stream(const uint8_t* bytes, int32_t length)
{
    if (!streamRing_)
        streamRing_ = std::make_unique<ByteRing>(ringSize);
    SwfWriter writer;
    bool headerThisChunk = false;
    int32_t framesThisChunk = 0;
    double durationThisChunk = 0;
    std::vector<uint8_t> frameBytes;
    for (int32_t offset = 0; offset < length;) {
        const int32_t piece = std::min(pieceSize, length - offset);
        streamRing_->write(bytes + offset, piece);
        offset += piece;
        const bool moreInput = offset < length;
        while (streamRing_->used() >= 4) {
            uint8_t header[4];
            streamRing_->peek(header, 0, 4);
            MpegAudioFrame frame;
            if (!MpegAudioFrame::parse(header, frame)) {
                streamRing_->skip(1);
                continue;
            }
            if (frame.length > longestFrame) {
                streamRing_->skip(longestFrame);
                break;
            }
            const int32_t used = streamRing_->used();
            if (used < frame.length || (moreInput && used < frame.length + 4))
                break;
            if (used < frame.length + 4) {
                if (used != frame.length)
                    break;
            } else {
                uint8_t next[4];
                MpegAudioFrame following;
                streamRing_->peek(next, frame.length, 4);
                if (!MpegAudioFrame::parse(next, following)) {
                    streamRing_->skip(1);
                    continue;
                }
            }
            frameBytes.resize(size_t(frame.length));
            streamRing_->read(frameBytes.data(), frame.length, true);
            const int64_t scaled = sampleRemainder_ + int64_t(frame.samples) * 44100;
            const uint32_t samples44 = uint32_t(scaled / frame.sampleRate);
            sampleRemainder_ = scaled % frame.sampleRate;
            const double duration = double(frame.samples) / frame.sampleRate;
            if (!mp3HeaderWritten_) {
                const int32_t version = version_ ? version_ : swfVersion();
                beginMovie(writer, version == 8 ? 8 : version == 7 ? 7 : 6);
                writer.writeRect(0, 200, 0, 200);
                writer.writeU16(3072);
                writer.writeU16(1000);
                writer.beginTag(18, true);
                writer.writeU8(0x2F);
                writer.writeU8(0x2F);
                writer.writeU16(samples44);
                writer.writeU16(0);
                writer.endTag();
                streamStartTime_ = player_ ? player_->clockMs() : 0;
                firstFrameDuration_ = duration;
                mp3HeaderWritten_ = true;
                headerThisChunk = true;
            }
            writer.beginTag(1, false);
            writer.endTag();
            if (streamFramesTaken_ == 0) {
                writer.beginTag(19, true);
                writer.writeU16(samples44);
                writer.writeU16(samples44);
                const std::vector<uint8_t> silence(size_t(frame.length), 0);
                writer.writeBytes(silence.data(), frame.length);
                writer.endTag();
            }
            writer.beginTag(19, true);
            writer.writeU16(samples44);
            writer.writeU16(samples44);
            writer.writeBytes(frameBytes.data(), frame.length);
            writer.endTag();
            ++streamFramesTaken_;
            ++framesThisChunk;
            durationThisChunk += duration;
        }
    }
    if (framesThisChunk > 0) {
        totalSoundTime_ += durationThisChunk;
        frameInterval_ = durationThisChunk * 1000 / framesThisChunk;
        if (headerThisChunk)
            writer.patchU16(17, uint32_t(std::trunc(framesThisChunk / durationThisChunk)) * 256);
    }
    if (writer.length() > 0)
        parseData(writer.data(), writer.length(), nullptr, true);
}

void ScriptPlayer::closeMp3Stream()
{
    static constexpr uint8_t endTag[] = {0, 0};
    parseData(endTag, 2, nullptr, true);
}

} // namespace display
