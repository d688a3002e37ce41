#pragma once

#include "text/field/StyleSheetImpl.h"

namespace api {

// The engine's view of a script StyleSheet attached to a text field. While the sheet's computed
// formats are not readable from here it names no style, so HTML text keeps its own formats; the
// field still counts as styled (script edits are refused).
class ScriptStyleSheet final : public text::StyleSheetImpl {
public:
    bool lookup(std::string_view, text::ECharFormat&, text::EParaFormat&) const override { return false; }
};

} // namespace api
