#include "builtin/BuiltinFixture.h"

#include "BuiltinBlock.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/bytes/ObjectInput.h"
#include "vm/bytes/ObjectInputClass.h"
#include "vm/bytes/ObjectInputObject.h"
#include "vm/bytes/ObjectOutput.h"
#include "vm/bytes/ObjectOutputClass.h"
#include "vm/bytes/ObjectOutputObject.h"
#include "vm/bytes/ScriptExternalizer.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/DomainLookup.h"
#include "vm/abc/AtomHashtableObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/objects/ProxyClass.h"
#include "vm/abc/PoolObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vm;

namespace {

// ByteArray as script code sees it, through the builtin block.
class ByteArrayScriptTest : public builtintest::BuiltinTest {
protected:
    Atom newByteArray()
    {
        Atom argv[1] = {kNullObjectAtom};
        return toplevel->getClass(BuiltinBlock::ClassId::ByteArray)->construct(0, argv);
    }
    // Calls a public method visible from the newest API version.
    Atom callLatest(Atom object, const char* name, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        Multiname multiname;
        multiname.name = core->internConstantString(name);
        multiname.ns = core->publicNamespaceFor(VMCore::kApiVersionCount - 1);
        multiname.flags = Multiname::kQualified;
        VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), &multiname));
    }
    std::vector<uint8_t> bytesOf(Atom array)
    {
        ByteArray& bytes = ByteArrayObject::fromAtom(array)->bytes();
        return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.length());
    }
};

TEST_F(ByteArrayScriptTest, ANewArrayReadsAndWritesThroughItsMethods)
{
    Atom array = newByteArray();
    ASSERT_NE(ByteArrayObject::fromAtom(array), nullptr);
    EXPECT_EQ(get(array, "length"), core->intToAtom(0));
    EXPECT_EQ(text(get(array, "endian")), "bigEndian");
    EXPECT_EQ(get(array, "objectEncoding"), core->intToAtom(3));

    call(array, "writeInt", {core->intToAtom(0x01020304)});
    call(array, "writeUTF", {str("hi")});
    call(array, "writeBoolean", {kTrueAtom});
    call(array, "writeDouble", {core->doubleToAtom(1.5)});
    EXPECT_EQ(bytesOf(array), (std::vector<uint8_t> {1, 2, 3, 4, 0, 2, 'h', 'i', 1, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get(array, "position"), core->intToAtom(17));
    toplevel->setPublicProperty(array, core->internConstantString("position"), core->intToAtom(0));
    EXPECT_EQ(call(array, "readInt", {}), core->intToAtom(0x01020304));
    EXPECT_EQ(text(call(array, "readUTF", {})), "hi");
    EXPECT_EQ(call(array, "readBoolean", {}), kTrueAtom);
    EXPECT_EQ(core->atomToNumber(call(array, "readDouble", {})), 1.5);
    EXPECT_EQ(get(array, "bytesAvailable"), core->intToAtom(0));
    EXPECT_NE(thrown([&] { call(array, "readByte", {}); }).find("2030"), std::string::npos);

    // Argument checks of the natives.
    EXPECT_NE(thrown([&] { call(array, "writeBytes", {kNullObjectAtom}); }).find("2007"), std::string::npos);
    EXPECT_NE(thrown([&] { call(array, "writeUTF", {kNullObjectAtom}); }).find("2007"), std::string::npos);
    EXPECT_NE(thrown([&] { toplevel->setPublicProperty(array, core->internConstantString("endian"), str("x")); })
                  .find("2008"),
              std::string::npos);

    // An object through writeObject and readObject, in AMF3.
    Atom copy = newByteArray();
    Atom object = toplevel->objectClass()->newInstance()->toAtom();
    toplevel->setPublicProperty(object, core->internConstantString("a"), core->intToAtom(1));
    call(copy, "writeObject", {object});
    EXPECT_EQ(bytesOf(copy), (std::vector<uint8_t> {0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01}));
    toplevel->setPublicProperty(copy, core->internConstantString("position"), core->intToAtom(0));
    EXPECT_EQ(get(call(copy, "readObject", {}), "a"), core->intToAtom(1));
}

TEST_F(ByteArrayScriptTest, AliasedObjectsKeepTheirClassThroughWriteAndReadObject)
{
    ScriptInitEnv* aliasScript = DomainLookup::scriptEnvForBlockByName(
        toplevel->builtinBlockEnv(), core->internConstantString("registerClassAlias"));
    ASSERT_NE(aliasScript, nullptr);
    VMObject* aliasGlobal = aliasScript->ensureRun();
    ClassClosure* errorClass = toplevel->getClass(BuiltinBlock::ClassId::Error);
    // The function lives in a package namespace: reached through its global's binding.
    intptr_t binding =
        aliasGlobal->traits()->getBindings()->findByName(core->internConstantString("registerClassAlias"));
    Atom aliasArgs[3] = {aliasGlobal->toAtom(), str("failure"), errorClass->toAtom()};
    aliasGlobal->vtable()->methodAt(TraitsBindings::idOf(binding))->invoke(2, aliasArgs);

    Atom argv[2] = {kNullObjectAtom, str("broken")};
    Atom error = errorClass->construct(1, argv);
    toplevel->setPublicProperty(error, core->internConstantString("code"), core->intToAtom(7));
    Atom array = newByteArray();
    call(array, "writeObject", {error});
    std::vector<uint8_t> bytes = bytesOf(array);
    const std::string alias = "failure";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), alias.begin(), alias.end()), bytes.end());

    toplevel->setPublicProperty(array, core->internConstantString("position"), core->intToAtom(0));
    Atom copy = call(array, "readObject", {});
    ASSERT_EQ(atomKind(copy), kObjectTag);
    EXPECT_EQ(static_cast<VMObject*>(atomPointer(copy))->traits(), errorClass->instanceTraits());
    EXPECT_EQ(text(get(copy, "message")), "broken");
    EXPECT_EQ(get(copy, "code"), core->intToAtom(7));

    // The toplevel's hooks keep their own rule for the older encoding.
    toplevel->setPublicProperty(array, core->internConstantString("objectEncoding"), core->intToAtom(0));
    EXPECT_NE(thrown([&] { call(array, "writeObject", {error}); }).find("1508"), std::string::npos);
}

