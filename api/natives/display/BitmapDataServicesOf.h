#pragma once

namespace render {
struct BitmapDataServices;
}

namespace vm {
class VMObject;
}

namespace api {

// What the bitmaps of the object's player need of it: the player's size rule for the running
// content and its collector, where their pixels are counted.
const render::BitmapDataServices& bitmapDataServicesOf(vm::VMObject* object);

} // namespace api
