#pragma once

#include "text/field/StyleSheetImpl.h"

namespace api {

class TextFieldObject;

// The engine's view of the script StyleSheet attached to a text field: a style is the TextFormat
// the sheet computed for the name. Any other object as the sheet names no style; the field still
// counts as styled (script edits are refused).
class ScriptStyleSheet final : public text::StyleSheetImpl {
public:
    explicit ScriptStyleSheet(TextFieldObject& field) : field_(field) {}
    bool lookup(std::string_view name, text::ECharFormat& charFormat, text::EParaFormat& paraFormat) const override;

private:
    TextFieldObject& field_;
};

} // namespace api
