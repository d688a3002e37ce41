// The HTML view classes of a device without an HTML engine: an empty sprite that loads nothing and
// answers fixed values, and the support records, which work fully.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class HtmlClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    double number(vm::Atom value) { return core->atomToNumber(value); }
};

TEST_F(HtmlClassesTest, ALoaderIsAnEmptySpriteThatLoadsAndKeepsNothing)
{
    EXPECT_EQ(readStatic(Block::ClassId::HTMLLoader, "isSupported"), vm::kFalseAtom);
    EXPECT_EQ(number(readStatic(Block::ClassId::HTMLLoader, "swfCapability")), 3221);
    EXPECT_EQ(number(readStatic(Block::ClassId::HTMLLoader, "pdfCapability")), 3201);
    EXPECT_EQ(number(readStatic(Block::ClassId::HTMLSWFCapability, "ERROR_INSTALLED_PLAYER_TOO_OLD")), 3222);
    EXPECT_EQ(number(readStatic(Block::ClassId::HTMLPDFCapability, "ERROR_CANNOT_LOAD_READER")), 3204);

    const vm::Atom loader = construct(Block::ClassId::HTMLLoader, {});
    EXPECT_EQ(toplevel->instanceOf(loader, toplevel->playerClass(Block::ClassId::Sprite)->toAtom()), vm::kTrueAtom);
    EXPECT_EQ(number(get(loader, "numChildren")), 0);
    std::vector<std::string> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t argc, vm::Atom* argv) {
        if (argc >= 1)
            heard.push_back(textOf(get(argv[1], "type")));
    });
    for (const char* type : {"complete", "locationChange", "locationChanging", "htmlDOMInitialize", "htmlRender", "ioError", "scroll"})
        invoke(loader, "addEventListener", {str(type), listener->toAtom()});
    const vm::Atom request = construct(Block::ClassId::URLRequest, {str("http://example.test/")});
    for (auto [method, argument] : {std::pair {"load", request}, {"loadString", str("<p>hi</p>")}}) {
        EXPECT_EQ(errorOf([&] { invoke(loader, method, {argument}); }), "") << method;
    }
    for (const char* method : {"reload", "cancelLoad", "historyBack", "historyForward"})
        EXPECT_EQ(errorOf([&] { invoke(loader, method, {}); }), "") << method;
    EXPECT_TRUE(heard.empty());

    for (const char* name : {"width", "height", "scrollH", "scrollV", "idleTimeout"}) {
        set(loader, name, core->doubleToAtom(300));
        EXPECT_EQ(number(get(loader, name)), 0) << name;
    }
    for (const char* name : {"contentWidth", "contentHeight", "historyLength", "historyPosition"})
        EXPECT_EQ(number(get(loader, name)), 0) << name;
    set(loader, "useCache", vm::kTrueAtom);
    set(loader, "userAgent", str("agent"));
    EXPECT_EQ(get(loader, "useCache"), vm::kFalseAtom);
    for (const char* name : {"loaded", "manageCookies", "hasFocusableContent", "navigateInSystemBrowser"})
        EXPECT_EQ(get(loader, name), vm::kFalseAtom) << name;
    for (const char* name : {"location", "userAgent", "window", "htmlHost", "runtimeApplicationDomain", "textEncodingOverride"})
        EXPECT_TRUE(vm::atomIsNull(get(loader, name))) << name;
    EXPECT_TRUE(vm::atomIsNull(invoke(loader, "getHistoryAt", {core->intToAtom(0)})));
}

TEST_F(HtmlClassesTest, TheSupportRecordsHoldTheirValues)
{
    const vm::Atom options = construct(Block::ClassId::HTMLWindowCreateOptions, {});
    for (const char* name : {"x", "y", "width", "height"})
        EXPECT_TRUE(std::isnan(number(get(options, name)))) << name;
    EXPECT_EQ(get(options, "scrollBarsVisible"), vm::kTrueAtom);
    for (const char* name : {"menuBarVisible", "statusBarVisible", "toolBarVisible", "locationBarVisible", "resizable", "fullscreen"})
        EXPECT_EQ(get(options, name), vm::kFalseAtom) << name;

    const vm::Atom item = construct(Block::ClassId::HTMLHistoryItem, {str("http://a.test/"), str("http://b.test/"), vm::kTrueAtom, str("Hall")});
    EXPECT_EQ(textOf(get(item, "url")), "http://a.test/");
    EXPECT_EQ(textOf(get(item, "originalUrl")), "http://b.test/");
    EXPECT_EQ(get(item, "isPost"), vm::kTrueAtom);
    EXPECT_EQ(textOf(get(item, "title")), "Hall");

    const vm::Atom host = construct(Block::ClassId::HTMLHost, {vm::kFalseAtom});
    EXPECT_TRUE(vm::atomIsNull(get(host, "htmlLoader")));
    EXPECT_TRUE(vm::atomIsNull(get(host, "windowRect")));
    EXPECT_TRUE(vm::atomIsNull(invoke(host, "createWindow", {options})));
    EXPECT_EQ(errorOf([&] { invoke(host, "updateTitle", {str("t")}); }), "");
}

} // namespace
} // namespace api::testing
