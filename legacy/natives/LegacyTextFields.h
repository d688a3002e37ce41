#pragma once

#include "legacy/HeldValue.h"

// The text fields of first-generation content: the engine behind each edit text node that the
// timeline or script placed, shown through the node until the node goes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace display {
class SObject;
}

namespace text {
class FieldView;
class RichEdit;
class StyleSheetImpl;
}

namespace legacy {

class LegacyNativeHost;
class ScriptObject;

class LegacyTextFields {
public:
    // The field's style-word bit for HTML text, beside the engine's own flags.
    static constexpr std::uint32_t kHtmlFlag = 0x200;

    struct Field {
        Field();
        ~Field();
        Field(const Field&) = delete;
        Field& operator=(const Field&) = delete;

        std::unique_ptr<text::RichEdit> edit;
        std::unique_ptr<text::FieldView> view;
        // The variable the field is bound to; empty: none.
        std::string variable;
        // The field showed the variable, which then existed.
        bool showsVariable = false;
        // The attached style sheet object and the engine's view of it.
        HeldScriptObject styleSheet;
        std::unique_ptr<text::StyleSheetImpl> sheetView;
        // Glyph settings: grid fitting 0 none, 1 pixel, 2 subpixel; anti-aliasing 0 normal, 1
        // advanced.
        std::int32_t gridFitType = 1;
        std::int32_t antiAliasType = 0;
        double thickness = 0;
        double sharpness = 0;
    };

    LegacyTextFields() = default;
    ~LegacyTextFields();
    LegacyTextFields(const LegacyTextFields&) = delete;
    LegacyTextFields& operator=(const LegacyTextFields&) = delete;

    // An edit text node gets its field, set up from its character's record; the one it has
    // when it has one already. Null for any other node.
    Field* create(display::SObject& node);
    Field* find(const display::SObject* node);
    // The node goes: so does its field.
    void forget(const display::SObject* node);
    // A field bound to a variable shows the variable's text; false when the field is unbound, the
    // variable is missing or its text was shown already.
    bool showVariable(LegacyNativeHost& host, display::SObject& node);
    // The text of a bound field becomes its variable's value (what the user typed).
    void storeVariable(LegacyNativeHost& host, display::SObject& node);

    template <typename Visit>
    void forEach(Visit visit)
    {
        for (auto& [node, field] : fields_)
            visit(*const_cast<display::SObject*>(node), *field);
    }

private:
    std::unordered_map<const display::SObject*, std::unique_ptr<Field>> fields_;
};

}  // namespace legacy
