#pragma once

#include "vm/bytes/Amf3TypeHook.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {
class String;
class Toplevel;
class VMObject;
}

namespace player {

// The player's classes that AMF knows by kind: movie clips never travel, and first-generation XML
// documents travel as their text.
class PlayerAmfTypes {
public:
    // An instance of the builtin class or of a subclass; false while the class is not made.
    static bool isBuiltinInstance(vm::Toplevel* toplevel, vm::VMObject* object, int32_t classId);
    static bool isMovieClip(vm::Toplevel* toplevel, vm::VMObject* object);
    static bool isXmlDocument(vm::Toplevel* toplevel, vm::VMObject* object);
    // The document's own toString.
    static vm::String* xmlDocumentText(vm::Toplevel* toplevel, vm::VMObject* document);
    // Undefined when the player's block has no XML documents.
    static vm::Atom newXmlDocument(vm::Toplevel* toplevel, vm::String* text);
};

// The AMF3 hook of the player's objects: a movie clip is written as undefined, an XML document as
// an XML value of its text (a reference when written before) and read back as a new document.
// In the player's messages (shared objects and connections), content of version 9 and below,
// which knows neither, sends a Dictionary as a plain object and refuses received vectors and
// dictionaries with RangeError 2006.
class PlayerAmf3Types final : public vm::Amf3TypeHook {
public:
    explicit PlayerAmf3Types(vm::Toplevel* toplevel, bool messages = false) : toplevel_(toplevel), messages_(messages) {}
    bool writeValue(vm::Amf3Writer& writer, vm::Atom value) override;
    bool readValue(vm::Amf3Reader& reader, uint8_t marker, vm::Atom& value) override;

private:
    bool olderContentRules() const;

    vm::Toplevel* toplevel_;
    bool messages_;
};

} // namespace player
