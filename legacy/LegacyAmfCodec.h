#pragma once

#include <cstdint>
#include <vector>

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"
#include "legacy/TagBuffer.h"

namespace legacy {

class LegacyContext;
class ScriptObject;
struct ScriptSlot;
struct SharedObjectState;

// AMF0 over legacy values. One object serves one direction: made for writing into a buffer it
// owns, or for reading a caller's bytes. Objects written in one message get reference indices
// (kept in their auxiliary record) until the references are reset.
class LegacyAmfCodec {
public:
    enum Marker : int {
        kNumber = 0,
        kBoolean = 1,
        kString = 2,
        kObject = 3,
        kClipPath = 4,
        kNull = 5,
        kUndefined = 6,
        kReference = 7,
        kEcmaArray = 8,
        kObjectEnd = 9,
        kStrictArray = 10,
        kDate = 11,
        kLongString = 12,
        kUnsupported = 13,
        kRecordSet = 14,
        kXml = 15,
        kTypedObject = 16,
        kAmf3Value = 17,
    };
    // Deeper values are refused as malformed instead of recursing without end.
    static constexpr int kMaxReadNesting = 256;
    static constexpr std::int32_t kLongStringThreshold = 65536;

    LegacyAmfCodec(LegacyContext& context, bool strictArrays);
    LegacyAmfCodec(const std::uint8_t* bytes, std::int32_t length, LegacyContext& context, bool strictArrays);
    virtual ~LegacyAmfCodec();
    LegacyAmfCodec(const LegacyAmfCodec&) = delete;
    LegacyAmfCodec& operator=(const LegacyAmfCodec&) = delete;

    TagBuffer& stream() { return m_stream; }
    bool readError() const { return m_stream.error(); }
    LegacyContext& context() const { return m_context; }

    int writeValue(ScriptAtom value, bool reset);
    // Reads one value without a name; a value the bytes do not give leaves `value` unchanged.
    int readValue(ScriptAtom& value, bool reset);
    int writeMember(const ScriptSlot& slot, bool reset);
    // One value in the codec's direction, named when `withName`; answers the marker.
    int value(ScriptSlot& slot, bool withName);
    void resetReferences();

    bool writeSharedObjectData(SharedObjectState& sharedObject, bool reset);
    void readSharedObjectData(SharedObjectState& sharedObject, std::int32_t end, bool reset);
    virtual bool writeSharedObjectChanges(SharedObjectState& sharedObject, bool reset);

protected:
    // The AMF3 value after marker 17; nothing in plain AMF0.
    virtual void amf3Value(ScriptSlot& slot);
    virtual void typedObject(ScriptSlot& slot);
    virtual void xmlDocument(ScriptSlot& slot);

    bool writing() const { return m_writing; }
    void writeObject(ScriptObject* object, int marker);
    void readObject(ScriptSlot& slot, int marker);
    void addReference(ScriptObject* object);

private:
    int chooseMarker(ScriptAtom value) const;
    void writeName(ScriptAtom name);
    void writeText(ScriptAtom text);
    void writeMembers(ScriptObject* object);
    void writeStrictElements(ScriptObject* object);
    void writeDate(ScriptObject* date);
    void readArray(ScriptSlot& slot, int marker);
    void readMembersInto(ScriptObject* object);
    void readDate(ScriptSlot& slot);
    ScriptObject* sharedData(const SharedObjectState& sharedObject) const;

    TagBuffer m_stream;
    LegacyContext& m_context;
    std::vector<HeldScriptObject> m_references;
    std::int32_t m_referenceCount = 0;
    bool m_strictArrays;
    bool m_writing;
    int m_readDepth = 0;
    // The name a member holds until its own name is read.
    ScriptAtom m_placeholderName;
};

}  // namespace legacy
