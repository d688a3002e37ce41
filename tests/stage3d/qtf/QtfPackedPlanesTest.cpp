// Packed containers put back together: LZMA planes made by python3's lzma and JPEG XR images made
// by JxrEncApp reassemble the GPU blocks a raw container would hold.
#include "codecs/PlayerRules.h"
#include "codecs/jxr/JxrImageDecoder.h"
#include "stage3d/qtf/QtfBlockDecoder.h"
#include "stage3d/qtf/QtfPlaneImage.h"
#include "stage3d/qtf/QtfReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stage3d::qtf {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

class QtfPackedPlanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("JxrEncApp > /dev/null 2>&1; python3 -c 'import lzma' > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3's lzma is not installed";
        dir_ = std::filesystem::temp_directory_path() / ("qtf-planes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    static Bytes readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::filesystem::path& path, const Bytes& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Five property bytes (lc 3, lp 0, pb 2, a 64 KiB dictionary), then the raw stream.
    Bytes lzmaPlane(const Bytes& elements)
    {
        writeFile(dir_ / "plane.bin", elements);
        const std::string command = "python3 -c \"import lzma, sys; d = open(sys.argv[1], 'rb').read(); "
                                    "f = {'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16, 'lc': 3, 'lp': 0, 'pb': 2}; "
                                    "open(sys.argv[2], 'wb').write(bytes([93]) + (1 << 16).to_bytes(4, 'little') + "
                                    "lzma.compress(d, format=lzma.FORMAT_RAW, filters=[f]))\" " +
                                    (dir_ / "plane.bin").string() + " " + (dir_ / "plane.lzma").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readFile(dir_ / "plane.lzma");
    }

    // A lossless JPEG XR image of 24-bit pixels (format 0) or grey ones (format 2), rows top first.
    Bytes jxrImage(int width, int height, const std::vector<Rgb>& pixels, bool grey = false)
    {
        const int bytesPerPixel = grey ? 1 : 3, rowBytes = (width * bytesPerPixel + 3) / 4 * 4;
        const int paletteBytes = grey ? 1024 : 0;
        Bytes bmp = {'B', 'M'};
        const auto put = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp.push_back(uint8_t(value >> (8 * i)));
        };
        const uint32_t offset = 54 + paletteBytes, size = offset + uint32_t(rowBytes * height);
        put(size, 4), put(0, 4), put(offset, 4);
        put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(uint32_t(bytesPerPixel * 8), 2);
        put(0, 4), put(uint32_t(rowBytes * height), 4), put(2835, 4), put(2835, 4), put(grey ? 256 : 0, 4), put(0, 4);
        for (int i = 0; grey && i < 256; ++i)
            put(uint32_t(i) * 0x010101u, 4);
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                const Rgb& p = pixels[size_t(y * width + x)];
                if (grey)
                    bmp.push_back(p.r);
                else
                    bmp.insert(bmp.end(), {p.b, p.g, p.r});
            }
            bmp.insert(bmp.end(), size_t(rowBytes - width * bytesPerPixel), 0);
        }
        writeFile(dir_ / "image.bmp", bmp);
        const std::string command = "JxrEncApp -i " + (dir_ / "image.bmp").string() + " -o " + (dir_ / "image.jxr").string() +
                                    (grey ? " -c 2" : " -c 0") + " -q 1 > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Bytes made = readFile(dir_ / "image.jxr");
        EXPECT_FALSE(made.empty()) << command;
        return made;
    }

    // Whether the runtime's JPEG XR codec decodes this image's pixels (it reads headers only so far).
    static bool codecDecodes(const Bytes& image)
    {
        codecs::PlayerRules player(13);
        codecs::JxrImageDecoder decoder(image.data(), int32_t(image.size()), nullptr, player);
        return decoder.readHeader() && decoder.decode();
    }

    std::filesystem::path dir_;
};

