#include "media/mp4/Mp4Metadata.h"

#include "media/mp4/Mp4Parser.h"
#include "platform/host/core/Utf8.h"

#include <cmath>
#include <cstring>
#include <string>

namespace media {

namespace {

constexpr uint32_t kMaxXmpPayload = 67108863;

// The text a file gives, as the messages carry it: a 0xFF 0xFF start means no text, a 0xFE 0xFF
// start big-endian UTF-16 (the mark dropped), anything else the bytes as they are.
// Texts end at their terminator (a zero byte, or a zero unit in UTF-16), as files write them.
std::string messageText(const char* text, size_t length)
{
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    if (length >= 2 && b[0] == 0xFF && b[1] == 0xFF)
        return std::string();
    if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        std::u16string units;
        units.reserve((length - 2) / 2);
        for (size_t i = 2; i + 1 < length && (b[i] | b[i + 1]); i += 2)
            units.push_back(char16_t(b[i] << 8 | b[i + 1]));
        return platform::host::utf16ToUtf8(units);
    }
    return std::string(text, strnlen(text, length));
}

// Big-endian fields of a timed-text sample: a field cut by the sample's end keeps the bytes read.
struct SampleReader {
    const uint8_t* bytes;
    size_t end;
    size_t at = 0;

    uint32_t field(int length)
    {
        uint32_t v = 0;
        for (int i = 0; i < length && at < end; ++i)
            v = v << 8 | bytes[at++];
        return v;
    }
    uint64_t field64()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8 && at < end; ++i)
            v = v << 8 | bytes[at++];
        return v;
    }
    std::string text(size_t length)
    {
        const size_t n = std::min(length, end > at ? end - at : 0);
        std::string s(reinterpret_cast<const char*>(bytes + at), n);
        at += n;
        return s;
    }
    bool inside() const { return at < end; }
};

} // namespace

// ---- Writing ----

void MetadataWriter::writeByte(uint8_t byte)
{
    if (out_.capacity() == 0)
        out_.reserve(2048);
    out_.push_back(byte);
}

void MetadataWriter::writeBytes(const void* bytes, size_t length)
{
    if (out_.capacity() == 0)
        out_.reserve(2048);
    const auto* b = static_cast<const uint8_t*>(bytes);
    out_.insert(out_.end(), b, b + length);
}

void MetadataWriter::writeU16(uint32_t value)
{
    writeByte(uint8_t(value >> 8));
    writeByte(uint8_t(value));
}

void MetadataWriter::writeU32(uint32_t value)
{
    writeU16(value >> 16);
    writeU16(value & 0xFFFF);
}

void MetadataWriter::writeDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU32(uint32_t(bits >> 32));
    writeU32(uint32_t(bits));
}

void MetadataWriter::writeString(const char* text, size_t length, bool marker)
{
    const std::string s = messageText(text, length);
    if (marker && s.size() >= 65536) {
        writeByte(0x0C);
        writeU32(uint32_t(s.size()));
        writeBytes(s.data(), s.size());
        return;
    }
    if (marker)
        writeByte(0x02);
    const size_t n = std::min<size_t>(s.size(), 65535);
    writeU16(uint32_t(n));
    writeBytes(s.data(), n);
}

void MetadataWriter::writeName(const char* name) { writeString(name, std::strlen(name), false); }

void MetadataWriter::writeNumber(const char* name, double value)
{
    writeName(name);
    writeByte(0x00);
    writeDouble(value);
}

void MetadataWriter::writeU29(uint32_t v)
{
    if (v < 0x80) {
        writeByte(uint8_t(v));
    } else if (v < 0x4000) {
        writeByte(uint8_t((v >> 7) | 0x80));
        writeByte(uint8_t(v & 0x7F));
    } else if (v < 0x200000) {
        writeByte(uint8_t((v >> 14) | 0x80));
        writeByte(uint8_t((v >> 7) | 0x80));
        writeByte(uint8_t(v & 0x7F));
    } else {
        writeByte(uint8_t((v >> 22) | 0x80));
        writeByte(uint8_t((v >> 15) | 0x80));
        writeByte(uint8_t((v >> 8) | 0x80));
        writeByte(uint8_t(v & 0xFF));
    }
}

