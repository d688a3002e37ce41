// qtfdump over a small raw container: its header and levels per target, and its preview picture.
#include "../moviewriter/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

// 8 x 8, two levels, raw DXT1 blocks of red (4 and 1 blocks), the PVRTC and ETC1 records empty.
std::string smallContainer()
{
    std::string body = {3, 3, 3, 2};
    const auto length = [&body](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(char(value >> shift));
    };
    const std::string red = {'\x00', '\xF8', '\x00', '\xF8', 0, 0, 0, 0};
    for (int blocks : {4, 1}) {
        length(uint32_t(blocks * 8));
        for (int i = 0; i < blocks; ++i)
            body += red;
        length(0);
        length(0);
    }
    std::string file = {'Q', 'T', 'F', 0, 0, 0, '\xFF', 2};
    const uint32_t size = uint32_t(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(char(size >> shift));
    return file + body;
}

TEST(QtfDump, PrintsTheLevelsForATargetAndDrawsThePreview)
{
    ScratchDirectory scratch;
    const std::string file = scratch.write("red.qtf", smallContainer());
    std::string errors, output;
    ASSERT_EQ(scratch.run(QTFDUMP_EXECUTABLE " " + file + " --target gpu-dxt", errors, &output), 0) << errors;
    EXPECT_NE(output.find("version 2, format 3, 8 x 8, 2 levels, 1 faces"), std::string::npos) << output;
    EXPECT_NE(output.find("pixel type 0x20"), std::string::npos) << output;
    EXPECT_NE(output.find("level 1: 4 x 4, 8 bytes a face\n"), std::string::npos) << output;
    ASSERT_EQ(scratch.run(QTFDUMP_EXECUTABLE " " + file + " --target gpu-etc1", errors, &output), 0) << errors;
    EXPECT_NE(output.find("level 0: 8 x 8, 32 bytes a face, empty"), std::string::npos) << output;

    ASSERT_EQ(scratch.run(QTFDUMP_EXECUTABLE " " + file + " --target decode --preview " + scratch.dir + "/preview.png", errors, &output), 0)
        << errors;
    EXPECT_NE(output.find("preview 24 x 12"), std::string::npos) << output;
    ASSERT_EQ(scratch.run("python3 -c \"import zlib, struct, sys; d = open(sys.argv[1], 'rb').read(); "
                          "print(struct.unpack('>II', d[16:24]))\" " + scratch.dir + "/preview.png",
                          errors, &output),
              0)
        << errors;
    EXPECT_EQ(output, "(24, 12)\n");

    EXPECT_EQ(scratch.run(QTFDUMP_EXECUTABLE " " + file + " --target gpu-etc2", errors), 1) << "ETC2 needs version 3";
    EXPECT_NE(errors.find("refuses it for gpu-etc2"), std::string::npos) << errors;
    EXPECT_EQ(scratch.run(QTFDUMP_EXECUTABLE " " + file + " --target wood", errors), 2);
}

} // namespace
