#include "diagnostics/TelemetryScriptValues.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"
#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"
#include "gc/HeldObject.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DynamicPropertySink.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLObject.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diag {

namespace {

// Texts longer than this are cut.
constexpr size_t kMaxTextBytes = 268435454;

std::string utf8Copy(vm::String* string)
{
    if (!string)
        return {};
    vm::Utf8Buffer utf8(string);
    return std::string(utf8.c_str(), std::min(size_t(utf8.length()), kMaxTextBytes));
}

bool isFunctionAtom(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) &&
           static_cast<vm::VMObject*>(vm::atomPointer(value))->isFunction();
}

bool isScriptInstanceOf(vm::VMObject* object, int32_t classId)
{
    vm::ClassClosure* wanted = object->toplevel()->classIfCreated(classId);
    vm::Traits* traits = object->traits();
    return wanted && traits && wanted->instanceVTable() && traits->isSubtypeOf(wanted->instanceVTable()->traits());
}

// A class description made for one object: sent inline every time, never referred to.
class ScriptClassTraits final : public TelemetryTraits
{
public:
    ScriptClassTraits(std::string className, std::vector<std::string> members, bool dynamic)
        : className_(std::move(className)), members_(std::move(members)), dynamic_(dynamic)
    {
    }
    const char* className() const override { return className_.c_str(); }
    uint32_t sealedCount() const override { return uint32_t(members_.size()); }
    const char* memberName(uint32_t index) const override
    {
        return index < members_.size() ? members_[index].c_str() : nullptr;
    }
    bool dynamic() const override { return dynamic_; }
    bool transient() const override { return true; }

private:
    std::string className_;
    std::vector<std::string> members_;
    bool dynamic_;
};

// A script object's members, converted when it was; the writer remembers the record, so a second
// occurrence in the same value goes as a reference.
class ScriptObjectRecord final : public TelemetrySerializable
{
public:
    ScriptObjectRecord(std::string className, std::vector<std::string> members, bool dynamic)
        : traits_(std::move(className), std::move(members), dynamic)
    {
    }
    const TelemetryTraits* traits() const override { return &traits_; }
    void writeSealedMembers(TelemetryOutput& output) override
    {
        for (const TelemetryValue& value : sealed)
            output.writeValue(value);
    }
    const char* nextDynamicName() override
    {
        if (cursor_ >= dynamicMembers.size()) {
            cursor_ = 0;
            return nullptr;
        }
        current_ = cursor_++;
        return dynamicMembers[current_].first.c_str();
    }
    void writeDynamicValue(TelemetryOutput& output) override { output.writeValue(dynamicMembers[current_].second); }
    void releaseChildren() override
    {
        sealed.clear();
        dynamicMembers.clear();
    }

    std::vector<TelemetryValue> sealed;
    std::vector<std::pair<std::string, TelemetryValue>> dynamicMembers;

private:
    ScriptClassTraits traits_;
    size_t cursor_ = 0;
    size_t current_ = 0;
};

// The members a script dynamic property writer chooses, set on a plain Object: what it writes twice
// goes once, in the Object's own order.
class ChosenProperties final : public vm::DynamicPropertySink
{
public:
    explicit ChosenProperties(vm::Toplevel* toplevel) : toplevel_(toplevel), into_(toplevel->objectClass()->newInstance())
    {
        held_.hold(into_);
    }
    void writeDynamicProperty(vm::String* name, vm::Atom value) override
    {
        toplevel_->setPublicProperty(into_->toAtom(), name, value);
    }
    vm::VMObject* object() const { return into_; }

private:
    vm::Toplevel* toplevel_;
    vm::VMObject* into_;
    gc::HeldObject held_;
};

} // namespace

ScriptToTelemetry::ScriptToTelemetry(vm::VMCore* core, int32_t contentVersion, PlayerValueKinds* kinds)
    : core_(core), contentVersion_(contentVersion), kinds_(kinds)
{
}

