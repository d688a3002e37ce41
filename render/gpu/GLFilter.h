#pragma once

#include "display/Geometry.h"
#include "render/soft/filters/FilterRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

class GLRenderer;
class GPUTexture;
class PlayerBlurFilter;
class PlayerColorMatrixFilter;
class PlayerConvolutionFilter;
class PlayerDisplacementMapFilter;
class RendererTexture;
class PlayerFilter;
class PlayerGradientFilter;
class ShadowFamilyFilter;
class ProgramText;
class ShaderProgram;

// A display filter on the GPU: one or more passes between the renderer's filter targets, each one
// quad drawn with a program generated for exactly that pass and cached under the pass code.
class GLFilter : public GpuFilter
{
public:
    enum PassFlag : uint32_t {
        kClear = 0x01,
        kScissorClear = 0x02,
        kMipmaps = 0x04,
        kTwoTextures = 0x08,
        kAuxiliary = 0x40,
        kConstantSource = 0x80,
    };

    // What one pass reads and writes. Float rectangles are x0, y0, x1, y1 in texture pixels.
    struct Pass
    {
        uint32_t flags = 0;
        bool smooth = false;
        uint32_t code = 0;
        float second[4] = {};
        float source[4] = {};
        float destination[4] = {};
        // Its right and bottom edges size the target; it is the next pass's input.
        display::SRECT target;
        display::SRECT outerScissor;
        display::SRECT innerScissor;
        bool hasOffset = false;
        float offsetX = 0;
        float offsetY = 0;
        float clearColor[4] = {};
    };

    explicit GLFilter(GLRenderer& renderer) : renderer_(renderer) {}
    ~GLFilter() override = default;
    GLFilter(const GLFilter&) = delete;
    GLFilter& operator=(const GLFilter&) = delete;

    // The filter's GPU object by its kind; none for kinds without one.
    static std::unique_ptr<GLFilter> create(GLRenderer& renderer, PlayerFilter& filter);

    // Runs every pass from the rectangle of the source texture (pixels, rows from the bottom) into
    // the renderer's filter result; the rectangle becomes where the result lies there. False when
    // nothing was drawn or a pass failed.
    bool run(GPUTexture& source, display::SRECT& rect, float scaleX, float scaleY);
    // How many passes the last run drew.
    int32_t passCount() const { return passCount_; }

protected:
    // The pass count for the input rectangle; 0 or less draws nothing.
    virtual int32_t planPasses(const display::SRECT& input) = 0;
    virtual void describePass(int32_t pass, const display::SRECT& input, Pass& out) = 0;
    virtual void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) = 0;
    virtual void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) = 0;
    // Words beside the pass code that tell programs apart (values written into the text).
    virtual std::vector<uint32_t> keyWords(int32_t) const { return {}; }
    // After the pass is drawn: textures of its own leave their units.
    virtual void finishPass(int32_t) {}

    // The destination: the input's size at the origin, the target its rounding.
    static void copyInPlace(const display::SRECT& input, Pass& out);

    GLRenderer& renderer_;
    float scaleX_ = 1;
    float scaleY_ = 1;

private:
    ShaderProgram* buildPassProgram(const Pass& description, int32_t pass);
    void drawPass(ShaderProgram& program, GPUTexture& source, const Pass& description, int32_t pass);

    int32_t passCount_ = 0;
};

class GLColorMatrixFilter final : public GLFilter
{
public:
    GLColorMatrixFilter(GLRenderer& renderer, const PlayerColorMatrixFilter& filter) : GLFilter(renderer), filter_(filter) {}

protected:
    int32_t planPasses(const display::SRECT&) override { return 1; }
    void describePass(int32_t pass, const display::SRECT& input, Pass& out) override;
    void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) override;
    void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) override;

private:
    const PlayerColorMatrixFilter& filter_;
};

// A matrix of any size: up to 35 entries the weights and offsets are uniform arrays; larger ones
// go to the program as constants, so that no convolution is skipped.
class GLConvolutionFilter final : public GLFilter
{
public:
    static constexpr int32_t kMaxUniformEntries = 35;

    GLConvolutionFilter(GLRenderer& renderer, const PlayerConvolutionFilter& filter) : GLFilter(renderer), filter_(filter) {}

protected:
    int32_t planPasses(const display::SRECT& input) override;
    void describePass(int32_t pass, const display::SRECT& input, Pass& out) override;
    void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) override;
    void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) override;
    std::vector<uint32_t> keyWords(int32_t pass) const override;

private:
    int32_t entries() const;
    float weight(int32_t entry) const;

    const PlayerConvolutionFilter& filter_;
    int32_t centreX_ = 0;
    int32_t centreY_ = 0;
};

