#include "tests/api/natives/events/EventClassFixture.h"

#include "api/natives/events/EventObject.h"
#include "api/natives/events/TextEventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

using EventClassesTest = EventClassTest;

TEST_F(EventClassesTest, EventsKeepTheirFlags)
{
    const struct {
        bool cancelable;
        bool prevented;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        auto* event = static_cast<EventObject*>(vm::atomPointer(
            construct(Block::ClassId::Event, {str("select"), vm::kFalseAtom, c.cancelable ? vm::kTrueAtom : vm::kFalseAtom})));
        event->preventDefault();
        EXPECT_EQ(event->isDefaultPrevented(), c.prevented);
        EXPECT_EQ(textOf(event->type()->toAtom()), "select");
    }

    auto* typed = static_cast<TextEventObject*>(vm::atomPointer(construct(Block::ClassId::TextEvent, {str("textInput")})));
    auto* plain = static_cast<TextEventObject*>(vm::atomPointer(construct(Block::ClassId::TextEvent, {str("textInput")})));
    typed->setKeyRecord({1, 2, 3, 4});
    plain->copyNativeData(nullptr);
    EXPECT_EQ(plain->keyRecord(), nullptr);
    plain->copyNativeData(typed);
    ASSERT_NE(plain->keyRecord(), nullptr);
    EXPECT_EQ(*plain->keyRecord(), (TextEventObject::KeyRecord {1, 2, 3, 0}));
}