ScriptToTelemetry::~ScriptToTelemetry()
{
    // Nodes refer to each other; letting go of their contents first lets every one of them go.
    for (auto& [object, value] : nodes_) {
        if (TelemetryObject* node = value.asObject())
            node->releaseChildren();
    }
}

TelemetryValue ScriptToTelemetry::convert(vm::Atom value)
{
    switch (vm::atomKind(value)) {
    case vm::kBooleanTag:
        return TelemetryValue::boolean(value == vm::kTrueAtom);
    case vm::kIntegerTag: {
        const int64_t integer = vm::atomIntegerValue(value);
        if (integer >= INT32_MIN && integer <= INT32_MAX)
            return TelemetryValue::integer(int32_t(integer));
        return TelemetryValue::number(double(integer));
    }
    case vm::kDoubleTag:
        return TelemetryValue::number(core_->atomToNumber(value));
    default:
        break;
    }
    if (vm::atomIsNullOrUndefined(value) || vm::atomKind(value) == vm::kNamespaceTag)
        return TelemetryValue::null();
    if (vm::atomKind(value) == vm::kStringTag) {
        const std::string text = utf8Copy(static_cast<vm::String*>(vm::atomPointer(value)));
        return TelemetryValue::string(text.data(), uint32_t(text.size()));
    }
    if (vm::atomKind(value) != vm::kObjectTag)
        return TelemetryValue::null();
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
    auto found = nodes_.find(object);
    if (found != nodes_.end())
        return found->second;
    return convertObject(object);
}

TelemetryValue ScriptToTelemetry::remember(vm::VMObject* object, TelemetryValue::Type type, TelemetryObject* node)
{
    TelemetryValue value = TelemetryValue::adopt(type, node);
    nodes_.emplace(object, value);
    return value;
}

