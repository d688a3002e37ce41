#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ConsoleSink.h"
#include "vm/core/TextBuffer.h"

#include <cstdint>

namespace vm {

struct Multiname;
class Namespace;
class String;
class Traits;
class VMCore;
class VMObject;

// A small formatting writer. Writes go to the sink when there is one, else
// to the stream; with neither, nothing is written. The form made over a core
// collects its text in an embedded TextBuffer and turns it into a String.
class TextWriter {
public:
    TextWriter() = default;
    explicit TextWriter(OutputStream* stream) : stream(stream) {}
    explicit TextWriter(VMCore* core);
    ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void setSink(ConsoleSink* newSink) { sink = newSink; }

    TextWriter& writeCString(const char* text);
    TextWriter& write(const char* text, size_t length);
    TextWriter& writeChar(char c);
    TextWriter& writeCodePoint(uint32_t codePoint);
    TextWriter& writeUTF16(const char16_t* units, int32_t count);
    TextWriter& writeInt(int32_t value);
    TextWriter& writeUint(uint32_t value);
    TextWriter& writeInt64(int64_t value);
    TextWriter& writeUint64(uint64_t value);
    TextWriter& writeHex(uint64_t value);
    TextWriter& writeHex64(uint64_t value);
    TextWriter& writeHexDigit(uint32_t digit);
    TextWriter& writeHexByte(uint32_t value);
    TextWriter& writeHex16(uint32_t value);
    TextWriter& writeDouble(double value);
    TextWriter& writeString(const String* string);
    TextWriter& writeAtom(Atom atom);
    TextWriter& writeNamespace(const Namespace* ns);
    TextWriter& writeObject(VMObject* object);
    TextWriter& writeMultiname(const Multiname* name);
    TextWriter& writeTraits(const Traits* traits);
    // "%1" to "%3" replaced by the Strings given (none writes nothing);
    // "%" and any other byte write neither; a final "%" ends the output.
    TextWriter& writeFormatted(const char* templateText, const String* a1, const String* a2, const String* a3);

    // The text written so far as a new String (writers made over a core).
    String* toString();
    const char* bufferedText() const { return buffer.data(); }

private:
    VMCore* core = nullptr;
    ConsoleSink* sink = nullptr;
    OutputStream* stream = nullptr;
    // Empty and without a collector unless the writer is made over a core.
    TextBuffer buffer {nullptr};
};

} // namespace vm
