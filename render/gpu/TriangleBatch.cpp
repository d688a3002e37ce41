#include "render/gpu/TriangleBatch.h"

#include "render/gpu/GLRenderer.h"

namespace render {

bool TriangleBatch::draw(GLRenderer& renderer, const display::RenderTransform& state)
{
    if (!renderer.setupFillProgram(state, 0, fill, nullptr, 0))
        return false;
    renderer.drawTrianglesUVT(vertices.data(), vertexCount(), indices.empty() ? nullptr : indices.data(), indexCount(), culling);
    return true;
}

std::unique_ptr<TriangleBatch> TriangleBatchBuilder::build()
{
    if (!vertices || vertexCount <= 0 || !fill)
        return nullptr;
    auto batch = std::make_unique<TriangleBatch>();
    auto addVertex = [&](int32_t a) {
        float u = 0, v = 0, t = 1;
        if (uvt && uvtHasT) {
            u = uvt[3 * a], v = uvt[3 * a + 1], t = uvt[3 * a + 2];
        } else if (uvt) {
            u = uvt[2 * a], v = uvt[2 * a + 1];
        }
        batch->vertices.insert(batch->vertices.end(), {vertices[2 * a], vertices[2 * a + 1], u, v, t});
    };
    // How many indices lead up to the first one out of range, in whole triangles.
    int32_t usable = indices ? indexCount : 0;
    for (int32_t i = 0; i < usable; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            usable = i / 3 * 3;
            break;
        }
    }
    constexpr int32_t kMaxIndexedVertices = 65535;
    if (indices && vertexCount >= kMaxIndexedVertices) {
        for (int32_t i = 0; i < usable; ++i)
            addVertex(indices[i]);
    } else {
        batch->indices.assign(indices, indices + usable);
        for (int32_t a = 0; a < vertexCount; ++a)
            addVertex(a);
    }
    batch->fill.texture = fill->texture;
    batch->fill.repeat = fill->repeat;
    batch->fill.smooth = fill->smooth;
    batch->fill.hasAlpha = fill->hasAlpha;
    if (uvt) {
        batch->fill.perVertexUVT = true;
        batch->fill.hasTextureMatrix = true;
    } else {
        std::copy(fill->matrix, fill->matrix + 6, batch->fill.matrix);
    }
    batch->culling = culling;
    clear();
    return batch;
}

} // namespace render