void MetadataWriter::writeEnd()
{
    writeU16(0);
    writeByte(0x09);
}

void MetadataWriter::begin(const char* handler)
{
    out_.clear();
    if (amf3_)
        writeByte(0x00);
    writeByte(0x02);
    writeName(handler);
    writeByte(0x08);
    writeU32(0);
}

std::vector<uint8_t> MetadataWriter::finish()
{
    writeEnd();
    std::vector<uint8_t> body;
    body.swap(out_);
    return body;
}

// A four-character code as Latin-1 text.
void MetadataWriter::writeCodeText(uint32_t code, bool marker)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        platform::host::appendUtf8(s, (code >> shift) & 0xFF);
    writeString(s.data(), s.size(), marker);
}

namespace {

std::string languageLetters(uint16_t language)
{
    std::string s;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const char c = char(((language >> shift) & 0x1F) + 0x60);
        s.push_back(c == 0x60 ? ' ' : c);
    }
    return s;
}

} // namespace

void MetadataWriter::writeLanguageText(uint16_t language, bool marker)
{
    const std::string s = languageLetters(language);
    writeString(s.data(), s.size(), marker);
}

void MetadataWriter::writeByteArray(const std::vector<uint8_t>& bytes)
{
    writeByte(0x11);
    writeByte(0x0C);
    writeU29(uint32_t(bytes.size() * 2 + 1));
    writeBytes(bytes.data(), bytes.size());
}

// ---- onMetaData ----