// Every class: its text when built from a type alone and from full arguments, and the clone of the
// full one, which is built in constructor order and so prints the same.
TEST_F(EventClassesTest, TextsDefaultsAndClonesOfEveryClass)
{
    const vm::Atom bounds = construct(Block::ClassId::Rectangle, {num(1), num(2), num(30), num(40)});
    expectTextsAndClones("complete", {
        {Block::ClassId::Event, {vm::kTrueAtom, vm::kTrueAtom}, "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]",
         "[Event type=\"complete\" bubbles=true cancelable=true eventPhase=2]"},
        {Block::ClassId::TextEvent, {vm::kFalseAtom, vm::kTrueAtom, str("hello")},
         "[TextEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"\"]",
         "[TextEvent type=\"complete\" bubbles=false cancelable=true eventPhase=2 text=\"hello\"]"},
        {Block::ClassId::DataEvent, {vm::kFalseAtom, vm::kFalseAtom, str("x=1")},
         "[DataEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 data=\"\"]",
         "[DataEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 data=\"x=1\"]"},
        {Block::ClassId::ErrorEvent, {vm::kFalseAtom, vm::kFalseAtom, str("failed"), vm::integerAtom(2032)},
         "[ErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]",
         "[ErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"failed\" errorID=2032]"},
        {Block::ClassId::IOErrorEvent, {vm::kFalseAtom, vm::kFalseAtom, str("lost"), vm::integerAtom(2032)},
         "[IOErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]",
         "[IOErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"lost\" errorID=2032]"},
        {Block::ClassId::SecurityErrorEvent, {vm::kFalseAtom, vm::kFalseAtom, str("no"), vm::integerAtom(2048)},
         "[SecurityErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]",
         "[SecurityErrorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 text=\"no\" errorID=2048]"},
        {Block::ClassId::StatusEvent, {vm::kFalseAtom, vm::kFalseAtom, str("Sound.Muted"), str("status")},
         "[StatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 code=\"\" level=\"\"]",
         "[StatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 code=\"Sound.Muted\" level=\"status\"]"},
        {Block::ClassId::NetStatusEvent, {vm::kFalseAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[NetStatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 info=null]",
         "[NetStatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 info=null]"},
        {Block::ClassId::SyncEvent, {vm::kFalseAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[SyncEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 changeList=null]",
         "[SyncEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 changeList=null]"},
        {Block::ClassId::ProgressEvent, {vm::kFalseAtom, vm::kFalseAtom, num(10), num(20.5)},
         "[ProgressEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=0 bytesTotal=0]",
         "[ProgressEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=10 bytesTotal=20.5]"},
        {Block::ClassId::HTTPStatusEvent, {vm::kFalseAtom, vm::kFalseAtom, vm::integerAtom(404), vm::kTrueAtom},
         "[HTTPStatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 status=0 redirected=false responseURL=null]",
         "[HTTPStatusEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 status=404 redirected=true responseURL=null]"},
        {Block::ClassId::TimerEvent, {vm::kTrueAtom, vm::kFalseAtom},
         "[TimerEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2]",
         "[TimerEvent type=\"complete\" bubbles=true cancelable=false eventPhase=2]"},
        {Block::ClassId::ThrottleEvent, {vm::kFalseAtom, vm::kFalseAtom, str("pause"), num(4)},
         "[ThrottleEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 state=null targetFrameRate=0]",
         "[ThrottleEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 state=\"pause\" targetFrameRate=4]"},
        {Block::ClassId::ActivityEvent, {vm::kFalseAtom, vm::kFalseAtom, vm::kTrueAtom},
         "[ActivityEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 activating=false]",
         "[ActivityEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 activating=true]"},
        {Block::ClassId::FullScreenEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kTrueAtom, vm::kTrueAtom},
         "[FullScreenEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 fullScreen=false interactive=false]",
         "[FullScreenEvent type=\"complete\" bubbles=true cancelable=false eventPhase=2 fullScreen=true interactive=true]"},
        {Block::ClassId::AccelerometerEvent, {vm::kFalseAtom, vm::kFalseAtom, num(5), num(0.25), num(-1), num(9.5)},
         "[AccelerometerEvent type=\"complete\" bubbles=false cancelable=false timestamp=0 accelerationX=0 accelerationY=0 accelerationZ=0]",
         "[AccelerometerEvent type=\"complete\" bubbles=false cancelable=false timestamp=5 accelerationX=0.25 accelerationY=-1 "
         "accelerationZ=9.5]"},
        {Block::ClassId::GeolocationEvent, {vm::kTrueAtom, vm::kFalseAtom, num(51.5), num(-0.125), num(30), num(5), num(8), num(1.5), num(270), num(99)},
         "[GeolocationEvent type=\"complete\" bubbles=false cancelable=false latitude=0 longitude=0 altitude=0 horizontalAccuracy=0 "
         "verticalAccuracy=0 speed=0 heading=0 timestamp=0]",
         "[GeolocationEvent type=\"complete\" bubbles=true cancelable=false latitude=51.5 longitude=-0.125 altitude=30 horizontalAccuracy=5 "
         "verticalAccuracy=8 speed=1.5 heading=270 timestamp=99]"},
        {Block::ClassId::OutputProgressEvent, {vm::kFalseAtom, vm::kFalseAtom, num(5), num(10)},
         "[OutputProgressEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bytesPending=0 bytesTotal=0]",
         "[OutputProgressEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bytesPending=5 bytesTotal=10]"},
        {Block::ClassId::NetMonitorEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[NetMonitorEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 netStream=null]",
         "[NetMonitorEvent type=\"complete\" bubbles=true cancelable=false eventPhase=2 netStream=null]"},
        {Block::ClassId::DatagramSocketDataEvent, {vm::kFalseAtom, vm::kFalseAtom, str("10.0.0.1"), vm::integerAtom(5000), str("10.0.0.2"),
                                                   vm::integerAtom(6000), vm::kNullObjectAtom},
         "[DatagramSocketDataEvent type=\"complete\" bubbles=false cancelable=false srcAddress=\"\" srcPort=0 dstAddress=\"\" dstPort=0 data=null]",
         "[DatagramSocketDataEvent type=\"complete\" bubbles=false cancelable=false srcAddress=\"10.0.0.1\" srcPort=5000 "
         "dstAddress=\"10.0.0.2\" dstPort=6000 data=null]"},
        {Block::ClassId::ShaderEvent, {vm::kFalseAtom, vm::kTrueAtom, vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom},
         "[ShaderEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bitmapData=null byteArray=null vector=null]",
         "[ShaderEvent type=\"complete\" bubbles=false cancelable=true eventPhase=2 bitmapData=null byteArray=null vector=null]"},
        {Block::ClassId::MediaEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[MediaEvent type=\"complete\" bubbles=false cancelable=false data=null]",
         "[MediaEvent type=\"complete\" bubbles=true cancelable=false data=null]"},
        {Block::ClassId::StageOrientationEvent, {vm::kFalseAtom, vm::kTrueAtom, str("default"), str("rotatedLeft")},
         "[StageOrientationEvent type=\"complete\" bubbles=false cancelable=false beforeOrientation=null afterOrientation=null]",
         "[StageOrientationEvent type=\"complete\" bubbles=false cancelable=true beforeOrientation=\"default\" afterOrientation=\"rotatedLeft\"]"},
        {Block::ClassId::LocationChangeEvent, {vm::kFalseAtom, vm::kTrueAtom, str("http://host/next")},
         "[LocationChangeEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 location=null]",
         "[LocationChangeEvent type=\"complete\" bubbles=false cancelable=true eventPhase=2 location=\"http://host/next\"]"},
        {Block::ClassId::NativeWindowDisplayStateEvent, {vm::kFalseAtom, vm::kTrueAtom, str("normal"), str("minimized")},
         "[NativeWindowDisplayStateEvent type=\"complete\" bubbles=true cancelable=false beforeDisplayState=\"\" afterDisplayState=\"\"]",
         "[NativeWindowDisplayStateEvent type=\"complete\" bubbles=false cancelable=true beforeDisplayState=\"normal\" "
         "afterDisplayState=\"minimized\"]"},
        {Block::ClassId::SQLErrorEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[SQLErrorEvent type=\"complete\" bubbles=false cancelable=false error=null]",
         "[SQLErrorEvent type=\"complete\" bubbles=true cancelable=false error=null]"},
        {Block::ClassId::NetDataEvent, {vm::kFalseAtom, vm::kTrueAtom, num(12.5), vm::kNullObjectAtom},
         "[NetDataEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 timestamp=0]",
         "[NetDataEvent type=\"complete\" bubbles=false cancelable=true eventPhase=2 timestamp=12.5]"},
        {Block::ClassId::NetFilterEvent, {vm::kTrueAtom, vm::kTrueAtom, vm::kNullObjectAtom, vm::kNullObjectAtom},
         "[NetFilterEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 header=null data=null]",
         "[NetFilterEvent type=\"complete\" bubbles=true cancelable=true eventPhase=2 header=null data=null]"},
        {Block::ClassId::ServerSocketConnectEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom},
         "[ServerSocketConnectEvent type=\"complete\" bubbles=false cancelable=false socket=null]",
         "[ServerSocketConnectEvent type=\"complete\" bubbles=true cancelable=false socket=null]"},
        {Block::ClassId::DNSResolverEvent, {vm::kFalseAtom, vm::kFalseAtom, str("example.org"), vm::kNullObjectAtom},
         "[DNSResolverEvent type=\"complete\" bubbles=false cancelable=false host=\"\" resourceRecords=null]",
         "[DNSResolverEvent type=\"complete\" bubbles=false cancelable=false host=\"example.org\" resourceRecords=null]"},
        {Block::ClassId::StorageVolumeChangeEvent, {vm::kFalseAtom, vm::kTrueAtom, vm::kNullObjectAtom, vm::kNullObjectAtom},
         "[StorageVolumeChangeEvent type=\"complete\" bubbles=false cancelable=false rootDirectory=null storageVolume=null]",
         "[StorageVolumeChangeEvent type=\"complete\" bubbles=false cancelable=true rootDirectory=null storageVolume=null]"},
        {Block::ClassId::NativeWindowBoundsEvent, {vm::kFalseAtom, vm::kTrueAtom, bounds, vm::kNullObjectAtom},
         "[NativeWindowBoundsEvent type=\"complete\" bubbles=false cancelable=false beforeBounds=null afterBounds=null]",
         "[NativeWindowBoundsEvent type=\"complete\" bubbles=false cancelable=true beforeBounds=(x=1, y=2, w=30, h=40) afterBounds=null]"},
        {Block::ClassId::NativeProcessExitEvent, {vm::kFalseAtom, vm::kFalseAtom, num(3)},
         "[NativeProcessExitEvent type=\"complete\" bubbles=false cancelable=false exitCode=NaN]",
         "[NativeProcessExitEvent type=\"complete\" bubbles=false cancelable=false exitCode=3]"},
        // Without a text of their own they print as "Event" and copy into a plain Event.
        {Block::ClassId::InvokeEvent, {vm::kTrueAtom, vm::kFalseAtom, vm::kNullObjectAtom, vm::kNullObjectAtom, str("login")},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=true cancelable=false eventPhase=2]"},
        {Block::ClassId::FileListEvent, {vm::kFalseAtom, vm::kTrueAtom, vm::kNullObjectAtom},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=false cancelable=true eventPhase=2]"},
        {Block::ClassId::StageVideoEvent, {vm::kTrueAtom, vm::kFalseAtom, str("software"), str("BT.709")},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=true cancelable=false eventPhase=2]"},
        {Block::ClassId::GameInputEvent, {vm::kFalseAtom, vm::kTrueAtom, vm::kNullObjectAtom},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=false cancelable=true eventPhase=2]"},
        {Block::ClassId::VideoEvent, {vm::kTrueAtom, vm::kTrueAtom, str("accelerated")},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=true cancelable=true eventPhase=2]"},
        {Block::ClassId::SQLEvent, {vm::kTrueAtom, vm::kFalseAtom},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=true cancelable=false eventPhase=2]"},
        {Block::ClassId::SQLUpdateEvent, {vm::kFalseAtom, vm::kTrueAtom, str("items"), num(7)},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=false cancelable=true eventPhase=2]"},
        {Block::ClassId::RemoteNotificationEvent, {vm::kTrueAtom, vm::kTrueAtom, vm::kNullObjectAtom, str("token-1")},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=true cancelable=true eventPhase=2]"},
        {Block::ClassId::VideoTextureEvent, {vm::kFalseAtom, vm::kTrueAtom, str("software"), str("BT.601")},
         "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]", "[Event type=\"complete\" bubbles=false cancelable=true eventPhase=2]"},
    });
}

// An event whose class has no copy of its own arrives as a plain Event the second time it is sent,
// without its own values; the constant fields the engine fills read null in a script-made one.
TEST_F(EventClassesTest, ClassesWithoutTheirOwnCopyArriveAsPlainEventsWhenSentAgain)
{
    const vm::Atom dispatcher = construct(Block::ClassId::EventDispatcher, {});
    std::vector<std::string> heard;
    const struct {
        uint32_t classId;
        vm::Atom value;
        const char* field;
    } cases[] = {{Block::ClassId::FileListEvent, vm::kNullObjectAtom, "files"},
                 {Block::ClassId::VideoEvent, str("software"), "status"},
                 {Block::ClassId::StageVideoEvent, str("software"), "status"},
                 {Block::ClassId::GameInputEvent, vm::kNullObjectAtom, "device"},
                 {Block::ClassId::RemoteNotificationEvent, vm::kNullObjectAtom, "data"},
                 {Block::ClassId::VideoTextureEvent, str("software"), "status"}};
    for (const auto& c : cases) {
        const vm::ClassClosure* type = toplevel->playerClass(int32_t(c.classId));
        const vm::Atom event = constructAll(c.classId, {str("select"), vm::kFalseAtom, vm::kFalseAtom, c.value});
        if (c.classId == Block::ClassId::VideoEvent || c.classId == Block::ClassId::StageVideoEvent) {
            EXPECT_EQ(get(event, "codecInfo"), vm::kNullStringAtom);
        }
        heard.clear();
        vm::VMObject* listener = scriptFunction([&](int32_t argc, vm::Atom* argv) {
            if (argc >= 1)
                heard.push_back(toplevel->atomIsType(argv[1], type->instanceTraits()) ? "own class" : printed(argv[1]));
        });
        member(dispatcher, "addEventListener", {str("select"), listener->toAtom()});
        member(dispatcher, "dispatchEvent", {event});
        member(dispatcher, "dispatchEvent", {event});
        member(dispatcher, "removeEventListener", {str("select"), listener->toAtom()});
        EXPECT_EQ(heard, (std::vector<std::string> {"own class", "[Event type=\"select\" bubbles=false cancelable=false eventPhase=2]"}))
            << c.field;
    }
}

// SQL errors and async errors take their text and id from the error they carry; with none both
// stay empty.
TEST_F(EventClassesTest, AnSqlErrorEventTakesItsTextAndIdFromItsError)
{
    vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
    vm::Atom errorArguments[3] = {errorClass->toAtom(), str("disk I/O error"), vm::integerAtom(3115)};
    const vm::Atom error = errorClass->construct(2, errorArguments);
    const vm::Atom carried = constructAll(Block::ClassId::SQLErrorEvent, {str("error"), vm::kFalseAtom, vm::kFalseAtom, error});
    const vm::Atom bare = construct(Block::ClassId::SQLErrorEvent, {str("error")});
    for (vm::Atom event : {carried, member(carried, "clone")}) {
        EXPECT_EQ(textOf(get(event, "text")), "disk I/O error");
        EXPECT_EQ(textOf(get(event, "errorID")), "3115");
        EXPECT_EQ(get(event, "error"), error);
    }
    EXPECT_EQ(textOf(get(bare, "text")), "");
    EXPECT_EQ(textOf(get(bare, "errorID")), "0");
    EXPECT_TRUE(toplevel->atomIsType(bare, toplevel->playerClass(int32_t(Block::ClassId::ErrorEvent))->instanceTraits()));
}

// The exception's trace is copied once, on the first read; a clone copies it again from the
// exception itself, whatever was set on the original.
TEST_F(EventClassesTest, AnUncaughtPageExceptionCopiesItsTraceOnce)
{
    const vm::Atom trace = array({str("at a()"), str("at b()")});
    vm::ClassClosure* objects = toplevel->objectClass();
    vm::Atom objectArguments[1] = {objects->toAtom()};
    const vm::Atom exception = objects->construct(0, objectArguments);
    toplevel->setPublicProperty(exception, text("stackTrace"), trace);
    const vm::Atom event = constructAll(Block::ClassId::HTMLUncaughtScriptExceptionEvent, {exception});
    EXPECT_EQ(printed(event), "[Event type=\"uncaughtScriptException\" bubbles=false cancelable=true eventPhase=2]");
    EXPECT_EQ(get(event, "exceptionValue"), exception);
    const vm::Atom copied = get(event, "stackTrace");
    EXPECT_NE(copied, trace);
    EXPECT_EQ(textOf(copied), "at a(),at b()");
    EXPECT_EQ(get(event, "stackTrace"), copied);

    const vm::Atom replaced = array({str("at c()")});
    toplevel->setPublicProperty(event, text("stackTrace"), replaced);
    EXPECT_EQ(get(event, "stackTrace"), replaced);
    const vm::Atom copy = member(event, "clone");
    EXPECT_EQ(get(copy, "exceptionValue"), exception);
    EXPECT_EQ(textOf(get(copy, "stackTrace")), "at a(),at b()");

    // A value without a trace leaves it null.
    EXPECT_EQ(get(constructAll(Block::ClassId::HTMLUncaughtScriptExceptionEvent, {str("boom")}), "stackTrace"), vm::kNullObjectAtom);

    const struct {
        vm::Atom value;
        const char* error;
    } refused[] = {{vm::kNullObjectAtom, "1009"}, {vm::kUndefinedAtom, "1010"}};
    for (const auto& c : refused) {
        EXPECT_NE(errorOf([&] { constructAll(Block::ClassId::HTMLUncaughtScriptExceptionEvent, {c.value}); }).find(c.error),
                  std::string::npos)
            << c.error;
    }
    toplevel->setPublicProperty(exception, text("stackTrace"), num(5));
    EXPECT_NE(errorOf([&] { constructAll(Block::ClassId::HTMLUncaughtScriptExceptionEvent, {exception}); }).find("1034"), std::string::npos);
}

// Every argument is required; the clone keeps all five values though the text is a plain Event's.
TEST_F(EventClassesTest, ABrowserInvokeEventNeedsEveryArgumentAndClonesThemAll)
{
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::BrowserInvokeEvent, {str("browserInvoke")}); }).find("1063"), std::string::npos);
    const vm::Atom arguments = array({str("level=3")});
    const vm::Atom event = constructAll(Block::ClassId::BrowserInvokeEvent, {str("browserInvoke"), vm::kFalseAtom, vm::kTrueAtom, arguments,
                                                                             str("remote"), str("example.org"), vm::kTrueAtom, vm::kFalseAtom});
    const vm::Atom copy = member(event, "clone");
    EXPECT_EQ(printed(copy), "[Event type=\"browserInvoke\" bubbles=false cancelable=true eventPhase=2]");
    EXPECT_EQ(get(copy, "arguments"), arguments);
    EXPECT_EQ(textOf(get(copy, "sandboxType")), "remote");
    EXPECT_EQ(textOf(get(copy, "securityDomain")), "example.org");
    EXPECT_EQ(textOf(get(copy, "isHTTPS")), "true");
    EXPECT_EQ(textOf(get(copy, "isUserEvent")), "false");
}

