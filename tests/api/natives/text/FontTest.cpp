#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "platform/host/testing/PrivateFonts.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The movie holds, after its header, a second-form font's data: two glyph offsets, the code
// table's offset and the wide codes of "A" and "C". Its header promises more, so that the movie
// waits for the rest and reads no tags.
constexpr int32_t kFontDataAt = 13;
const std::vector<uint8_t> kMovie = {'F', 'W', 'S', 10, 0xff, 0, 0, 0, 0x00, 0, 24, 1, 0,
                                     4, 0, 4, 0, 6, 0, 'A', 0, 'C', 0};

class FontTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        // Enumeration lists the device's families; the system's fontconfig setup leaks as it loads.
        platform::host::testing::usePrivateFonts();
        SystemNativesTest::SetUp();
        enterMovieCode();
        movie.pushData(kMovie.data(), int32_t(kMovie.size()), true);
        symbol.tagCode = 48;
        symbol.font = std::make_unique<display::SCharacter::FontFields>();
        symbol.font->flags = 0x80 | 0x04 | 0x01;
        symbol.font->glyphCount = 2;
        symbol.font->name = "Code";
        symbol.data = {kFontDataAt, int32_t(kMovie.size()) - kFontDataAt};
    }

    vm::ClassClosure* fontClass() { return toplevel->playerClass(Block::ClassId::Font); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom call(vm::Atom receiver, const char* name, std::vector<vm::Atom> arguments)
    {
        arguments.insert(arguments.begin(), receiver);
        return toplevel->callValue(get(receiver, name), int32_t(arguments.size()) - 1, arguments.data());
    }
    static vm::Atom at(vm::Atom list, uint32_t index) { return static_cast<vm::VMObject*>(vm::atomPointer(list))->getUintProperty(index); }
    vm::Atom hasGlyphs(vm::Atom font, const char* units) { return call(font, "hasGlyphs", {text(units)->toAtom()}); }

    display::SCharacter symbol {&movie, 9, display::SCharacter::Font};
};

TEST_F(FontTest, AFontOfALinkedClassReadsItsSymbol)
{
    const vm::Atom plain = construct(Block::ClassId::Font, {});
    EXPECT_TRUE(vm::atomIsNull(get(plain, "fontName"))) << "no symbol, no name";
    EXPECT_EQ(hasGlyphs(plain, ""), vm::kFalseAtom);

    toplevel->linkSymbolClass(&movie, &symbol, fontClass());
    const vm::Atom font = construct(Block::ClassId::Font, {});
    EXPECT_EQ(textOf(get(font, "fontName")), "Code");
    EXPECT_EQ(textOf(get(font, "fontStyle")), "bold");
    EXPECT_EQ(textOf(get(font, "fontType")), "embedded");
    const struct {
        const char* text;
        vm::Atom answer;
    } glyphs[] = {{"AC", vm::kTrueAtom}, {"CA", vm::kTrueAtom}, {"AB", vm::kFalseAtom}, {"", vm::kTrueAtom}};
    for (const auto& row : glyphs)
        EXPECT_EQ(hasGlyphs(font, row.text), row.answer) << row.text;
    EXPECT_NE(errorOf([&] { call(font, "hasGlyphs", {vm::kNullObjectAtom}); }).find("#2007"), std::string::npos);
}

TEST_F(FontTest, RegisteredFontsAreEnumeratedOncePerNameWithTheDevicesFamilies)
{
    const vm::Atom type = fontClass()->toAtom();
    const vm::Atom unlinked = toplevel->playerClass(Block::ClassId::TextSnapshot)->toAtom();
    EXPECT_NE(errorOf([&] { call(type, "registerFont", {unlinked}); }).find("#1508"), std::string::npos);
    EXPECT_NE(errorOf([&] { call(type, "registerFont", {vm::kNullObjectAtom}); }).find("#2007"), std::string::npos);

    toplevel->linkSymbolClass(&movie, &symbol, fontClass());
    call(type, "registerFont", {type});
    call(type, "registerFont", {type});
    const vm::Atom embedded = call(type, "enumerateFonts", {});
    ASSERT_EQ(core->atomToNumber(get(embedded, "length")), 1) << "the second registration replaced the first";
    const vm::Atom registered = at(embedded, 0);
    EXPECT_EQ(textOf(get(registered, "fontName")), "Code");
    EXPECT_EQ(hasGlyphs(registered, "C"), vm::kTrueAtom);

    const vm::Atom all = call(type, "enumerateFonts", {vm::kTrueAtom});
    const int32_t count = int32_t(core->atomToNumber(get(all, "length")));
    int32_t devices = 0;
    for (int32_t i = 0; i < count; ++i)
        devices += textOf(get(at(all, uint32_t(i)), "fontType")) == "device";
    EXPECT_EQ(devices, count - 1) << "the device's families join the registered font";
}

} // namespace
} // namespace api::testing
