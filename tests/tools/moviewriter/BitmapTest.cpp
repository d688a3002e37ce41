// Bitmap tags against their sources: ImageMagick makes the images and reads them back as the
// oracle, python3's zlib inflates the tags (bitmap_oracle.py).
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(MovieWriterBitmaps, LosslessPixelsAndJpegBytesMatchTheirSources)
{
    ScratchDirectory scratch;
    std::string errors;
    const std::string in = "cd " + scratch.dir + " && ";
    ASSERT_EQ(scratch.run(in + "convert -size 5x3 xc:none -fill 'rgba(200,100,50,0.5)' -draw 'point 1,1' -fill 'rgb(10,20,30)'"
                              " -draw 'point 0,0' -fill 'rgba(255,255,255,0.2)' -draw 'point 4,2' PNG32:alpha.png"
                              " && convert -size 6x3 gradient:'rgb(0,40,200)'-'rgb(255,200,7)' PNG24:opaque.png"
                              " && convert -size 7x4 gradient:red-blue photo.jpg"
                              " && convert -size 7x4 gradient:white-black PNG32:mask.png"
                              " && convert -size 9x5 gradient:red-blue photo.bmp"
                              " && JxrEncApp -i photo.bmp -o photo.jxr -c 0 -q 1 > /dev/null",
                          errors),
              0)
        << errors;
    scratch.write("bitmaps.txt", "bitmap 1 png alpha.png\n"
                                 "bitmap 2 png alpha.png format 3\n"
                                 "bitmap 3 png opaque.png\n"
                                 "bitmap 4 png opaque.png format 4\n"
                                 "bitmap 5 png opaque.png format 3 lossless 2\n"
                                 "bitmap 6 jpeg photo.jpg\n"
                                 "bitmap 7 jpeg photo.jpg alpha mask.png\n"
                                 "bitmap 8 jxr photo.jxr\n"
                                 "showframe\n");
    ASSERT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " bitmaps.txt out.swf", errors), 0) << errors;
    EXPECT_EQ(scratch.run(in + MOVIEWRITER_PYTHON " " MOVIEWRITER_TEST_DIR "/bitmap_oracle.py out.swf 1=alpha.png 2=alpha.png"
                               " 3=opaque.png 4=opaque.png 5=opaque.png 6=photo.jpg 7=photo.jpg 8=photo.jxr",
                          errors),
              0)
        << errors;

    scratch.write("bad.txt", "bitmap 1 png alpha.png lossless 1\n");
    EXPECT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " bad.txt bad.swf", errors), 2);
    EXPECT_NE(errors.find("bad.txt:1: \"alpha.png\" has transparent pixels"), std::string::npos) << errors;
    scratch.write("bad.txt", "bitmap 1 jpeg photo.jpg alpha alpha.png\n");
    EXPECT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " bad.txt bad.swf", errors), 2);
    EXPECT_NE(errors.find("is not 7x4 like the JPEG image"), std::string::npos) << errors;
    scratch.write("bad.txt", "bitmap 1 jxr photo.jpg\n");
    EXPECT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " bad.txt bad.swf", errors), 2);
    EXPECT_NE(errors.find("\"photo.jpg\" is not a JPEG XR image"), std::string::npos) << errors;
}

} // namespace
