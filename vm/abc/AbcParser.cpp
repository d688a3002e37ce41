#include "vm/abc/AbcParser.h"


#include "vm/abc/BlockNatives.h"
#include "vm/abc/BoundedCache.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VerifyError.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/core/VMDebugger.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/Domain.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/Traits.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace vm {

namespace {

std::atomic<CompiledBlockDescriptor* const*> digestTable {nullptr};

const char* const kConstantKindNames[] = {
    "const-0", "utf8", "float", "int", "uint", "private", "double", "qname", "namespace", "multiname", "false",
    "true", "null", "@qname", "@multiname", "rtqname", "@rtqname", "rtqnamelate", "@rtqnamelate", "", "",
    "namespaceset", "namespace", "internal", "protected", "explicit", "staticprotected", "multinamelate",
    "@multinamelate", "typename", "float4",
};

const char* constantKindName(uint32_t kind)
{
    return kind < sizeof(kConstantKindNames) / sizeof(kConstantKindNames[0]) ? kConstantKindNames[kind] : "";
}

const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "", "const"};

bool isTypeNameEntry(const uint8_t* kindByte)
{
    return *kindByte == 0x1D;
}

} // namespace

void AbcParser::setDigestTable(CompiledBlockDescriptor* const* table)
{
    digestTable.store(table);
}

int32_t AbcParser::checkVersion(const uint8_t* bytes, uint32_t length, int32_t& version)
{
    if (length < 4)
        return 1107;
    version = int32_t(uint32_t(bytes[0] | (bytes[1] << 8)) | (uint32_t(bytes[2] | (bytes[3] << 8)) << 16));
    if (version == 0 || version == kVersion4616 || version == kVersion4712)
        return 0;
    return 1042;
}

PoolObject* AbcParser::decode(VMCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel, Domain* domain,
                              BlockNatives* natives, int32_t apiVersion)
{
    CoreTypes* types = core->types;
    int32_t version = 0;
    int32_t result = checkVersion(bytes, length, version);
    if ((core->options.verbose & kVerboseParse) && result != 1107) {
        core->console.writeCString("major=").writeInt(int32_t(uint32_t(version) >> 16));
        core->console.writeCString(" minor=").writeInt(version & 0xFFFF).writeCString("\n");
    }
    if (result == 1042) {
        throwVerifyError(core, 1042, core->internInt(int32_t(uint32_t(version) >> 16)),
                         core->internInt(version & 0xFFFF));
    }
    if (result)
        throwVerifyError(core, 1107);
    if (!domain)
        domain = Domain::create(core, nullptr);
    if (natives) {
        AbcParser parser(core, bytes, length, toplevel, domain, natives);
        PoolObject* pool = parser.run(apiVersion);
        if (!pool)
            throwVerifyError(core, 1107);
        pool->firstGlobalMethodNumber = types->methodTotal;
        types->methodTotal += int32_t(pool->methodCount());
        if (core->debugger)
            core->debugger->registerBlock(pool);
        return pool;
    }
    if (version != 0 || length != kStubLength)
        throwVerifyError(core, 1107);
    CompiledBlockDescriptor* const* table = digestTable.load();
    for (; table && *table; ++table) {
        CompiledBlockDescriptor* descriptor = *table;
        if (std::memcmp(descriptor->digest, bytes + 4, 20) != 0)
            continue;
        BlockNatives shipped(core, nullptr, descriptor, 0, 0);
        return decode(core, descriptor->blockBytes, uint32_t(descriptor->blockLength), toplevel, domain, &shipped,
                      apiVersion);
    }
    throwVerifyError(core, 1107);
}

AbcParser::AbcParser(VMCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel, Domain* domain,
                     BlockNatives* natives)
    : core(core)
    , types(core->types)
    , toplevel(toplevel)
    , domain(domain)
    , natives(natives)
    , start(bytes)
    , end(bytes + length)
    , pos(bytes + 4)
    , version(int32_t(uint32_t(bytes[0] | (bytes[1] << 8)) | (uint32_t(bytes[2] | (bytes[3] << 8)) << 16)))
    , verbose_(core->options.verbose & kVerboseParse)
    , instances(core->collector())
    , metadataNames(core->collector())
{
}

// --- reads ---

void AbcParser::fail(int32_t errorId, String* a1, String* a2)
{
    throwVerifyError(core, errorId, a1, a2);
}

void AbcParser::failIndex(uint32_t index, uint32_t range)
{
    fail(1032, text(index), text(range));
}

String* AbcParser::text(uint32_t value)
{
    return core->internUint(value);
}

// Every byte of a long encoding is checked, not only the first: a block
// that ends inside an encoding must not be read past its end.
bool AbcParser::decodeU32(uint32_t& value)
{
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos < start || pos >= end)
            return false;
        uint8_t byte = *pos++;
        value |= shift == 28 ? uint32_t(byte & 0x0F) << 28 : uint32_t(byte & 0x7F) << shift;
        if (shift == 28 || !(byte & 0x80))
            return true;
    }
    return true;
}

uint32_t AbcParser::readU32()
{
    uint32_t value;
    if (!decodeU32(value))
        fail(1107);
    return value;
}

uint32_t AbcParser::readIndex()
{
    uint32_t value = readU32();
    if (value >= (1u << 30))
        fail(1107);
    return value;
}

int32_t AbcParser::readS32()
{
    return int32_t(readU32());
}

