#include "api/script/PlayerApiFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/DisplayObjectQueries.h"
#include "player/core/script/PlayerApiBlock.h"

namespace api {

const player::PlayerApiBlock& playerApiFixtureBlock()
{
    static DisplayObjectQueries queries(PlayerApiFixtureBlock::ClassId::Sprite, PlayerApiFixtureBlock::ClassId::SimpleButton);
    static const player::PlayerApiBlock block {PlayerApiFixtureBlock::versionedUris, &PlayerApiFixtureBlock::descriptor,
                                               PlayerApiFixtureBlock::methodCount, PlayerApiFixtureBlock::classCount,
                                               PlayerApiFixtureBlock::nativeMethods, PlayerApiFixtureBlock::nativeClasses,
                                               {.stackOverflowError = PlayerApiFixtureBlock::ClassId::StackOverflowError,
                                                .scriptTimeoutError = PlayerApiFixtureBlock::ClassId::ScriptTimeoutError,
                                                .invalidSwfError = PlayerApiFixtureBlock::ClassId::InvalidSWFError,
                                                .point = PlayerApiFixtureBlock::ClassId::Point,
                                                .rectangle = PlayerApiFixtureBlock::ClassId::Rectangle,
                                                .matrix = PlayerApiFixtureBlock::ClassId::Matrix,
                                                .colorTransform = PlayerApiFixtureBlock::ClassId::ColorTransform,
                                                .vector3D = PlayerApiFixtureBlock::ClassId::Vector3D,
                                                .matrix3D = PlayerApiFixtureBlock::ClassId::Matrix3D,
                                                .perspectiveProjection = PlayerApiFixtureBlock::ClassId::PerspectiveProjection,
                                                .frameLabel = PlayerApiFixtureBlock::ClassId::FrameLabel,
                                                .loaderInfo = PlayerApiFixtureBlock::ClassId::LoaderInfo,
                                                .xmlDocument = PlayerApiFixtureBlock::ClassId::XMLDocument,
                                                .worker = PlayerApiFixtureBlock::ClassId::Worker,
                                                .workerDomain = PlayerApiFixtureBlock::ClassId::WorkerDomain,
                                                .messageChannel = PlayerApiFixtureBlock::ClassId::MessageChannel,
                                                .displayObject = PlayerApiFixtureBlock::ClassId::DisplayObject,
                                                .stage = PlayerApiFixtureBlock::ClassId::Stage,
                                                .sprite = PlayerApiFixtureBlock::ClassId::Sprite,
                                                .movieClip = PlayerApiFixtureBlock::ClassId::MovieClip,
                                                .shape = PlayerApiFixtureBlock::ClassId::Shape,
                                                .morphShape = PlayerApiFixtureBlock::ClassId::MorphShape,
                                                .simpleButton = PlayerApiFixtureBlock::ClassId::SimpleButton,
                                                .textField = PlayerApiFixtureBlock::ClassId::TextField,
                                                .staticText = PlayerApiFixtureBlock::ClassId::StaticText,
                                                .video = PlayerApiFixtureBlock::ClassId::Video,
                                                .bitmap = PlayerApiFixtureBlock::ClassId::Bitmap,
                                                .bitmapFilter = PlayerApiFixtureBlock::ClassId::BitmapFilter,
                                                .dropShadowFilter = PlayerApiFixtureBlock::ClassId::DropShadowFilter,
                                                .glowFilter = PlayerApiFixtureBlock::ClassId::GlowFilter,
                                                .blurFilter = PlayerApiFixtureBlock::ClassId::BlurFilter,
                                                .bevelFilter = PlayerApiFixtureBlock::ClassId::BevelFilter,
                                                .gradientBevelFilter = PlayerApiFixtureBlock::ClassId::GradientBevelFilter,
                                                .gradientGlowFilter = PlayerApiFixtureBlock::ClassId::GradientGlowFilter,
                                                .convolutionFilter = PlayerApiFixtureBlock::ClassId::ConvolutionFilter,
                                                .colorMatrixFilter = PlayerApiFixtureBlock::ClassId::ColorMatrixFilter,
                                                .displacementMapFilter = PlayerApiFixtureBlock::ClassId::DisplacementMapFilter,
                                                .shaderFilter = PlayerApiFixtureBlock::ClassId::ShaderFilter},
                                               &queries};
    return block;
}

} // namespace api
