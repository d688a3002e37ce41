#include "api/natives/text/StyleSheetObject.h"

#include "api/natives/text/StyleSheetClass.h"
#include "api/natives/text/TextFieldObject.h"
#include "api/natives/text/TextFormatClass.h"
#include "api/natives/text/TextFormatObject.h"

#include "display/DisplayList.h"
#include "display/DisplayListManager.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/style/StyleSheetText.h"

#include "gc/GC.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <string>
#include <vector>

namespace api {

namespace {

// The pinned id of TextField in the player API block.
constexpr int32_t textFieldClassId = 498;

vm::VMObject* newPlainObject(vm::Toplevel* toplevel)
{
    vm::Atom receiver = toplevel->objectClass()->toAtom();
    return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->objectClass()->construct(0, &receiver)));
}

vm::String* utf8String(vm::VMCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

vm::String* internUtf8(vm::VMCore* core, const std::string& text)
{
    return core->internString(utf8String(core, text));
}

// Children's subtrees first, then the object itself, without recursing: scripts nest objects deeper than
// the stack.
template <typename Visit>
void walkSubtreeFirst(display::SObject* root, Visit& visit)
{
    auto deepestFirst = [](display::SObject* node) {
        while (node->firstChild)
            node = node->firstChild;
        return node;
    };
    for (display::SObject* node = deepestFirst(root);; node = node->nextSibling ? deepestFirst(node->nextSibling) : node->parent) {
        visit(node);
        if (node == root)
            return;
    }
}

} // namespace

StyleSheetObject::StyleSheetObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

StyleSheetObject::~StyleSheetObject()
{
    gc::RCObject::clearSlot(&styles_);
}

vm::Atom StyleSheetObject::styles()
{
    return styles_ ? styles_->toAtom() : vm::kNullObjectAtom;
}

void StyleSheetObject::setStyles(vm::Atom value)
{
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        toplevel()->throwError(vm::kClassArgumentError, 2005, core()->internConstantString("0"),
                               core()->internConstantString("Object"));
    gc::GC::writeBarrierRC(collector(), this, &styles_, static_cast<vm::VMObject*>(vm::atomPointer(value)));
}

void StyleSheetObject::update()
{
    auto* qvm = static_cast<player::PlayerQvmCore*>(core());
    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel());
    vm::Traits* fieldType = playerToplevel->playerClass(textFieldClassId)->instanceTraits();
    // Collected first: re-formatting may run script that changes the tree.
    std::vector<TextFieldObject*> fields;
    auto collect = [&](display::SObject* object) {
        DisplayObject* candidate = DisplayObject::of(object);
        if (candidate && playerToplevel->atomIsType(candidate->toAtom(), fieldType) &&
            static_cast<TextFieldObject*>(candidate)->styleSheetObject() == this)
            fields.push_back(static_cast<TextFieldObject*>(candidate));
    };
    display::DisplayListIterator lists(qvm->player().movieContent().tree().lists(), false);
    while (display::DisplayList* list = lists.next()) {
        if (list->root())
            walkSubtreeFirst(list->root(), collect);
    }
    for (TextFieldObject* field : fields)
        field->reapplyStyleSheet();
}

vm::Atom StyleSheetObject::parseCSSInternal(vm::String* css)
{
    if (!css)
        return vm::kNullObjectAtom;
    vm::Utf8Buffer utf8(css);
    const auto styles = text::parseStyleSheetText(std::string_view(utf8.c_str(), size_t(utf8.length())));
    if (!styles)
        return vm::kNullObjectAtom;
    vm::VMObject* result = newPlainObject(toplevel());
    for (const text::CssStyle& style : *styles) {
        vm::VMObject* entry = newPlainObject(toplevel());
        for (const auto& [name, value] : style.properties)
            toplevel()->setPublicProperty(entry->toAtom(), internUtf8(core(), name), utf8String(core(), value)->toAtom());
        toplevel()->setPublicProperty(result->toAtom(), internUtf8(core(), style.name), entry->toAtom());
    }
    return result->toAtom();
}

vm::String* StyleSheetObject::parseCSSFontFamily(vm::String* value)
{
    if (!value)
        return nullptr;
    vm::Utf8Buffer utf8(value);
    const auto names = text::parseCssFontFamily(std::string_view(utf8.c_str(), size_t(utf8.length())));
    return names ? utf8String(core(), *names) : nullptr;
}

uint32_t StyleSheetObject::parseColor(vm::String* value)
{
    if (!value)
        return 0;
    vm::Utf8Buffer utf8(value);
    return text::parseCssColor(std::string_view(utf8.c_str(), size_t(utf8.length())));
}

TextFormatObject* StyleSheetObject::lookupStyle(std::string_view name)
{
    if (!styles_)
        return nullptr;
    std::string lower(name);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    auto* qvm = static_cast<player::PlayerQvmCore*>(core());
    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel());
    TextFormatObject* found = nullptr;
    vm::TryFrame frame(qvm);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom value = toplevel()->getPublicProperty(styles_->toAtom(), internUtf8(core(), lower));
        if (!vm::atomIsNullOrUndefined(value)) {
            vm::Traits* formatType = playerToplevel->playerClass(TextFormatClass::kClassId)->instanceTraits();
            if (!playerToplevel->atomIsType(value, formatType))
                toplevel()->throwError(vm::kClassArgumentError, 2005, core()->internConstantString("0"),
                                       core()->internConstantString("TextFormat"));
            found = static_cast<TextFormatObject*>(vm::atomPointer(value));
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        qvm->reportUncaughtError(qvm->currentException, playerToplevel);
        found = nullptr;
    }
    return found;
}

} // namespace api