std::vector<uint8_t> MetadataWriter::onMetaData()
{
    const Mp4Parser& p = *parser_;
    begin("onMetaData");

    double duration = 0;
    for (uint32_t t = 0; t < p.trackCount(); ++t) {
        const Mp4Track& track = p.track(t);
        if (track.usable())
            duration = std::max(duration, double(track.mediaDuration) / track.mediaTimescale);
    }
    writeNumber("duration", duration);
    writeNumber("moovposition", double(p.moovPosition()));

    for (uint32_t t = 0; t < p.trackCount(); ++t) {
        const Mp4Track& track = p.track(t);
        if (!track.usable())
            continue;
        const Mp4SampleDescription& d = track.descriptions[0];
        if (d.width != 0 && d.height != 0) {
            writeNumber("width", d.width);
            writeNumber("height", d.height);
            writeName("videocodecid");
            writeCodeText(d.format, true);
        } else if (d.sampleRate > 0) {
            writeName("audiocodecid");
            writeCodeText(d.format, true);
        }
    }
    if (p.avcConfigSeen() && p.videoTrack() >= 0) {
        writeNumber("avcprofile", p.track(uint32_t(p.videoTrack())).avcProfile);
        writeNumber("avclevel", p.track(uint32_t(p.videoTrack())).avcLevel);
    }
    if (p.audioKind() == 10 && p.audioTrack() >= 0)
        writeNumber("aacaot", p.track(uint32_t(p.audioTrack())).audioObjectType);

    for (uint32_t t = 0; t < p.trackCount(); ++t) {
        const Mp4Track& track = p.track(t);
        if (!track.usable())
            continue;
        if (track.video) {
            writeNumber("videoframerate", double(track.mediaTimescale) / double(track.timeToSample[0].value));
            if (!track.syncSamples.empty()) {
                writeName("seekpoints");
                writeByte(0x0A);
                writeU32(uint32_t(track.syncSamples.size()));
                for (const Mp4SyncSample& s : track.syncSamples) {
                    writeByte(0x03);
                    writeNumber("time", double(std::lrint(double(s.decodeTime) / track.mediaTimescale * 1000.0)) / 1000.0);
                    writeNumber("offset", double(s.offset));
                    writeEnd();
                }
            }
        } else if (track.audio) {
            writeNumber("audiosamplerate", track.descriptions[0].sampleRate);
            writeNumber("audiochannels", track.descriptions[0].channels);
        }
    }

    if (p.tagCount()) {
        writeName("tags");
        writeByte(0x08);
        writeU32(p.tagCount());
        for (uint32_t i = 0; i < p.tagCount(); ++i) {
            const Mp4Tag& tag = p.tag(i);
            std::string name;
            for (int shift = 24; shift >= 0; shift -= 8)
                platform::host::appendUtf8(name, (tag.code >> shift) & 0xFF);
            if (tag.language)
                name += "-" + languageLetters(tag.language);
            writeString(name.data(), name.size(), false);
            if (tag.dataType == 0 || tag.dataType == 21) {
                if (tag.valueCount == 1) {
                    writeByte(0x00);
                    writeDouble(tag.values[0]);
                } else {
                    writeByte(0x0A);
                    writeU32(tag.valueCount);
                    for (uint32_t v = 0; v < tag.valueCount; ++v) {
                        writeByte(0x00);
                        writeDouble(tag.values[v]);
                    }
                }
            } else if (tag.dataType == 1) {
                writeString(tag.text.data(), tag.text.empty() ? 0 : tag.text.size() - 1, true);
            } else if ((tag.dataType == 13 || tag.dataType == 14) && amf3_) {
                uint32_t last = i;
                while (last + 1 < p.tagCount() && p.tag(last + 1).code == tag.code && p.tag(last + 1).dataType == tag.dataType)
                    ++last;
                writeByte(0x0A);
                writeU32(last - i + 1);
                for (uint32_t j = i; j <= last; ++j)
                    writeByteArray(p.tag(j).blob);
                i = last;
            } else {
                writeByte(0x00);
                writeDouble(0);
            }
        }
        writeEnd();
    }

    if (!p.chapters().empty()) {
        writeName("chapters");
        writeByte(0x0A);
        writeU32(uint32_t(p.chapters().size()));
        for (const Mp4Chapter& c : p.chapters()) {
            writeByte(0x03);
            writeNumber("time", double(c.startTime) / p.movieTimescale());
            writeName("title");
            writeString(c.title, std::strlen(c.title), true);
            writeEnd();
        }
    }

    if (!p.downloadEntries().empty()) {
        writeName("progressivedownloadinfo");
        writeByte(0x0A);
        writeU32(uint32_t(p.downloadEntries().size()));
        for (const Mp4DownloadEntry& e : p.downloadEntries()) {
            writeByte(0x03);
            writeNumber("rate", e.rate);
            writeNumber("initialdelay", e.initialDelay);
            writeEnd();
        }
    }

    writeName("trackinfo");
    writeByte(0x0A);
    writeU32(p.trackCount());
    for (uint32_t t = 0; t < p.trackCount(); ++t) {
        const Mp4Track& track = p.track(t);
        writeByte(0x03);
        writeNumber("length", double(track.mediaDuration));
        writeNumber("timescale", track.mediaTimescale);
        if (track.language) {
            writeName("language");
            writeLanguageText(track.language, true);
        }
        writeName("sampledescription");
        writeByte(0x0A);
        writeU32(uint32_t(track.descriptions.size()));
        const bool text = track.usable() && track.text;
        for (const Mp4SampleDescription& d : track.descriptions) {
            writeByte(0x03);
            writeName("sampletype");
            writeCodeText(d.format, true);
            if (text) {
                writeNumber("displayflags", d.displayFlags);
                writeNumber("horizontaljustification", d.horizontalJustification);
                writeNumber("verticaljustification", d.verticalJustification);
                writeNumber("backgroundcolor", d.backgroundColor);
                writeName("defaulttextbox");
                writeByte(0x03);
                writeNumber("top", d.boxTop);
                writeNumber("left", d.boxLeft);
                writeNumber("bottom", d.boxBottom);
                writeNumber("right", d.boxRight);
                writeEnd();
                writeName("defaultstyle");
                writeByte(0x03);
                writeNumber("startchar", d.styleStartChar);
                writeNumber("endchar", d.styleEndChar);
                writeNumber("fontid", d.styleFontId);
                writeNumber("facestyleflags", d.styleFaceFlags);
                writeNumber("fontsize", d.styleFontSize);
                writeNumber("textcolor", d.styleTextColor);
                writeEnd();
                if (!d.fonts.empty()) {
                    writeName("fonttable");
                    writeByte(0x0A);
                    writeU32(uint32_t(d.fonts.size()));
                    for (const Mp4Font& f : d.fonts) {
                        writeByte(0x03);
                        writeNumber("fontid", f.id);
                        writeName("fontname");
                        writeString(f.name, std::strlen(f.name), true);
                        writeEnd();
                    }
                }
            }
            writeEnd();
        }
        writeEnd();
    }
    return finish();
}