// Every pixel read from where two channels of the map bitmap point (128: in place), with the
// filter's rule for points outside the image.
class GLDisplacementFilter final : public GLFilter
{
public:
    GLDisplacementFilter(GLRenderer& renderer, PlayerDisplacementMapFilter& filter);
    ~GLDisplacementFilter() override;

protected:
    int32_t planPasses(const display::SRECT& input) override;
    void describePass(int32_t pass, const display::SRECT& input, Pass& out) override;
    void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) override;
    void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) override;
    void finishPass(int32_t pass) override;

private:
    // The map's channel letter for a component (the map's texture holds red and blue swapped), or 0.
    static char channel(int32_t component);

    PlayerDisplacementMapFilter& filter_;
    std::unique_ptr<RendererTexture> map_;
    int32_t growX_ = 0, growY_ = 0;
    int32_t inputHeight_ = 0;
    bool active_ = false;
};

// A separable blur: the image is halved until the radius left is at most 4 pixels, blurred across
// and down with paired taps on a cleared 16-pixel margin, and scaled back up grown by the radius.
class GLBlurFilter final : public GLFilter
{
public:
    // The spread of each axis for a quality (0 none, 1 box, more Gaussian) and blur amounts.
    struct Kernel
    {
        float radiusX = 0, radiusY = 0;
        int32_t stepsX = 0, stepsY = 0;
        float factorX = 1, factorY = 1;
        int32_t tapsX = 0, tapsY = 0;
    };
    // The cleared border around the image while it is blurred.
    static constexpr int32_t kMargin = 16;

    static Kernel plan(int32_t quality, double blurX, double blurY, float scaleX, float scaleY, int32_t width, int32_t height);
    // One side's weights of n taps (the centre first), normalised over both sides.
    static std::vector<float> gaussianWeights(int32_t n, float radius, float step);
    static std::vector<float> boxWeights(int32_t n, float radius, float step);
    // Paired taps of up to 9 (fewer than 3: none) for a blur across or down.
    static void appendTapShader(ProgramText& text, int32_t taps);
    static void setTapUniforms(ShaderProgram& program, const Kernel& kernel, bool across, bool box, float texelX, float texelY);
    // The input copied to the origin, halved on the axes asked; the last halving (or the copy when
    // there is none) lands 16 pixels in from each edge of a margin cleared to the colour.
    static void describeHalving(const display::SRECT& input, bool halveX, bool halveY, bool last, const float clearColor[4], Pass& out);
    static void placeInMargin(Pass& out, const float clearColor[4]);

    GLBlurFilter(GLRenderer& renderer, const PlayerBlurFilter& filter) : GLFilter(renderer), filter_(filter) {}

protected:
    int32_t planPasses(const display::SRECT& input) override;
    void describePass(int32_t pass, const display::SRECT& input, Pass& out) override;
    void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) override;
    void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) override;

private:
    const PlayerBlurFilter& filter_;
    Kernel kernel_;
    int32_t passes_ = 0;
    int32_t width0_ = 0;
    int32_t height0_ = 0;
};

// Drop shadow, glow and bevel: the object set aside, reduced to a mask (inverted for inner
// kinds), blurred like the blur filter, then composed with the object by the kind's rule.
class GLShadowFilter final : public GLFilter
{
public:
    GLShadowFilter(GLRenderer& renderer, const ShadowFamilyFilter& filter) : GLFilter(renderer), filter_(filter) {}
    // The gradient kinds colour the blurred mask through a ramp of the record's stops.
    GLShadowFilter(GLRenderer& renderer, PlayerGradientFilter& filter);

protected:
    int32_t planPasses(const display::SRECT& input) override;
    void describePass(int32_t pass, const display::SRECT& input, Pass& out) override;
    void addShaderCode(int32_t pass, const Pass& description, ProgramText& text) override;
    void setUniforms(int32_t pass, const Pass& description, ShaderProgram& program, float texelX, float texelY) override;
    void finishPass(int32_t pass) override;

private:
    uint32_t kindBits() const;
    bool bevel() const;

    const ShadowFamilyFilter& filter_;
    PlayerGradientFilter* gradient_ = nullptr;
    GLBlurFilter::Kernel kernel_;
    int32_t passes_ = 0;
    int32_t offsetX_ = 0, offsetY_ = 0;
    int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    // The object's place in the auxiliary target, and the blurred mask's rectangle.
    display::SRECT object_;
    display::SRECT maskRect_;
    float clearColor_[4] = {};
};

} // namespace render