uint8_t AbcParser::readU8()
{
    if (pos < start || pos >= end)
        fail(1107);
    return *pos++;
}

double AbcParser::readDouble64()
{
    if (pos < start || end - pos < 8)
        fail(1107);
    double value;
    std::memcpy(&value, pos, 8);
    pos += 8;
    return value;
}

void AbcParser::checkCount(uint32_t count)
{
    if (pos > end || uint64_t(end - pos) < count)
        fail(1107);
}

// --- resolvers ---

String* AbcParser::stringAtIndex(uint32_t i)
{
    if (i == 0 || i >= pool->stringCount())
        failIndex(i, pool->stringCount());
    return pool->stringAt(i);
}

String* AbcParser::optionalStringAtIndex(uint32_t i)
{
    return i ? stringAtIndex(i) : nullptr;
}

Namespace* AbcParser::namespaceAtIndex(uint32_t i)
{
    if (i == 0)
        return nullptr;
    if (i >= pool->namespaceCount())
        failIndex(i, pool->namespaceCount());
    return pool->namespaceAt(i);
}

MethodInfo* AbcParser::methodAtIndex(uint32_t i)
{
    if (i >= pool->methodCount())
        fail(1027, text(i), text(pool->methodCount()));
    MethodInfo* method = pool->methodAt(i);
    if (!method)
        fail(1046, text(i));
    return method;
}

void AbcParser::readTypeName(Multiname& out, uint32_t* indexOut)
{
    uint32_t index = readIndex();
    if (indexOut)
        *indexOut = index;
    if (index >= pool->multinameCount())
        failIndex(index, pool->multinameCount());
    if (index == 0) {
        out = Multiname {};
        out.name = core->constant(CoreString::Asterisk);
        out.ns = core->publicNamespaceFor(pool->apiVersion());
        out.flags = Multiname::kQualified;
        return;
    }
    pool->decodeMultinameAt(index, out);
}

uint32_t AbcParser::readDefinitionName(Multiname& out)
{
    uint32_t index = readIndex();
    pool->decodeCheckedName(index, out, true);
    return index;
}

Traits* AbcParser::resolveTraits(uint32_t index)
{
    return pool->resolveTypeName(index, true, false);
}

void AbcParser::definitionNamespaces(const Multiname& name, Namespace*& ns, NamespaceSet*& set)
{
    if (name.hasNamespaceSet() && name.namespaceCount() > 1) {
        set = name.namespaceSet();
        ns = set->at(0);
        return;
    }
    ns = name.namespaceAt(0);
    if (!ns)
        fail(1080);
    set = name.hasNamespaceSet() ? name.namespaceSet() : NamespaceSet::single(core->collector(), ns);
}

String* AbcParser::nameText(const Multiname& name)
{
    TextWriter writer(core);
    name.write(writer);
    return writer.toString();
}

TextWriter& AbcParser::console()
{
    return core->console;
}

// --- sections ---

PoolObject* AbcParser::run(int32_t apiVersion)
{
    core->bindingsCache->flush();
    core->metadataCache->flush();
    readConstantPool(apiVersion);
    readMethods();
    readMetadata();
    readInstances();
    if (types->classType(BuiltinClassType::Class) || types->builtinPool) {
        readClasses();
    } else {
        builtinBlock = true;
        types->builtinPool = pool;
        setUpBuiltinInstanceTypes();
        if (Traits* voidType = types->builtin(kBuiltinVoid))
            types->lookup()->addDomainTraits(pool, voidType->name(), core->publicNamespaceFor(0), voidType);
        readClasses();
        setUpBuiltinClassTypes();
    }
    readScripts();
    readBodies();
    return pool;
}

