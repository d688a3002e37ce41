#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/ProgramKey.h"
#include "render/gpu/ProgramSet.h"
#include "render/gpu/ProgramSnippets.h"
#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/render/gpu/FetchRewritingGL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace render {
namespace {


ProgramKey key(uint32_t kind, uint16_t flags, uint8_t blendMode, uint8_t shape)
{
    ProgramKey k;
    k.kind = kind;
    k.flags = flags;
    k.blendMode = blendMode;
    k.shape = shape;
    return k;
}

// The plain (no scale-9) vertex start shared by the fills.
const std::string kPlainVertexHeader = "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
                                       "uniform float u_screenDepth;\nattribute vec2 a_position;\n";
const std::string kPlainVertexBody = "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
                                     "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
                                     "0)+u_modelOffset.xyz,1.0);\n";
const std::string kPosition = "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n";

std::string program(const std::string& header, const std::string& body)
{
    return header + "void main() {\n" + body + "}";
}

struct ExpectedText
{
    const char* what;
    ProgramKey key;
    bool framebufferFetch;
    std::string vertex;
    std::string fragment;
};

std::vector<ExpectedText> expectedTexts()
{
    return {
        {"solid, normal", key(ProgramKey::kSolidFill, 0, 1, 0), false, program(kPlainVertexHeader, kPlainVertexBody + kPosition),
         program("precision mediump float;\nuniform vec4 u_solidColor;\n",
                 "vec4 cur_color;\ncur_color = u_solidColor;\ngl_FragColor = cur_color;\n")},
        {"solid, invert without fetch", key(ProgramKey::kSolidFill, 0, 10, 0), false,
         program(kPlainVertexHeader, kPlainVertexBody + kPosition),
         program("precision mediump float;\nuniform vec4 u_solidColor;\n",
                 "vec4 cur_color;\ncur_color = u_solidColor;\ncur_color.rgb = cur_color.aaa;\ngl_FragColor = cur_color;\n")},
        {"repeating bitmap with a colour transform", key(ProgramKey::kBitmapFill, 0x0009, 1, 0), false,
         program(kPlainVertexHeader + "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\n",
                 kPlainVertexBody + "v_texCoord = (u_textureMatrix * object_pos).xy;\n" + kPosition),
         program("precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\nuniform vec4 u_ct_scale;\n"
                 "uniform vec4 u_ct_bias;\n",
                 "vec4 cur_color;\nvec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, tmptexCoord);\n"
                 "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                 "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n"
                 "cur_color.rgb *= cur_color.a;\ngl_FragColor = cur_color;\n")},
        {"alpha-only transform, swapped bitmap", key(ProgramKey::kBitmapFill, 0x2011, 1, 0), false,
         program(kPlainVertexHeader + "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\n",
                 kPlainVertexBody + "v_texCoord = (u_textureMatrix * object_pos).xy;\n" + kPosition),
         program("precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\nuniform float u_alpha_scale;\n",
                 "vec4 cur_color;\ncur_color = texture2D(u_texture, v_texCoord);\ncur_color = cur_color.zyxw;\n"
                 "  cur_color *= u_alpha_scale;\ngl_FragColor = cur_color;\n")},
        {"radial gradient on an extruded stroke", key(ProgramKey::kGradientFill, 0, 1, 0x31), false,
         program(kPlainVertexHeader + "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\nattribute vec2 a_normal;\n"
                                      "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\n",
                 kPlainVertexBody + "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n"
                                    "float len = dot(world_norm,world_norm);\nlen = inversesqrt(len+(0.000062));\n"
                                    "len *= u_halfStrokeWidth;\nworld_norm *= len;\nworld_pos += vec4(vec3(world_norm,0.0),0.0);\n"
                                    "v_texCoord = (u_textureMatrix * world_pos).xy;\n" +
                     kPosition),
         program("precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n",
                 "vec4 cur_color;\nfloat len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n"
                 "gl_FragColor = cur_color;\n")},
        {"multiply through fetch", key(ProgramKey::kSolidFill, 0, 3, 0), true, program(kPlainVertexHeader, kPlainVertexBody + kPosition),
         program("#extension GL_NV_shader_framebuffer_fetch : enable\nprecision mediump float;\nuniform vec4 u_solidColor;\n",
                 "vec4 cur_color;\ncur_color = u_solidColor;\nfloat sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\n"
                 "cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\ngl_FragColor = cur_color;\n")},
        {"texture copy, alpha-only", key(ProgramKey::kTextureCopy, 0x2001, 1, 0), false,
         program("precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\n"
                 "uniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\nuniform float u_screenDepth;\n",
                 "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\nv_texCoord = (u_textureMatrix * object_pos).xy;\n"
                 "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
                 "0)+u_modelOffset.xyz,1.0);\n"
                 "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n"),
         program("precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\nuniform float u_alpha_scale;\n",
                 "vec4 cur_color = texture2D(u_texture, v_texCoord );\n  cur_color *= u_alpha_scale;\ngl_FragColor = cur_color;\n")},
        {"tinted mask", key(ProgramKey::kTintedMask, 0, 1, 0), false,
         program("uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform float u_screenDepth;\n"
                 "uniform mat4 u_textureMatrix;\nattribute vec2 a_position;\nattribute vec2 a_texCoord;\nattribute vec4 a_color;\n"
                 "varying vec2 v_texCoord;\nvarying vec4 v_color;\n",
                 kPlainVertexBody + "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\nv_color = a_color.bgra;\n" +
                     kPosition),
         program("precision mediump float;\nuniform sampler2D u_texture;\nvarying vec2 v_texCoord;\nvarying vec4 v_color;\n",
                 "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\ncur_color.rgb *= cur_color.a;\n"
                 "gl_FragColor = cur_color;\n")},
    };
}

ProgramText textOf(const ProgramKey& k, bool framebufferFetch, bool projectiveLookups = true)
{
    const ProgramFeatures features{framebufferFetch, projectiveLookups};
    if (k.kind == ProgramKey::kTintedMask)
        return tintedMaskProgramText(k, features);
    if (k.kind >= ProgramKey::kTextureCopy)
        return textureCopyProgramText(k, features);
    return fillProgramText(k, features);
}

TEST(ProgramSnippetsTest, SourcesEqualTheSnippetsByteForByte)
{
    for (const ExpectedText& expected : expectedTexts()) {
        SCOPED_TRACE(expected.what);
        const ProgramText text = textOf(expected.key, expected.framebufferFetch);
        EXPECT_EQ(text.source(ProgramText::kVertex), expected.vertex);
        EXPECT_EQ(text.source(ProgramText::kFragment), expected.fragment);
    }
}

TEST(ProgramSnippetsTest, AttributesAndSamplersTakeTheirFixedSlots)
{
    const ProgramText stroke = textOf(key(ProgramKey::kBitmapFill, 0x1004, 1, 0x50), false);
    std::vector<std::string> attributes;
    for (const AttributeBinding& binding : stroke.attributes())
        attributes.push_back(std::to_string(binding.index) + " " + binding.name);
    EXPECT_EQ(attributes, (std::vector<std::string>{"0 a_position", "1 a_normal", "4 a_angle", "5 a_roundid"}));

    const ProgramText perVertex = textOf(key(ProgramKey::kBitmapFill, 0x1004, 1, 0), false);
    ASSERT_EQ(perVertex.attributes().size(), 2u);
    EXPECT_EQ(perVertex.attributes()[1].index, 2u);
    EXPECT_EQ(perVertex.attributes()[1].name, "a_uvt");

    const ProgramText yuv = textOf(key(ProgramKey::kBitmapFill, 0x0140, 1, 0), false);
    ASSERT_EQ(yuv.samplers().size(), 2u);
    EXPECT_EQ(yuv.samplers()[0].name, "u_ytexture");
    EXPECT_EQ(yuv.samplers()[1].unit, 1u);
    EXPECT_NE(yuv.body(ProgramText::kFragment).find("cur_color.a = 1.0;\n"), std::string::npos);
    const ProgramText yuvAlpha = textOf(key(ProgramKey::kBitmapFill, 0x0080, 1, 0), false);
    EXPECT_NE(yuvAlpha.body(ProgramText::kFragment).find("cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n"), std::string::npos);
}

TEST(ProgramSnippetsTest, ProjectiveBitmapsWithoutProjectiveLookupDivideWithoutWrapping)
{
    const ProgramKey clamped = key(ProgramKey::kBitmapFill, ProgramKey::kProjective, 1, 0);
    EXPECT_NE(textOf(clamped, false, true).body(ProgramText::kFragment).find("texture2DProj(u_texture, v_texCoord.xyz)"), std::string::npos);
    const std::string divided = textOf(clamped, false, false).body(ProgramText::kFragment);
    EXPECT_NE(divided.find("vec2 tmptexCoord = v_texCoord.xy/v_texCoord.z;\n"), std::string::npos);
    EXPECT_EQ(divided.find("fract"), std::string::npos);
    const ProgramKey repeating = key(ProgramKey::kBitmapFill, ProgramKey::kProjective | ProgramKey::kRepeat, 1, 0);
    EXPECT_NE(textOf(repeating, false, false).body(ProgramText::kFragment).find("fract(v_texCoord.xy/v_texCoord.z)"), std::string::npos);
}

TEST(ProgramSnippetsTest, FetchExtensionGoesFirstAndEveryModeHasItsBody)
{
    for (uint8_t mode = 1; mode <= 16; ++mode) {
        SCOPED_TRACE(int(mode));
        const ProgramText text = textOf(key(ProgramKey::kBitmapFill, 0x0001, mode, 0), true);
        const std::string fragment = text.source(ProgramText::kFragment);
        EXPECT_EQ(fragment.rfind("#extension GL_NV_shader_framebuffer_fetch : enable\nprecision mediump float;\n", 0), 0u);
        EXPECT_EQ(fragment.find("gl_LastFragColor") != std::string::npos, mode <= 14);
    }
    EXPECT_EQ(textOf(key(ProgramKey::kSolidFill, 0, 0, 0), true).source(ProgramText::kFragment).find("#extension"), std::string::npos);
}

// Every fill, copy and mask family with the feature combinations that change its text.
std::vector<ProgramKey> programTable()
{
    std::vector<ProgramKey> keys;
    for (uint8_t geometry : {0, 2, 3, 4, 5, 6})
        keys.push_back(key(ProgramKey::kSolidFill, 0, 1, uint8_t(geometry << 4)));
    for (uint16_t flags : {0x0000, 0x0001, 0x2001, 0x0008, 0x0004, 0x000C, 0x1004, 0x0010, 0x0022, 0x0040, 0x0180, 0x0031})
        keys.push_back(key(ProgramKey::kBitmapFill, flags, 1, 0));
    for (uint8_t shape : {0x00, 0x01, 0x02, 0x30, 0x21})
        keys.push_back(key(ProgramKey::kGradientFill, 0, 1, shape));
    keys.push_back(key(ProgramKey::kGradientFill, ProgramKey::kScale9, 1, 0x02));
    for (uint16_t flags : {0x0000, 0x0001, 0x2001})
        keys.push_back(key(ProgramKey::kTextureCopy, flags, 10, 0));
    keys.push_back(key(ProgramKey::kTextureCopyWithOffsets, 0x0001, 1, 0));
    keys.push_back(key(ProgramKey::kTintedMask, 0, 1, 0));
    return keys;
}

bool validates(const std::string& source, const char* stage)
{
    const std::string command = std::string(RENDER_GLSLANG) + " --stdin -S " + stage + " --glsl-version 100 > /dev/null";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return false;
    std::fwrite(source.data(), 1, source.size(), pipe);
    return pclose(pipe) == 0;
}

TEST(ProgramSnippetsTest, EveryProgramIsValidGlslEs100)
{
    for (const ProgramKey& k : programTable()) {
        SCOPED_TRACE(std::to_string(k.kind) + " flags " + std::to_string(k.flags) + " shape " + std::to_string(k.shape));
        const ProgramText text = textOf(k, false);
        EXPECT_TRUE(validates(text.source(ProgramText::kVertex), "vert")) << text.source(ProgramText::kVertex);
        EXPECT_TRUE(validates(text.source(ProgramText::kFragment), "frag")) << text.source(ProgramText::kFragment);
    }
}

using ProgramLinkTest = platform::testing::CurrentGLContextTest;

TEST_F(ProgramLinkTest, EveryProgramLinksOnMesa)
{
    stage3d::ShaderTranslator translator;
    for (const ProgramKey& k : programTable()) {
        SCOPED_TRACE(std::to_string(k.kind) + " flags " + std::to_string(k.flags) + " shape " + std::to_string(k.shape));
        EXPECT_TRUE(textOf(k, false).build(translator));
    }
}

TEST_F(ProgramLinkTest, FetchBlendBodiesCompile)
{
    if (!testing::FetchRewritingGL::available())
        GTEST_SKIP() << "the driver has no framebuffer fetch";
    testing::FetchRewritingGL rewriting;
    stage3d::ShaderTranslator translator;
    for (uint8_t mode = 1; mode <= 14; ++mode) {
        SCOPED_TRACE(int(mode));
        EXPECT_TRUE(textOf(key(ProgramKey::kBitmapFill, 0x0001, mode, 0), true).build(translator));
        EXPECT_TRUE(textOf(key(ProgramKey::kTextureCopy, 0x0000, mode, 0), true).build(translator));
    }
}

TEST_F(ProgramLinkTest, AKeyIsBuiltOnceAndBlendModesShareTextWithoutFetch)
{
    stage3d::ShaderTranslator translator;
    ProgramSet programs(translator, ProgramFeatures{false, true});
    const ProgramKey solid = key(ProgramKey::kSolidFill, 0, 1, 0);
    ShaderProgram* first = programs.program(solid);
    ASSERT_TRUE(first);
    EXPECT_EQ(programs.program(solid), first);
    EXPECT_EQ(programs.cache().size(), 1u);
    // Another blend mode is another cache entry, with the same text.
    ShaderProgram* screen = programs.program(key(ProgramKey::kSolidFill, 0, 4, 0));
    EXPECT_NE(screen, first);
    EXPECT_EQ(programs.cache().size(), 2u);
    EXPECT_EQ(textOf(key(ProgramKey::kSolidFill, 0, 4, 0), false).source(ProgramText::kFragment),
              textOf(solid, false).source(ProgramText::kFragment));
}

TEST_F(ProgramLinkTest, AProgramThatCannotBuildIsNotCached)
{
    stage3d::ShaderTranslator translator;
    ProgramSet programs(translator, ProgramFeatures{false, true});
    // Joins under scale-9 read a transform that only the plain vertex path declares.
    EXPECT_FALSE(programs.program(key(ProgramKey::kSolidFill, ProgramKey::kScale9, 1, 0x40)));
    EXPECT_EQ(programs.cache().size(), 0u);
    EXPECT_FALSE(programs.program(key(0x7777, 0, 1, 0)));
}

} // namespace
} // namespace render