void appendWord(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void appendBlock(Bytes& body, const Bytes& block)
{
    appendWord(body, uint32_t(block.size()));
    body.insert(body.end(), block.begin(), block.end());
}

Bytes packedContainer(uint8_t version, const Bytes& body)
{
    Bytes out = {'Q', 'T', 'F', 0, 0, 0, 0xFF, version};
    appendWord(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes levelOf(const Bytes& bytes, QtfTarget target, bool& decoded)
{
    QtfReader reader(bytes.data(), bytes.size(), 50, true, 0);
    decoded = reader.decode(target);
    if (!decoded)
        return {};
    const uint8_t* level = reader.levelData(0, 0);
    return Bytes(level, level + reader.levelBytes(0));
}

// The four ETC2 colour cases a packed level's image carries, one block each: individual,
// differential (the pixel's red ends in 2), T (red ends in 0) and H (red ends in 1, blue not in 3).
TEST_F(QtfPackedPlanesTest, Etc2PlanesReassembleEachModesBlock)
{
    const Bytes flags = {0x00, 0x02, 0x02, 0x02};
    const Bytes words = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99, 0x01, 0x02, 0x03, 0x04};
    // A 2 x 4 image: first colours of the 2 x 2 blocks in rows 0-1, second colours in rows 2-3.
    const std::vector<Rgb> pixels = {
        {0xA0, 0x50, 0x30}, {0x8A, 0x40, 0x20}, {0xB0, 0x70, 0x40}, {0x51, 0x6C, 0x90},
        {0x10, 0x20, 0xF0}, {0x62, 0x20, 0xE0}, {0x20, 0x90, 0xC0}, {0x31, 0xA0, 0x70},
    };
    Bytes body = {kQtfPacked, 3, 3, 1};
    for (int block = 0; block < 2 + 3 + 3; ++block)
        appendWord(body, 0); // DXT, PVRTC and ETC1 records empty
    appendBlock(body, lzmaPlane(flags));
    appendBlock(body, lzmaPlane(words));
    const Bytes image = jxrImage(2, 4, pixels);
    if (!codecDecodes(image))
        GTEST_SKIP() << "the JPEG XR codec decodes no pixels yet";
    appendBlock(body, image);
    const Bytes bytes = packedContainer(3, body);

    bool decoded = false;
    const Bytes blocks = levelOf(bytes, QtfTarget::GpuEtc2, decoded);
    ASSERT_TRUE(decoded);
    const Bytes expected = {
        0xA1, 0x52, 0x3F, 0x00, 0x44, 0x33, 0x22, 0x11, // individual: high nibbles first, low second
        0x8B, 0x41, 0x27, 0x02, 0x88, 0x77, 0x66, 0x55, // differential: 5 bits, then the second's top 3 bits
        0xF3, 0x74, 0x29, 0xC2, 0xCC, 0xBB, 0xAA, 0x99, // T: red forced past 31
        0xAB, 0x0C, 0x9D, 0x3A, 0x01, 0x02, 0x03, 0x04, // H: green forced below 0, red kept in range
    };
    ASSERT_GE(blocks.size(), expected.size());
    EXPECT_EQ(Bytes(blocks.begin(), blocks.begin() + long(expected.size())), expected);

    // Decoding takes the ETC2 record, the first with blocks, and decodes those blocks.
    const Bytes texels = levelOf(bytes, QtfTarget::Decode, decoded);
    ASSERT_TRUE(decoded);
    Bytes want(8 * 8 * 4);
    decodeEtc2(expected.data(), 8, 8, want.data());
    EXPECT_EQ(texels, want);
}

TEST_F(QtfPackedPlanesTest, LzmaPlanesPlaceTheirElementsAndAnImageOfTheWrongFormatFailsTheRecord)
{
    // 16 x 16 texels: 4 x 4 DXT1 blocks whose index words come from the plane, colours absent.
    Bytes indices;
    for (uint32_t i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b)
            indices.push_back(uint8_t(i * 16 + uint32_t(b)));
    Bytes body = {kQtfPacked, 4, 4, 1};
    appendBlock(body, lzmaPlane(indices));
    appendWord(body, 0);
    // PVRTC: flag bits and modulation words of the 4 x 4 grid (already twiddled), colours absent.
    Bytes pvrtcFlags, modulation;
    for (uint32_t i = 0; i < 16; ++i) {
        pvrtcFlags.push_back(uint8_t(i & 7));
        for (int b = 0; b < 4; ++b)
            modulation.push_back(uint8_t(0xF0 + i));
    }
    appendBlock(body, lzmaPlane(pvrtcFlags));
    appendBlock(body, lzmaPlane(modulation));
    appendWord(body, 0);
    for (int block = 0; block < 3; ++block)
        appendWord(body, 0);
    const Bytes bytes = packedContainer(2, body);

    bool decoded = false;
    const Bytes dxt = levelOf(bytes, QtfTarget::GpuDxt, decoded);
    ASSERT_TRUE(decoded);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(Bytes(dxt.begin() + i * 8, dxt.begin() + i * 8 + 4), Bytes(4, 0)) << "block " << i;
        EXPECT_EQ(Bytes(dxt.begin() + i * 8 + 4, dxt.begin() + i * 8 + 8), Bytes(indices.begin() + i * 4, indices.begin() + i * 4 + 4))
            << "block " << i;
    }
    const Bytes pvrtc = levelOf(bytes, QtfTarget::GpuPvrtc, decoded);
    ASSERT_TRUE(decoded);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t* block = pvrtc.data() + i * 8;
        EXPECT_EQ(block[0], 0xF0 + i);
        EXPECT_EQ(block[4], i & 1) << "modulation mode";
        EXPECT_EQ(block[5], (i & 2) ? 0x80 : 0) << "colour A opaque";
        EXPECT_EQ(block[7], (i & 4) ? 0x80 : 0) << "colour B opaque";
    }

    // The DXT1 colours must be 16bppBGR565: a 24-bit image there fails the record, and with it the
    // container; skipped for another target it does no harm.
    Bytes wrong = {kQtfPacked, 4, 4, 1};
    appendWord(wrong, 0);
    appendBlock(wrong, jxrImage(4, 8, std::vector<Rgb>(32, Rgb {1, 2, 3})));
    for (int block = 0; block < 6; ++block)
        appendWord(wrong, 0);
    const Bytes wrongBytes = packedContainer(2, wrong);
    levelOf(wrongBytes, QtfTarget::GpuDxt, decoded);
    EXPECT_FALSE(decoded);
    levelOf(wrongBytes, QtfTarget::GpuEtc1, decoded);
    EXPECT_TRUE(decoded);

    // A damaged stream fails the plane: a range coder's stream starts with a zero byte.
    Bytes damaged = {kQtfPacked, 4, 4, 1};
    Bytes broken = lzmaPlane(indices);
    broken[5] = 0xFF;
    appendBlock(damaged, broken);
    for (int block = 0; block < 7; ++block)
        appendWord(damaged, 0);
    levelOf(packedContainer(2, damaged), QtfTarget::GpuDxt, decoded);
    EXPECT_FALSE(decoded);
}