void AbcParser::readConstantPool(int32_t apiVersion)
{
    gc::GC* collector = core->collector();
    const uint8_t* poolStart = pos;
    pool = PoolObject::create(core, start, uint32_t(end - start), apiVersion);
    pool->setDomain(domain);
    pool->isNative = natives->hasNatives();
    pool->descriptor = natives->descriptor();
    if (pool->descriptor)
        BlockNatives::recordPool(pool->descriptor, pool, core);
    pool->verbose = core->options.verbose;

    uint32_t count = readIndex();
    checkCount(count);
    const uint8_t* section = pos;
    pool->ints.add(0);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        int32_t value = readS32();
        pool->ints.add(value);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_int[");
            console().writeUint(i).writeCString("]=int ").writeInt(value).writeCString("\n");
        }
    }

    count = readIndex();
    checkCount(count);
    section = pos;
    pool->uints.add(0);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        uint32_t value = readU32();
        pool->uints.add(value);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_uint[");
            console().writeUint(i).writeCString("]=uint ").writeDouble(double(value)).writeCString("\n");
        }
    }

    count = readIndex();
    checkCount(count);
    section = pos;
    pool->doubles.add(0);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        double value = readDouble64();
        pool->doubles.add(value);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_double[");
            console().writeUint(i).writeCString("]=double ").writeDouble(value).writeCString("\n");
        }
    }
    pool->doubles.set(0, __builtin_nan(""));

    count = readIndex();
    checkCount(count);
    section = pos;
    pool->createStringTable(count, pos);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        pool->setStringPosition(i, entry);
        uint32_t length = 0;
        if (!decodeU32(length) || (length & 0xC0000000u) || uint64_t(end - pos) <= length) {
            pool->clearStringTable();
            fail(1107);
        }
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_string[");
            console().writeUint(i).writeCString("]=utf8 ").write(reinterpret_cast<const char*>(pos), length);
            console().writeCString("\n");
        }
        pos += length;
        pool->setStringAreaEnd(pos);
    }

    count = readIndex();
    checkCount(count);
    section = pos;
    pool->namespaces.add(nullptr);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        uint8_t kind = readU8();
        Namespace* ns = nullptr;
        if (kind == 0x05) {
            uint32_t index = readIndex();
            String* uri = index ? stringAtIndex(index) : core->emptyString();
            ns = Namespace::create(collector, kNullStringAtom, uri, Namespace::kPrivate, 0);
        } else if (kind == 0x08 || (kind >= 0x16 && kind <= 0x1A)) {
            Namespace::Kind nsKind = kind == 0x17   ? Namespace::kPackageInternal
                                     : kind == 0x18 ? Namespace::kProtected
                                     : kind == 0x19 ? Namespace::kExplicit
                                     : kind == 0x1A ? Namespace::kStaticProtected
                                                    : Namespace::kPublic;
            uint32_t index = readIndex();
            if (index == 0) {
                ns = core->internNamespace(
                    core->newNamespace(core->constant(CoreString::Undefined), nsKind, core->currentApiVersion()));
            } else {
                String* uri = stringAtIndex(index);
                int32_t apiIndex = 0;
                bool marked = core->stripApiMark(uri, apiIndex);
                if (!marked && nsKind == Namespace::kPublic) {
                    if (!pool->isNative)
                        apiIndex = pool->apiVersion();
                    else if (core->isVersionedUri(uri))
                        apiIndex = 50;
                }
                ns = core->internNamespace(core->newNamespace(core->internIfNeeded(uri), nsKind, apiIndex));
            }
        } else {
            fail(1033, text(i));
        }
        pool->namespaces.add(ns);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_ns[");
            console().writeUint(i).writeCString("]=").writeCString(constantKindName(kind)).writeChar(' ');
            ns->write(console());
            console().writeCString("\n");
        }
    }

    count = readIndex();
    checkCount(count);
    section = pos;
    pool->namespaceSets.add(nullptr);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        uint32_t members = readIndex();
        checkCount(members);
        NamespaceSet* set = NamespaceSet::create(collector, members);
        for (uint32_t m = 0; m < members; ++m) {
            Namespace* ns = namespaceAtIndex(readIndex());
            if (!ns)
                fail(1080);
            set->setAt(m, ns);
            if (ns->isPublic())
                set->setContainsPublic();
        }
        pool->namespaceSets.add(set);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":cpool_ns_set[");
            console().writeUint(i).writeCString("]=namespaceset ");
            set->write(console());
            console().writeCString("\n");
        }
    }

    count = readIndex();
    checkCount(count);
    pool->multinameOffsets.add(0);
    std::vector<uint32_t> typeNames;
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* entry = pos;
        pool->multinameOffsets.add(uint32_t(entry - pool->dataBase()));
        uint8_t kind = readU8();
        switch (kind) {
        case 0x07:
        case 0x0D:
            namespaceAtIndex(readIndex());
            optionalStringAtIndex(readIndex());
            break;
        case 0x0F:
        case 0x10:
            optionalStringAtIndex(readIndex());
            break;
        case 0x11:
        case 0x12:
            break;
        case 0x09:
        case 0x0E:
        case 0x1B:
        case 0x1C: {
            if (kind == 0x09 || kind == 0x0E)
                optionalStringAtIndex(readIndex());
            uint32_t setIndex = readIndex();
            if (setIndex == 0 || setIndex >= pool->namespaceSetCount())
                failIndex(setIndex, pool->namespaceSetCount());
            break;
        }
        case 0x1D: {
            uint32_t base = readIndex();
            if (base == 0 || base >= count)
                failIndex(base, count);
            if (readIndex() != 1)
                fail(1107);
            uint32_t parameter = readIndex();
            if (parameter >= count)
                failIndex(parameter, count);
            typeNames.push_back(i);
            break;
        }
        default:
            fail(1033, text(i));
        }
        if (verbose_) {
            Multiname name;
            if (kind != 0x1D)
                pool->decodeMultinameAt(i, name);
            console().writeCString("    ").writeInt64(int64_t(entry - poolStart)).writeCString(":cpool_mn[");
            console().writeUint(i).writeCString("]=").writeCString(constantKindName(kind)).writeChar(' ');
            // A type name is printed once every entry it may refer to has been checked.
            if (kind != 0x1D)
                name.write(console());
            console().writeCString("\n");
        }
    }

    // Type names: no base that is itself a type name, no cycle through the first parameters.
    std::vector<bool> visited;
    for (uint32_t index : typeNames) {
        const uint8_t* p = pool->dataBase() + pool->multinameOffsets.get(index) + 1;
        uint32_t base = TraitEntry::readU32(p);
        if (isTypeNameEntry(pool->dataBase() + pool->multinameOffsets.get(base)))
            fail(1107);
        visited.assign(count, false);
        uint32_t current = index;
        while (current && isTypeNameEntry(pool->dataBase() + pool->multinameOffsets.get(current))) {
            if (visited[current])
                fail(1107);
            visited[current] = true;
            const uint8_t* q = pool->dataBase() + pool->multinameOffsets.get(current) + 1;
            TraitEntry::readU32(q);
            TraitEntry::readU32(q);
            current = TraitEntry::readU32(q);
        }
    }
}

