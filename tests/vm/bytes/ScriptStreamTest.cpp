#include "objects/NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/PoolObject.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/bytes/DynamicPropertyOutputClass.h"
#include "vm/bytes/DynamicPropertyOutputObject.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/bytes/ObjectInput.h"
#include "vm/bytes/ObjectInputClass.h"
#include "vm/bytes/ObjectInputObject.h"
#include "vm/bytes/ObjectOutput.h"
#include "vm/bytes/ObjectOutputClass.h"
#include "vm/bytes/ObjectOutputObject.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ObjectClass.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vm;

namespace {

// A function value whose calls run a test's own code with (argc, argv).
class StreamNativeFunction : public VMObject {
public:
    explicit StreamNativeFunction(std::function<Atom(int32_t, Atom*)> body) : body_(std::move(body)) {}
    Atom call(int32_t argc, Atom* argv) override { return body_(argc, argv); }

private:
    std::function<Atom(int32_t, Atom*)> body_;
};

// The stream classes laid over test classes of the right instance size; Shape
// implements IShape, which stands in for IExternalizable.
class ScriptStreamTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))},
                      {Id::Error, uint16_t(sizeof(ByteArrayObject))},
                      {Id::Sealed, uint16_t(sizeof(ObjectOutputObject))},
                      {Id::Deep10, uint16_t(sizeof(ObjectInputObject))},
                      {Id::Marked, uint16_t(sizeof(DynamicPropertyOutputObject))}});
        toplevel->setObjectClass(makeClass(Id::Object, ObjectClass::create));
        arrayClass = static_cast<ArrayClass*>(makeClass(Id::Array, ArrayClass::create));
        toplevel->recordBuiltinClass(kClassArray, arrayClass);
        auto* byteArrayClass = makeClass(Id::Error, ByteArrayClass::create);
        toplevel->recordBuiltinClass(ByteArrayClass::kClassId, byteArrayClass);
        toplevel->recordBuiltinClass(46, makeClass(Id::IShape, ClassClosure::createGeneric));
        shapeClass = makeClass(Id::Shape, ClassClosure::createGeneric);
        outputClass = static_cast<ObjectOutputClass*>(makeNativeClass(Id::Sealed, ObjectOutputClass::create));
        toplevel->recordBuiltinClass(ObjectOutputClass::kClassId, outputClass);
        inputClass = static_cast<ObjectInputClass*>(makeNativeClass(Id::Deep10, ObjectInputClass::create));
        toplevel->recordBuiltinClass(ObjectInputClass::kClassId, inputClass);
        propertyOutputClass =
            static_cast<DynamicPropertyOutputClass*>(makeNativeClass(Id::Marked, DynamicPropertyOutputClass::create));
        toplevel->recordBuiltinClass(DynamicPropertyOutputClass::kClassId, propertyOutputClass);
        encodingClass = static_cast<ObjectEncodingClass*>(makeNativeClass(Id::Holder, ObjectEncodingClass::create));
        toplevel->recordBuiltinClass(ObjectEncodingClass::kClassId, encodingClass);
        aliases = new ClassAliasRegistry(toplevel);
    }
    void TearDown() override
    {
        delete aliases;
        NativeClassFixture::TearDown();
    }

    // A class object bound to its native type, as the builtin block's class table binds it.
    ClassClosure* makeNativeClass(uint32_t classId, CreateClassProc creator)
    {
        pool->classAt(classId)->creator = reinterpret_cast<void (*)()>(creator);
        return makeClass(classId, creator);
    }
    String* str(const char* text) { return core->newStringLatin1(text); }
    Atom function(std::function<Atom(int32_t, Atom*)> body)
    {
        return (new (collector) StreamNativeFunction(std::move(body)))->toAtom();
    }
    template <class T>
    static T* objectOf(Atom atom)
    {
        return static_cast<T*>(atomPointer(atom));
    }
    std::vector<uint8_t> encode(Atom value)
    {
        ByteArray out(toplevel);
        Amf3Writer writer(toplevel, out, aliases);
        writer.writeValue(value);
        return std::vector<uint8_t>(out.data(), out.data() + out.length());
    }
    Atom decode(const std::vector<uint8_t>& bytes)
    {
        ByteArray in(toplevel);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.setPosition(0);
        Amf3Reader reader(toplevel, in, aliases);
        Atom value = reader.readValue();
        EXPECT_EQ(in.bytesAvailable(), 0u);
        return value;
    }
    static bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part)
    {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    }

    ArrayClass* arrayClass = nullptr;
    ClassClosure* shapeClass = nullptr;
    ObjectOutputClass* outputClass = nullptr;
    ObjectInputClass* inputClass = nullptr;
    DynamicPropertyOutputClass* propertyOutputClass = nullptr;
    ObjectEncodingClass* encodingClass = nullptr;
    ClassAliasRegistry* aliases = nullptr;
};

