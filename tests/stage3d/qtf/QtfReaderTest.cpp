// The texture container reader: which headers it takes for which content, the upload buffer's
// header and layout for a GPU target, and how it treats records it reads and records it skips.
#include "stage3d/qtf/QtfBlockDecoder.h"
#include "stage3d/qtf/QtfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stage3d::qtf {
namespace {

using Bytes = std::vector<uint8_t>;

void appendBig(Bytes& out, uint32_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A container around `body`: the legacy header for version 0, else the extended one.
Bytes container(uint8_t version, const Bytes& body)
{
    Bytes out = {'Q', 'T', 'F'};
    if (version == 0) {
        appendBig(out, uint32_t(body.size()), 3);
    } else {
        out.insert(out.end(), {0, 0, 0, 0xFF, version});
        appendBig(out, uint32_t(body.size()), 4);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A body whose every level record holds `blocksPerLevel` empty blocks.
Bytes emptyBody(uint8_t version, uint8_t format, uint8_t log2Width, uint8_t log2Height, uint8_t levels, int blocksPerLevel)
{
    Bytes body = {format, log2Width, log2Height, levels};
    const int faces = (format & 0x80) ? 6 : 1;
    for (int i = 0; i < faces * levels * blocksPerLevel; ++i)
        appendBig(body, 0, version == 0 ? 3 : 4);
    return body;
}

struct Header {
    const char* what;
    Bytes bytes;
    int32_t content;
    QtfTarget target;
    bool passes;
};

TEST(QtfReaderTest, HeadersAreTakenOnlyByTheContentAndTargetsTheyFit)
{
    const Bytes raw = emptyBody(0, kQtfRaw, 3, 3, 1, 3);
    Bytes notQtf = container(0, raw);
    notQtf[2] = 'G';
    const Header cases[] = {
        {"six bytes", Bytes{'Q', 'T', 'F', 0, 0, 0}, 50, QtfTarget::GpuDxt, false},
        {"not the signature", notQtf, 50, QtfTarget::GpuDxt, false},
        {"legacy header", container(0, raw), 9, QtfTarget::GpuDxt, true},
        {"extended header in content 29", container(1, emptyBody(1, kQtfRaw, 3, 3, 1, 3)), 29, QtfTarget::GpuDxt, false},
        {"version 2 in content 30", container(2, emptyBody(2, kQtfRaw, 3, 3, 1, 3)), 30, QtfTarget::GpuDxt, true},
        {"version 3 in content 45", container(3, emptyBody(3, kQtfRaw, 3, 3, 1, 4)), 45, QtfTarget::GpuDxt, false},
        {"version 3 in content 46", container(3, emptyBody(3, kQtfRaw, 3, 3, 1, 4)), 46, QtfTarget::GpuEtc2, true},
        {"ETC2 from version 2", container(2, emptyBody(2, kQtfRaw, 3, 3, 1, 3)), 50, QtfTarget::GpuEtc2, false},
        {"format 12 in version 2", container(2, emptyBody(2, kQtfPackedEtc2Modes, 3, 3, 1, 12)), 50, QtfTarget::GpuDxt, false},
        {"format 12 in version 3", container(3, emptyBody(3, kQtfPackedEtc2Modes, 3, 3, 1, 12)), 50, QtfTarget::GpuDxt, true},
        {"log2Width 13", container(0, emptyBody(0, kQtfRaw, 13, 3, 1, 3)), 50, QtfTarget::GpuDxt, false},
        {"4096 x 4096 with 13 levels", container(0, emptyBody(0, kQtfRaw, 12, 12, 13, 3)), 50, QtfTarget::GpuDxt, true},
        {"8 x 8 with 5 levels", container(0, emptyBody(0, kQtfRaw, 3, 3, 5, 3)), 50, QtfTarget::GpuDxt, false},
        {"8 x 8 with 4 levels", container(0, emptyBody(0, kQtfRaw, 3, 3, 4, 3)), 50, QtfTarget::GpuDxt, true},
        {"no level count", container(0, Bytes{kQtfRaw, 3, 3}), 50, QtfTarget::GpuDxt, false},
        {"2048 wide blocks, 1 level", container(0, emptyBody(0, kQtfRaw, 11, 0, 1, 3)), 50, QtfTarget::GpuDxt, false},
        {"2048 wide blocks, 2 levels", container(0, emptyBody(0, kQtfRaw, 11, 0, 2, 3)), 50, QtfTarget::GpuDxt, true},
        {"2048 wide 565, 1 level", container(0, emptyBody(0, kQtfRgb565, 11, 0, 1, 1)), 50, QtfTarget::GpuDxt, true},
    };
    for (const Header& c : cases) {
        QtfReader reader(c.bytes.data(), c.bytes.size(), c.content, true, 0);
        EXPECT_EQ(reader.decode(c.target), c.passes) << c.what;
        if (c.bytes.size() < 7 || c.bytes[2] != 'F') {
            EXPECT_EQ(reader.buffer(), nullptr) << c.what << ": refused before any allocation";
        }
    }

    const Bytes alpha = container(0, emptyBody(0, kQtfRawAlpha, 3, 3, 1, 3));
    EXPECT_TRUE(QtfReader(alpha.data(), alpha.size(), 50, true, 0).decode(QtfTarget::GpuDxt));
    EXPECT_FALSE(QtfReader(alpha.data(), alpha.size(), 50, false, 0).decode(QtfTarget::GpuDxt))
        << "the alpha formats need strict checks";
}

// A 2-level 8 x 8 DXT5 cube: 4 blocks then 1 per face, the face number in every byte.
TEST(QtfReaderTest, ACubesLevelsFollowEachOtherFaceByFace)
{
    Bytes body = {0x80 | kQtfRawAlpha, 3, 3, 2};
    for (uint8_t face = 0; face < 6; ++face) {
        for (uint32_t blocks : {4u, 1u}) {
            appendBig(body, blocks * 16, 3);
            body.insert(body.end(), blocks * 16, uint8_t(face + 1));
            appendBig(body, 0, 3);
            appendBig(body, 0, 3);
        }
    }
    const Bytes bytes = container(0, body);
    QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
    ASSERT_TRUE(reader.decode(QtfTarget::GpuDxt));
    const uint64_t size = 52 + 6 * (64 + 16);
    ASSERT_EQ(reader.bufferSize(), size);
    const uint32_t expected[13] = {52, 8, 8, 1, 0x24 | 0x100 | 0x1000, uint32_t(size - 52), 8, 0xFFFFFFFF, 0xFFFFFFFF, 0,
                                   0xFFFFFFFF, 0x21525650, 1};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(reader.headerWord(i), expected[i]) << "word " << i;
    EXPECT_EQ(std::memcmp(reader.buffer() + 44, "PVR!", 4), 0);
    EXPECT_EQ(reader.levelData(2, 0), nullptr) << "one past the last level";
    EXPECT_EQ(reader.levelData(0, 1), reader.levelData(0, 0) + 80) << "face 1 right after face 0's levels";
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(reader.levelData(0, face)[63], face + 1);
        EXPECT_EQ(reader.levelData(1, face)[0], face + 1);
    }
    EXPECT_FALSE(reader.emptyLevel(0));
    EXPECT_FALSE(reader.decode(QtfTarget::GpuEtc2)) << "a legacy container has no ETC2";
    EXPECT_TRUE(reader.decode(QtfTarget::GpuEtc1));
    EXPECT_TRUE(reader.emptyLevel(0) && reader.emptyLevel(1)) << "ETC1 records are empty";
    EXPECT_EQ(reader.headerWord(4), 0x36u | 0x100 | 0x1000 | 0x10000);
    EXPECT_FALSE(reader.anyLevelPresent());
    EXPECT_EQ(reader.levelData(0, 0)[0], 0) << "an empty chosen record leaves zeros";
}

// A raw record is checked only when it is read; one that is skipped moves the cursor by its
// declared length, at most to the end, so a huge one leaves the rest reading as empty.
TEST(QtfReaderTest, RawRecordsAreCheckedWhenReadAndSkippedWithinTheContainer)
{
    const auto dxtLevel = [](uint32_t dxtLength, uint32_t pvrtcLength) {
        Bytes body = {kQtfRaw, 2, 2, 1};
        appendBig(body, dxtLength, 4);
        body.insert(body.end(), std::min<uint32_t>(dxtLength, 9), 0xAB);
        appendBig(body, pvrtcLength, 4);
        body.insert(body.end(), std::min<uint32_t>(pvrtcLength, 32), 0xCD);
        appendBig(body, 0, 4);
        return container(2, body);
    };
    const struct {
        const char* what;
        Bytes bytes;
        QtfTarget target;
        bool passes;
        bool empty;
    } cases[] = {
        {"one DXT1 block", dxtLevel(8, 0), QtfTarget::GpuDxt, true, false},
        {"a byte too many for DXT", dxtLevel(9, 0), QtfTarget::GpuDxt, false, false},
        {"the same skipped for PVRTC", dxtLevel(9, 0), QtfTarget::GpuPvrtc, true, true},
        {"a 2 x 2 PVRTC grid", dxtLevel(8, 32), QtfTarget::GpuPvrtc, true, false},
        {"DXT longer than the container", dxtLevel(0xFFFFFFF0, 32), QtfTarget::GpuDxt, false, false},
        {"that skipped: the rest is past the end", dxtLevel(0xFFFFFFF0, 32), QtfTarget::GpuPvrtc, true, true},
    };
    for (const auto& c : cases) {
        QtfReader reader(c.bytes.data(), c.bytes.size(), 50, true, 0);
        ASSERT_EQ(reader.decode(c.target), c.passes) << c.what;
        if (c.passes) {
            EXPECT_EQ(reader.emptyLevel(0), c.empty) << c.what;
        }
    }
    const Bytes one = dxtLevel(8, 0);
    QtfReader reader(one.data(), one.size(), 50, true, 0);
    ASSERT_TRUE(reader.decode(QtfTarget::GpuDxt));
    EXPECT_EQ(reader.bufferSize(), 52u + 8);
    EXPECT_EQ(reader.levelData(0, 0)[7], 0xAB);
}

// The upload buffer is sized from a few header bytes: a body shorter than it declares is
// refused before anything is allocated for it.
TEST(QtfReaderTest, ABodyShorterThanDeclaredIsRefused)
{
    Bytes bytes = container(2, emptyBody(2, kQtfRaw, 12, 12, 13, 3));
    bytes.resize(bytes.size() - 1);
    QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
    EXPECT_FALSE(reader.decode(QtfTarget::GpuDxt));
    EXPECT_EQ(reader.buffer(), nullptr);
}


Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick writes a 16 x 8 image as DXT1 and as DXT5 blocks and decodes them again; the
// blocks in a raw container decode in software to its texels.
TEST(QtfReaderTest, DxtBlocksDecodeAsImageMagickDecodesThem)
{
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qtf-dxt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    const std::string image = "-seed 5 -size 16x8 plasma:fractal \\( -size 16x8 gradient: \\) -alpha off -compose CopyOpacity -composite";
    for (const char* compression : {"dxt1", "dxt5"}) {
        const std::string dds = d + "/" + compression + ".dds", rgba = d + "/" + compression + ".rgba";
        const std::string make = "convert " + image + " -define dds:compression=" + compression + " -define dds:mipmaps=0 " + dds +
                                 " && convert " + dds + " rgba:" + rgba;
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        const Bytes file = readFile(dds), expected = readFile(rgba);
        const bool alpha = compression[3] == '5';
        const Bytes blocks(file.begin() + 128, file.end());
        ASSERT_EQ(blocks.size(), 8u * (alpha ? 16 : 8)) << "4 x 2 blocks after the 128-byte header";
        Bytes body = {uint8_t(alpha ? kQtfRawAlpha : kQtfRaw), 4, 3, 1};
        appendBig(body, uint32_t(blocks.size()), 4);
        body.insert(body.end(), blocks.begin(), blocks.end());
        appendBig(body, 0, 4);
        appendBig(body, 0, 4);
        const Bytes bytes = container(2, body);
        for (QtfTarget target : {QtfTarget::Decode, QtfTarget::DecodeDxt}) {
            QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
            ASSERT_TRUE(reader.decode(target)) << compression;
            EXPECT_EQ(reader.headerWord(4) & 0xFF, uint32_t(kPixelBgrx));
            const uint8_t* texels = reader.levelData(0, 0);
            // ImageMagick truncates the interpolated colours and alphas where these decoders round.
            int differing = 0;
            for (size_t i = 0; i < 16 * 8; ++i) {
                const uint8_t* want = &expected[i * 4];
                const uint8_t* got = texels + i * 4;
                const int pairs[4][2] = {{got[0], want[2]}, {got[1], want[1]}, {got[2], want[0]}, {got[3], alpha ? want[3] : 255}};
                for (const auto& pair : pairs)
                    differing += pair[0] < pair[1] || pair[0] > pair[1] + 1;
            }
            EXPECT_EQ(differing, 0) << compression << ": texels unlike ImageMagick's";
        }
        QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
        ASSERT_TRUE(reader.decode(QtfTarget::DecodeEtc1));
        EXPECT_TRUE(reader.emptyLevel(0)) << "no ETC1 blocks: the level stays zero";
    }
    std::filesystem::remove_all(dir);
}

// The corner cases of the block rules that an image seldom shows.
// Decoding takes the first record that holds blocks: a level whose DXT and PVRTC records are empty
// decodes from ETC1, and a level with no blocks at all keeps zero texels while the others decode.
TEST(QtfReaderTest, DecodingTakesTheFirstRecordWithBlocksLevelByLevel)
{
    const Bytes grey = {0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0}; // ETC1, individual: 0x8A everywhere
    Bytes body = {kQtfRaw, 3, 3, 2};
    appendBig(body, 0, 4);
    appendBig(body, 0, 4);
    appendBig(body, 32, 4);
    for (int i = 0; i < 4; ++i)
        body.insert(body.end(), grey.begin(), grey.end());
    for (int record = 0; record < 3; ++record)
        appendBig(body, 0, 4);
    const Bytes bytes = container(2, body);
    for (QtfTarget target : {QtfTarget::Decode, QtfTarget::DecodeEtc1, QtfTarget::DecodeDxt}) {
        QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
        ASSERT_TRUE(reader.decode(target));
        const bool fromEtc1 = target != QtfTarget::DecodeDxt;
        EXPECT_EQ(reader.emptyLevel(0), !fromEtc1);
        EXPECT_TRUE(reader.emptyLevel(1));
        const uint8_t* level0 = reader.levelData(0, 0);
        const Bytes expected = fromEtc1 ? Bytes {0x8A, 0x8A, 0x8A, 0xFF} : Bytes(4, 0);
        for (int texel = 0; texel < 64; ++texel)
            ASSERT_EQ(Bytes(level0 + texel * 4, level0 + texel * 4 + 4), expected) << "texel " << texel;
        const uint8_t* level1 = reader.levelData(1, 0);
        EXPECT_EQ(Bytes(level1, level1 + 64), Bytes(64, 0));
    }
}

TEST(QtfReaderTest, BlockDecodersKeepTheirEdgeRules)
{
    // Equal colours: the three-colour case, index 3 opaque black; a 2 x 2 level keeps its 4 texels.
    const uint8_t equal[8] = {0x1F, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t texels[2 * 2 * 4 + 4];
    std::memset(texels, 0x77, sizeof texels);
    decodeDxt1(equal, 2, 2, texels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(texels + i * 4, texels + i * 4 + 4), (Bytes{0, 0, 0, 255})) << "texel " << i;
    EXPECT_EQ(texels[16], 0x77) << "nothing written past the level";

    uint8_t ycocg[4] = {200, 128, 128, 128};
    yCoCgToBgra(ycocg, 1);
    EXPECT_EQ(Bytes(ycocg, ycocg + 4), (Bytes{128, 128, 128, 200}));
}

} // namespace
} // namespace stage3d::qtf