TelemetryValue ScriptToTelemetry::convertObject(vm::VMObject* object)
{
    const vm::Atom atom = object->toAtom();
    if (object->isFunction() || (kinds_ && kinds_->isMovieClip(object)))
        return TelemetryValue::null();
    if (kinds_) {
        if (vm::String* document = kinds_->xmlDocumentText(object))
            return remember(object, TelemetryValue::kXml, new TelemetryXml(utf8Copy(document), true));
    }
    if (vm::XMLObject* xml = vm::XMLObject::asXML(atom))
        return remember(object, TelemetryValue::kXml, new TelemetryXml(utf8Copy(xml->toXMLString()), false));
    if (vm::DateObject* date = vm::DateObject::fromAtom(atom))
        return remember(object, TelemetryValue::kDate, new TelemetryDate(date->value()));
    if (vm::ArrayObject* array = vm::ArrayObject::fromAtom(atom)) {
        auto* node = new TelemetryArray(true);
        const TelemetryValue value = remember(object, TelemetryValue::kArray, node);
        // The dense part: the leading indices present, up to the first Function value.
        const uint32_t length = array->getLength();
        uint32_t dense = 0;
        while (dense < length && array->hasUintProperty(dense) && !isFunctionAtom(array->getUintProperty(dense)))
            ++dense;
        for (uint32_t i = 0; i < dense; ++i)
            node->dense().push_back(convert(array->getUintProperty(i)));
        for (int32_t index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
            const vm::Atom name = array->nextName(index);
            if (vm::atomKind(name) == vm::kIntegerTag && vm::atomIntegerValue(name) >= 0 &&
                uint64_t(vm::atomIntegerValue(name)) < dense)
                continue;
            const vm::Atom item = array->nextValue(index);
            std::string text = utf8Copy(core_->atomToString(name));
            if (text.empty() || isFunctionAtom(item))
                continue;
            node->associative().emplace_back(std::move(text), convert(item));
        }
        return value;
    }
    if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(atom)) {
        vm::ByteArray& array = bytes->bytes();
        auto* copy = new uint8_t[array.length()];
        std::memcpy(copy, array.data(), array.length());
        return remember(object, TelemetryValue::kByteArray, new TelemetryByteArray(copy, array.length(), true));
    }
    if (contentVersion_ > 9 && isScriptInstanceOf(object, vm::kClassDictionary)) {
        auto* node = new TelemetryDictionary(false);
        const TelemetryValue value = remember(object, TelemetryValue::kDictionary, node);
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const vm::Atom key = object->nextName(index);
            TelemetryValue convertedKey;
            if (vm::atomKind(key) == vm::kIntegerTag) {
                const std::string text = std::to_string(vm::atomIntegerValue(key));
                convertedKey = TelemetryValue::string(text.data(), uint32_t(text.size()));
            } else {
                convertedKey = convert(key);
            }
            node->set(std::move(convertedKey), convert(object->nextValue(index)));
        }
        return value;
    }
    static const std::pair<int32_t, TelemetryVector::ElementType> kVectors[] = {
        {vm::kClassVectorInt, TelemetryVector::kInt},
        {vm::kClassVectorUint, TelemetryVector::kUint},
        {vm::kClassVectorDouble, TelemetryVector::kDouble},
        {vm::kClassVectorObject, TelemetryVector::kObject},
    };
    for (const auto& [classId, elementType] : kVectors) {
        if (!isScriptInstanceOf(object, classId))
            continue;
        auto* vector = static_cast<vm::TypedVectorObject*>(object);
        auto* node = new TelemetryVector(elementType, vector->isFixed());
        // An object vector names its element class by the class's alias ("*" stands for none).
        vm::Traits* elementTraits = vector->vectorClass() ? vector->vectorClass()->elementType() : nullptr;
        if (elementType == TelemetryVector::kObject && elementTraits) {
            const std::string alias = utf8Copy(object->toplevel()->aliasOfClass(elementTraits));
            if (alias != "*")
                node->typeName() = alias;
        }
        const TelemetryValue::Type type = TelemetryValue::Type(elementType);
        const TelemetryValue value = remember(object, type, node);
        const uint32_t length = vector->getLength();
        for (uint32_t i = 0; i < length; ++i) {
            const vm::Atom item = vector->getUintProperty(i);
            switch (elementType) {
            case TelemetryVector::kInt:
                node->numbers().push_back(uint32_t(core_->atomToInt32(item)));
                break;
            case TelemetryVector::kUint:
                node->numbers().push_back(uint32_t(core_->atomToInt32(item)));
                break;
            case TelemetryVector::kDouble: {
                const double number = core_->atomToNumber(item);
                uint64_t bits;
                std::memcpy(&bits, &number, sizeof bits);
                node->numbers().push_back(bits);
                break;
            }
            case TelemetryVector::kObject:
                node->values().push_back(convert(item));
                break;
            }
        }
        return value;
    }

    // Any other object: its class's serialisable members by its alias, then its dynamic members.
    vm::Toplevel* toplevel = object->toplevel();
    vm::Traits* traits = object->traits();
    vm::ClassClosure* objectClass = toplevel->objectClass();
    const bool plain = !traits || (objectClass && traits == objectClass->instanceTraits());
    const vm::Amf3TraitsInfo info(plain ? nullptr : traits);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < info.sealedCount(); ++i)
        names.push_back(utf8Copy(info.sealedName(i)));
    auto* record = new ScriptObjectRecord(plain ? std::string() : utf8Copy(toplevel->aliasOfClass(traits)), std::move(names),
                                          info.dynamic());
    const TelemetryValue value = remember(object, TelemetryValue::kObject, record);
    for (uint32_t i = 0; i < info.sealedCount(); ++i) {
        vm::Multiname member;
        info.sealedMember(i, member);
        record->sealed.push_back(convert(toplevel->getProperty(atom, &member, object->vtable())));
    }
    if (info.dynamic()) {
        // ObjectEncoding's dynamic property writer picks the members, as it does for the encoder;
        // a writer that throws leaves what it chose before.
        std::optional<ChosenProperties> chosen;
        vm::VMObject* members = object;
        vm::ObjectEncodingClass* encoding = vm::ObjectEncodingClass::ifCreated(toplevel);
        if (vm::VMObject* writer = encoding ? encoding->get_dynamicPropertyWriter() : nullptr) {
            chosen.emplace(toplevel);
            members = chosen->object();
            vm::TryFrame frame(core_);
            frame.catchAction = vm::TryFrame::kCatchHere;
            try {
                vm::DynamicPropertySink::writeWith(toplevel, writer, object, &*chosen);
                frame.leave();
            } catch (const vm::ScriptUnwind&) {
                frame.beginCatch();
            }
        }
        for (int32_t index = members->nextNameIndex(0); index > 0; index = members->nextNameIndex(index)) {
            const vm::Atom item = members->nextValue(index);
            std::string name = utf8Copy(core_->atomToString(members->nextName(index)));
            if (name.empty() || isFunctionAtom(item))
                continue;
            record->dynamicMembers.emplace_back(std::move(name), convert(item));
        }
    }
    return value;
}