TEST_F(ByteArrayScriptTest, CompressionThroughTheCompiledMethods)
{
    Atom array = newByteArray();
    call(array, "writeUTFBytes", {str("hello hello hello hello")});
    call(array, "compress", {});
    std::vector<uint8_t> zlib = bytesOf(array);
    ASSERT_GE(zlib.size(), 2u);
    EXPECT_EQ(zlib[0], 0x78);
    call(array, "uncompress", {});
    EXPECT_EQ(text(call(array, "toString", {})), "hello hello hello hello");
    EXPECT_EQ(get(array, "position"), core->intToAtom(0));

    callLatest(array, "deflate", {});
    EXPECT_NE(bytesOf(array), zlib);
    callLatest(array, "inflate", {});
    EXPECT_EQ(text(call(array, "toString", {})), "hello hello hello hello");
    call(array, "compress", {str("lzma")});
    EXPECT_EQ(bytesOf(array)[5], 23);
    call(array, "uncompress", {str("lzma")});
    EXPECT_EQ(get(array, "length"), core->intToAtom(23));

    EXPECT_NE(thrown([&] { call(array, "compress", {str("gzip")}); }).find("2058"), std::string::npos);
    EXPECT_NE(thrown([&] { call(array, "compress", {kNullObjectAtom}); }).find("2007"), std::string::npos);
    // Members of later API versions are not visible to code of the base version.
    EXPECT_FALSE(thrown([&] { call(array, "clear", {}); }).empty());
    callLatest(array, "clear", {});
    EXPECT_EQ(get(array, "length"), core->intToAtom(0));
}

