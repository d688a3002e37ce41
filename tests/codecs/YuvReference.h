#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ravelmoor::testing {

// A 4:2:0 picture of pseudo-random samples in video range (chroma is one sample per 2×2 block).
struct YuvPicture
{
    YuvPicture(int32_t width, int32_t height) : width(width), height(height)
    {
        uint32_t seed = 7;
        auto next = [&seed](int low, int high) {
            seed = seed * 1103515245 + 12345;
            return uint8_t(low + int((seed >> 16) % uint32_t(high - low + 1)));
        };
        y.resize(size_t(width * height));
        u.resize(size_t(width / 2 * height / 2));
        v.resize(u.size());
        for (uint8_t& sample : y)
            sample = next(16, 235);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = next(16, 240);
            v[i] = next(16, 240);
        }
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
    }

    // ffmpeg's conversion to B, G, R, A rows (nearest chroma, exact rounding) with the matrix
    // ("bt601", "bt709"); files go in the folder.
    std::vector<uint8_t> ffmpegBgra(const std::string& folder, const char* matrix) const
    {
        const std::string in = folder + "/picture.yuv";
        const std::string out = folder + "/picture.bgra";
        std::ofstream file(in, std::ios::binary);
        for (const std::vector<uint8_t>* plane : {&y, &u, &v})
            file.write(reinterpret_cast<const char*>(plane->data()), std::streamsize(plane->size()));
        file.close();
        const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(width) + "x" +
                                    std::to_string(height) + " -i '" + in + "' -vf 'scale=in_color_matrix=" + matrix +
                                    ":in_range=tv:out_range=pc:flags=neighbor+accurate_rnd+full_chroma_int+bitexact,format=bgra'"
                                    " -f rawvideo '" +
                                    out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream result(out, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    }

    int32_t width, height;
    std::vector<uint8_t> y, u, v;
    const uint8_t* planes[3];
};

} // namespace ravelmoor::testing
