#pragma once

#include <cstdint>

namespace vm {

class String;
class VMCore;
struct XMLTagRecord;

// The one XML tokenizer of the system: a pull reader that turns XML text into
// tag records and decodes entity and character references. It never throws;
// its result codes and record types are also handed to script as they are.
// The tokenizer lives on the stack (its source is kept by the stack scan).
class XMLTokenizer {
public:
    enum Result : int32_t {
        kRecord = 0,
        kEndOfInput = -1,
        kUnterminatedCData = -2,
        kUnterminatedXmlDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedElement = -6,
        kUnterminatedAttribute = -8,
        kUnterminatedProcessingInstruction = -11,
    };
    enum TagType : int32_t {
        kElementTag = 1,
        kTextTag = 3,
        kCDataTag = 4,
        kProcessingInstructionTag = 7,
        kCommentTag = 8,
        kDoctypeTag = 10,
        kXmlDeclarationTag = 13,
    };

    XMLTokenizer(VMCore* core, String* source);

    void setIgnoreWhitespace(bool flag);
    void setTrimText(bool flag) { trimText = flag; }
    int32_t getNext(XMLTagRecord& record);
    static bool nextAttribute(const XMLTagRecord& record, uint32_t& index, String*& name, String*& value);
    String* decodeText(int32_t start, int32_t end, bool intern);

    int32_t position() const { return position_; }
    String* source() const { return source_; }

    static bool isWhitespace(uint32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

private:
    int32_t readElementTag(XMLTagRecord& record);
    bool skipWhitespace();
    uint32_t at(int32_t index) const;
    int32_t find(const char* text, int32_t from) const;

    VMCore* core;
    String* source_;
    int32_t position_ = 0;
    int32_t length;
    bool ignoreWhitespace = false;
    bool trimText = false;
};

} // namespace vm
