// jxrtool info over files that JxrEncApp makes from ImageMagick images.
#include "../moviewriter/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(JxrTool, InfoPrintsContainerAndCodestreamHeaders)
{
    ScratchDirectory scratch;
    std::string errors, output;
    const std::string in = "cd " + scratch.dir + " && ";
    ASSERT_EQ(scratch.run(in + "convert -size 40x200 gradient:red-blue photo.bmp"
                              " && JxrEncApp -i photo.bmp -o tiled.jxr -c 0 -q 30 -U 2 3 > /dev/null",
                          errors),
              0)
        << errors;
    ASSERT_EQ(scratch.run(in + JXRTOOL_EXECUTABLE " info tiled.jxr", errors, &output), 0) << errors;
    EXPECT_NE(output.find("image 0: pixel format 1, 40 x 200"), std::string::npos) << output;
    EXPECT_NE(output.find("extended 48 x 208, margins 0 0 8 8, tiles 3 x 2, frequency mode"), std::string::npos)
        << output;

    scratch.write("bad.jxr", "II\xbc\x01\x08\x00\x00\x00\x00\x00");
    EXPECT_EQ(scratch.run(in + JXRTOOL_EXECUTABLE " info bad.jxr", errors), 1);
    EXPECT_NE(errors.find("not a readable JPEG XR container"), std::string::npos) << errors;
    EXPECT_EQ(scratch.run(in + JXRTOOL_EXECUTABLE " decode tiled.jxr", errors), 2);
}

} // namespace
