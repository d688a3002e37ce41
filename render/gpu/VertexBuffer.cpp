#include "render/gpu/VertexBuffer.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"

#include <cstdint>

namespace render {

namespace {

using platform::eagl::gl;

GLenum targetOf(int32_t kind)
{
    return kind == VertexBuffer::kIndices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

} // namespace

VertexBuffer::VertexBuffer(GLRenderer& renderer, uint32_t name) : renderer_(&renderer), name_(name) {}

VertexBuffer::~VertexBuffer()
{
    if (name_ != 0 && renderer_)
        renderer_->destroyVertexBuffer(*this);
    release();
}

void VertexBuffer::upload(int32_t kind, int32_t count, int32_t components, int32_t componentBytes, const void* data)
{
    if (name_ == 0 || count < 0 || components <= 0 || componentBytes <= 0)
        return;
    const int64_t bytes = int64_t(count) * components * componentBytes;
    if (bytes > INT32_MAX)
        return;
    kind_ = kind;
    const auto& f = gl();
    f.BindBuffer(targetOf(kind), name_);
    f.BufferData(targetOf(kind), GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    f.BindBuffer(targetOf(kind), 0);
    count_ = count;
    components_ = components;
    componentBytes_ = componentBytes;
}

void VertexBuffer::uploadVertices(int32_t count, int32_t components, int32_t componentBytes, const void* data)
{
    upload(kVertices, count, components, componentBytes, data);
}

void VertexBuffer::uploadIndices(int32_t count, const uint16_t* data)
{
    upload(kIndices, count, 1, 2, data);
}

void VertexBuffer::bind() const
{
    if (name_ != 0)
        gl().BindBuffer(targetOf(kind_), name_);
}

void VertexBuffer::unbind() const
{
    if (name_ != 0)
        gl().BindBuffer(targetOf(kind_), 0);
}

void VertexBuffer::release()
{
    if (name_ != 0 && renderer_)
        renderer_->recycleBufferName(name_);
    renderer_ = nullptr;
    name_ = 0;
}

} // namespace render
