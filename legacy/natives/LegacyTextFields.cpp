#include "legacy/natives/LegacyTextFields.h"

#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "text/field/EditTextRecord.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"
#include "text/field/StyleSheetImpl.h"
#include "text/field/Utf16Text.h"
#include "text/natives/TextEngineGlobals.h"

#include <utility>

namespace legacy {

LegacyTextFields::Field::Field() = default;
LegacyTextFields::Field::~Field() = default;

// Nodes are forgotten as they go, before the player's legacy side does.
LegacyTextFields::~LegacyTextFields() = default;

LegacyTextFields::Field* LegacyTextFields::create(display::SObject& node)
{
    if (node.kind != display::SCharacter::EditText || !node.character)
        return nullptr;
    if (Field* known = find(&node))
        return known;
    auto field = std::make_unique<Field>();
    display::ScriptPlayer* movie = node.character->movie;
    field->edit = std::make_unique<text::RichEdit>(movie ? movie->version() : 10);
    bool html = false;
    text::readEditTextRecord(*field->edit, *node.character, &field->variable, &html);
    field->edit->setFlag(kHtmlFlag, html);
    display::SObject* shown = &node;
    text::RichEdit* edit = field->edit.get();
    field->view = std::make_unique<text::FieldView>(*edit, movie, &text::TextEngineGlobals::shared(), [shown, edit] {
        display::DisplayList* list = shown->displayList();
        return (list && list->legacyFocusObject == shown) || edit->alwaysShowSelection();
    });
    Field* settings = field.get();
    field->view->setGlyphSettings(
        [settings] { return text::FieldView::GlyphSettings{settings->antiAliasType == 1, settings->gridFitType}; });
    node.makeAuxOwn().editText = field->view.get();
    node.modified(display::SObject::Changed);
    return fields_.emplace(&node, std::move(field)).first->second.get();
}

LegacyTextFields::Field* LegacyTextFields::find(const display::SObject* node)
{
    auto found = fields_.find(node);
    return found == fields_.end() ? nullptr : found->second.get();
}

bool LegacyTextFields::showVariable(LegacyNativeHost& host, display::SObject& node)
{
    Field* field = find(&node);
    if (!field || !field->edit || field->variable.empty())
        return false;
    const std::string name = field->variable;
    std::string value;
    const bool found = host.variableText(&node, name, value);
    // Reading the variable may have run script that removed the field.
    field = find(&node);
    if (!field)
        return false;
    // A variable that went after the field showed it empties the field; one never seen leaves the
    // field's own text.
    if (!std::exchange(field->showsVariable, found) && !found)
        return false;
    if (!field->edit->setText(value, field->edit->flags() & kHtmlFlag))
        return false;
    node.modified(display::SObject::Changed);
    return true;
}

void LegacyTextFields::storeVariable(LegacyNativeHost& host, display::SObject& node)
{
    Field* field = find(&node);
    if (!field || !field->edit || field->variable.empty())
        return;
    const std::string text =
        field->edit->flags() & kHtmlFlag ? field->edit->htmlText() : text::Utf16Text::toUtf8(field->edit->text());
    host.setVariableText(&node, field->variable, text);
}

void LegacyTextFields::forget(const display::SObject* node)
{
    auto found = fields_.find(node);
    if (found == fields_.end())
        return;
    auto* shown = const_cast<display::SObject*>(node);
    if (shown->aux().editText == found->second->view.get())
        shown->makeAuxOwn().editText = nullptr;
    found->second->edit->setStyleSheet(nullptr);
    fields_.erase(found);
}

}  // namespace legacy
