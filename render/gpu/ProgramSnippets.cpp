#include "render/gpu/ProgramSnippets.h"

#include "render/gpu/ProgramKey.h"
#include "render/gpu/ProgramText.h"

namespace render {

namespace {

constexpr ProgramText::Stage kVertex = ProgramText::kVertex;
constexpr ProgramText::Stage kFragment = ProgramText::kFragment;

// Fixed attribute locations and texture units.
enum : uint32_t { kPositionLocation = 0, kNormalLocation = 1, kTexCoordLocation = 2, kColorLocation = 3, kAngleLocation = 4, kIdLocation = 5 };

constexpr const char* kJoinTangent = "vec2 model_tang = vec2(a_normal.y, -a_normal.x);\n"
                                     "vec2 world_tang = model_tang.xy * u_modelTransform.xw\n"
                                     "                + model_tang.yx * u_modelTransform.zy;\n"
                                     "len = dot(world_tang,world_tang);\n"
                                     "float invlen = inversesqrt(len+(0.000062));\n";

constexpr const char* kBlendBodies[15] = {
    nullptr,
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\n"
    "cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\n",
    "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\n"
    "vec4 k0 = t - cur_color * gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = max(k0,k1);\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\n"
    "vec4 k0 = t - cur_color * gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = min(k0,k1);\n",
    "vec4 k1 = cur_color * gl_LastFragColor.a;\nvec4 k0 = gl_LastFragColor * cur_color.a;\nvec4 t = min(k0,k1);\n"
    "t.a = k1.a;\nt.rgb += t.rgb;\ncur_color = gl_LastFragColor + cur_color - t;\n",
    "cur_color += gl_LastFragColor;\n",
    "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += gl_LastFragColor.a;\n",
    "{\n    vec4 tf = gl_LastFragColor * cur_color.a;\n    tf.rgb += tf.rgb;\n    cur_color = gl_LastFragColor + cur_color.a - tf;\n}\n",
    "cur_color = gl_LastFragColor * cur_color.a;\n",
    "cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) * cur_color;\n"
    "vec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + gl_LastFragColor.a * ( "
    "cur_color.a - cur_color) );\n"
    "bvec4 selk = lessThanEqual ( gl_LastFragColor, vec4(gl_LastFragColor.a*0.5) );\n"
    "cur_color = mix ( k1,k0,vec4(selk) );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) * cur_color;\n"
    "vec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + gl_LastFragColor.a * ( "
    "cur_color.a - cur_color) );\n"
    "bvec4 selk = lessThanEqual ( cur_color, vec4(cur_color.a*0.5) );\n"
    "cur_color = mix ( k1,k0,vec4(selk) );\n",
};

} // namespace

void appendVertexSnippets(ProgramText& text, bool scale9, bool scale9Mapping, int32_t geometryType, bool projective, bool textured,
                          bool perVertexProjective)
{
    if (scale9)
        text.appendHeader(kVertex, "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
    else
        text.appendHeader(kVertex, "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
                                   "uniform float u_screenDepth;\nattribute vec2 a_position;\n");
    text.bindAttribute(kPositionLocation, "a_position");

    text.appendBody(kVertex, "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
    if (scale9) {
        text.appendHeader(kVertex, "uniform\tvec4 s9_inner;\t\t\nuniform\tmat4 s9_slice[9];\t\nuniform\tmat4 s9_toRoot;\t\t\n"
                                   "uniform\tmat4 s9_composite;\t\n");
        text.appendBody(kVertex, "// <scale9>9  \n"
                                 "vec4 pt9 = s9_composite * vec4( a_position.x, a_position.y, 0.0, 1.0 );\t\t\n"
                                 "float slice = 3.0*step( s9_inner.y, pt9.y ) + 3.0*step( s9_inner.w, pt9.y );\t\n"
                                 "slice += step( s9_inner.x, pt9.x ) + step( s9_inner.z, pt9.x );\t\t\t\t\n"
                                 "pt9 = s9_slice[int(slice)] * pt9;\t\t\t\t\t\t\t\t\t\t\t\n"
                                 "world_pos = s9_toRoot * pt9;\t\t\t\t\t\n"
                                 "// </scale9> \n");
        if (scale9Mapping)
            text.appendHeader(kVertex, "uniform mat4 s9_mapping; \n");
    } else {
        text.appendBody(kVertex, "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
                                 "0)+u_modelOffset.xyz,1.0);\n");
    }

    if (geometryType >= 3) {
        text.appendHeader(kVertex, "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\nattribute vec2 a_normal;\n");
        text.appendBody(kVertex, "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n"
                                 "float len = dot(world_norm,world_norm);\n"
                                 "len = inversesqrt(len+(0.000062));\n"
                                 "len *= u_halfStrokeWidth;\n"
                                 "world_norm *= len;\n"
                                 "world_pos += vec4(vec3(world_norm,0.0),0.0);\n");
        text.bindAttribute(kNormalLocation, "a_normal");
    }

    switch (geometryType) {
    case 6:
        text.appendHeader(kVertex, "attribute vec2 a_angle;\nattribute float a_squareid;\n");
        text.appendBody(kVertex, kJoinTangent);
        text.appendBody(kVertex, "world_tang *= (invlen * u_halfStrokeWidth);\n"
                                 "world_pos += vec4(a_squareid * a_angle.x * world_tang, 0,0);\n");
        text.bindAttribute(kAngleLocation, "a_angle");
        text.bindAttribute(kIdLocation, "a_squareid");
        break;
    case 5:
        text.appendHeader(kVertex, "attribute vec2 a_angle;\nattribute float a_roundid;\nvarying vec2 v_rejectUV;\n");
        text.appendBody(kVertex, "float roundscale = a_roundid * (1.0 - a_angle.y);\n");
        text.appendBody(kVertex, kJoinTangent);
        text.appendBody(kVertex, "world_tang *= (invlen * u_halfStrokeWidth);\n"
                                 "world_pos += vec4(roundscale * a_angle.x * world_tang, 0,0);\n"
                                 "world_pos += vec4(roundscale * a_angle.y * world_norm, 0,0);\n"
                                 "v_rejectUV = vec2((a_roundid!=0.0)? 1.0 : a_angle.y,a_angle.x);\n");
        text.bindAttribute(kAngleLocation, "a_angle");
        text.bindAttribute(kIdLocation, "a_roundid");
        break;
    case 4:
        text.appendHeader(kVertex, "uniform float u_miterLimit;\nattribute vec2 a_angle;\nattribute float a_miterid;\n");
        text.appendBody(kVertex, "float miterscale = a_miterid * clamp(a_angle.x/a_angle.y, -u_miterLimit, u_miterLimit);\n");
        text.appendBody(kVertex, kJoinTangent);
        text.appendBody(kVertex, "world_tang *= (invlen * u_halfStrokeWidth * miterscale);\n"
                                 "world_pos += vec4(world_tang,0.0,0.0);\n");
        text.bindAttribute(kAngleLocation, "a_angle");
        text.bindAttribute(kIdLocation, "a_miterid");
        break;
    default:
        break;
    }

    if (textured) {
        text.appendHeader(kVertex, "uniform mat4 u_textureMatrix;\n");
        text.appendHeader(kVertex, projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        if (scale9 || geometryType > 1) {
            text.appendBody(kVertex, scale9Mapping ? "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n"
                                                   : "v_texCoord = (u_textureMatrix * world_pos).xy;\n");
        } else if (projective && perVertexProjective) {
            text.appendHeader(kVertex, "attribute vec3 a_uvt;\n");
            text.bindAttribute(kTexCoordLocation, "a_uvt");
            text.appendBody(kVertex, "vec4 tmpuvt = vec4(a_uvt,1.0);\ntmpuvt.xy *= tmpuvt.z;\nv_texCoord = u_textureMatrix * tmpuvt;\n");
        } else if (projective) {
            text.appendBody(kVertex, "v_texCoord = u_textureMatrix * object_pos;\n");
        } else {
            text.appendBody(kVertex, "v_texCoord = (u_textureMatrix * object_pos).xy;\n");
        }
    }

    text.appendBody(kVertex, "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n");
}

void appendGradientSnippets(ProgramText& text, int32_t gradientType)
{
    text.appendHeader(kFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    text.bindSampler(0, "u_texture");
    switch (gradientType) {
    case 0:
        text.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
        break;
    case 1:
        text.appendBody(kFragment, "float len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n");
        break;
    case 2:
        text.appendHeader(kFragment, "uniform float u_focal;\nuniform float u_focalDenom;\n");
        text.appendBody(kFragment, "float x = (v_texCoord.x - u_focal);\n"
                                   "x = ((x*u_focal) + sqrt( x*x + (v_texCoord.y*v_texCoord.y)*u_focalDenom)) / u_focalDenom;\n"
                                   "cur_color = texture2D(u_texture, vec2(x, 0.0));\n");
        break;
    default:
        break;
    }
}

void appendTextureSnippets(ProgramText& text, bool projective, bool swap, bool repeat, int32_t yuvMode, bool projectiveLookups)
{
    text.appendHeader(kFragment, projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
    if (yuvMode & (kYuvOpaque | kYuvWithAlpha)) {
        text.appendHeader(kFragment, "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\nuniform mat3 u_yuvtorgb;\n"
                                     "uniform vec3 u_yuvoffset;\n");
        text.bindSampler(0, "u_ytexture");
        text.bindSampler(1, "u_uvtexture");
        text.appendBody(kFragment, (yuvMode & kYuvOpaque) ? "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n"
                                                          : "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n");
        text.appendBody(kFragment, "cur_color.gb = texture2D(u_uvtexture, v_texCoord).ra;\n");
        // Luma and chroma outside the video range count as its edges, as the software conversion
        // takes them.
        text.appendBody(kFragment, "cur_color.rgb = clamp(cur_color.rgb, vec3(16.0/255.0), vec3(235.0/255.0, 240.0/255.0, 240.0/255.0));\n"
                                   "cur_color.rgb = (cur_color.rgb + u_yuvoffset) * u_yuvtorgb;\n"
                                   "cur_color.rgb = clamp( cur_color.rgb, 0.0, 1.0 );\n");
        // Colour held at most at its alpha: the premultiplied pixel the software makes.
        if (!(yuvMode & kYuvOpaque))
            text.appendBody(kFragment, "cur_color.rgb = min(cur_color.rgb, vec3(cur_color.a));\n");
    } else {
        text.appendHeader(kFragment, "uniform sampler2D u_texture;\n");
        text.bindSampler(0, "u_texture");
        if (projective && repeat)
            text.appendBody(kFragment, "vec2 tmptexCoord = fract(v_texCoord.xy/v_texCoord.z);\n"
                                       "cur_color = texture2D(u_texture, tmptexCoord);\n");
        else if (projective && projectiveLookups)
            text.appendBody(kFragment, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n");
        else if (projective)
            // Without projective lookups the division is done here; a clamped bitmap must not wrap.
            text.appendBody(kFragment, "vec2 tmptexCoord = v_texCoord.xy/v_texCoord.z;\n"
                                       "cur_color = texture2D(u_texture, tmptexCoord);\n");
        else if (repeat)
            text.appendBody(kFragment, "vec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, tmptexCoord);\n");
        else
            text.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
    }
    if (swap)
        text.appendBody(kFragment, "cur_color = cur_color.zyxw;\n");
}

void appendColorTransformSnippets(ProgramText& text, bool present, bool alphaOnly, bool premultiplied)
{
    if (present && alphaOnly) {
        text.appendHeader(kFragment, "uniform float u_alpha_scale;\n");
        if (premultiplied)
            text.appendBody(kFragment, "  cur_color *= u_alpha_scale;\n");
        else
            text.appendBody(kFragment, "  cur_color.a *= u_alpha_scale;\ncur_color.rgb *= cur_color.a;\n");
        return;
    }
    if (present) {
        text.appendHeader(kFragment, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
        if (premultiplied)
            text.appendBody(kFragment, "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                                       "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n");
        else
            text.appendBody(kFragment, "if ( cur_color.a!=0.0 ) cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n");
        text.appendBody(kFragment, "cur_color.rgb *= cur_color.a;\n");
        return;
    }
    if (!premultiplied)
        text.appendBody(kFragment, "cur_color.rgb *= cur_color.a;\n");
}

void appendBlendSnippets(ProgramText& text, int32_t blendMode, bool framebufferFetch)
{
    if (framebufferFetch && blendMode != 0) {
        text.appendFragmentExtension("#extension GL_NV_shader_framebuffer_fetch : enable\n");
        if (blendMode > 0 && blendMode < 15)
            text.appendBody(kFragment, kBlendBodies[blendMode]);
        return;
    }
    if (blendMode == 10)
        text.appendBody(kFragment, "cur_color.rgb = cur_color.aaa;\n");
}

ProgramText fillProgramText(const ProgramKey& key, const ProgramFeatures& features)
{
    ProgramText text;
    const bool textured = key.kind == ProgramKey::kBitmapFill || key.kind == ProgramKey::kGradientFill;
    appendVertexSnippets(text, key.flags & ProgramKey::kScale9, key.flags & ProgramKey::kScale9Mapping, key.geometryType(),
                         key.flags & ProgramKey::kProjective, textured, key.flags & ProgramKey::kPerVertexProjective);
    text.appendHeader(kFragment, "precision mediump float;\n");
    text.appendBody(kFragment, "vec4 cur_color;\n");
    if (key.kind == ProgramKey::kGradientFill) {
        // A gradient's colour transform is in its colour ramp.
        appendGradientSnippets(text, key.gradientType());
    } else if (key.kind == ProgramKey::kBitmapFill) {
        int32_t yuvMode = (key.flags & ProgramKey::kYuvOpaque) ? kYuvOpaque : (key.flags & ProgramKey::kYuvWithAlpha) ? kYuvWithAlpha : kNoYuv;
        if ((key.flags & ProgramKey::kYuvFullRange) && yuvMode != kNoYuv)
            yuvMode |= kYuvFullRange;
        appendTextureSnippets(text, key.flags & ProgramKey::kProjective, key.flags & ProgramKey::kSwapRedBlue, key.flags & ProgramKey::kRepeat,
                              yuvMode, features.projectiveLookups);
        appendColorTransformSnippets(text, key.flags & ProgramKey::kColorTransform, key.flags & ProgramKey::kAlphaOnlyTransform, true);
    } else {
        // The colour arrives premultiplied and already transformed.
        text.appendHeader(kFragment, "uniform vec4 u_solidColor;\n");
        text.appendBody(kFragment, "cur_color = u_solidColor;\n");
    }
    appendBlendSnippets(text, key.blendMode, features.framebufferFetch);
    text.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    return text;
}

ProgramText textureCopyProgramText(const ProgramKey& key, const ProgramFeatures& features)
{
    ProgramText text;
    if (key.kind == ProgramKey::kTextureCopyWithOffsets) {
        // Each vertex carries a world-space offset in xy and a unit-quad corner in zw.
        text.appendHeader(kVertex, "precision mediump float;\nattribute vec4 a_position;\nuniform vec4 u_viewTransform;\n"
                                   "uniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\n"
                                   "varying vec2 v_texCoord;\nuniform float u_screenDepth;\n");
        text.appendBody(kVertex, "vec4 object_pos = vec4(vec3(a_position.zw,0.0),1.0);\n"
                                 "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                                 "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, 0) + "
                                 "vec3(a_position.xy, 0.0),1.0);\n"
                                 "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    } else {
        text.appendHeader(kVertex, "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
                                   "uniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\nuniform mat4 u_textureMatrix;\n"
                                   "varying vec2 v_texCoord;\nuniform float u_screenDepth;\n");
        text.appendBody(kVertex, "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\n"
                                 "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                                 "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
                                 "0)+u_modelOffset.xyz,1.0);\n"
                                 "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    }
    text.bindAttribute(kPositionLocation, "a_position");
    text.appendHeader(kFragment, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    text.bindSampler(0, "u_texture");
    text.appendBody(kFragment, "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    appendColorTransformSnippets(text, key.flags & ProgramKey::kColorTransform, key.flags & ProgramKey::kAlphaOnlyTransform, true);
    appendBlendSnippets(text, key.blendMode, features.framebufferFetch);
    text.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    return text;
}

ProgramText tintedMaskProgramText(const ProgramKey& key, const ProgramFeatures& features)
{
    ProgramText text;
    // The per-vertex colour arrives as B, G, R, A bytes; the colour transform is already in it.
    text.appendHeader(kVertex, "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
                               "uniform float u_screenDepth;\nuniform mat4 u_textureMatrix;\nattribute vec2 a_position;\n"
                               "attribute vec2 a_texCoord;\nattribute vec4 a_color;\nvarying vec2 v_texCoord;\nvarying vec4 v_color;\n");
    text.bindAttribute(kPositionLocation, "a_position");
    text.bindAttribute(kTexCoordLocation, "a_texCoord");
    text.bindAttribute(kColorLocation, "a_color");
    text.appendBody(kVertex, "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
                             "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
                             "0)+u_modelOffset.xyz,1.0);\n"
                             "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\n"
                             "v_color = a_color.bgra;\n"
                             "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n");
    text.appendHeader(kFragment, "precision mediump float;\nuniform sampler2D u_texture;\nvarying vec2 v_texCoord;\nvarying vec4 v_color;\n");
    text.appendBody(kFragment, "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
                               "cur_color.rgb *= cur_color.a;\n");
    text.bindSampler(0, "u_texture");
    appendBlendSnippets(text, key.blendMode, features.framebufferFetch);
    text.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    return text;
}

} // namespace render
