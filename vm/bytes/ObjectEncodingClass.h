#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class Toplevel;

// The class object of ObjectEncoding, which script code cannot construct
// (ArgumentError 2012). It keeps the dynamic property writer that the AMF3
// writer asks to list the dynamic properties of every dynamic object; none
// means all enumerable ones.
class ObjectEncodingClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 47;

    explicit ObjectEncodingClass(VTable* classVTable);
    ~ObjectEncodingClass() override;
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The class when script code has made it and the builtin block binds it to this type, else null.
    static ObjectEncodingClass* ifCreated(Toplevel* toplevel);

    VMObject* get_dynamicPropertyWriter() { return dynamicPropertyWriter_; }
    void set_dynamicPropertyWriter(VMObject* writer);

private:
    VMObject* dynamicPropertyWriter_ = nullptr;
};

} // namespace vm