std::vector<uint8_t> MetadataWriter::onImageData(uint32_t track, const uint8_t* image, size_t length)
{
    if (track >= parser_->trackCount())
        return {};
    begin("onImageData");
    writeNumber("trackid", track);
    if (amf3_) {
        writeName("data");
        writeByteArray(std::vector<uint8_t>(image, image + length));
    }
    return finish();
}

// ---- onTextData ----

std::vector<uint8_t> MetadataWriter::onTextData(uint32_t track, const uint8_t* sample, size_t length)
{
    if (track >= parser_->trackCount())
        return {};
    const double timescale = parser_->movieTimescale();
    begin("onTextData");
    writeNumber("trackid", track);
    SampleReader in{sample, length};
    const uint32_t textLength = in.field(2);
    const std::string text = in.text(textLength);
    writeName("text");
    writeString(text.data(), text.size(), true);

    const auto span = [&](const char* name) {
        writeName(name);
        writeByte(0x03);
        writeNumber("startchar", in.field(2));
        writeNumber("endchar", in.field(2));
    };
    while (in.inside()) {
        const size_t start = in.at;
        uint64_t size = in.field(4);
        const uint32_t type = in.field(4);
        if (size == 0)
            break;
        uint64_t header = 8;
        if (size == 1) {
            size = in.field64();
            header = 16;
        }
        // A box shorter than its own header would never move the walk forward.
        if (size < header)
            break;
        switch (type) {
        case fourCC("styl"): {
            const uint32_t count = in.field(2);
            writeName("style");
            writeByte(0x0A);
            // Entries wholly past the sample would be nothing but zeros; they are not written.
            const uint32_t present = uint32_t(std::min<size_t>(count, (length - std::min(length, in.at) + 11) / 12));
            writeU32(present);
            for (uint32_t i = 0; i < present; ++i) {
                writeByte(0x03);
                writeNumber("startchar", in.field(2));
                writeNumber("endchar", in.field(2));
                writeNumber("fontid", in.field(2));
                writeNumber("facestyleflags", in.field(1));
                writeNumber("fontsize", in.field(1));
                writeNumber("textcolor", in.field(4));
                writeEnd();
            }
            break;
        }
        case fourCC("hlit"):
            span("highlight");
            writeEnd();
            break;
        case fourCC("hclr"):
            writeNumber("highlightcolor", in.field(4));
            break;
        case fourCC("krok"): {
            writeName("karaoke");
            writeByte(0x03);
            writeNumber("starttime", in.field(4) / timescale);
            const uint32_t count = in.field(2);
            writeName("highlight");
            writeByte(0x0A);
            const uint32_t present = uint32_t(std::min<size_t>(count, (length - std::min(length, in.at) + 7) / 8));
            writeU32(present);
            for (uint32_t i = 0; i < present; ++i) {
                writeByte(0x03);
                writeNumber("endtime", in.field(4) / timescale);
                writeNumber("startchar", in.field(2));
                writeNumber("endchar", in.field(2));
                writeEnd();
            }
            writeEnd();
            break;
        }
        case fourCC("dlay"):
            writeNumber("scrolldelay", in.field(4) / timescale);
            break;
        case fourCC("href"): {
            span("hypertext");
            const std::string url = in.text(in.field(1));
            writeName("url");
            writeString(url.data(), url.size(), true);
            const std::string alt = in.text(in.field(1));
            writeName("alt");
            writeString(alt.data(), alt.size(), true);
            writeEnd();
            break;
        }
        case fourCC("tbox"):
            writeName("textbox");
            writeByte(0x03);
            writeNumber("top", in.field(2));
            writeNumber("left", in.field(2));
            writeNumber("bottom", in.field(2));
            writeNumber("right", in.field(2));
            writeEnd();
            break;
        case fourCC("blnk"):
            span("blink");
            writeEnd();
            break;
        case fourCC("twrp"):
            writeNumber("wrapflag", in.field(1));
            break;
        case fourCC("drpo"):
            writeNumber("dropshadowoffsetx", int16_t(in.field(2)));
            writeNumber("dropshadowoffsety", int16_t(in.field(2)));
            break;
        case fourCC("drpt"):
            writeNumber("dropshadowalpha", in.field(2));
            break;
        default:
            break;
        }
        if (size > length - start)
            break;
        in.at = start + size_t(size);
    }
    return finish();
}