TEST_F(ScriptStreamTest, ScriptObjectsWriteAndReadThemselves)
{
    aliases->registerClassAlias(str("shape"), shapeClass);
    VMObject* shared = toplevel->objectClass()->newInstance();
    Atom keptOutput = kNullObjectAtom;
    std::vector<Atom> receivers;
    VMObject* prototype = shapeClass->prototype();
    toplevel->setPublicProperty(prototype->toAtom(), str("writeExternal"), function([&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 1);
        receivers.push_back(argv[0]);
        keptOutput = argv[1];
        auto* output = objectOf<ObjectOutputObject>(argv[1]);
        output->set_endian(str("littleEndian"));
        output->writeShort(0x0102);
        output->writeUTF(str("hi"));
        output->writeObject(shared->toAtom());
        return kUndefinedAtom;
    }));
    std::vector<std::string> texts;
    std::vector<Atom> values;
    Atom keptInput = kNullObjectAtom;
    toplevel->setPublicProperty(prototype->toAtom(), str("readExternal"), function([&](int32_t, Atom* argv) {
        keptInput = argv[1];
        auto* input = objectOf<ObjectInputObject>(argv[1]);
        input->set_endian(str("littleEndian"));
        EXPECT_EQ(input->readShort(), 0x0102);
        texts.push_back(text(input->readUTF()->toAtom()));
        values.push_back(input->readObject());
        return kUndefinedAtom;
    }));

    VMObject* shape = shapeClass->newInstance();
    Atom items[] = {shared->toAtom(), shape->toAtom()};
    std::vector<uint8_t> bytes = encode(arrayClass->newArrayFromValues(items, 2)->toAtom());
    ASSERT_EQ(receivers.size(), 1u);
    EXPECT_EQ(receivers[0], shape->toAtom());
    // Externalizable traits with the alias, then the object's own bytes in its
    // byte order and a reference to the shared object (index 1).
    EXPECT_TRUE(contains(bytes, {0x0A, 0x07, 0x0B, 's', 'h', 'a', 'p', 'e', 0x02, 0x01, 0x02, 0x00, 'h', 'i', 0x0A,
                                 0x02}));

    Atom copy = decode(bytes);
    ArrayObject* array = ArrayObject::fromAtom(copy);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(objectOf<VMObject>(array->getUintProperty(1))->traits(), shapeClass->instanceTraits());
    EXPECT_EQ(texts, std::vector<std::string> {"hi"});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], array->getUintProperty(0));

    // Streams kept past their call reach nothing.
    auto* output = objectOf<ObjectOutputObject>(keptOutput);
    EXPECT_FALSE(output->output().bound());
    output->writeInt(7);
    auto* input = objectOf<ObjectInputObject>(keptInput);
    EXPECT_EQ(input->get_bytesAvailable(), 0u);
    EXPECT_NE(errorOf([&] { input->readInt(); }).find("2030"), std::string::npos);
}

TEST_F(ScriptStreamTest, ErrorsOfWriteExternalPropagate)
{
    aliases->registerClassAlias(str("shape"), shapeClass);
    toplevel->setPublicProperty(shapeClass->prototype()->toAtom(), str("writeExternal"),
                                function([&](int32_t, Atom*) -> Atom { toplevel->throwRangeError(1506); }));
    EXPECT_NE(errorOf([&] { encode(shapeClass->newInstance()->toAtom()); }).find("1506"), std::string::npos);
    // A class without a writeExternal function cannot be written.
    toplevel->setPublicProperty(shapeClass->prototype()->toAtom(), str("writeExternal"), kUndefinedAtom);
    EXPECT_NE(errorOf([&] { encode(shapeClass->newInstance()->toAtom()); }).find("1006"), std::string::npos);
}

