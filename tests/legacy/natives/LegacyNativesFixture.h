#pragma once

// A headless player with a small movie (a button, a video, an empty clip) and a way to call the
// first-generation natives by class and method as content does.
#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/StageView.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace legacy::testing {

using player::LegacyRuntime;

// A view that switches to full screen when asked.
class FullScreenView final : public player::StageView {
public:
    std::string orientation() override { return "default"; }
    void setOrientation(const std::string&) override {}
    void setAspectRatio(const std::string&) override {}
    std::string deviceOrientation() override { return "default"; }
    bool autoOrients() override { return false; }
    void setAutoOrients(bool) override {}
    const std::vector<std::string>* supportedOrientations() override { return nullptr; }
    bool isFullScreen() override { return fullScreen; }
    bool isFullScreenInteractive() override { return false; }
    bool setFullScreen(bool on, bool) override
    {
        fullScreen = on;
        return true;
    }
    bool fullScreen = false;
};

// The platform player's side as the device's: host commands are recorded, the stage has a view
// and a screen of 320 x 480 pixels.
class StagePlayer final : public player::testing::HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    bool hostCommand(const char* command, const char* argument) override
    {
        commands.push_back(std::string(command) + " " + argument);
        return true;
    }
    player::StageView* viewOfStage(const display::DisplayList&) override { return withView ? &view : nullptr; }
    int32_t screenInfo(player::ScreenInfo& info) override
    {
        info.width = 320;
        info.height = 480;
        return 1;
    }
    int32_t getHostPageSecurityContext(player::SecurityContext*& context, int32_t) override
    {
        context = nullptr;
        return hostPageStatus;
    }
    // The context every object's code runs in; null leaves it to the root movie's content.
    player::SecurityContext* objectContext = nullptr;
    player::SecurityContext* securityContextOf(legacy::ScriptObject*) override { return objectContext; }
    std::vector<std::string> commands;
    FullScreenView view;
    bool withView = true;
    // What the query for the hosting page answers: 1, no page.
    int32_t hostPageStatus = 1;
};

inline const char* const kMovie = "version 8\nstage 100 80\nrate 30\n"
                           "shape box\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n"
                           "  line 0 200\n  line -200 0\n  line 0 -200\nend\n"
                           "button push\n  state up,over,down,hit box 1\nend\n"
                           "videostream screen 1 64 48 2 smoothing deblock 3\n"
                           "sprite holder\n  showframe\nend\n"
                           "place push 3 name \"push\" at 0 0\nplace screen 4 name \"screen\" at 0 0\n"
                           "place holder 5 name \"holder\" at 0 0\nshowframe\n";

class LegacyNativesFixture : public platform::host::testing::HeapHostTest {
protected:
    // The movie the player plays, in the movie writer's description.
    virtual const char* movieText() const { return kMovie; }

    void SetUp() override
    {
        HeapHostTest::SetUp();
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse(movieText(), writer, compression, error)) << error;
        const std::vector<uint8_t> bytes = writer.build(compression);
        display::ScriptPlayer* movie = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
        ASSERT_NE(player.levels->displayObject(), nullptr);
    }

    LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }
    display::DisplayList& stage() { return player.movieContent().mainList(); }
    display::SObject* child(int32_t kind)
    {
        for (display::SObject* node = player.levels->displayObject()->firstChild; node; node = node->nextSibling) {
            if (node->kind == kind)
                return node;
        }
        return nullptr;
    }
    ScriptObject* button() { return runtime().clipObject(child(display::SCharacter::Button)); }
    ScriptObject* video()
    {
        display::SObject* node = child(display::SCharacter::Video);
        // The movie reader keeps the deblocking level of the tag but never its smoothing bit.
        node->character->video->flags |= 1;
        ScriptObject* object = runtime().clipObject(node);
        object->setKind(ScriptObject::kPlain);
        call(667, 0, object, {}, true);
        return object;
    }

    // Calls the native (class, method) on `self` (a new object when null) through the runtime.
    ScriptAtom call(double classNumber, double method, ScriptObject* self, std::initializer_list<ScriptAtom> arguments,
                    bool construct = false, ScriptObject** became = nullptr)
    {
        LegacyRuntime& legacy = runtime();
        legacy.push(legacy.number(method));
        legacy.push(legacy.number(classNumber));
        legacy.callMethodByName(legacy.getGlobalObject(), "ASnative", 2);
        ScriptObject* function = LegacyContext::asObject(legacy.pop());
        EXPECT_NE(function, nullptr) << classNumber << "/" << method;
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            legacy.push(*argument);
        LegacyNativeCall record;
        record.player = &legacy;
        record.host = &legacy;
        record.function = function;
        record.thisObject = self ? self : legacy.newScriptObject();
        std::vector<ScriptAtom> values(arguments);
        record.arguments = values.data();
        record.argumentCount = static_cast<int>(values.size());
        record.construct = construct;
        record.word = function ? function->aux().nativeWord : 0;
        if (function)
            function->aux().native(record);
        if (became)
            *became = record.thisObject;
        for (std::size_t i = 0; i < values.size(); ++i)
            legacy.pop();
        return record.result;
    }
    // Calls the native as a constructor on `self`; what `this` became (null for undefined).
    ScriptObject* constructed(double classNumber, double method, ScriptObject* self, std::initializer_list<ScriptAtom> arguments)
    {
        ScriptObject* became = nullptr;
        call(classNumber, method, self, arguments, true, &became);
        return became;
    }
    ScriptAtom array(std::initializer_list<double> values)
    {
        ScriptObject* list = runtime().newArray(0);
        int i = 0;
        for (double value : values)
            list->setMemberByName(std::to_string(i++).c_str(), number(value));
        list->setLength(i);
        return LegacyContext::objectAtom(list);
    }
    // Stand-ins of the content's classes: each instance keeps its constructor's arguments as a0, a1, ...
    static void keepArguments(LegacyNativeCall& call)
    {
        for (int i = 0; call.thisObject && i < call.argumentCount; ++i)
            call.thisObject->setMemberByName(("a" + std::to_string(i)).c_str(), call.arguments[i]);
    }
    // The classes of that name in the package (a global), as those stand-ins.
    void defineClasses(const char* package, std::initializer_list<const char*> names)
    {
        LegacyRuntime& legacy = runtime();
        ScriptObject* inner = legacy.newPlainObject();
        for (const char* name : names)
            inner->setMemberByName(name, LegacyContext::objectAtom(legacy.makeNativeClass(&keepArguments, 0, nullptr)));
        ScriptObject* outer = legacy.newPlainObject();
        outer->setMemberByName(package, LegacyContext::objectAtom(inner));
        legacy.getGlobalObject()->setMemberByName("skellan", LegacyContext::objectAtom(outer));
    }
    // The constructor arguments a stand-in instance kept, joined by spaces.
    std::string keptArguments(ScriptAtom instance, int count)
    {
        ScriptObject* object = LegacyContext::asObject(instance);
        if (!object)
            return "none";
        std::string joined;
        for (int i = 0; i < count; ++i)
            joined += (i ? " " : "") + shown(object->getMember(("a" + std::to_string(i)).c_str()));
        return joined;
    }
    ScriptAtom text(const char* value) { return runtime().string(value); }
    ScriptAtom number(double value) { return runtime().number(value); }
    std::string shown(ScriptAtom value) { return value == ScriptAtom::undefined() ? "undefined" : runtime().toText(value); }

    player::ASyncManager manager;
    StagePlayer player{manager, nullptr};
};

}  // namespace legacy::testing
