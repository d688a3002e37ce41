#pragma once

#include <cstdint>

namespace render {

class GLRenderer;

// A GL buffer of vertex data or of 16-bit indices, made by GLRenderer::createVertexBuffer. Its name
// comes from the renderer's pool and goes back there when released: the GL buffer stays alive for
// the next one. Without a name (a lost context) uploads and binds do nothing.
class VertexBuffer
{
public:
    enum Kind : int32_t { kVertices = 0, kIndices = 1 };

    VertexBuffer(GLRenderer& renderer, uint32_t name);
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    bool isValid() const { return name_ != 0; }
    // count elements of the components, each of the bytes.
    void uploadVertices(int32_t count, int32_t components, int32_t componentBytes, const void* data);
    void uploadIndices(int32_t count, const uint16_t* data);
    void bind() const;
    void unbind() const;
    int32_t count() const { return count_; }
    int32_t components() const { return components_; }
    int32_t componentBytes() const { return componentBytes_; }
    int32_t kind() const { return kind_; }
    uint32_t name() const { return name_; }
    // Gives the name back to the renderer's pool and forgets the renderer.
    void release();

private:
    void upload(int32_t kind, int32_t count, int32_t components, int32_t componentBytes, const void* data);

    GLRenderer* renderer_;
    uint32_t name_;
    int32_t count_ = 0;
    int32_t components_ = 0;
    int32_t componentBytes_ = 0;
    int32_t kind_ = kVertices;
};

} // namespace render
