#include "api/natives/display/BitmapObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/BitmapDataServicesOf.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kBitmapWithoutPixels = 2015;
constexpr int32_t kUnknownSnapping = 2008;
constexpr int32_t kNotABitmapSymbol = 2079;
constexpr int32_t kOutOfMemory = 1000;
constexpr const char* kSnappingWords[] = {"never", "always", "auto"};

display::SRECT boundsInTwips(const render::PlayerBitmapData& bitmap)
{
    const int32_t width = bitmap.width() * 20;
    const int32_t height = bitmap.height() * 20;
    return display::SRECT {width < 0 ? width : 0, width < 0 ? 0 : width, height < 0 ? height : 0, height < 0 ? 0 : height};
}

} // namespace

BitmapObject::BitmapObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

BitmapObject::~BitmapObject()
{
    // The node may outlive this object, its tree waiting for the keeper: the fills it drew point
    // into the bitmap, which may go with the reference.
    if (reference_ && node())
        node()->freeOwnRenderCache();
    reference_.reset();
    gc::RCObject::clearSlot(&bitmapData_);
}

void BitmapObject::releasingNode(display::SObject* node)
{
    // The fills the node drew sample the bitmap, which goes with the reference: they may not outlive it.
    if (reference_)
        node->freeOwnRenderCache();
}

void BitmapObject::ctor(vm::VMObject* bitmapData, vm::String* pixelSnapping, bool smoothing)
{
    if (!bitmapData)
        bitmapData = node() ? placedImage() : linkedImage();
    if (bitmapData || !node())
        setBitmapData(bitmapData);
    setPixelSnapping(pixelSnapping);
    setSmoothing(smoothing);
}

vm::VMObject* BitmapObject::linkedImage()
{
    display::SCharacter* symbol = playerToplevel()->findSymbolForClass(traits(), -1);
    if (!symbol)
        return nullptr;
    if (symbol->kind != display::SCharacter::Bitmap)
        toplevel()->throwError(vm::kClassTypeError, kNotABitmapSymbol);
    render::PlayerBitmapData* bitmap = symbol->bitmapCore ? BitmapDataObject::copyOfImage(this, *symbol->bitmapCore) : nullptr;
    if (!bitmap || playerCore()->player().fatalError)
        toplevel()->throwError(vm::kClassError, kOutOfMemory);
    return BitmapDataObject::wrap(this, bitmap);
}

vm::VMObject* BitmapObject::placedImage()
{
    display::SCharacter* shape = node()->character;
    if (!shape || shape->kind != display::SCharacter::BitmapShape) {
        unbindNode();
        toplevel()->throwError(vm::kClassTypeError, kNotABitmapSymbol);
    }
    display::SCharacter* image = shape->bitmap;
    if (!image)
        return nullptr;
    player::PlayerToplevel* script = playerToplevel();
    if (vm::ClassClosure* linked = script->findClassForSymbol(image)) {
        vm::Atom argv[3] = {linked->toAtom(), vm::integerAtom(1), vm::integerAtom(1)};
        const vm::Atom made = linked->construct(2, argv);
        return static_cast<vm::VMObject*>(vm::atomPointer(script->coerce(made, script->playerClassTraits(BitmapDataObject::kClassId))));
    }
    render::PlayerBitmapData* bitmap = image->bitmapCore ? BitmapDataObject::copyOfImage(this, *image->bitmapCore) : nullptr;
    return bitmap ? BitmapDataObject::wrap(this, bitmap) : nullptr;
}

display::SCharacter* BitmapObject::makeImageCharacter(display::ScriptPlayer& movie)
{
    auto image = std::make_unique<display::SCharacter>(&movie, display::SCharacter::bitmapShapeId, display::SCharacter::Bitmap);
    image->flags = display::SCharacter::privateRecord;
    return movie.adoptPrivateCharacter(std::move(image));
}

display::SCharacter* BitmapObject::shapeCharacter() const
{
    return node() ? node()->character : nullptr;
}

void BitmapObject::setBitmapData(vm::VMObject* bitmapData)
{
    gc::GC::writeBarrierRC(collector(), this, &bitmapData_, bitmapData);
    render::PlayerBitmapData* bitmap = bitmapData ? static_cast<BitmapDataObject*>(bitmapData)->bitmap() : nullptr;
    if (bitmapData && !bitmap)
        toplevel()->throwArgumentError(kBitmapWithoutPixels);

    if (!node()) {
        display::ScriptPlayer* movie = playerCore()->runningMovie();
        if (!movie)
            return;
        bitmapCharacter_ = makeImageCharacter(*movie);
        auto shape = std::make_unique<display::SCharacter>(movie, display::SCharacter::bitmapShapeId, display::SCharacter::BitmapShape);
        shape->flags = display::SCharacter::privateRecord;
        shape->bitmap = bitmapCharacter_;
        display::SCharacter* character = movie->adoptPrivateCharacter(std::move(shape));
        display::SObject* made = playerCore()->createNativeDisplayObject(character, false);
        if (!made)
            return;
        bindNode(made);
    } else {
        node()->modified(display::SObject::Changed);
        node()->freeOwnRenderCache();
        if (!bitmapCharacter_) {
            // A timeline wraps the movie's image in a shape of the node's own; the image itself stays
            // the movie's, so the pixels shown from now on get a character of their own.
            display::SCharacter* shape = shapeCharacter();
            bitmapCharacter_ = makeImageCharacter(*shape->movie);
            shape->bitmap = bitmapCharacter_;
        }
    }
    if (!bitmap)
        bitmap = new render::PlayerBitmapData(bitmapDataServicesOf(this));
    // The old reference goes first: both would key the bitmap's users by the same node.
    reference_.reset();
    reference_ = std::make_unique<render::BitmapDataRef>(bitmap, node(), shapeCharacter());
    // The inner character shows the bitmap while the reference keeps it alive.
    bitmapCharacter_->bitmapCore = std::shared_ptr<display::SBitmapCore>(bitmap, [](display::SBitmapCore*) {});
    bitmapCharacter_->bounds = bitmapCharacter_->edgeBounds = boundsInTwips(*bitmap);
    showBitmap(*shapeCharacter(), *node());
}

void BitmapObject::showBitmap(display::SCharacter& shape, display::SObject& node)
{
    shape.bounds = shape.edgeBounds = bitmapCharacter_->bounds;
    shape.pixelSnapping = uint8_t(reference_->pixelSnapping);
    shape.smoothing = reference_->smoothing != 0;
    node.modified(display::SObject::Changed);
}

vm::String* BitmapObject::pixelSnapping()
{
    if (!node() || !reference_)
        return nullptr;
    return core()->internConstantString(kSnappingWords[reference_->pixelSnapping]);
}

void BitmapObject::setPixelSnapping(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "pixelSnapping");
    if (!node() || !reference_)
        return;
    int32_t snapping = -1;
    for (int32_t i = 0; i < 3; ++i) {
        if (value->equalsLatin1(kSnappingWords[i]))
            snapping = i;
    }
    if (snapping == reference_->pixelSnapping)
        return;
    if (snapping < 0)
        toplevel()->throwArgumentError(kUnknownSnapping, core()->internConstantString("pixelSnapping"));
    reference_->pixelSnapping = snapping;
    showBitmap(*shapeCharacter(), *node());
}

bool BitmapObject::smoothing()
{
    return node() && reference_ && reference_->smoothing;
}

void BitmapObject::setSmoothing(bool value)
{
    if (!node() || !reference_ || (reference_->smoothing != 0) == value)
        return;
    reference_->smoothing = value;
    showBitmap(*shapeCharacter(), *node());
}

} // namespace api