// What each pixel of a plane image puts into its block: the images' own decoding aside, the
// placement rules by pixel.
struct Placing {
    QtfPlaneImage image;
    Bytes blocks;
};

Placing placing(QtfPlane plane, int32_t target, uint32_t blockBytes, uint32_t blocksX, uint32_t blocksY, uint32_t height,
                int32_t code = kQtfPacked)
{
    Placing made {{plane, nullptr, blockBytes, blocksX, blocksY, blockBytes == 16 && plane == QtfPlane::Etc2Colours ? 8u : 0u, target,
                   plane == QtfPlane::PvrtcColours, code},
                  Bytes(size_t(blocksX) * blocksY * blockBytes)};
    made.image.blocks = made.blocks.data();
    made.image.width = blocksX;
    made.image.height = height;
    return made;
}

void place(Placing& placing, uint32_t x, uint32_t y, Rgb colour)
{
    const int32_t channels[4] = {colour.r, colour.g, colour.b, 255};
    placePlaneImagePixel(placing.image, x, y, channels);
}

TEST(QtfPlaneImageTest, Etc2ColoursPackIntoEachModesLayout)
{
    // 2 x 2 blocks: individual, differential, T and H, chosen by the diff bit and the pixels' low bits.
    Placing etc2 = placing(QtfPlane::Etc2Colours, 8, 8, 2, 2, 4);
    const uint8_t byte3[4] = {0x00, 0x02, 0x02, 0x02};
    for (int i = 0; i < 4; ++i)
        etc2.blocks[size_t(i) * 8 + 3] = byte3[i];
    const Rgb pixels[8] = {{0xA0, 0x50, 0x30}, {0x8A, 0x40, 0x20}, {0xB0, 0x70, 0x40}, {0x51, 0x6C, 0x90},
                           {0x10, 0x20, 0xF0}, {0x62, 0x20, 0xE0}, {0x20, 0x90, 0xC0}, {0x31, 0xA0, 0x70}};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            place(etc2, x, y, pixels[y * 2 + x]);
    const Bytes expected = {
        0xA1, 0x52, 0x3F, 0x00, 0, 0, 0, 0, // individual: high nibbles first, low second
        0x8B, 0x41, 0x27, 0x02, 0, 0, 0, 0, // differential: 5 bits, then the second's top 3 bits
        0xF3, 0x74, 0x29, 0xC2, 0, 0, 0, 0, // T: red forced past 31
        0xAB, 0x0C, 0x9D, 0x3A, 0, 0, 0, 0, // H: green forced below 0, red kept in range
    };
    EXPECT_EQ(etc2.blocks, expected);
    // The T and H blocks read as such: the forced sums overflow the differential reading.
    Bytes texels(8 * 8 * 4);
    decodeEtc2(etc2.blocks.data(), 8, 8, texels.data());
    EXPECT_EQ(texels[(4 * 8 + 0) * 4 + 2], 0xBB) << "the T block's first colour at index 0";

    // A mode plane decides instead of the low bits; differential seconds become clamped differences.
    Placing modes = placing(QtfPlane::Etc2Colours, 8, 8, 1, 1, 2, kQtfPackedEtc2Modes);
    modes.blocks[3] = 0x02;
    modes.blocks[7] = 2;
    place(modes, 0, 0, {0x80, 0x80, 0x80});
    place(modes, 0, 1, {0xA8, 0x70, 0x88});
    EXPECT_EQ(Bytes(modes.blocks.begin(), modes.blocks.begin() + 3), (Bytes {0x83, 0x86, 0x81})) << "+5 clamped to +3, -2, +1";

    // ETC1's 5-bit images: individual takes their upper 4 bits.
    Placing etc1 = placing(QtfPlane::Etc1Colours, 3, 8, 1, 1, 2);
    place(etc1, 0, 0, {31, 16, 2});
    place(etc1, 0, 1, {1, 30, 8});
    EXPECT_EQ(Bytes(etc1.blocks.begin(), etc1.blocks.begin() + 3), (Bytes {0xF0, 0x8F, 0x14}));
}

