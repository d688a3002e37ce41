#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace api {

// The class object of TextRenderer: the advanced anti-aliasing settings of the movie whose code
// runs in this class's toplevel, all as static properties.
class TextRendererClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 142;
    // The override's values: the fields decide, on, off.
    static constexpr int32_t kOverrideDefault = 999;
    static constexpr int32_t kOverrideOn = 1;
    static constexpr int32_t kOverrideOff = 0;

    // One entry of an advanced anti-aliasing table.
    struct CutoffSettings {
        double fontSize;
        double insideCutoff;
        double outsideCutoff;
    };
    // A table's key: font name, style (0 regular, 1 bold, 2 italic, 3 both), for light text.
    using TableKey = std::tuple<std::string, int32_t, bool>;

    explicit TextRendererClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    vm::String* antiAliasType();
    // "on" and "default"; any other text stores off. TypeError 2007 ("antialiasType") for null.
    void setAntiAliasType(vm::String* value);
    int32_t maxLevel() const { return maxLevel_; }
    // Only 3, 4 and 7 are taken; a change redraws every display list.
    void setMaxLevel(int32_t level);
    vm::String* displayMode();
    void setDisplayMode(vm::String*) {}
    // TypeError 2005 ("4", "CSMSettings") for an element that is no CSMSettings.
    void setAdvancedAntiAliasingTable(vm::String* fontName, vm::String* fontStyle, vm::String* colorType,
                                      vm::VMObject* table);

    int32_t antiAliasOverride() const { return antiAliasOverride_; }
    const std::map<TableKey, std::vector<CutoffSettings>>& tables() const { return tables_; }

private:
    void redrawAll();

    int32_t antiAliasOverride_ = kOverrideDefault;
    int32_t maxLevel_ = 7;
    std::map<TableKey, std::vector<CutoffSettings>> tables_;
};

} // namespace api
