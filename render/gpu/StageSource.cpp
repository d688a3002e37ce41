#include "render/gpu/StageSource.h"

namespace render {

bool StageSource::describeSurface(DisplayParams& params) const
{
    params.visible = visible();
    params.redBits = params.greenBits = params.blueBits = params.alphaBits = 8;
    params.depthAndStencil = descriptorDepthAndStencil().value_or(false);
    params.retainedAllowed = params.colourMultisampleAllowed = params.coverageMultisampleAllowed = true;
    return true;
}

} // namespace render