void AbcParser::readMethods()
{
    uint32_t count = readIndex();
    checkCount(count ? count : 1);
    const uint8_t* section = pos;
    pool->methods.impl().setLength(count);
    pool->methodNameRefs.setLength(count);
    if (verbose_)
        console().writeCString("method_count=").writeUint(count).writeCString("\n");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* info = pos;
        uint32_t paramCount = readIndex();
        const uint8_t* returnTypePosition = pos;
        readIndex();
        std::vector<Multiname> paramTypes(verbose_ ? paramCount : 0);
        for (uint32_t j = 0; j < paramCount; ++j) {
            Multiname paramType;
            readTypeName(paramType);
            if (verbose_)
                paramTypes[j] = paramType;
        }
        uint32_t nameIndex = readIndex();
        uint8_t flags = readU8();

        const NativeMethodEntry* entry = nullptr;
        if (flags & MethodInfo::kNative) {
            entry = natives->nativeEntry(i);
            if (!entry)
                fail(1079);
        }
        const uint8_t* resume = pos;
        pos = returnTypePosition;
        Multiname returnType;
        readTypeName(returnType);
        pos = resume;
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(info - section)).writeCString(":method[");
            console().writeUint(i).writeCString("]\n        returnType=");
            returnType.write(console());
            console().writeCString("\n        param_count=").writeUint(paramCount).writeCString("\n");
            for (uint32_t j = 0; j < paramCount; ++j) {
                console().writeCString("            paramType[").writeUint(j + 1).writeCString("]=");
                paramTypes[j].write(console());
                console().writeCString("\n");
            }
            console().writeCString("        name_index=").writeUint(nameIndex);
            if (nameIndex > 0 && nameIndex < pool->stringCount())
                console().writeCString(" \"").writeString(pool->stringAt(nameIndex)).writeChar('"');
            console().writeCString("\n        flags=").writeUint(flags).writeCString("\n");
        }

        BlockNatives::Binding binding {};
        CompiledCode code = nullptr;
        bool compiled = false;
        if (entry)
            binding = {entry->handler, entry->adjustment, entry->thunk};
        else
            compiled = natives->compiledBody(&returnType, i, binding, code);

        uint32_t optionalCount = 0;
        if (flags & MethodInfo::kHasOptional)
            optionalCount = readIndex();

        MethodInfo* method = MethodInfo::create(int32_t(i), pool, info, flags, entry || compiled ? &binding : nullptr);
        if (core->executionManager)
            core->executionManager->initMethod(method, entry);
        if (compiled) {
            method->setFlags(MethodInfo::kNative | MethodInfo::kCompiledBody);
            method->clearFlags(MethodInfo::kNotBound);
            method->setCompiledCode(code);
        }
        if (natives->methodMark(i))
            method->setFlags(MethodInfo::kDescriptorMark);
        pool->methodNameRefs.set(i, int32_t(nameIndex));

        if (flags & MethodInfo::kHasOptional) {
            if (optionalCount == 0 || optionalCount > paramCount)
                fail(1107);
            for (uint32_t j = 0; j < optionalCount; ++j) {
                readIndex();
                if (pos < end)
                    ++pos;
            }
        }
        if (flags & MethodInfo::kHasParamNames) {
            for (uint32_t j = 0; j < paramCount; ++j)
                readIndex();
        }
        pool->methods.set(i, method);
    }
}

void AbcParser::readMetadata()
{
    uint32_t count = readIndex();
    checkCount(count);
    if (verbose_)
        console().writeCString("metadata_count=").writeUint(count).writeCString("\n");
    for (uint32_t i = 0; i < count; ++i) {
        pool->metadataOffsets.add(uint32_t(pos - pool->dataBase()));
        String* name = stringAtIndex(readIndex());
        metadataNames.add(name);
        uint32_t items = readIndex();
        if (verbose_)
            console().writeCString("    ").writeString(name);
        for (uint32_t j = 0; j < items; ++j) {
            uint32_t key = readIndex();
            uint32_t value = readIndex();
            if (verbose_) {
                console().writeCString(j ? " " : "(").writeUint(key).writeChar(',').writeUint(value);
                if (j + 1 == items)
                    console().writeChar(')');
            }
        }
        if (verbose_)
            console().writeCString("\n");
    }
}