TEST_F(ByteArrayScriptTest, ClassMembersAndPrototype)
{
    ClassClosure* byteArrayClass = toplevel->getClass(BuiltinBlock::ClassId::ByteArray);
    EXPECT_EQ(get(byteArrayClass->toAtom(), "defaultObjectEncoding"), core->intToAtom(3));
    toplevel->setPublicProperty(byteArrayClass->toAtom(), core->internConstantString("defaultObjectEncoding"),
                                core->intToAtom(1));
    EXPECT_EQ(get(newByteArray(), "objectEncoding"), core->intToAtom(1));

    VMObject* prototype = byteArrayClass->prototype();
    Atom toJSON = get(prototype->toAtom(), "toJSON");
    Atom argv[2] = {newByteArray(), str("k")};
    EXPECT_EQ(text(static_cast<VMObject*>(atomPointer(toJSON))->call(1, argv)), "ByteArray");
    EXPECT_EQ(prototype->nextNameIndex(0), 0);

    ClassClosure* algorithms = toplevel->getClass(BuiltinBlock::ClassId::CompressionAlgorithm);
    EXPECT_EQ(text(get(algorithms->toAtom(), "ZLIB")), "zlib");
    EXPECT_EQ(text(get(algorithms->toAtom(), "DEFLATE")), "deflate");
    EXPECT_EQ(text(get(algorithms->toAtom(), "LZMA")), "lzma");
}

} // namespace

namespace {

// Dictionary and Proxy as the builtin block defines them.
class UtilityScriptTest : public builtintest::BuiltinTest {
protected:
    // The value thrown by work, undefined when nothing was.
    Atom thrownValue(const std::function<void()>& work)
    {
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            work();
            frame.leave();
            return kUndefinedAtom;
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            return core->currentException->value;
        }
    }
};

TEST_F(UtilityScriptTest, DictionaryKeysAndPrototype)
{
    ClassClosure* dictionaryClass = toplevel->getClass(BuiltinBlock::ClassId::Dictionary);
    Atom strongArgs[1] = {kNullObjectAtom};
    Atom weakArgs[2] = {kNullObjectAtom, kTrueAtom};
    auto* strong = static_cast<DictionaryObject*>(atomPointer(dictionaryClass->construct(0, strongArgs)));
    auto* weak = static_cast<DictionaryObject*>(atomPointer(dictionaryClass->construct(1, weakArgs)));
    EXPECT_FALSE(strong->getTable()->weakKeys());
    EXPECT_TRUE(weak->getTable()->weakKeys());

    VMObject* prototype = dictionaryClass->prototype();
    Atom toJSON = get(prototype->toAtom(), "toJSON");
    Atom argv[2] = {strong->toAtom(), str("k")};
    EXPECT_EQ(text(static_cast<VMObject*>(atomPointer(toJSON))->call(1, argv)), "Dictionary");
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
}