TEST_F(ScriptStreamTest, StreamArgumentChecks)
{
    ByteArray out(toplevel);
    Amf3Writer writer(toplevel, out);
    ObjectOutputObject* output = outputClass->newOutput(std::make_shared<ObjectOutput>(toplevel, &writer));
    ByteArray in(toplevel);
    in.writeInt(5);
    in.setPosition(0);
    Amf3Reader reader(toplevel, in);
    ObjectInputObject* input = inputClass->newInput(std::make_shared<ObjectInput>(toplevel, &reader));
    DynamicPropertyOutputObject* properties = propertyOutputClass->newOutput(&writer);

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* error;
    };
    Case cases[] = {
        {"writeBytes null", [&] { output->writeBytes(nullptr, 0, 0); }, "2007"},
        {"writeMultiByte null value", [&] { output->writeMultiByte(nullptr, str("utf-8")); }, "2007"},
        {"writeMultiByte null charSet", [&] { output->writeMultiByte(str("a"), nullptr); }, "2007"},
        {"writeUTF null", [&] { output->writeUTF(nullptr); }, "2007"},
        {"writeUTFBytes null", [&] { output->writeUTFBytes(nullptr); }, "2007"},
        {"output encoding 1", [&] { output->set_objectEncoding(1); }, "2008"},
        {"output endian null", [&] { output->set_endian(nullptr); }, "2007"},
        {"output endian other", [&] { output->set_endian(str("middleEndian")); }, "2008"},
        {"readBytes null", [&] { input->readBytes(nullptr, 0, 0); }, "2007"},
        {"readMultiByte null charSet", [&] { input->readMultiByte(0, nullptr); }, "2007"},
        {"input encoding 2", [&] { input->set_objectEncoding(2); }, "2008"},
        {"writeDynamicProperty null name", [&] { properties->writeDynamicProperty(nullptr, kNullObjectAtom); }, "2007"},
        {"new ObjectOutput", [&] { outputClass->newInstance(); }, "2012"},
        {"new ObjectInput", [&] { inputClass->newInstance(); }, "2012"},
        {"new DynamicPropertyOutput", [&] { propertyOutputClass->newInstance(); }, "2012"},
        {"new ObjectEncoding", [&] { encodingClass->newInstance(); }, "2012"},
    };
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.call).find(c.error), std::string::npos) << c.what;
    // Argument errors come before any byte.
    EXPECT_EQ(out.length(), 0u);
    EXPECT_EQ(in.position(), 0u);

    ByteArrayObject* bytes = static_cast<ByteArrayClass*>(toplevel->getClass(ByteArrayClass::kClassId))->newByteArray();
    bytes->bytes().writeInt(0x01020304);
    output->writeBytes(bytes, 1, 0);
    output->set_objectEncoding(0);
    output->writeObject(core->intToAtom(1));
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.length()),
              (std::vector<uint8_t> {0x02, 0x03, 0x04, 0x04, 0x01}));
    EXPECT_EQ(text(output->get_endian()->toAtom()), "bigEndian");
    input->readBytes(bytes, 4, 2);
    EXPECT_EQ(bytes->bytes().length(), 6u);
    EXPECT_EQ(input->get_bytesAvailable(), 2u);
    EXPECT_EQ(input->readUnsignedShort(), 5u);
}

