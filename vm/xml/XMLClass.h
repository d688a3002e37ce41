#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/xml/XMLSettings.h"

namespace vm {

class E4XNode;
class Namespace;
class XMLObject;

// The class object of XML: the XML(v) conversion and new XML(v), and the
// five settings that every parse, copy and write of this toplevel reads.
class XMLClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 37;
    enum SettingBit : uint8_t {
        kIgnoreComments = 0x01,
        kIgnoreProcessingInstructions = 0x02,
        kIgnoreWhitespace = 0x04,
        kPrettyPrinting = 0x08,
    };

    explicit XMLClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    static XMLClass* of(Toplevel* toplevel);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // ECMA-357 ToXML.
    Atom toXML(Atom value);
    XMLObject* newXML(E4XNode* node);
    // The tree of a text; with a default namespace its nodes hang below a wrapper element.
    XMLObject* parse(String* text, Namespace* defaultNamespace);

    XMLSettings settings() const;

    // The script class's slot (length) lies in the object itself.
    static constexpr uint16_t kSlotAreaOffset = 56;

    // --- the settings natives ---
    bool ignoreComments() const { return flags_ & kIgnoreComments; }
    void setIgnoreComments(bool flag) { setFlag(kIgnoreComments, flag); }
    bool ignoreProcessingInstructions() const { return flags_ & kIgnoreProcessingInstructions; }
    void setIgnoreProcessingInstructions(bool flag) { setFlag(kIgnoreProcessingInstructions, flag); }
    bool ignoreWhitespace() const { return flags_ & kIgnoreWhitespace; }
    void setIgnoreWhitespace(bool flag) { setFlag(kIgnoreWhitespace, flag); }
    bool prettyPrinting() const { return flags_ & kPrettyPrinting; }
    void setPrettyPrinting(bool flag) { setFlag(kPrettyPrinting, flag); }
    int32_t prettyIndent() const { return prettyIndent_; }
    void setPrettyIndent(int32_t indent) { prettyIndent_ = indent; }
    void setFlag(uint8_t bit, bool flag) { flags_ = flag ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }

private:
    int32_t prettyIndent_ = 2;
    uint8_t flags_ = 0x0F;
    uint64_t slotArea_[1] = {};
};

static_assert(sizeof(XMLClass) == 64, "the length slot starts at 56 bytes");

} // namespace vm
