#include "objects/NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/bytes/Amf3Externalizer.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/bytes/ObjectInput.h"
#include "vm/bytes/ObjectOutput.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ObjectClass.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace vm;

namespace {

// One class carries its own encoding: a little-endian int, then a value
// through the enclosing call. Every stream it is handed is kept.
class KeepingExternalizer : public Amf3Externalizer {
public:
    explicit KeepingExternalizer(Traits* externalTraits) : externalTraits_(externalTraits) {}

    bool isExternalizable(Traits* instanceTraits) override { return instanceTraits == externalTraits_; }
    void writeExternal(VMObject*, const std::shared_ptr<ObjectOutput>& output) override
    {
        outputs.push_back(output);
        output->endian = DataIOBase::kLittleEndian;
        output->writeInt(number);
        output->writeObject(shared);
    }
    void readExternal(VMObject*, const std::shared_ptr<ObjectInput>& input) override
    {
        inputs.push_back(input);
        input->endian = DataIOBase::kLittleEndian;
        numbersRead.push_back(input->readInt());
        valuesRead.push_back(input->readObject());
    }

    int32_t number = 0x01020304;
    Atom shared = kNullObjectAtom;
    std::vector<std::shared_ptr<ObjectOutput>> outputs;
    std::vector<std::shared_ptr<ObjectInput>> inputs;
    std::vector<int32_t> numbersRead;
    std::vector<Atom> valuesRead;

private:
    Traits* externalTraits_;
};

class ObjectStreamTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))}});
        toplevel->setObjectClass(makeClass(Id::Object, ObjectClass::create));
        arrayClass = static_cast<ArrayClass*>(makeClass(Id::Array, ArrayClass::create));
        toplevel->recordBuiltinClass(kClassArray, arrayClass);
        externalClass = makeClass(Id::Defaults, ClassClosure::createGeneric);
        aliases = new ClassAliasRegistry(toplevel);
        externalizer = std::make_unique<KeepingExternalizer>(externalClass->instanceTraits());
    }
    void TearDown() override
    {
        externalizer.reset();
        delete aliases;
        NativeClassFixture::TearDown();
    }

    std::vector<uint8_t> encode(Atom value, ByteArray& out)
    {
        Amf3Writer writer(toplevel, out, aliases);
        writer.setExternalizer(externalizer.get());
        writer.writeValue(value);
        return std::vector<uint8_t>(out.data(), out.data() + out.length());
    }
    Atom decode(const std::vector<uint8_t>& bytes, Amf3Externalizer* with)
    {
        ByteArray in(toplevel);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.setPosition(0);
        Amf3Reader reader(toplevel, in, aliases);
        reader.setExternalizer(with);
        return reader.readValue();
    }
    static bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part)
    {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    }

    ArrayClass* arrayClass = nullptr;
    ClassClosure* externalClass = nullptr;
    ClassAliasRegistry* aliases = nullptr;
    std::unique_ptr<KeepingExternalizer> externalizer;
};