void AbcParser::readInstances()
{
    uint32_t count = readIndex();
    checkCount(count);
    const uint8_t* section = pos;
    pool->classes.impl().setLength(count);
    instances.impl().setLength(count);
    if (verbose_)
        console().writeCString("class_count=").writeUint(count).writeCString("\n");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = pos;
        Multiname name;
        readDefinitionName(name);
        Namespace* ns = nullptr;
        NamespaceSet* set = nullptr;
        definitionNamespaces(name, ns, set);

        uint32_t superIndex = readIndex();
        Traits* base = resolveTraits(superIndex);
        if (base) {
            bool illegal = base->isFinal() || base == types->builtin(kBuiltinClass) ||
                           (base == types->builtin(kBuiltinFunction) && !pool->isNative);
            if (illegal) {
                if (verbose_) {
                    name.write(console());
                    console().writeCString(" can't extend final class ");
                    base->writeName(console());
                    console().writeCString("\n");
                }
                fail(1103, nameText(name));
            }
            if (base->isInterface()) {
                TextWriter writer(core);
                base->writeName(writer);
                fail(1110, nameText(name), writer.toString());
            }
        }
        uint8_t flags = readU8();
        Namespace* protectedNs = nullptr;
        if (flags & 0x08)
            protectedNs = namespaceAtIndex(readIndex());
        uint32_t interfaceCount = readIndex();
        if (interfaceCount > 0x0FFFFFFF)
            fail(1107);
        const uint8_t* interfaces = pos;
        for (uint32_t j = 0; j < interfaceCount; ++j) {
            uint32_t index = readIndex();
            if (index >= pool->multinameCount())
                failIndex(index, pool->multinameCount());
            Traits* implemented = pool->resolveTypeName(index, false, false);
            if (!implemented || !implemented->isInterface()) {
                Multiname other;
                if (index)
                    pool->decodeMultinameAt(index, other);
                fail(1111, nameText(name), nameText(other));
            }
        }
        MethodInfo* iinit = methodAtIndex(readIndex());
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":instance[");
            console().writeUint(i).writeCString("] ");
            name.write(console());
            if (base) {
                console().writeCString(" extends ");
                base->writeName(console());
            }
            console().writeCString(" interface_count=").writeUint(interfaceCount);
            console().writeCString(" iinit_index=").writeInt(iinit->methodId()).writeCString("\n");
        }

        uint16_t size = Traits::kObjectBaseSize;
        uint16_t slotOffset = 0;
        const NativeClassEntry* native = natives->classEntry(i);
        if (native && native->instanceSize) {
            size = native->instanceSize;
            slotOffset = native->instanceSlotOffset;
        } else {
            for (Traits* t = base; t; t = t->base()) {
                if (t->instanceSize() > Traits::kObjectBaseSize) {
                    size = t->instanceSize();
                    break;
                }
            }
        }
        bool isInterface = flags & 0x04;
        if (isInterface && base) {
            TextWriter writer(core);
            base->writeName(writer);
            fail(1110, nameText(name), writer.toString());
        }
        Traits* traits = readTraitList(size, slotOffset, base, ns, name.name, nullptr, entry,
                                       isInterface ? Traits::kInterface : Traits::kInstance, protectedNs,
                                       flags & 0x02);
        if (!base && !types->builtin(kBuiltinObject) && !isInterface) {
            types->setBuiltin(kBuiltinObject, traits);
            traits->setBuiltinType(kBuiltinObject);
        }
        traits->setFlag(Traits::kDynamic, !(flags & 0x01));
        if (iinit->declaringTraits()) {
            TextWriter writer(core);
            iinit->declaringTraits()->writeName(writer);
            fail(1071, iinit->getMethodName(), writer.toString());
        }
        iinit->setDeclaringTraits(traits);
        traits->setInit(iinit);

        const uint8_t* resume = pos;
        pos = interfaces;
        for (uint32_t j = 0; j < interfaceCount; ++j) {
            Traits* implemented = pool->resolveTypeName(readIndex(), false, false);
            if (verbose_) {
                console().writeCString("        interface[").writeUint(j).writeCString("]=");
                implemented->writeName(console());
                console().writeCString("\n");
            }
        }
        pos = resume;
        instances.set(i, traits);
        types->lookup()->addPoolTraits(pool, name.name, ns, traits);
    }
}

void AbcParser::readClasses()
{
    const uint8_t* section = pos;
    uint32_t count = instances.length();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = pos;
        MethodInfo* cinit = methodAtIndex(readIndex());
        Traits* instance = instances.get(i);
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":class[");
            console().writeUint(i).writeCString("] ");
            instance->ns()->write(console());
            console().writeCString("::").writeString(instance->name());
            console().writeCString(" cinit_index=").writeInt(cinit->methodId()).writeCString("\n");
        }
        const NativeClassEntry* native = natives->classEntry(i);
        uint16_t size = 48;
        uint16_t slotOffset = 48;
        if (native && native->classSize) {
            size = native->classSize;
            slotOffset = native->classSlotOffset;
        }
        String* className = core->internString(core->concatStrings(instance->name(), core->oneCharString('$')));
        Traits* traits = readTraitList(size, slotOffset, types->builtin(kBuiltinClass), instance->ns(), className,
                                       nullptr, entry, Traits::kClass, instance->protectedNamespace(), true);
        if (native) {
            traits->setFlag(Traits::kNativeClassFlag, native->classFlag);
            instance->setFlag(Traits::kNativeInstanceFlagA, native->instanceFlagA);
            instance->setFlag(Traits::kNativeInstanceFlagB, native->instanceFlagB);
            traits->creator = native->creator;
        }
        if (cinit->declaringTraits()) {
            TextWriter writer(core);
            cinit->declaringTraits()->writeName(writer);
            fail(1071, cinit->getMethodName(), writer.toString());
        }
        cinit->setDeclaringTraits(traits);
        traits->setInit(cinit);
        traits->setInstanceTraits(instance);
        traits->setFlag(Traits::kDynamic, true);
        cinit->setFlags(MethodInfo::kInitializer);
        pool->classes.set(i, traits);
    }
}