TEST_F(UtilityScriptTest, ProxyHooksRaiseUntilOverridden)
{
    ClassClosure* proxyClass = toplevel->getClass(BuiltinBlock::ClassId::Proxy);
    Atom none[1] = {kNullObjectAtom};
    Atom proxy = proxyClass->construct(0, none);
    ClassClosure* illegalOperation = toplevel->getClass(BuiltinBlock::ClassId::IllegalOperationError);
    struct Hook {
        const char* name;
        std::vector<Atom> args;
        const char* error;
    };
    Hook hooks[] = {{"getProperty", {str("a")}, "2088"},      {"setProperty", {str("a"), kNullObjectAtom}, "2089"},
                    {"callProperty", {str("a")}, "2090"},     {"hasProperty", {str("a")}, "2091"},
                    {"deleteProperty", {str("a")}, "2092"},   {"getDescendants", {str("a")}, "2093"},
                    {"nextNameIndex", {core->intToAtom(0)}, "2105"}, {"nextName", {core->intToAtom(1)}, "2106"},
                    {"nextValue", {core->intToAtom(1)}, "2107"}};
    for (const Hook& hook : hooks) {
        std::vector<Atom> argv {proxy};
        argv.insert(argv.end(), hook.args.begin(), hook.args.end());
        Multiname name;
        name.name = core->internConstantString(hook.name);
        name.ns = ProxyClass::proxyNamespace(core);
        name.flags = Multiname::kQualified;
        VTable* vtable = toplevel->vtableOfAtom(proxy);
        Atom error = thrownValue([&] {
            toplevel->callBoundProperty(proxy, &name, int32_t(hook.args.size()), argv.data(), vtable,
                                        toplevel->lookupBinding(vtable->traits(), &name));
        });
        EXPECT_TRUE(illegalOperation->isType(error)) << hook.name;
        EXPECT_NE(text(error).find(hook.error), std::string::npos) << hook.name << ": " << text(error);
    }
    Multiname isAttribute;
    isAttribute.name = core->internConstantString("isAttribute");
    isAttribute.ns = ProxyClass::proxyNamespace(core);
    isAttribute.flags = Multiname::kQualified;
    VTable* vtable = toplevel->vtableOfAtom(proxy);
    QNameClass* qnames = QNameClass::of(toplevel);
    String* local = core->internConstantString("a");
    // Only a QName carrying the attribute mark is an attribute name.
    std::pair<Atom, Atom> cases[] = {
        {str("a"), kFalseAtom},
        {qnames->newQName(local, core->publicNamespace(), false)->toAtom(), kFalseAtom},
        {qnames->newQName(local, core->publicNamespace(), true)->toAtom(), kTrueAtom}};
    for (auto [name, expected] : cases) {
        Atom argv[2] = {proxy, name};
        EXPECT_EQ(toplevel->callBoundProperty(proxy, &isAttribute, 1, argv, vtable,
                                              toplevel->lookupBinding(vtable->traits(), &isAttribute)),
                  expected);
    }
}

} // namespace

