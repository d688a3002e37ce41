#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/qgalc/QgalCommand.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <fstream>

namespace qgalc {
namespace {

using stage3d::shader::testing::fragment;
using stage3d::shader::testing::repeated;
using stage3d::shader::testing::vertex;

class QgalCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }
    std::string path(const char* name) const { return directory_.file(name); }

    // The command's output on the pair, with `status` its exit status.
    std::string run(std::vector<std::string> arguments, const std::vector<uint8_t>& vs, const std::vector<uint8_t>& fs,
                    int& status)
    {
        std::ofstream(path("vs.bin"), std::ios::binary).write(reinterpret_cast<const char*>(vs.data()), std::streamsize(vs.size()));
        std::ofstream(path("fs.bin"), std::ios::binary).write(reinterpret_cast<const char*>(fs.data()), std::streamsize(fs.size()));
        arguments.push_back(path("vs.bin"));
        arguments.push_back(path("fs.bin"));
        // The ids and their arguments; the texts are the player's table's, tested with the validator.
        auto message = [](int32_t, const std::vector<std::string>& given) {
            std::string text;
            for (const std::string& argument : given)
                text += (text.empty() ? "" : "|") + argument;
            return text;
        };
        std::string out;
        status = runCommand(arguments, message, out);
        return out;
    }

    const tests::TemporaryFolder directory_ {"qgalc-test"};
};

TEST_F(QgalCommandTest, CheckPrintsOkOrTheFirstError)
{
    int status = 0;
    const auto vs = vertex("m44 op, va0, vc0\nmov v0, va1");
    EXPECT_EQ(run({"check", "--profile", "baseline"}, vs, fragment("mov oc, v0"), status), "ok\n");
    EXPECT_EQ(status, 0);
    // The fragment program is checked first.
    EXPECT_EQ(run({"check", "--profile", "baseline"}, vertex("kil va0.x"), fragment("mov oc, fc[ft0.x]"), status),
              "Error #3639: fragment|source operand 1|1|0\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run({"check", "--profile", "baseline"}, vs, fragment("mov oc, v1"), status),
              "Error #3632: 1\n");
    // Baseline profiles hold the pair to the native limits.
    const auto long_ = fragment(repeated("mov ft0, v0", 96) + "mov oc, ft0");
    EXPECT_EQ(run({"check", "--profile", "baselineConstrained"}, vs, long_, status),
              "Error #3715: fragment|96|97\n");
    EXPECT_EQ(run({"check", "--profile", "standard"}, vs, long_, status), "ok\n");
}

TEST_F(QgalCommandTest, GlslAndEstimate)
{
    int status = 0;
    const std::string glsl = run({"glsl", "--profile", "standard", "--es", "3"}, vertex("mov op, va0\nmov v0, va1", 2),
                                 fragment("mov oc, v0", 2), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(glsl.rfind("// vertex\n#version 300 es\n", 0), 0u) << glsl;
    EXPECT_NE(glsl.find("// fragment\n#version 300 es\n"), std::string::npos);
    EXPECT_NE(glsl.find("FragColor=vec4(v0);"), std::string::npos);

    const std::string estimate = run({"estimate", "--profile", "baselineConstrained"}, vertex("mov op, va0\nmov v0, va1"),
                                     fragment("mov oc, v0"), status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(estimate.find("vertex: slots 3/256"), std::string::npos) << estimate;
    EXPECT_NE(estimate.find("fragment: slots 1/96"), std::string::npos) << estimate;

    EXPECT_EQ(run({"glsl", "--profile", "nonsense"}, {}, {}, status).rfind("usage:", 0), 0u);
    EXPECT_EQ(status, 2);
}

} // namespace
} // namespace qgalc
