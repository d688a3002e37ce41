#pragma once

#include <cstdint>

namespace render {

// The programs that draw a texture (or video planes) as a quad: 16 kinds sharing one vertex shader,
// built on first use. Kinds without a GLSL ES program (2, 5-8, 10, 11, 15) draw nothing.
class BlitProgramSet
{
public:
    static constexpr int32_t kKinds = 16;

    struct Vertex
    {
        float x, y, u, v;
    };

    BlitProgramSet() { reset(); }
    // Corners (x0, y0), (x1, y0), (x0, y1), (x1, y1) in stage pixels, y downwards; the projection
    // maps them to clip space. colourMatrix: 12 floats, row-major 3 x 4, or null.
    bool draw(const float projection[4], const Vertex corners[4], const float* colourMatrix, bool blend, int32_t kind, int32_t blackLevel);
    // Forgets every GL name (after a context loss).
    void reset();
    // Deletes the programs, then forgets them.
    void release();

private:
    struct Program
    {
        uint32_t name;
        int32_t pos, tex0, proj, mat;
        int32_t samplers[3];
        float lastProj[4];
        float lastMat[16];
        int32_t boundSamplers;
    };

    bool build(int32_t kind);

    Program programs_[kKinds];
    bool failed_[kKinds];
};

} // namespace render
