#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

#include <string>

namespace api {

// The class object of MediaPromise.
class MediaPromiseClass : public vm::ClassClosure {
public:
    explicit MediaPromiseClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A picked or captured item: its file URI, media type and path relative to the library, and the
// stream of an item that has no file, as the platform set them when it made the promise.
class MediaPromiseObject : public EventDispatcherObject {
public:
    MediaPromiseObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MediaPromiseObject() override;

    vm::String* getURI() { return uri_; }
    vm::String* get_mediaType() { return mediaType_; }
    vm::String* get_relativePath() { return relativePath_; }
    vm::VMObject* getMediaStreamObject() { return mediaStream_; }

    void setFields(const std::string& uri, const std::string& mediaType, const std::string& relativePath);
    // The stream of an item that has no file.
    void setMediaStream(vm::VMObject* stream);

private:
    vm::String* uri_ = nullptr;
    vm::String* mediaType_ = nullptr;
    vm::String* relativePath_ = nullptr;
    vm::VMObject* mediaStream_ = nullptr;
};

} // namespace api