void AbcParser::readScripts()
{
    uint32_t count = readIndex();
    checkCount(count);
    const uint8_t* section = pos;
    if (verbose_)
        console().writeCString("script_count=").writeUint(count).writeCString("\n");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = pos;
        MethodInfo* init = methodAtIndex(readIndex());
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":script[");
            console().writeUint(i).writeCString("] init_index=").writeInt(init->methodId()).writeCString("\n");
        }
        if (init->declaringTraits()) {
            TextWriter writer(core);
            init->declaringTraits()->writeName(writer);
            fail(1071, init->getMethodName(), writer.toString());
        }
        Traits* traits = readTraitList(Traits::kObjectBaseSize, Traits::kObjectBaseSize, types->builtin(kBuiltinObject),
                                       core->publicNamespaceFor(pool->apiVersion()), core->constant(CoreString::Global),
                                       init, entry, Traits::kScript, nullptr, true);
        traits->setFlag(Traits::kDynamic, true);
        init->setDeclaringTraits(traits);
        traits->setInit(init);
        init->setFlags(MethodInfo::kInitializer);
        pool->scripts.add(traits);
    }
}

void AbcParser::readBodies()
{
    uint32_t count = readIndex();
    const uint8_t* section = pos;
    if (verbose_)
        console().writeCString("bodies_count=").writeUint(count).writeCString("\n");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = pos;
        MethodInfo* method = methodAtIndex(readIndex());
        const uint8_t* body = pos;
        uint32_t maxStack = readIndex();
        uint32_t localCount = readIndex();
        uint32_t initScope = readIndex();
        uint32_t maxScope = readIndex();
        uint32_t codeLength = readIndex();
        if (uint64_t(end - pos) <= codeLength)
            fail(1107);
        pos += codeLength;
        uint32_t exceptionCount = readIndex();
        if (verbose_) {
            console().writeCString("    ").writeInt64(int64_t(entry - section)).writeCString(":method[");
            console().writeInt(method->methodId()).writeCString("] max_stack=").writeUint(maxStack);
            console().writeCString(" local_count=").writeUint(localCount);
            console().writeCString(" init_scope_depth=").writeUint(initScope);
            console().writeCString(" max_scope_depth=").writeUint(maxScope);
            console().writeCString(" code_length=").writeUint(codeLength);
            console().writeCString(" exception_count=").writeUint(exceptionCount).writeCString("\n");
        }
        if (exceptionCount)
            method->setFlags(MethodInfo::kHasExceptions);
        for (uint32_t j = 0; j < exceptionCount; ++j) {
            uint32_t from = readIndex();
            uint32_t to = readIndex();
            uint32_t target = readIndex();
            Multiname type;
            readTypeName(type);
            uint32_t nameIndex = readIndex();
            if (nameIndex >= pool->multinameCount())
                failIndex(nameIndex, pool->multinameCount());
            if (verbose_) {
                console().writeCString("            exception[").writeUint(j).writeCString("] from=").writeUint(from);
                console().writeCString(" to=").writeUint(to).writeCString(" target=").writeUint(target);
                console().writeCString(" type=");
                type.write(console());
                console().writeCString(" name=");
                if (nameIndex) {
                    Multiname variable;
                    pool->decodeMultinameAt(nameIndex, variable);
                    variable.write(console());
                } else {
                    console().writeCString("(none)");
                }
                console().writeCString("\n");
            }
        }
        if (method->flags() & MethodInfo::kNotBound) {
            Traits* declarer = method->declaringTraits();
            if (declarer && declarer->isInterface())
                fail(1122, method->getMethodName());
            if (method->bodyPosition())
                fail(1121, method->getMethodName());
            method->setBodyPosition(body);
        }
        const uint8_t* traitTable = pos;
        uint32_t traitCount = readIndex();
        if (!(method->flags() & MethodInfo::kNeedActivation) && traitCount == 0)
            continue;
        pos = traitTable;
        Traits* activation = readTraitList(Traits::kObjectBaseSize, Traits::kObjectBaseSize, nullptr,
                                           core->publicNamespaceFor(pool->apiVersion()),
                                           core->internString(method->getMethodName()), nullptr, traitTable,
                                           Traits::kActivation, nullptr, true);
        method->setActivationTraits(activation);
    }
}

