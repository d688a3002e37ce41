#include "stage3d/shader/GlslTranslation.h"
#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"
#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/stage3d/shader/TranslationCases.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace stage3d::shader {
namespace {

using testing::goldenCases;
using testing::tableCases;
using testing::TranslatedPair;
using testing::translatePair;

std::string goldenPath(const std::string& name) { return std::string(STAGE3D_GOLDEN_DIR) + "/" + name; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// glslangValidator's verdict on one stage; its output goes to `log`.
bool glslangAccepts(const std::string& source, const char* stage, std::string& log)
{
    const tests::TemporaryFolder directory("qgal-glsl");
    if (directory.path().empty())
        return false;
    const std::string file = directory.file(std::string("shader.") + stage);
    const std::string output = directory.file("log");
    std::ofstream(file, std::ios::binary) << source;
    const std::string command = "glslangValidator " + file + " > " + output + " 2>&1";
    const int status = std::system(command.c_str());
    log = readFile(output);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool validPair(const testing::TranslationCase& c)
{
    ShaderErrorReporter quiet;
    const int32_t level = 3; // standard: versions 1 and 2
    return validateProgram(c.vertex.data(), c.vertex.size(), false, level, quiet, "vertex") &&
           validateProgram(c.fragment.data(), c.fragment.size(), false, level, quiet, "fragment");
}

TEST(GlslTranslationTest, GoldensMatchByteForByte)
{
    const bool update = std::getenv("STAGE3D_UPDATE_GOLDENS") != nullptr;
    for (const auto& c : goldenCases()) {
        ASSERT_TRUE(validPair(c)) << c.name;
        const TranslatedPair pair = translatePair(c);
        ASSERT_TRUE(pair.ok) << c.name;
        for (const auto& [suffix, text] : {std::pair<const char*, const std::string*>{".vert", &pair.vertex},
                                           std::pair<const char*, const std::string*>{".frag", &pair.fragment}}) {
            const std::string path = goldenPath(c.name + std::string(suffix));
            if (update)
                std::ofstream(path, std::ios::binary) << *text;
            EXPECT_EQ(*text, readFile(path)) << path;
        }
    }
}

TEST(GlslTranslationTest, BindingsFollowDeclarationOrder)
{
    for (const auto& c : goldenCases()) {
        const std::string name = c.name;
        if (name != "split_samplers" && name != "es3_transform")
            continue;
        const TranslatedPair pair = translatePair(c);
        ASSERT_TRUE(pair.ok);
        if (name == "split_samplers") {
            using Binding = std::pair<uint32_t, std::string>;
            const std::vector<Binding> expected = {{0, "s0"}, {1, "w0"}, {3, "s2"}};
            EXPECT_EQ(pair.fragmentText.samplers, expected);
        } else {
            // Attributes 0 and 2 are fed at indices 0 and 1, and declared at those locations.
            using Binding = std::pair<uint32_t, std::string>;
            const std::vector<Binding> expected = {{0, "a0"}, {1, "a2"}};
            EXPECT_EQ(pair.vertexText.attributes, expected);
            EXPECT_NE(pair.vertex.find("layout(location=1) in highp vec4 a2;"), std::string::npos);
        }
    }
}

TEST(GlslTranslationTest, GlslangAcceptsEveryTranslation)
{
    std::vector<testing::TranslationCase> all = goldenCases();
    all.insert(all.end(), tableCases().begin(), tableCases().end());
    for (const auto& c : all) {
        ASSERT_TRUE(validPair(c)) << c.name;
        const TranslatedPair pair = translatePair(c);
        ASSERT_TRUE(pair.ok) << c.name;
        std::string log;
        EXPECT_TRUE(glslangAccepts(pair.vertex, "vert", log)) << c.name << " ES " << c.target.glslVersion << "\n" << pair.vertex << "\n" << log;
        EXPECT_TRUE(glslangAccepts(pair.fragment, "frag", log)) << c.name << " ES " << c.target.glslVersion << "\n" << pair.fragment << "\n" << log;
    }
}

TEST(GlslTranslationTest, DiscardEmulationOnlyForKillingTegraFragments)
{
    for (const auto& c : goldenCases()) {
        const std::string name = c.name;
        if (name != "tegra_kil" && name != "tegra3_kil" && name != "two_kil")
            continue;
        const TranslatedPair pair = translatePair(c);
        const bool emulated = pair.fragment.find("dodiscard") != std::string::npos;
        EXPECT_EQ(emulated, name == "tegra_kil") << name;
        EXPECT_EQ(pair.fragment.find("} else { discard;}\n} else { discard;}\n") != std::string::npos, name != "tegra_kil")
            << name;
    }
}

} // namespace
} // namespace stage3d::shader