// ---- XMP ----

bool XmpScanner::scan(StreamByteSource* source, const volatile bool* abort, int64_t limit, int64_t end)
{
    if (done_)
        return false;
    if (end == -1) {
        done_ = found_ = false;
        text_.clear();
        if (!source->seek(0, false) || !source->size(&end))
            return false;
    }
    bool afterMovie = false;
    while (!(abort && *abort)) {
        if (found_)
            return true;
        int64_t start = 0;
        if (!source->tell(&start))
            return false;
        if (end >= 0 && start >= end - 1) {
            done_ = true;
            return found_;
        }
        uint8_t header[16];
        uint32_t got = 0;
        if (!source->read(header, 8, &got) || got != 8)
            return false;
        int64_t size = int64_t(uint32_t(header[0] << 24 | header[1] << 16 | header[2] << 8 | header[3]));
        const uint32_t type = uint32_t(header[4] << 24 | header[5] << 16 | header[6] << 8 | header[7]);
        int64_t headerSize = 8;
        if (size == 1) {
            if (!source->read(header + 8, 8, &got) || got != 8)
                return false;
            uint64_t big = 0;
            for (int i = 8; i < 16; ++i)
                big = big << 8 | header[i];
            size = int64_t(big);
            headerSize = 16;
            if (size < 0) {
                done_ = true;
                return false;
            }
        }
        if (size == 0)
            return found_;
        if (size < headerSize) {
            done_ = true;
            return false;
        }
        const int64_t boxEnd = start + size;
        const bool wasAfterMovie = afterMovie;
        afterMovie = false;
        if (type == fourCC("moov")) {
            afterMovie = true;
        } else if (type == fourCC("uuid")) {
            int64_t available = 0;
            if (!source->size(&available))
                return false;
            if (available < boxEnd) {
                if (limit >= 0 && limit < boxEnd)
                    done_ = true;
                return false;
            }
            uint8_t id[16];
            if (!source->read(id, 16, &got) || got != 16)
                return false;
            const int64_t payload = boxEnd - start - headerSize - 16;
            if (std::memcmp(id, kXmpUuid, 16) == 0 && payload >= 0 && payload <= kMaxXmpPayload) {
                text_.assign(size_t(payload) + 4, 0);
                if (payload > 0 && (!source->read(text_.data(), uint32_t(payload), &got) || got != uint32_t(payload))) {
                    text_.clear();
                    return false;
                }
                found_ = true;
                continue;
            }
        } else if (wasAfterMovie) {
            done_ = true;
            return false;
        }
        if (!source->seek(boxEnd, false))
            return false;
    }
    return false;
}

std::vector<uint8_t> MetadataWriter::onXMPData(const char* text, size_t length)
{
    begin("onXMPData");
    writeName("data");
    writeString(text, length, true);
    return finish();
}

std::vector<uint8_t> XmpScanner::onXMPData(bool amf3Messages) const
{
    MetadataWriter writer(nullptr, amf3Messages);
    return writer.onXMPData(text_.data(), text_.empty() ? 0 : strnlen(text_.data(), text_.size()));
}

}  // namespace media
