#include "render/gpu/ProgramCache.h"
#include "render/gpu/ShaderProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace render {
namespace {

// Records what the interface's defaults forward to its four-float setter.
class RowProgram final : public ShaderProgram
{
public:
    bool storeUniform4fv(const char* name, const float* values, int32_t count) override
    {
        rows.push_back(std::string(name) + " " + std::to_string(count));
        values_.assign(values, values + 4 * count);
        return true;
    }
    bool hasUniform(const char*) override { return true; }
    void use() override {}
    void unuse() override {}
    bool storeUniform1i(const char*, int32_t) override { return true; }
    bool link(const std::vector<AttributeBinding>&) override { return true; }

    std::vector<std::string> rows;
    std::vector<float> values_;
};

ProgramKey keyOf(uint32_t kind, uint8_t blendMode = 1)
{
    ProgramKey key;
    key.kind = kind;
    key.blendMode = blendMode;
    return key;
}

TEST(ProgramCacheTest, NinthInsertDoublesTheBucketsAndKeepsEveryEntry)
{
    ProgramCache cache;
    EXPECT_EQ(cache.find(keyOf(1)), nullptr);
    std::vector<ShaderProgram*> inserted;
    for (uint32_t i = 0; i < 9; ++i) {
        inserted.push_back(cache.insert(std::make_unique<RowProgram>(), keyOf(0x10000 + i)));
        EXPECT_EQ(cache.bucketCount(), i < 8 ? 16u : 32u) << i;
    }
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(cache.find(keyOf(0x10000 + i)), inserted[i]);
    EXPECT_EQ(cache.find(keyOf(0x10000, 2)), nullptr);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bucketCount(), 16u);
    EXPECT_EQ(cache.find(keyOf(0x10000)), nullptr);
}

TEST(ProgramCacheTest, KeysMatchOnOwnerAndExtraWords)
{
    ProgramCache cache;
    ProgramKey plain = keyOf(0x30000);
    plain.owner = 0x1234567800000001ull;
    ShaderProgram* plainProgram = cache.insert(std::make_unique<RowProgram>(), plain);
    ProgramKey otherOwner = plain;
    otherOwner.owner = 0x0000000100000001ull;
    EXPECT_EQ(cache.find(otherOwner), nullptr);
    // A stored key without extra words matches on its fixed fields alone.
    ProgramKey probeWithExtra = plain;
    probeWithExtra.extra = std::vector<uint32_t>{7};
    EXPECT_EQ(cache.find(probeWithExtra), plainProgram);

    ProgramKey filter = keyOf(0x40000);
    filter.extra = std::vector<uint32_t>{1, 2, 3};
    ShaderProgram* filterProgram = cache.insert(std::make_unique<RowProgram>(), filter);
    ProgramKey probe = keyOf(0x40000);
    EXPECT_EQ(cache.find(probe), nullptr);
    probe.extra = std::vector<uint32_t>{1, 2};
    EXPECT_EQ(cache.find(probe), nullptr);
    probe.extra = std::vector<uint32_t>{1, 2, 3};
    EXPECT_EQ(cache.find(probe), filterProgram);
}

TEST(ProgramCacheTest, KeyHashFollowsItsWords)
{
    ProgramKey key = keyOf(0x20000, 8);
    key.flags = 0x0011;
    key.shape = 0x31;
    key.owner = 0xABCD00000010ull;
    EXPECT_EQ(key.secondWord(), 0x31080011u);
    EXPECT_EQ(key.hash(), 0x20000u ^ 0x31080011u ^ 0x10u);
    key.extra = std::vector<uint32_t>{0x100, 0x100};
    // Word i is folded in shifted by i both ways.
    EXPECT_EQ(key.hash(), (0x20000u ^ 0x31080011u ^ 0x10u) ^ (0x100u ^ 0x100u) ^ (0x80u ^ 0x200u));
}

TEST(ShaderProgramTest, DefaultsForwardToRowsOfFour)
{
    RowProgram program;
    const uint8_t colour[4] = {255, 0, 51, 102};
    program.setUniformColor("u_color", colour);
    EXPECT_FLOAT_EQ(program.values_[0], 1.0f);
    EXPECT_NEAR(program.values_[2], 0.2f, 1e-6);
    program.setUniform2f("u_pair", 3, 4);
    EXPECT_EQ(program.values_, (std::vector<float>{3, 4, 0, 0}));
    const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    program.setUniformMatrix3fv("u_m3", matrix, 1);
    // Three padded rows: nothing is read past the nine floats.
    EXPECT_EQ(program.values_, (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
    const float matrices[32] = {};
    program.setUniformMatrix4fv("u_m4", matrices, 2);
    EXPECT_EQ(program.rows, (std::vector<std::string>{"u_color 1", "u_pair 1", "u_m3 3", "u_m4 8"}));

    const char* first = program.constantRegisterName(true, 12);
    EXPECT_STREQ(first, "fc12");
    EXPECT_STREQ(program.constantRegisterName(false, 123456789), "vc123456");
    EXPECT_STREQ(first, "vc123456");
}

} // namespace
} // namespace render
