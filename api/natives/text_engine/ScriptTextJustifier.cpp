#include "api/natives/text_engine/ScriptTextJustifier.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/ScriptEastAsianJustifier.h"
#include "api/natives/text_engine/ScriptSpaceJustifier.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/layout/EastAsianJustifierRules.h"
#include "fonts/layout/SpaceJustifierRules.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextScriptHost.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

ScriptTextJustifier::~ScriptTextJustifier()
{
    fonts::JustifierRules::destroy(rules_);
}

fonts::JustifierRules* ScriptTextJustifier::layoutRules(text::TextScriptHost& host)
{
    if (rules_)
        return rules_;
    fonts::EngineError error = 0;
    std::string locale;
    for (char16_t unit : locale_)
        locale += unit < 0x80 ? char(unit) : '?';
    fonts::JustifierRules* made = nullptr;
    {
        // Given back before the error is thrown: a throw does not unwind the guard.
        text::TextEngineGuard guard(host.engineGlobals().lock());
        text::TextEngineContext* context = host.engineGlobals().context(&error);
        made = context ? makeRules(context->allocator(), &error, locale.c_str()) : nullptr;
    }
    if (!made) {
        host.throwEngineError(error);
        return nullptr;
    }
    made->setLineJustification(int32_t(lineJustification_));
    rules_ = made;
    return rules_;
}

fonts::JustifierRules* ScriptTextJustifier::makeRules(fonts::EngineAllocator* allocator, uint32_t* error, const char* locale)
{
    return fonts::SpaceJustifierRules::create(allocator, error, locale);
}

fonts::JustifierRules* ScriptSpaceJustifier::makeRules(fonts::EngineAllocator* allocator, uint32_t* error, const char* locale)
{
    fonts::SpaceJustifierRules* rules = fonts::SpaceJustifierRules::create(allocator, error, locale);
    if (!rules)
        return nullptr;
    rules->setSpacing(1, fonts::toFixed11(minimum_), fonts::toFixed11(optimum_), fonts::toFixed11(maximum_));
    if (letterSpacing_)
        rules->enableLetterSpacing();
    return rules;
}

fonts::JustifierRules* ScriptEastAsianJustifier::makeRules(fonts::EngineAllocator* allocator, uint32_t* error,
                                                           const char* locale)
{
    fonts::EastAsianJustifierRules* rules = fonts::EastAsianJustifierRules::create(allocator, error, locale);
    if (!rules)
        return nullptr;
    rules->setJustificationStyle(uint8_t(style_));
    // The engine's switch keeps trailing ideographic spaces out of the composition.
    rules->setDeferIdeographicSpace(!composeTrailingSpaces_);
    return rules;
}

vm::String* ScriptTextJustifier::locale()
{
    return core()->newStringUTF16(locale_.data(), int32_t(locale_.size()));
}

void ScriptTextJustifier::setLocale(vm::String* value)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("locale"));
    if (value->length() < 2)
        toplevel()->throwArgumentError(2004);
    locale_ = ScriptText::unitsOf(value);
}

vm::String* ScriptTextJustifier::lineJustification()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::lineJustification, lineJustification_);
}

void ScriptTextJustifier::setLineJustification(vm::String* value)
{
    lineJustification_ = TextEngineWords::code(toplevel(), value, TextEngineWords::lineJustification, "lineJustification");
}

void ScriptSpaceJustifier::setMinimumSpacing(double value)
{
    if (value < 0 || value > optimum_)
        toplevel()->throwArgumentError(2004);
    minimum_ = value;
}

void ScriptSpaceJustifier::setOptimumSpacing(double value)
{
    if (value < minimum_ || value > maximum_)
        toplevel()->throwArgumentError(2004);
    optimum_ = value;
}

void ScriptSpaceJustifier::setMaximumSpacing(double value)
{
    if (value < optimum_)
        toplevel()->throwArgumentError(2004);
    maximum_ = value;
}

void ScriptSpaceJustifier::cloneSpacing(vm::VMObject* source)
{
    auto* from = static_cast<ScriptSpaceJustifier*>(source);
    minimum_ = from->minimum_;
    optimum_ = from->optimum_;
    maximum_ = from->maximum_;
}

vm::String* ScriptEastAsianJustifier::justificationStyle()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::justificationStyle, style_);
}

void ScriptEastAsianJustifier::setJustificationStyle(vm::String* value)
{
    style_ = TextEngineWords::code(toplevel(), value, TextEngineWords::justificationStyle, "justificationStyle");
}

} // namespace api
