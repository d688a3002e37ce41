#pragma once

namespace vm {
class VMObject;
}

namespace api {

// The LoaderInfo natives of other classes.
class LoaderInfoNatives {
public:
    // DisplayObject.loaderInfo: the LoaderInfo of the movie the object belongs to; null for an
    // object in no movie's tree.
    static vm::VMObject* ofDisplayObject(vm::VMObject* self);
};

} // namespace api