TEST_F(ObjectStreamTest, ExternalizableObjectsRoundTripInTheEnclosingContext)
{
    aliases->registerClassAlias(core->newStringLatin1("ext"), externalClass);
    VMObject* shared = toplevel->objectClass()->newInstance();
    externalizer->shared = shared->toAtom();
    Atom items[] = {shared->toAtom(), externalClass->newInstance()->toAtom(), externalClass->newInstance()->toAtom(),
                    core->doubleToAtom(1.5)};
    Atom list = arrayClass->newArrayFromValues(items, 4)->toAtom();
    ByteArray out(toplevel);
    std::vector<uint8_t> bytes = encode(list, out);

    // The first externalizable object names its class with the externalizable
    // flag and no sealed names, then its own little-endian int and a reference
    // to the shared object (index 1); the second reuses the traits (index 1).
    EXPECT_TRUE(contains(bytes, {0x0A, 0x07, 0x07, 'e', 'x', 't', 0x04, 0x03, 0x02, 0x01, 0x0A, 0x02}));
    EXPECT_TRUE(contains(bytes, {0x0A, 0x05, 0x04, 0x03, 0x02, 0x01, 0x0A, 0x02}));
    // The byte order set through the output goes on for the rest of the call.
    EXPECT_TRUE(contains(bytes, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}));

    Atom copy = decode(bytes, externalizer.get());
    ArrayObject* array = ArrayObject::fromAtom(copy);
    ASSERT_NE(array, nullptr);
    for (uint32_t i : {1u, 2u})
        EXPECT_EQ(static_cast<VMObject*>(atomPointer(array->getUintProperty(i)))->traits(),
                  externalClass->instanceTraits());
    EXPECT_EQ(externalizer->numbersRead, (std::vector<int32_t> {0x01020304, 0x01020304}));
    ASSERT_EQ(externalizer->valuesRead.size(), 2u);
    EXPECT_EQ(externalizer->valuesRead[0], array->getUintProperty(0));
    EXPECT_EQ(externalizer->valuesRead[1], array->getUintProperty(0));
    EXPECT_EQ(core->atomToNumber(array->getUintProperty(3)), 1.5);
}

TEST_F(ObjectStreamTest, KeptStreamsAreUnboundAndDoNothing)
{
    aliases->registerClassAlias(core->newStringLatin1("ext"), externalClass);
    std::vector<uint8_t> bytes;
    {
        ByteArray out(toplevel);
        bytes = encode(externalClass->newInstance()->toAtom(), out);
        ASSERT_EQ(externalizer->outputs.size(), 1u);
        ObjectOutput& kept = *externalizer->outputs[0];
        EXPECT_FALSE(kept.bound());
        kept.writeInt(5);
        kept.writeObject(core->newStringLatin1("late")->toAtom());
        EXPECT_EQ(out.length(), uint32_t(bytes.size()));
    }
    // The writer is gone; the kept output still does nothing.
    externalizer->outputs[0]->writeDouble(2.0);

    decode(bytes, externalizer.get());
    ASSERT_EQ(externalizer->inputs.size(), 1u);
    ObjectInput& kept = *externalizer->inputs[0];
    EXPECT_FALSE(kept.bound());
    EXPECT_EQ(kept.bytesAvailable(), 0u);
    EXPECT_NE(errorOf([&] { kept.readInt(); }).find("2030"), std::string::npos);
    EXPECT_NE(errorOf([&] { kept.readObject(); }).find("2030"), std::string::npos);

    // An input whose readExternal fails on truncated bytes is unbound all the same.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 7);
    EXPECT_NE(errorOf([&] { decode(truncated, externalizer.get()); }).find("2030"), std::string::npos);
    ASSERT_EQ(externalizer->inputs.size(), 2u);
    EXPECT_FALSE(externalizer->inputs[1]->bound());
}

TEST_F(ObjectStreamTest, ExternalizableErrors)
{
    // Without an alias the reader could never find the class again.
    ByteArray out(toplevel);
    EXPECT_NE(errorOf([&] { encode(externalClass->newInstance()->toAtom(), out); }).find("2004"),
              std::string::npos);
    EXPECT_TRUE(externalizer->outputs.empty());

    aliases->registerClassAlias(core->newStringLatin1("ext"), externalClass);
    ByteArray again(toplevel);
    std::vector<uint8_t> bytes = encode(externalClass->newInstance()->toAtom(), again);
    // A reader that knows no externalizable class refuses the flagged traits.
    EXPECT_NE(errorOf([&] { decode(bytes, nullptr); }).find("2173"), std::string::npos);
    KeepingExternalizer other(toplevel->objectClass()->instanceTraits());
    EXPECT_NE(errorOf([&] { decode(bytes, &other); }).find("2173"), std::string::npos);
    EXPECT_TRUE(other.inputs.empty());
}

} // namespace