Traits* AbcParser::readTraitList(uint16_t instanceSize, uint16_t slotOffset, Traits* base, Namespace* ns,
                                 String* name, MethodInfo* script, const uint8_t* traitsPosition, uint8_t kind,
                                 Namespace* protectedNs, bool isFinal)
{
    uint32_t count = readIndex();
    checkCount(count);
    if (verbose_)
        console().writeCString("        trait_count=").writeUint(count).writeCString("\n");
    if (kind == Traits::kInterface && base) {
        TextWriter writer(core);
        base->writeName(writer);
        fail(1110, name, writer.toString());
    }
    Traits* traits = Traits::newTraits(pool, base, instanceSize, slotOffset, traitsPosition, Traits::Kind(kind));
    traits->setNames(ns, name, protectedNs);
    std::vector<MethodInfo*> bound;
    for (uint32_t t = 0; t < count; ++t) {
        Multiname traitName;
        uint32_t nameIndex = readDefinitionName(traitName);
        Namespace* traitNs = nullptr;
        NamespaceSet* set = nullptr;
        definitionNamespaces(traitName, traitNs, set);
        uint8_t kindByte = readU8();
        uint8_t traitKind = kindByte & 0x0F;
        uint32_t slotId = 0, valueIndex = 0, dispId = 0, index = 0;
        Multiname type;
        switch (traitKind) {
        case TraitEntry::kSlot:
        case TraitEntry::kConst:
            slotId = readIndex();
            readTypeName(type);
            valueIndex = readIndex();
            if (valueIndex)
                readU8();
            break;
        case TraitEntry::kMethod:
        case TraitEntry::kGetter:
        case TraitEntry::kSetter:
            dispId = readIndex();
            index = readIndex();
            break;
        case TraitEntry::kClass:
            slotId = readIndex();
            index = readIndex();
            break;
        default:
            fail(1045, text(traitKind));
        }
        const uint8_t* metadata = nullptr;
        bool needsDxns = false;
        const uint8_t* execPolicy = nullptr;
        std::vector<uint32_t> metadataIndexes;
        if (kindByte & TraitEntry::kMetadataBit) {
            metadata = pos;
            uint32_t metadataCount = readIndex();
            for (uint32_t m = 0; m < metadataCount; ++m) {
                uint32_t metadataIndex = readIndex();
                if (metadataIndex >= pool->metadataCount())
                    fail(1107);
                metadataIndexes.push_back(metadataIndex);
                String* metadataName = metadataNames.get(metadataIndex);
                if (metadataName->equalsLatin1("ExecPolicy"))
                    execPolicy = pool->metadataPosition(metadataIndex);
                else if (metadataName->equalsLatin1("NeedsDxns"))
                    needsDxns = true;
            }
        }
        if (verbose_) {
            console().writeCString("            ").writeCString(kTraitKindNames[traitKind]).writeCString(" name=");
            QualifiedName::write(console(), traitNs, traitName.name);
            if (traitKind == TraitEntry::kSlot || traitKind == TraitEntry::kConst) {
                console().writeCString(" slot_id=").writeUint(slotId).writeCString(" value_index=").writeUint(valueIndex);
                console().writeCString(" type=");
                type.write(console());
            } else if (traitKind == TraitEntry::kClass) {
                console().writeCString(" slot_id=").writeUint(slotId).writeCString(" type=");
                if (index < pool->classCount() && pool->classAt(index))
                    pool->classAt(index)->writeName(console());
            } else {
                console().writeCString(" disp_id=").writeUint(dispId).writeCString(" (ignored) method_index=");
                console().writeUint(index).writeCString(" attr=");
                console().writeCString((kindByte & TraitEntry::kFinalBit) ? "final" : "virtual");
                if (kindByte & TraitEntry::kOverrideBit)
                    console().writeCString("|override");
            }
            console().writeCString("\n");
            for (uint32_t metadataIndex : metadataIndexes) {
                console().writeCString("            [").writeString(metadataNames.get(metadataIndex));
                console().writeCString("]\n");
            }
        }
        if (script && (traitKind == TraitEntry::kSlot || traitKind == TraitEntry::kConst ||
                       traitKind == TraitEntry::kClass))
            registerScriptName(set, traitName.name, script);
        if (traitKind == TraitEntry::kClass) {
            if (index >= pool->classCount())
                fail(1060, text(index), text(pool->classCount()));
            Traits* classTraits = pool->classAt(index);
            if (!classTraits)
                fail(1059, text(index));
            if (script) {
                registerScriptClassName(set, traitName.name, classTraits->instanceTraits());
                if (metadata)
                    classTraits->instanceTraits()->metadataPosition = metadata;
            } else if (metadata) {
                classTraits->metadataPosition = metadata;
            }
        }
        if (traitKind == TraitEntry::kMethod || traitKind == TraitEntry::kGetter || traitKind == TraitEntry::kSetter) {
            MethodInfo* method = methodAtIndex(index);
            pool->methodNameRefs.set(uint32_t(method->methodId()), -int32_t(nameIndex));
            bound.push_back(method);
            if (traitKind == TraitEntry::kSetter)
                method->setFlags(MethodInfo::kSetter);
            if (traitKind == TraitEntry::kGetter)
                method->setFlags(MethodInfo::kGetter);
            if ((kindByte & TraitEntry::kFinalBit) || isFinal)
                method->setFlags(MethodInfo::kFinal);
            if (kindByte & TraitEntry::kOverrideBit)
                method->setFlags(MethodInfo::kOverride);
            if (needsDxns)
                method->setFlags(MethodInfo::kNeedsDxns);
            if (execPolicy)
                applyExecPolicy(execPolicy, method);
            if (script)
                registerScriptName(set, traitName.name, script);
        }
    }
    if (isFinal)
        traits->setFlag(Traits::kFinal, true);
    for (MethodInfo* method : bound) {
        if (method->declaringTraits() && method->declaringTraits() != traits)
            fail(1107);
        if (!method->declaringTraits())
            method->setDeclaringTraits(traits);
    }
    return traits;
}

namespace {

// The set's first namespace at the lowest API version any member allows,
// when it is public with a versioned URI.
Namespace* registrationNamespace(VMCore* core, NamespaceSet* set)
{
    Namespace* ns = set->at(0);
    int32_t lowest = 50;
    for (uint32_t i = 0; i < set->count(); ++i) {
        int32_t version = core->apiOf(set->at(i)->apiVersion());
        if (version < lowest)
            lowest = version;
    }
    return core->versionedNamespace(ns, lowest);
}

} // namespace