TelemetryToScript::TelemetryToScript(vm::Toplevel* toplevel)
    : toplevel_(toplevel), made_(static_cast<vm::ArrayClass*>(toplevel->classIfCreated(vm::kClassArray))->newArray())
{
}

TelemetryToScript::~TelemetryToScript() = default;

vm::Atom TelemetryToScript::convert(const TelemetryValue& value)
{
    vm::VMCore* core = toplevel_->core();
    switch (value.type()) {
    case TelemetryValue::kNull:
        return vm::kNullObjectAtom;
    case TelemetryValue::kFalse:
    case TelemetryValue::kTrue:
        return value.asBool() ? vm::kTrueAtom : vm::kFalseAtom;
    case TelemetryValue::kInteger:
        return core->intToAtom(value.asInteger());
    case TelemetryValue::kDouble:
        return core->doubleToAtom(value.asDouble());
    case TelemetryValue::kString: {
        const char* text = value.asString();
        return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)))->toAtom();
    }
    case TelemetryValue::kArray:
    case TelemetryValue::kObject:
        break;
    default:
        return vm::kUndefinedAtom;
    }
    const TelemetryObject* node = value.asObject();
    auto* made = static_cast<vm::ArrayObject*>(made_);
    if (auto found = indexOf_.find(node); found != indexOf_.end())
        return made->getUintProperty(found->second);

    if (value.type() == TelemetryValue::kArray) {
        const auto* array = static_cast<const TelemetryArray*>(node);
        vm::ArrayObject* result =
            static_cast<vm::ArrayClass*>(toplevel_->classIfCreated(vm::kClassArray))->newArray(uint32_t(array->dense().size()));
        indexOf_.emplace(node, made->getLength());
        made->setUintProperty(made->getLength(), result->toAtom());
        for (size_t i = 0; i < array->dense().size(); ++i)
            result->setUintProperty(uint32_t(i), convert(array->dense()[i]));
        for (const auto& [name, item] : array->associative()) {
            vm::String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
            toplevel_->setPublicProperty(result->toAtom(), key, convert(item));
        }
        return result->toAtom();
    }

    const auto* record = static_cast<const TelemetrySerializable*>(node);
    vm::VMObject* result = toplevel_->objectClass()->newInstance();
    indexOf_.emplace(node, made->getLength());
    made->setUintProperty(made->getLength(), result->toAtom());
    auto assign = [&](const char* name, const TelemetryValue& item) {
        if (!name || !*name)
            return;
        vm::String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
        const vm::Atom converted = convert(item);
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            toplevel_->setPublicProperty(result->toAtom(), key, converted);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
        }
    };
    // Decoded objects of the stream are generic: their sealed values by the traits' order, then the
    // dynamic members as they came.
    if (const TelemetryGenericObject* generic = record->asGenericObject()) {
        const TelemetryTraits* traits = generic->traits();
        for (uint32_t i = 0; i < traits->sealedCount() && i < generic->sealed().size(); ++i)
            assign(traits->memberName(i), generic->sealed()[i]);
        for (const auto& [name, item] : generic->dynamicMembers())
            assign(name.c_str(), item);
    }
    return result->toAtom();
}

} // namespace diag
