#include "render/gpu/RenderTargetNode.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"

namespace render {

void RenderTargetNode::prepare()
{
    rect = display::SRECT{0, width(), 0, height()};
    clipRects.clear();
    clipKinds.clear();
}

bool RenderTargetNode::bind(GLRenderer& renderer)
{
    const display::SRECT& clip = topClip();
    if (clip.isEmpty())
        platform::eagl::gl().Scissor(0, 0, 0, 0);
    else
        platform::eagl::gl().Scissor(clip.xmin, clip.ymin, clip.xmax - clip.xmin, clip.ymax - clip.ymin);
    platform::eagl::gl().Enable(GL_SCISSOR_TEST);
    renderer.applyStencilState();
    return true;
}

} // namespace render
