#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>
#include <string>

namespace api {

class Context3DObject;

// What every GPU resource keeps: its context and the name the device knows it by. Uploads after
// the resource or its context was disposed raise Error 3694.
class Resource3DLink {
public:
    void attach(vm::VMObject* owner, Context3DObject* context, std::string name);
    void detach();
    Context3DObject* context() const { return context_; }
    const std::string& name() const { return name_; }
    bool disposed() const { return disposed_; }
    // Error 3694 when the resource or its context was disposed.
    void checkLive(vm::VMObject* owner) const;
    // checkLive, then the device hears the operation.
    void perform(vm::VMObject* owner, const std::string& operation);
    void dispose();

private:
    Context3DObject* context_ = nullptr;
    std::string name_;
    bool disposed_ = false;
};

class Resource3DClass : public vm::ClassClosure {
public:
    explicit Resource3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A program, index buffer or vertex buffer.
class Resource3DObject : public vm::VMObject {
public:
    Resource3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Resource3DObject() override;

    Resource3DLink& link() { return link_; }

    // --- natives ---
    void upload(vm::VMObject* vertexProgram, vm::VMObject* fragmentProgram);
    void uploadFromVector(vm::VMObject* data, int32_t start, int32_t count);
    void uploadFromByteArray(vm::VMObject* data, int32_t byteArrayOffset, int32_t start, int32_t count);
    void dispose();

private:
    Resource3DLink link_;
};

class Texture3DClass : public vm::ClassClosure {
public:
    explicit Texture3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A texture of any kind; its class says which.
class Texture3DObject : public EventDispatcherObject {
public:
    Texture3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Texture3DObject() override;

    Resource3DLink& link() { return link_; }

    // --- natives ---
    void dispose() { link_.dispose(); }
    void uploadFromBitmapData(vm::VMObject* source, uint32_t miplevel);
    void uploadFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, bool async);
    void uploadSideFromBitmapData(vm::VMObject* source, uint32_t side, uint32_t miplevel);
    void uploadSideFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel);
    void uploadRectangleFromBitmapData(vm::VMObject* source);
    void uploadRectangleFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset);
    void attachNetStream(vm::VMObject* netStream);
    void attachCamera(vm::VMObject* camera);
    // No video reaches a texture on this host.
    int32_t get_videoWidth() const { return 0; }
    int32_t get_videoHeight() const { return 0; }

private:
    Resource3DLink link_;
};

} // namespace api