TEST_F(ScriptStreamTest, DynamicPropertyWriterChoosesTheProperties)
{
    VMObject* object = toplevel->objectClass()->newInstance();
    toplevel->setPublicProperty(object->toAtom(), str("a"), core->intToAtom(1));
    std::vector<uint8_t> listed = {0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01};
    EXPECT_EQ(encode(object->toAtom()), listed);

    VMObject* propertyWriter = toplevel->objectClass()->newInstance();
    Atom kept = kNullObjectAtom;
    Atom seen = kNullObjectAtom;
    toplevel->setPublicProperty(propertyWriter->toAtom(), str("writeDynamicProperties"),
                                function([&](int32_t argc, Atom* argv) {
                                    EXPECT_EQ(argc, 2);
                                    seen = argv[1];
                                    kept = argv[2];
                                    auto* output = objectOf<DynamicPropertyOutputObject>(argv[2]);
                                    output->writeDynamicProperty(str("b"), core->intToAtom(2));
                                    output->writeDynamicProperty(str("a"), object->toAtom());
                                    return kUndefinedAtom;
                                }));
    encodingClass->set_dynamicPropertyWriter(propertyWriter);
    EXPECT_EQ(encode(object->toAtom()),
              (std::vector<uint8_t> {0x0A, 0x0B, 0x01, 0x03, 'b', 0x04, 0x02, 0x03, 'a', 0x0A, 0x00, 0x01}));
    EXPECT_EQ(seen, object->toAtom());
    auto* output = objectOf<DynamicPropertyOutputObject>(kept);
    EXPECT_FALSE(output->bound());
    output->writeDynamicProperty(str("late"), kNullObjectAtom);

    encodingClass->set_dynamicPropertyWriter(nullptr);
    EXPECT_EQ(encode(object->toAtom()), listed);
}

// A block of one sealed class C with no base, whose members cover what the
// AMF3 writer takes as sealed members and what it leaves out.
std::vector<uint8_t> sealedMembersBlock()
{
    abctest::BlockParts parts;
    parts.strings = {"", "C", "kept", "skipped", "fixed", "both", "hidden", "readOnly", "later", "Transient",
                     "secret", "\xEE\x8A\xA2", "\xEE\x8A\x94"};
    // 1 public from the base API, 2 public from API 674, 3 private
    parts.namespaces = {{0x16, 13}, {0x16, 12}, {0x05, 1}};
    parts.multinames = {{0x07, 1, 2}, {0x07, 1, 3}, {0x07, 1, 4}, {0x07, 1, 5}, {0x07, 1, 6},
                        {0x07, 1, 7}, {0x07, 1, 8}, {0x07, 2, 9}, {0x07, 3, 11}};
    parts.metadata = {{10, 0}};
    // 0 script init, 1 constructor, 2 class init, 3-7 the accessors
    parts.methods = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
                     {1, 0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0}};
    parts.instances = {{1, 0, 0x01, 0, 1, 10,
                        2, 0x00, 0, 0, 0,          // var kept
                        3, 0x40, 0, 0, 0, 1, 0,    // [Transient] var skipped
                        4, 0x06, 0, 0, 0,          // const fixed
                        5, 0x02, 0, 3, 5, 0x03, 0, 4,           // get/set both
                        6, 0x02, 0, 5, 6, 0x43, 0, 6, 1, 0,     // get hidden, [Transient] set hidden
                        7, 0x02, 0, 7,             // get readOnly
                        8, 0x00, 0, 0, 0,          // var later (API 674)
                        9, 0x00, 0, 0, 0}};        // private var secret
    parts.classes = {{2, 0}};
    parts.scripts = {{0, 1, 1, 0x04, 0, 0}};
    return parts.build();
}

TEST_F(ScriptStreamTest, SealedMembersLeaveOutTransientAndInvisibleNames)
{
    PoolObject* block = parseWithNatives(sealedMembersBlock());
    ASSERT_NE(block, nullptr);
    Traits* traits = block->classAt(0)->instanceTraits();
    traits->resolve(true);
    auto sealedNames = [&] {
        Amf3TraitsInfo info(traits);
        EXPECT_FALSE(info.dynamic());
        std::set<std::string> names;
        for (uint32_t i = 0; i < info.sealedCount(); ++i)
            names.insert(text(info.sealedName(i)->toAtom()));
        return names;
    };
    core->apiVersion = 0;
    EXPECT_EQ(sealedNames(), (std::set<std::string> {"kept", "both"}));
    core->apiVersion = VMCore::kApiVersionCount - 1;
    EXPECT_EQ(sealedNames(), (std::set<std::string> {"kept", "both", "later"}));
}

} // namespace
