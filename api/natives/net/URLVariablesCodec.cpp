#include "api/natives/net/URLVariablesCodec.h"

#include "api/natives/net/NetText.h"
#include "api/natives/system/SkellanUtilScript.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <string>

namespace api {

namespace {

constexpr int32_t kNotAQueryString = 2101;

vm::String* unescapeComponent(vm::VMCore* core, std::string text)
{
    std::replace(text.begin(), text.end(), '+', ' ');
    return NetText::stringOf(core, SkellanUtilScript::unescapeBytes(text));
}

std::string escapedText(vm::VMCore* core, vm::Atom value)
{
    return SkellanUtilScript::escapeBytes(NetText::utf8Of(core->atomToString(value)));
}

} // namespace

void URLVariablesCodec::decode(vm::VMObject* variables, vm::String* source)
{
    vm::Toplevel* toplevel = variables->toplevel();
    vm::VMCore* core = variables->core();
    if (!source)
        toplevel->throwTypeError(1009);
    const std::string text = NetText::utf8Of(source);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals == std::string::npos)
            toplevel->throwError(vm::kClassError, kNotAQueryString);
        vm::String* name = unescapeComponent(core, piece.substr(0, equals));
        const vm::Atom value = unescapeComponent(core, piece.substr(equals + 1))->toAtom();
        const vm::Atom current = toplevel->getPublicProperty(variables->toAtom(), name);
        if (vm::atomIsNullOrUndefined(current)) {
            toplevel->setPublicProperty(variables->toAtom(), name, value);
        } else {
            vm::ArrayObject* list = vm::ArrayObject::fromAtom(current);
            if (!list) {
                list = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArrayFromValues(&current, 1);
                toplevel->setPublicProperty(variables->toAtom(), name, list->toAtom());
            }
            list->push(&value, 1);
        }
        if (end == text.size())
            return;
        start = end + 1;
    }
}

vm::String* URLVariablesCodec::encode(vm::VMObject* variables)
{
    vm::VMCore* core = variables->core();
    std::string out;
    bool first = true;
    for (int32_t index = variables->nextNameIndex(0); index > 0; index = variables->nextNameIndex(index)) {
        const std::string name = escapedText(core, variables->nextName(index));
        const vm::Atom value = variables->nextValue(index);
        auto pair = [&](vm::Atom element) {
            if (!first)
                out += '&';
            first = false;
            out += name;
            out += '=';
            out += escapedText(core, element);
        };
        if (vm::ArrayObject* list = vm::ArrayObject::fromAtom(value)) {
            for (uint32_t i = 0; i < list->getLength(); ++i)
                pair(list->getUintProperty(i));
        } else {
            pair(value);
        }
    }
    return NetText::stringOf(core, out);
}

} // namespace api