TEST_F(EventClassesTest, FormattedValuesAndSharedState)
{
    const vm::Atom event = construct(Block::ClassId::Event, {str("complete")});
    EXPECT_EQ(textOf(member(event, "formatToString", {str("Name")})), "[Name]");
    EXPECT_EQ(textOf(member(event, "formatToString", {str("Name"), str("type"), str("type")})),
              "[Name type=\"complete\" type=\"complete\"]");
    const vm::Atom status = construct(Block::ClassId::StatusEvent, {str("status"), vm::kFalseAtom, vm::kFalseAtom, vm::kNullStringAtom});
    EXPECT_EQ(printed(status), "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=null level=\"\"]");

    // DataEvent.data is the inherited text under another name.
    const vm::Atom data = construct(Block::ClassId::DataEvent, {str("data")});
    toplevel->setPublicProperty(data, text("data"), str("payload"));
    EXPECT_EQ(textOf(toplevel->getPublicProperty(data, text("text"))), "payload");

    // A fresh HTTPStatusEvent has an empty header Array, which its clone shares.
    const vm::Atom http = construct(Block::ClassId::HTTPStatusEvent, {str("httpStatus")});
    const vm::Atom headers = toplevel->getPublicProperty(http, text("responseHeaders"));
    EXPECT_EQ(textOf(toplevel->getPublicProperty(headers, text("length"))), "0");
    EXPECT_EQ(toplevel->getPublicProperty(member(http, "clone"), text("responseHeaders")), headers);
    // Its status is read only.
    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(http, text("status"), vm::integerAtom(500)); }).find("1074"), std::string::npos);

    // A plain Event's clone is an Event whatever the receiver; TextEvent's clone copies the key record.
    auto* typed = static_cast<TextEventObject*>(vm::atomPointer(construct(Block::ClassId::TextEvent, {str("textInput")})));
    typed->setKeyRecord({7, 8, 9, 10});
    auto* copy = static_cast<TextEventObject*>(vm::atomPointer(member(typed->toAtom(), "clone")));
    ASSERT_NE(copy->keyRecord(), nullptr);
    EXPECT_EQ(*copy->keyRecord(), (TextEventObject::KeyRecord {7, 8, 9, 0}));

    // A FullScreenEvent is an ActivityEvent that never activates, however it was built or copied.
    const vm::Atom fullScreen = constructAll(Block::ClassId::FullScreenEvent, {str("fullScreen"), vm::kFalseAtom, vm::kFalseAtom,
                                                                              vm::kTrueAtom, vm::kFalseAtom});
    for (vm::Atom event : {fullScreen, member(fullScreen, "clone")}) {
        EXPECT_EQ(textOf(get(event, "activating")), "false");
        EXPECT_TRUE(toplevel->atomIsType(event, toplevel->playerClass(int32_t(Block::ClassId::ActivityEvent))->instanceTraits()));
    }
    const vm::ClassClosure* fullScreenClass = toplevel->playerClass(int32_t(Block::ClassId::FullScreenEvent));
    EXPECT_EQ(textOf(get(fullScreenClass->toAtom(), "FULL_SCREEN_INTERACTIVE_ACCEPTED")), "fullScreenInteractiveAccepted");

    const vm::ClassClosure* phase = toplevel->playerClass(int32_t(Block::ClassId::EventPhase));
    EXPECT_EQ(textOf(toplevel->getPublicProperty(phase->toAtom(), text("BUBBLING_PHASE"))), "3");
    const vm::ClassClosure* eventClass = toplevel->playerClass(int32_t(Block::ClassId::Event));
    EXPECT_EQ(textOf(toplevel->getPublicProperty(eventClass->toAtom(), text("ENTER_FRAME"))), "enterFrame");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(eventClass->toAtom(), text("FULLSCREEN"))), "fullScreen");
}

} // namespace
} // namespace api::testing
