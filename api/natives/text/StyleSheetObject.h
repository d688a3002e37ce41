#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <string_view>

namespace api {

class TextFormatObject;

// The native half of a script StyleSheet: the table of computed TextFormats that text fields
// consult, the parsers of style-sheet text, font-family lists and colours, and the re-formatting
// of the fields that use the sheet.
class StyleSheetObject : public EventDispatcherObject {
public:
    StyleSheetObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StyleSheetObject() override;

    vm::Atom styles();
    // ArgumentError 2005 for anything but an object.
    void setStyles(vm::Atom value);
    // Every text field on the player's display lists that uses this sheet takes its HTML text again.
    void update();
    vm::Atom parseCSSInternal(vm::String* css);
    vm::String* parseCSSFontFamily(vm::String* value);
    uint32_t parseColor(vm::String* value);

    // The TextFormat stored under the name (ASCII case ignored), or null. Script errors on the way
    // are reported as uncaught and give null: they never reach the text engine.
    TextFormatObject* lookupStyle(std::string_view name);

private:
    vm::VMObject* styles_ = nullptr;
};

} // namespace api
