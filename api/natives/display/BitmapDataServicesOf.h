#pragma once

namespace render {
struct BitmapDataServices;
}

namespace vm {
class VMObject;
}

namespace api {

// What the bitmaps of the object's player need of it: the player's size rule for the running
// content. Made with the player's first bitmap and kept for the process, so that a bitmap the
// collector frees after its player still finds it.
const render::BitmapDataServices& bitmapDataServicesOf(vm::VMObject* object);

} // namespace api