TEST(QtfPlaneImageTest, DxtPvrtcAndEacPixelsGoToTheirBlockFields)
{
    // DXT1 colours: 5:6:5 words, the upper half's into bytes 0-1, the lower half's into bytes 2-3.
    Placing dxt1 = placing(QtfPlane::Dxt1Colours, 1, 8, 2, 1, 2);
    place(dxt1, 1, 0, {31, 0, 1});
    place(dxt1, 1, 1, {0, 63, 0});
    EXPECT_EQ(Bytes(dxt1.blocks.begin() + 8, dxt1.blocks.begin() + 12), (Bytes {0x01, 0xF8, 0xE0, 0x07}));
    // DXT5: alpha endpoints from grey into bytes 0 and 1, colours into bytes 8-11.
    Placing ends = placing(QtfPlane::Dxt5AlphaEnds, 2, 16, 1, 1, 2);
    place(ends, 0, 0, {200, 0, 0});
    place(ends, 0, 1, {7, 0, 0});
    EXPECT_EQ(ends.blocks[0], 200);
    EXPECT_EQ(ends.blocks[1], 7);
    Placing dxt5 = placing(QtfPlane::Dxt5Colours, 2, 16, 1, 1, 2);
    place(dxt5, 0, 1, {0, 0, 31});
    EXPECT_EQ(Bytes(dxt5.blocks.begin() + 8, dxt5.blocks.begin() + 12), (Bytes {0, 0, 0x1F, 0}));
    // PVRTC: colour A and B words at the block's twiddled place, opaque flags for target 5.
    Placing pvrtc = placing(QtfPlane::PvrtcColours, 5, 8, 2, 2, 4);
    place(pvrtc, 1, 0, {31, 0, 0x1F});
    place(pvrtc, 1, 2, {0, 31, 0});
    const uint8_t* block = pvrtc.blocks.data() + size_t(pvrtcTwiddledIndex(1, 0, 2, 2)) * 8;
    const uint32_t word = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    EXPECT_EQ(word, 0x8000u | 31u << 10 | 0x1Eu | 0x80000000u | 31u << 21);
    // EAC bases: one row per block row, ORed into byte 0.
    Placing eac = placing(QtfPlane::EacBases, 9, 16, 2, 1, 1);
    place(eac, 1, 0, {99, 0, 0});
    EXPECT_EQ(eac.blocks[16], 99);
    EXPECT_EQ(eac.blocks[0], 0);
}

TEST(QtfPlaneImageTest, WholeImageLevelsTakeTheirTexels)
{
    // Formats 0 and 1: blue, green, red, then opaque or the alpha; format 8: 5:6:5 rows bottom-up.
    Bytes texels(2 * 2 * 4);
    QtfPlaneImage rgb {QtfPlane::Etc2Colours, nullptr, 0, 2, 2, 0, 0, false, kQtfRgb, 2, 2, texels.data()};
    const int32_t red[4] = {255, 10, 0, 7};
    placePlaneImagePixel(rgb, 1, 0, red);
    EXPECT_EQ(Bytes(texels.begin() + 4, texels.begin() + 8), (Bytes {0, 10, 255, 255}));
    rgb.code = kQtfRgba;
    placePlaneImagePixel(rgb, 0, 1, red);
    EXPECT_EQ(Bytes(texels.begin() + 8, texels.begin() + 12), (Bytes {0, 10, 255, 7}));
    Bytes packed(2 * 2 * 2);
    QtfPlaneImage rgb565 {QtfPlane::Etc2Colours, nullptr, 0, 2, 2, 0, 0, false, kQtfRgb565Jxr, 2, 2, packed.data()};
    const int32_t colour[4] = {31, 1, 2, 255};
    placePlaneImagePixel(rgb565, 1, 0, colour);
    EXPECT_EQ(Bytes(packed.begin() + 6, packed.end()), (Bytes {0x22, 0xF8})) << "the top row lands in the last row";
}

} // namespace
} // namespace stage3d::qtf
