#include "diagnostics/TelemetryNodeValue.h"

#include "diagnostics/TelemetryAmfWriter.h"
#include "diagnostics/TelemetryNode.h"

#include "gc/GCHeap.h"
#include "player/HashTable.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"
#include "vm/xml/XMLObject.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace diag {

namespace {

constexpr int32_t kTableBuckets = 127;
constexpr int32_t kDictionaryBuiltinClassId = 43;

std::string utf8Of(vm::String* string)
{
    if (!string)
        return {};
    vm::Utf8Buffer utf8(string);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

bool isFunctionValue(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value)
           && static_cast<vm::VMObject*>(vm::atomPointer(value))->isFunction();
}

bool isInstanceOfClass(vm::VMObject* object, int32_t classId)
{
    vm::ClassClosure* wanted = object->toplevel()->classIfCreated(classId);
    vm::Traits* traits = object->traits();
    return wanted && traits && wanted->instanceVTable() && traits->isSubtypeOf(wanted->instanceVTable()->traits());
}

// XML, Dictionaries and Vectors have no node in this stream.
bool isCarried(vm::VMObject* object)
{
    if (object->isFunction() || vm::XMLObject::asXML(object->toAtom()) || isInstanceOfClass(object, kDictionaryBuiltinClassId))
        return false;
    for (int32_t id = vm::VectorClass::kObjectVectorClassId; id <= vm::VectorClass::kDoubleVectorClassId; ++id)
        if (isInstanceOfClass(object, id))
            return false;
    return true;
}

class DateNode final : public TelemetryNode {
public:
    explicit DateNode(double time) : time_(time) {}
    uint8_t marker() const override { return TelemetryNodeValue::kDate; }
    void writeBody(TelemetryAmfWriter& writer) override
    {
        writer.writeU29(1);
        writer.writeDouble(time_);
    }

private:
    double time_;
};

class ByteArrayNode final : public TelemetryNode {
public:
    explicit ByteArrayNode(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint8_t marker() const override { return TelemetryNodeValue::kByteArray; }
    void writeBody(TelemetryAmfWriter& writer) override
    {
        writer.writeU29(uint32_t(bytes_.size()) << 1 | 1);
        writer.writeBytes(bytes_.data(), uint32_t(bytes_.size()));
    }

private:
    std::vector<uint8_t> bytes_;
};

// An Array's values converted when it is met: the leading indices up to the first function value,
// then every other entry by name.
class ArrayNode final : public TelemetryNode {
public:
    uint8_t marker() const override { return TelemetryNodeValue::kArray; }

    void convert(vm::VMCore* core, vm::ArrayObject* array, player::HashTable** cell)
    {
        const uint32_t length = array->getLength();
        uint32_t leading = 0;
        while (leading < length && array->hasUintProperty(leading))
            ++leading;
        uint32_t denseCount = 0;
        int32_t index = array->nextNameIndex(0);
        while (index > 0 && denseCount < leading && !isFunctionValue(array->nextValue(index))) {
            dense_.push_back(TelemetryNodeValue::fromScriptValue(core, array->getUintProperty(denseCount), cell));
            ++denseCount;
            index = array->nextNameIndex(index);
        }
        for (; index > 0; index = array->nextNameIndex(index)) {
            const vm::Atom item = array->nextValue(index);
            if (isFunctionValue(item))
                continue;
            named_.emplace_back(utf8Of(core->atomToString(array->nextName(index))), TelemetryNodeValue::fromScriptValue(core, item, cell));
        }
    }

    void writeBody(TelemetryAmfWriter& writer) override
    {
        writer.writeU29(uint32_t(dense_.size()) << 1 | 1);
        for (const auto& [name, value] : named_) {
            writer.writeString(name);
            writer.writeValue(*value);
        }
        writer.writeU29(1);
        for (TelemetryNodeValue* value : dense_)
            writer.writeValue(*value);
    }

    void clear() override
    {
        for (TelemetryNodeValue* value : dense_)
            TelemetryNodeValue::dispose(value);
        for (auto& entry : named_)
            TelemetryNodeValue::dispose(entry.second);
        dense_.clear();
        named_.clear();
    }

protected:
    ~ArrayNode() override { clear(); }

private:
    std::vector<TelemetryNodeValue*> dense_;
    std::vector<std::pair<std::string, TelemetryNodeValue*>> named_;
};

// A script object, read when it is written: its class's declared members in the order of its AMF3
// traits, then its dynamic members, each through the conversion table the node was made with. The
// object is the caller's value, alive while the value is written.
class ObjectNode final : public TelemetryNode {
public:
    ObjectNode(vm::VMObject* object, player::HashTable** cell) : object_(object), cell_(cell) {}
    uint8_t marker() const override { return TelemetryNodeValue::kObject; }

