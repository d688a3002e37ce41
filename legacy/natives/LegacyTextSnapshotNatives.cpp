// Text snapshots of first-generation content (class 1067): the static text of one clip, which the
// snapshot finds again by its path for every call.
#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/StaticText.h"
#include "display/TextSnapshot.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <string>
#include <vector>

namespace legacy {

namespace {

// The collector may release the object after the display tree is gone: the snapshot leaves the
// static text objects' selections alone then, as it does while the player shuts down.
void releaseSnapshot(void* snapshot)
{
    delete static_cast<display::TextSnapshot*>(snapshot);
}

display::TextSnapshot* snapshotOf(const ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kTextSnapshot)
        return nullptr;
    return static_cast<display::TextSnapshot*>(object->aux().nativeData);
}

ScriptAtom unitsText(LegacyNativeHost& host, const std::u16string& units)
{
    return host.string(StringRep16::toUtf8(units).c_str());
}

ScriptAtom runRecords(LegacyNativeHost& host, const std::vector<display::GlyphRunInfo>& glyphs)
{
    ScriptObject* runs = host.newArray();
    for (const display::GlyphRunInfo& glyph : glyphs) {
        ScriptObject* info = host.newPlainObject();
        info->setMemberByName("font", host.string(glyph.font.c_str()));
        info->setMemberByName("color", host.number(glyph.color));
        info->setMemberByName("indexInRun", host.number(glyph.indexInRun));
        info->setMemberByName("height", host.number(glyph.height));
        static const char* const kMatrix[6] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d", "matrix_tx", "matrix_ty"};
        for (int i = 0; i < 6; ++i)
            info->setMemberByName(kMatrix[i], host.number(glyph.matrix[i]));
        info->setMemberByName("selected", host.number(glyph.selected));
        for (int i = 0; glyph.hasCorners && i < 8; ++i) {
            char key[] = "corner0x";
            key[6] = static_cast<char>('0' + i / 2);
            key[7] = i % 2 ? 'y' : 'x';
            info->setMemberByName(key, host.number(glyph.corners[i]));
        }
        runs->push(LegacyContext::objectAtom(info));
    }
    return LegacyContext::objectAtom(runs);
}

}  // namespace

void LegacyTextSnapshot::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    const int count = call.argumentCount;
    if (call.word == 0) {
        if (!call.construct || count < 1 || !self->isPlainObject())
            return;
        display::SObject* clip = displayObjectFromValue(host, call.arguments[0]);
        display::DisplayList* list = host.displayHost().stageList();
        std::unique_ptr<display::TextSnapshot> snapshot = clip && list ? display::TextSnapshot::create(*clip, false, list->root()) : nullptr;
        if (!snapshot || !self->isPlainObject())
            return;
        self->setKind(ScriptObject::kTextSnapshot);
        self->setNativeData(snapshot.release(), &releaseSnapshot);
        return;
    }
    if (!snapshotOf(self))
        return;
    const auto integer = [&](int index) { return host.toInteger(call.arguments[index]); };
    const auto flag = [&](int index, bool otherwise) { return index < count ? host.toBooleanValue(call.arguments[index]) : otherwise; };
    // The arguments are converted before the snapshot is looked up again: a conversion can run script.
    const auto snapshot = [&] { return snapshotOf(self); };
    switch (call.word) {
    case 1:
        if (count == 0)
            call.result = host.number(snapshot()->charCount());
        return;
    case 2:
        if (count == 3) {
            const int32_t start = integer(0), end = integer(1);
            const bool on = flag(2, false);
            if (display::TextSnapshot* record = snapshot())
                record->setSelected(start, end - 1, on);
        }
        return;
    case 3:
        if (count == 2) {
            const int32_t start = integer(0), end = integer(1);
            if (display::TextSnapshot* record = snapshot())
                call.result = ScriptAtom::makeBool(record->getSelected(start, end - 1));
        }
        return;
    case 4:
        if (count == 2 || count == 3) {
            const int32_t start = integer(0), end = integer(1);
            const bool lineEndings = flag(2, false);
            if (display::TextSnapshot* record = snapshot())
                call.result = unitsText(host, record->getText(start, end - 1, lineEndings));
        }
        return;
    case 5:
        if (count <= 1) {
            const bool lineEndings = flag(0, false);
            if (display::TextSnapshot* record = snapshot())
                call.result = unitsText(host, record->getSelectedText(lineEndings));
        }
        return;
    case 6:
        if (count == 2 || count == 3) {
            const double x = host.toNumber(call.arguments[0], false), y = host.toNumber(call.arguments[1], false);
            const double distance = count == 3 ? host.toNumber(call.arguments[2], false) : 0;
            if (display::TextSnapshot* record = snapshot())
                call.result = host.number(record->hitTestTextNearPos(x, y, distance));
        }
        return;
    case 7:
        if (count == 3) {
            const int32_t start = integer(0);
            const std::u16string wanted = StringRep16::fromUtf8(host.toText(call.arguments[1]));
            const bool caseSensitive = flag(2, false);
            if (display::TextSnapshot* record = snapshot())
                call.result = host.number(record->findText(start, wanted, caseSensitive));
        }
        return;
    case 8:
        if (count == 1) {
            const auto rgb = static_cast<uint32_t>(integer(0));
            if (display::TextSnapshot* record = snapshot())
                record->setSelectColor(0xFF000000u | (rgb & 0xFFFFFF));
        }
        return;
    case 9:
        if (count == 2) {
            const int32_t start = integer(0), end = integer(1);
            std::vector<display::GlyphRunInfo> glyphs;
            display::TextSnapshot* record = snapshot();
            if (record)
                call.result = record->getTextRunInfo(start, end - 1, glyphs) ? runRecords(host, glyphs) : ScriptAtom::null();
        }
        return;
    default:
        return;
    }
}

}  // namespace legacy
