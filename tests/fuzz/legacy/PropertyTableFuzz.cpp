// Random member steps on one legacy object against a std::map model: set (with read-only,
// undeletable and override flags, integer, text or object values), get, delete, setLength, watch,
// unwatch, accessors and variable bindings, under the case rule of the version the input picks,
// with a collection between steps. Both must agree after every step, and every text value read
// back is the one stored; a bound member keeps its binding through later assignments.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/HeldObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

// Runs native callbacks directly; nothing else of a player is needed.
class DirectServices final : public legacy::LegacyPlayerServices {
public:
    bool versionSevenRules() const override { return true; }
    bool versionFourRules() const override { return false; }
    double toNumber(ScriptAtom) override { return 0; }
    char* targetPath(ScriptAtom) override { return nullptr; }
    legacy::ScriptObject* clipObjectAtPath(const char*) override { return nullptr; }
    char* stringWrapperText(ScriptAtom) override { return nullptr; }
    ScriptAtom callToString(ScriptAtom) override { return ScriptAtom::undefined(); }
    bool isFunction(ScriptAtom) override { return false; }
    char* multiByteString(ScriptAtom) override { return nullptr; }
    const void* foldedKey(ScriptAtom) override { return nullptr; }
    bool canAccessObject(ScriptObject*, int) override { return true; }
    ScriptObject* registeredClass(const char*) override { return nullptr; }
    void setClassByName(ScriptObject*, const char*) override {}
    void defineXmlNodeProperties(ScriptObject*) override {}
    bool callFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom* arguments, int count, ScriptAtom& result) override
    {
        LegacyNativeCall call;
        call.player = this;
        call.function = function;
        call.thisObject = thisObject;
        call.arguments = arguments;
        call.argumentCount = count;
        function->aux().native(call);
        result = call.result;
        return true;
    }
    bool callGlobal(const char*, ScriptAtom&) override { return false; }
    bool getVariableByPath(void*, const char*, ScriptAtom&) override { return false; }
    bool construct(ScriptObject*, ScriptAtom&) override { return false; }
    int timezoneOffsetMinutes(double) override { return 0; }
    void handleScriptFault(ScriptAtom) override {}
};

// A watch callback that lets the new value through.
void passThrough(LegacyNativeCall& call)
{
    call.result = call.argumentCount > 2 ? call.arguments[2] : ScriptAtom::undefined();
}

struct Member {
    ScriptAtom value;
    std::uint16_t attributes;
    // The text of a text value.
    std::u16string text;
    // The variable the member is bound to (undefined: none).
    ScriptAtom binding;
};

const char* const kNames[] = {"a", "A", "b", "B", "ab", "aB", "x1", "X1", "0", "1", "on", "onPress"};

std::string memberName(std::uint8_t byte)
{
    if (byte % 2)
        return kNames[(byte / 2) % std::size(kNames)];
    return "n" + std::to_string(byte / 2 % 48);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int version = data[0] % 2 ? 7 : 6;
    DirectServices services;
    gc::CollectorSettings settings;
    settings.mode = gc::CollectorSettings::kNonIncremental;
    LegacyContext context(version, &services, settings);
    gc::GCEnterScope scope(&context.collector());
    gc::HeldObject heldObject;
    gc::HeldObject heldCallback;
    ScriptObject* object = context.newObject(0, data[0] % 3 == 0 ? 8 : 0);
    heldObject.hold(object);
    ScriptObject* callback = context.newObject();
    heldCallback.hold(callback);
    callback->makeNativeFunction(&passThrough, 0);
    const ScriptAtom callbackValue = LegacyContext::objectAtom(callback);
    std::map<std::string, Member> model;
    auto keyOf = [&](std::string name) {
        if (version < 7)
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };

    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::uint8_t step = data[i] % 9;
        const std::string text = memberName(data[i + 1]);
        const ScriptAtom name = context.internUtf8Name(text.c_str());
        const std::string key = keyOf(text);
        const std::uint8_t argument = data[i + 2];
        auto found = model.find(key);
        switch (step) {
        case 0:
        case 6:
        case 7: {
            const std::uint32_t flags = (argument & 1 ? ScriptSlot::kReadOnly : 0) | (argument & 2 ? ScriptSlot::kDontDelete : 0) |
                                        (argument & 4 ? std::uint32_t{ScriptObject::kOverrideReadOnly} : 0);
            const std::string digits = std::to_string(argument);
            const std::u16string text16 = step == 6 ? u"t" + std::u16string(digits.begin(), digits.end()) : std::u16string();
            const ScriptAtom value = step == 6   ? context.makeString(text16)
                                     : step == 7 ? LegacyContext::objectAtom(context.newObject())
                                                 : ScriptAtom::makeIntegerWord(argument);
            const bool refused = found != model.end() && (found->second.attributes & ScriptSlot::kReadOnly) &&
                                 !(flags & ScriptObject::kOverrideReadOnly);
            check((object->setMember(name, value, flags) == nullptr) == refused);
            if (refused)
                break;
            if (found == model.end()) {
                model[key] = Member{value, static_cast<std::uint16_t>(flags & (ScriptSlot::kReadOnly | ScriptSlot::kDontDelete)), text16};
            } else {
                found->second.value = value;
                found->second.text = text16;
            }
            break;
        }
        case 1: {
            const bool removable = found != model.end() && !(found->second.attributes & ScriptSlot::kDontDelete);
            check(object->deleteMember(name) == removable);
            if (removable)
                model.erase(found);
            break;
        }
        case 2:
            object->setLength(argument, argument % 2);
            if (argument % 2 || model.count("length")) {
                // The length is stored as a plain number.
                Member& length = model.try_emplace("length", Member{ScriptAtom::undefined(), ScriptSlot::kDontEnum | ScriptSlot::kDontDelete})
                                     .first->second;
                length.value = ScriptAtom::makeIntegerWord(argument);
                length.binding = ScriptAtom::undefined();
            }
            break;
        case 3:
            check(object->watch(name, callbackValue, ScriptAtom::undefined()));
            break;
        case 4:
            object->unwatch(name);
            break;
        case 5:
            if (found != model.end() && (found->second.attributes & ScriptSlot::kReadOnly))
                break;
            check(object->addProperty(name, callbackValue, argument % 2 ? ScriptAtom::null() : callbackValue));
            model.try_emplace(key, Member{ScriptAtom::undefined(), 0});
            break;
        default:
            if (found == model.end())
                break;
            if (ScriptSlot* slot = object->findSlot(name)) {
                found->second.binding = argument % 3 == 0 ? ScriptAtom::undefined() : context.internUtf8Name(memberName(argument).c_str());
                object->setSlotBindingName(*slot, found->second.binding);
            }
            break;
        }
        context.collector().collect();
        for (const auto& [modelKey, member] : model) {
            const ScriptSlot* slot = object->findSlot(context.internUtf8Name(modelKey.c_str()));
            check(slot && slot->value.resolved() == member.value && slot->value.bindingName() == member.binding);
            if (member.value.kind() == ScriptAtom::kString)
                check(LegacyContext::asText(member.value)->units() == member.text);
            if (member.value.kind() == ScriptAtom::kObject)
                check(LegacyContext::asObject(member.value)->kind() == ScriptObject::kPlain);
        }
        std::size_t live = 0;
        for (const ScriptSlot& slot : object->slots())
            live += slot.inUse();
        check(live == model.size());
        check(object->findSlot(context.internUtf8Name("absent")) == nullptr);
    }
    return 0;
}