    void writeBody(TelemetryAmfWriter& writer) override
    {
        vm::Toplevel* toplevel = object_->toplevel();
        vm::Traits* traits = object_->traits();
        vm::ClassClosure* objectClass = toplevel->objectClass();
        const bool plain = !traits || (objectClass && traits == objectClass->instanceTraits());
        const vm::Amf3TraitsInfo info(plain ? nullptr : traits);
        // A description is made for each object, so the traits always travel inline.
        writer.writeU29(info.sealedCount() << 4 | (info.dynamic() ? 8 : 0) | 3);
        writer.writeString(plain ? std::string() : utf8Of(toplevel->aliasOfClass(traits)));
        for (uint32_t i = 0; i < info.sealedCount(); ++i)
            writer.writeString(utf8Of(info.sealedName(i)));
        for (uint32_t i = 0; i < info.sealedCount(); ++i) {
            vm::Multiname member;
            info.sealedMember(i, member);
            writer.writeScriptValue(toplevel->getProperty(object_->toAtom(), &member, object_->vtable()), cell_);
        }
        if (!info.dynamic())
            return;
        vm::VMCore* core = writer.core();
        for (int32_t index = object_->nextNameIndex(0); index > 0; index = object_->nextNameIndex(index)) {
            const vm::Atom item = object_->nextValue(index);
            if (isFunctionValue(item))
                continue;
            std::string name = utf8Of(core->atomToString(object_->nextName(index)));
            if (name.empty())
                continue;
            writer.writeString(name);
            writer.writeScriptValue(item, cell_);
        }
        writer.writeU29(1);
    }

private:
    vm::VMObject* object_;
    player::HashTable** cell_;
};

TelemetryNodeValue* newValue(uint32_t type)
{
    auto* value = new (gc::GCHeap::systemAlloc(sizeof(TelemetryNodeValue))) TelemetryNodeValue;
    value->type = type;
    return value;
}

TelemetryNodeValue* nodeValue(TelemetryNode* node)
{
    TelemetryNodeValue* value = newValue(node->marker());
    node->addRef();
    value->payload.node = node;
    return value;
}

// The node of an object kind this stream carries, entered in the table before its contents are
// converted so that an object reached again from inside itself finds it; null for other kinds.
TelemetryNode* newNode(vm::VMCore* core, vm::VMObject* object, player::HashTable** cell)
{
    const vm::Atom atom = object->toAtom();
    if (vm::DateObject* date = vm::DateObject::fromAtom(atom)) {
        auto* node = new DateNode(date->value());
        (*cell)->insert(object, node);
        return node;
    }
    if (vm::ArrayObject* array = vm::ArrayObject::fromAtom(atom)) {
        auto* node = new ArrayNode;
        (*cell)->insert(object, node);
        node->convert(core, array, cell);
        return node;
    }
    if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(atom)) {
        vm::ByteArray& array = bytes->bytes();
        auto* node = new ByteArrayNode(std::vector<uint8_t>(array.data(), array.data() + array.length()));
        (*cell)->insert(object, node);
        return node;
    }
    auto* node = new ObjectNode(object, cell);
    (*cell)->insert(object, node);
    return node;
}

} // namespace

void TelemetryNode::release()
{
    if (--references_ == 0)
        delete this;
}

TelemetryNodeValue* TelemetryNodeValue::fromScriptValue(vm::VMCore* core, vm::Atom value, player::HashTable** cell)
{
    switch (vm::atomKind(value)) {
    case vm::kBooleanTag:
        return newValue(value == vm::kTrueAtom ? kTrue : kFalse);
    case vm::kIntegerTag: {
        const int64_t integer = vm::atomIntegerValue(value);
        if (integer >= INT32_MIN && integer <= INT32_MAX) {
            TelemetryNodeValue* converted = newValue(kInteger);
            converted->payload.integer = int32_t(integer);
            return converted;
        }
        TelemetryNodeValue* converted = newValue(kDouble);
        converted->payload.number = double(integer);
        return converted;
    }
    case vm::kDoubleTag: {
        TelemetryNodeValue* converted = newValue(kDouble);
        converted->payload.number = core->atomToNumber(value);
        return converted;
    }
    default:
        break;
    }
    if (vm::atomIsNullOrUndefined(value) || vm::atomKind(value) == vm::kNamespaceTag)
        return newValue(kNull);
    if (vm::atomKind(value) == vm::kStringTag) {
        const std::string utf8 = utf8Of(static_cast<vm::String*>(vm::atomPointer(value)));
        TelemetryNodeValue* converted = newValue(kString);
        converted->payload.string = static_cast<char*>(gc::GCHeap::systemAlloc(utf8.size() + 1));
        std::memcpy(converted->payload.string, utf8.c_str(), utf8.size() + 1);
        return converted;
    }
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    if (!isCarried(object))
        return newValue(kNull);
    void* found = nullptr;
    if ((*cell)->lookup(object, &found))
        return nodeValue(static_cast<TelemetryNode*>(found));
    return nodeValue(newNode(core, object, cell));
}

void TelemetryNodeValue::dispose(TelemetryNodeValue* value)
{
    value->~TelemetryNodeValue();
    gc::GCHeap::systemFree(value);
}

TelemetryNodeValue::~TelemetryNodeValue()
{
    if (type == kString)
        gc::GCHeap::systemFree(payload.string);
    else if (type > kString && type <= kLastMarker)
        payload.node->release();
}

player::HashTable** newConversionTable()
{
    auto** cell = static_cast<player::HashTable**>(gc::GCHeap::systemAlloc(sizeof(player::HashTable*)));
    *cell = new (gc::GCHeap::systemAlloc(sizeof(player::HashTable))) player::HashTable(kTableBuckets);
    return cell;
}

void freeConversionTable(player::HashTable** cell)
{
    (*cell)->~HashTable();
    gc::GCHeap::systemFree(*cell);
    gc::GCHeap::systemFree(cell);
}

void releaseTelemetryNodes(player::HashTable& table)
{
    table.forEach([](void* node, void*) { static_cast<TelemetryNode*>(node)->clear(); }, nullptr);
    table.forEach([](void* node, void*) { static_cast<TelemetryNode*>(node)->release(); }, nullptr);
    table.removeAll();
}

} // namespace diag
