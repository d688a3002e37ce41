// The Stage of first-generation content (class 666): scale mode, alignment, size, the menu flag,
// the display state and the full-screen source rectangle and size.
#include "display/DisplayList.h"
#include "display/Geometry.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <string>

namespace legacy {

namespace {

constexpr int32_t kAlignMask = display::DisplayList::AlignLeft | display::DisplayList::AlignRight | display::DisplayList::AlignTop |
                               display::DisplayList::AlignBottom;
// Reason of a layout after script changed the scale mode or the alignment.
constexpr int32_t kScriptLayoutReason = 2;

struct AlignLetter {
    char letter;
    int32_t bit;
};
const AlignLetter kAlignLetters[] = {{'L', display::DisplayList::AlignLeft},
                                     {'T', display::DisplayList::AlignTop},
                                     {'R', display::DisplayList::AlignRight},
                                     {'B', display::DisplayList::AlignBottom}};

const char* const kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};

bool equalsIgnoringAsciiCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return i == a.size() && !b[i];
}

bool changesStage(int32_t method)
{
    switch (method) {
    case 2: case 4: case 6: case 8: case 10: case 12: case 101: case 103: case 105: case 107:
        return true;
    default:
        return false;
    }
}

int32_t scaleModeOf(const std::string& name)
{
    for (int32_t mode = 1; mode < 4; ++mode) {
        if (equalsIgnoringAsciiCase(name, kScaleModeNames[mode]))
            return mode;
    }
    return 0;
}

void setDisplayState(LegacyNativeHost& host, LegacyDisplayHost& stage, display::DisplayList& list, const LegacyNativeCall& call)
{
    if (call.argumentCount < 1)
        return;
    const std::string state = host.toText(call.arguments[0]);
    if (!stage.hasStageView(list))
        return;
    if (equalsIgnoringAsciiCase(state, "fullScreen")) {
        if (stage.fullScreenPermitted())
            stage.setViewFullScreen(list, true);
    } else if (equalsIgnoringAsciiCase(state, "normal")) {
        stage.setViewFullScreen(list, false);
    }
}

void setFullScreenSourceRect(LegacyNativeHost& host, LegacyDisplayHost& stage, display::DisplayList& list, const LegacyNativeCall& call)
{
    if (call.argumentCount < 1 || stage.isViewFullScreen(list))
        return;
    display::SRECT rect;
    host.readRectXYWH(call.arguments[0], rect);
    if (rect.xmax < rect.xmin || rect.ymax < rect.ymin)
        rect.setEmpty();
    stage.setFullScreenSourceRect(rect);
}

ScriptAtom fullScreenSourceRect(LegacyNativeHost& host, LegacyDisplayHost& stage)
{
    const display::SRECT rect = stage.fullScreenSourceRect();
    if (rect.isEmpty())
        return ScriptAtom::null();
    ScriptObject* object = host.newPlainObject();
    object->setMemberByName("xMin", host.number(rect.xmin));
    object->setMemberByName("xMax", host.number(rect.xmax));
    object->setMemberByName("yMin", host.number(rect.ymin));
    object->setMemberByName("yMax", host.number(rect.ymax));
    return LegacyContext::objectAtom(object);
}

// Method 102 is the height, 104 the width, as the view's orientation mode places them.
ScriptAtom fullScreenSide(LegacyNativeHost& host, LegacyDisplayHost& stage, const display::DisplayList& list, bool height)
{
    int32_t w = 0, h = 0, mode = -1;
    if (!stage.screenSize(list, w, h, mode))
        return ScriptAtom::undefined();
    switch (mode) {
    case 0:
        return host.number(height ? h : w);
    case 1:
        return host.number(height ? std::max(w, h) : std::min(w, h));
    case 2:
        return host.number(height ? std::min(w, h) : std::max(w, h));
    default:
        return ScriptAtom::undefined();
    }
}

}  // namespace

void LegacyStage::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    LegacyDisplayHost& stage = host.displayHost();
    if (changesStage(call.word) && !host.callerMayAccessRoot())
        return;
    display::DisplayList* list = stage.stageList();
    if (!list)
        return;
    const ScriptAtom* first = call.argumentCount > 0 ? call.arguments : nullptr;
    switch (call.word) {
    case 1: {
        const int32_t mode = list->stageScaleMode();
        call.result = host.string(mode < 4 ? kScaleModeNames[mode] : "");
        return;
    }
    case 2: {
        if (!first)
            return;
        const int32_t mode = scaleModeOf(host.toText(*first));
        if ((list = stage.stageList()) && list->stageScaleMode() != mode) {
            list->scaleMode = (list->scaleMode & ~display::DisplayList::scaleModeMask) | mode;
            stage.recalcStageLayout(*list, kScriptLayoutReason);
        }
        return;
    }
    case 3: {
        std::string letters;
        for (const AlignLetter& entry : kAlignLetters) {
            if (list->scaleMode & entry.bit)
                letters += entry.letter;
        }
        call.result = host.string(letters.c_str());
        return;
    }
    case 4: {
        if (!first)
            return;
        int32_t bits = 0;
        for (const char c : host.toText(*first)) {
            const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            for (const AlignLetter& entry : kAlignLetters) {
                if (upper == entry.letter)
                    bits |= entry.bit;
            }
        }
        if ((list = stage.stageList()) && (list->scaleMode & kAlignMask) != bits) {
            list->scaleMode = (list->scaleMode & ~kAlignMask) | bits;
            stage.recalcStageLayout(*list, kScriptLayoutReason);
        }
        return;
    }
    case 5:
        call.result = host.number(list->viewWidth);
        return;
    case 7:
        call.result = host.number(list->viewHeight);
        return;
    case 9:
        call.result = ScriptAtom::makeBool(list->showMenu != 0);
        return;
    case 10: {
        if (!first)
            return;
        const bool show = host.toBooleanValue(*first);
        if ((list = stage.stageList()) && (list->showMenu != 0) != show) {
            list->showMenu = show;
            stage.hostCommand("ZQCommand:showmenu", show ? "true" : "false");
        }
        return;
    }
    case 11:
        if (stage.hasStageView(*list))
            call.result = host.string(stage.isViewFullScreen(*list) ? "fullScreen" : "normal");
        return;
    case 12:
        setDisplayState(host, stage, *list, call);
        return;
    case 100:
        call.result = fullScreenSourceRect(host, stage);
        return;
    case 101:
        setFullScreenSourceRect(host, stage, *list, call);
        return;
    case 102:
    case 104:
        call.result = fullScreenSide(host, stage, *list, call.word == 102);
        return;
    case 106:
        call.result = ScriptAtom::makeBool(stage.platformCapability());
        return;
    default:
        return;
    }
}

}  // namespace legacy