namespace {

// A function value whose calls run a test's own code with (argc, argv).
class NativeFunction : public VMObject {
public:
    explicit NativeFunction(std::function<Atom(int32_t, Atom*)> body) : body_(std::move(body)) {}
    Atom call(int32_t argc, Atom* argv) override { return body_(argc, argv); }

private:
    std::function<Atom(int32_t, Atom*)> body_;
};

// The object encodings and the object streams as the builtin block binds them.
using ObjectEncodingScriptTest = ByteArrayScriptTest;

TEST_F(ObjectEncodingScriptTest, ConstantsAndClassesThatCannotBeMade)
{
    Atom encoding = toplevel->getClass(BuiltinBlock::ClassId::ObjectEncoding)->toAtom();
    EXPECT_EQ(get(encoding, "AMF0"), core->intToAtom(0));
    EXPECT_EQ(get(encoding, "AMF3"), core->intToAtom(3));
    EXPECT_EQ(get(encoding, "DEFAULT"), core->intToAtom(3));
    EXPECT_EQ(get(encoding, "dynamicPropertyWriter"), kNullObjectAtom);
    for (uint32_t id : {BuiltinBlock::ClassId::ObjectEncoding, BuiltinBlock::ClassId::ObjectInput,
                        BuiltinBlock::ClassId::ObjectOutput, BuiltinBlock::ClassId::DynamicPropertyOutput}) {
        Atom argv[1] = {kNullObjectAtom};
        EXPECT_NE(thrown([&] { toplevel->getClass(int32_t(id))->construct(0, argv); }).find("2012"),
                  std::string::npos)
            << id;
    }
}

TEST_F(ObjectEncodingScriptTest, ExternalizableTypeIsKnownBeforeItsScriptRuns)
{
    static_assert(BuiltinBlock::ClassId::IExternalizable == ScriptExternalizer::kExternalizableClassId);
    ScriptExternalizer externalizer(toplevel);
    Traits* externalizable =
        toplevel->builtinBlockEnv()->pool()->classAt(BuiltinBlock::ClassId::IExternalizable)->instanceTraits();
    EXPECT_EQ(toplevel->classIfCreated(ScriptExternalizer::kExternalizableClassId), nullptr);
    EXPECT_TRUE(externalizer.isExternalizable(externalizable));
    EXPECT_FALSE(externalizer.isExternalizable(toplevel->objectClass()->instanceTraits()));
}

TEST_F(ObjectEncodingScriptTest, DynamicPropertyWriterThroughTheClassProperty)
{
    Atom object = toplevel->objectClass()->newInstance()->toAtom();
    toplevel->setPublicProperty(object, core->internConstantString("a"), core->intToAtom(1));
    Atom propertyWriter = toplevel->objectClass()->newInstance()->toAtom();
    Atom writeProperties = (new (collector) NativeFunction([&](int32_t, Atom* argv) {
                               call(argv[2], "writeDynamicProperty", {str("b"), core->intToAtom(2)});
                               return kUndefinedAtom;
                           }))->toAtom();
    toplevel->setPublicProperty(propertyWriter, core->internConstantString("writeDynamicProperties"),
                                writeProperties);
    auto* encodingClass =
        static_cast<ObjectEncodingClass*>(toplevel->getClass(BuiltinBlock::ClassId::ObjectEncoding));
    Atom encoding = encodingClass->toAtom();
    // The property takes only IDynamicPropertyWriter values, which no builtin class is.
    EXPECT_NE(thrown([&] {
                  toplevel->setPublicProperty(encoding, core->internConstantString("dynamicPropertyWriter"),
                                              propertyWriter);
              }).find("1034"),
              std::string::npos);
    encodingClass->set_dynamicPropertyWriter(static_cast<VMObject*>(atomPointer(propertyWriter)));
    EXPECT_EQ(get(encoding, "dynamicPropertyWriter"), propertyWriter);

    Atom array = newByteArray();
    call(array, "writeObject", {object});
    EXPECT_EQ(bytesOf(array), (std::vector<uint8_t> {0x0A, 0x0B, 0x01, 0x03, 'b', 0x04, 0x02, 0x01}));
    toplevel->setPublicProperty(encoding, core->internConstantString("dynamicPropertyWriter"), kNullObjectAtom);
}

TEST_F(ObjectEncodingScriptTest, ObjectStreamsForwardToTheRunningCoder)
{
    Atom target = newByteArray();
    ByteArray& out = ByteArrayObject::fromAtom(target)->bytes();
    Amf3Writer writer(toplevel, out);
    ObjectOutputObject* output =
        ObjectOutputClass::of(toplevel)->newOutput(std::make_shared<ObjectOutput>(toplevel, &writer));
    toplevel->setPublicProperty(output->toAtom(), core->internConstantString("endian"), str("littleEndian"));
    call(output->toAtom(), "writeShort", {core->intToAtom(0x0102)});
    call(output->toAtom(), "writeBytes", {target, core->intToAtom(0), core->intToAtom(1)});
    call(output->toAtom(), "writeObject", {str("x")});
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t> {0x02, 0x01, 0x02, 0x06, 0x03, 'x'}));
    EXPECT_NE(thrown([&] { call(output->toAtom(), "writeUTF", {kNullObjectAtom}); }).find("2007"),
              std::string::npos);

    ByteArray& in = out;
    in.setPosition(0);
    Amf3Reader reader(toplevel, in);
    ObjectInputObject* input =
        ObjectInputClass::of(toplevel)->newInput(std::make_shared<ObjectInput>(toplevel, &reader));
    EXPECT_EQ(get(input->toAtom(), "bytesAvailable"), core->intToAtom(6));
    EXPECT_EQ(call(input->toAtom(), "readUnsignedShort", {}), core->intToAtom(0x0201));
    EXPECT_EQ(call(input->toAtom(), "readByte", {}), core->intToAtom(2));
    EXPECT_EQ(text(call(input->toAtom(), "readObject", {})), "x");
}

} // namespace