void AbcParser::registerScriptName(NamespaceSet* set, String* name, MethodInfo* script)
{
    Namespace* ns = set->at(0);
    if (ns->prefix() > 3)
        ns = registrationNamespace(core, set);
    types->lookup()->addNamedScript(pool, name, ns, script);
}

void AbcParser::registerScriptClassName(NamespaceSet* set, String* name, Traits* traits)
{
    if (set->at(0)->prefix() <= 3)
        return;
    types->lookup()->addDomainTraits(pool, name, registrationNamespace(core, set), traits);
}

void AbcParser::applyExecPolicy(const uint8_t* entry, MethodInfo* method)
{
    const uint8_t* p = entry;
    TraitEntry::readU32(p);
    uint32_t items = TraitEntry::readU32(p);
    for (uint32_t i = 0; i < items; ++i) {
        uint32_t key = TraitEntry::readU32(p);
        uint32_t value = TraitEntry::readU32(p);
        if (key >= pool->stringCount())
            failIndex(key, pool->stringCount());
        if (value >= pool->stringCount())
            failIndex(value, pool->stringCount());
        if (!key || !pool->stringAt(key)->equalsLatin1("OSR"))
            continue;
        String* valueText = value ? pool->stringAt(value) : core->emptyString();
        uint32_t number = 0;
        if (valueText != lastPolicyText) {
            if (!valueText->getArrayIndex(number))
                fail(1107);
            lastPolicyText = valueText;
            lastPolicyValue = number;
        }
        number = lastPolicyValue;
        if (core->options.osrEnabled && !method->isNative()) {
            if (core->options.verbose & kVerboseExecPolicy) {
                console().writeCString("execpolicy OSR=").writeUint(number).writeCString(" (");
                console().writeInt(method->methodId()).writeCString(") ");
                method->writeName(console());
                console().writeCString("\n");
            }
            method->osrCount = number;
            if (number)
                method->setFlags(MethodInfo::kOsrArmed);
            else
                method->clearFlags(MethodInfo::kOsrArmed);
        }
    }
}

void AbcParser::setUpBuiltinInstanceTypes()
{
    auto singleton = [&](const char* name, BuiltinType id) {
        Traits* traits = Traits::newTraits(pool, nullptr, 0, 0, nullptr, Traits::kSingleton);
        traits->setNames(core->publicNamespaceFor(0), core->internConstantString(name), nullptr);
        traits->setFlag(Traits::kFinal, true);
        traits->setBuiltinType(id);
        types->setBuiltin(id, traits);
        traits->resolve(false);
    };
    singleton("null", kBuiltinNull);
    singleton("void", kBuiltinVoid);
    static const struct {
        const char* name;
        BuiltinType id;
    } kNamed[] = {
        {"Array", kBuiltinArray}, {"Boolean", kBuiltinBoolean}, {"Class", kBuiltinClass}, {"Date", kBuiltinDate},
        {"Error", kBuiltinError}, {"Function", kBuiltinFunction}, {"int", kBuiltinInt}, {"Math", kBuiltinMath},
        {"MethodClosure", kBuiltinMethodClosure}, {"Namespace", kBuiltinNamespace}, {"Number", kBuiltinNumber},
        {"QName", kBuiltinQName}, {"RegExp", kBuiltinRegExp}, {"String", kBuiltinString}, {"uint", kBuiltinUint},
        {"Vector", kBuiltinVector}, {"Vector$double", kBuiltinVectorDouble}, {"Vector$int", kBuiltinVectorInt},
        {"Vector$object", kBuiltinVectorObject}, {"Vector$uint", kBuiltinVectorUint}, {"XMLList", kBuiltinXMLList},
        {"XML", kBuiltinXML},
    };
    for (const auto& named : kNamed) {
        Traits* traits = types->lookup()->findPoolTraitsByName(pool, core->internConstantString(named.name));
        if (!traits)
            continue;
        traits->setBuiltinType(named.id);
        types->setBuiltin(named.id, traits);
        if (named.id == kBuiltinXMLList || named.id == kBuiltinXML)
            traits->setFlag(Traits::kDynamic, false);
    }
    const struct {
        BuiltinType id;
        CoreString name;
    } kVectorNames[] = {
        {kBuiltinVectorDouble, CoreString::VectorNumber},
        {kBuiltinVectorInt, CoreString::VectorInt},
        {kBuiltinVectorUint, CoreString::VectorUint},
        {kBuiltinVectorObject, CoreString::VectorAny},
    };
    for (const auto& vector : kVectorNames) {
        if (Traits* traits = types->builtin(vector.id))
            traits->setName(core->constant(vector.name));
    }
}

void AbcParser::setUpBuiltinClassTypes()
{
    static const struct {
        const char* name;
        BuiltinClassType which;
    } kClassTypes[] = {
        {"Object$", BuiltinClassType::Object}, {"Class$", BuiltinClassType::Class},
        {"Math$", BuiltinClassType::Math},     {"Number$", BuiltinClassType::Number},
        {"int$", BuiltinClassType::Int},       {"uint$", BuiltinClassType::Uint},
        {"Boolean$", BuiltinClassType::Boolean}, {"String$", BuiltinClassType::String},
        {"Vector$", BuiltinClassType::Vector},
    };
    for (const auto& entry : kClassTypes)
        types->setClassType(entry.which, pool->findClassTraitsByName(core->internConstantString(entry.name)));
}

} // namespace vm
