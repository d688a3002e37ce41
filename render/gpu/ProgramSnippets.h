#pragma once

#include <cstdint>

namespace render {

class ProgramText;
struct ProgramKey;

// What of the context changes the programs' text.
struct ProgramFeatures
{
    // The fragment stage reads the destination (fetch extension): blend modes blend in the shader.
    bool framebufferFetch = false;
    // texture2DProj is usable.
    bool projectiveLookups = true;
};

// YUV modes of the texture snippets.
enum YuvMode : int32_t { kNoYuv = 0, kYuvOpaque = 0x08, kYuvWithAlpha = 0x10, kYuvFullRange = 0x400 };

// The GLSL snippets the renderer's programs are made of, appended in a fixed order.
void appendVertexSnippets(ProgramText& text, bool scale9, bool scale9Mapping, int32_t geometryType, bool projective, bool textured,
                          bool perVertexProjective);
void appendGradientSnippets(ProgramText& text, int32_t gradientType);
void appendTextureSnippets(ProgramText& text, bool projective, bool swap, bool repeat, int32_t yuvMode, bool projectiveLookups);
// The result is premultiplied whatever the source.
void appendColorTransformSnippets(ProgramText& text, bool present, bool alphaOnly, bool premultiplied);
void appendBlendSnippets(ProgramText& text, int32_t blendMode, bool framebufferFetch);

// Whole programs by key: solid, bitmap and gradient fills; the texture copies (with or without
// per-vertex offsets); the tinted alpha mask.
ProgramText fillProgramText(const ProgramKey& key, const ProgramFeatures& features);
ProgramText textureCopyProgramText(const ProgramKey& key, const ProgramFeatures& features);
ProgramText tintedMaskProgramText(const ProgramKey& key, const ProgramFeatures& features);

} // namespace render
