// Call-site caches of compiled code: one site meets receivers of several types and dynamic
// properties that come and go, and must answer exactly what the uncached lookup answers.

#include "ProgramFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/PropertyCache.h"
#include "vm/objects/ValueCallCache.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include "gc/GCRoot.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vmtest {
namespace {

using vm::Atom;
using vm::CallSiteCache;
using vm::ConstructSiteCache;
using vm::PropertyCache;

// Each case runs with the incremental collector and with one that collects at every allocation, which
// frees whatever a cache would wrongly keep without a reference.
class PropertyCacheTest : public ProgramTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        start(GetParam());
        frame.enter(core, programEnv);
        namesRoot = std::make_unique<gc::GCRoot>(collector, names.data(), sizeof names);
    }

    // A public name as a block's pool would hold it: alive for the whole test.
    const vm::Multiname* publicName(const char* local)
    {
        vm::Multiname& name = names.at(nameCount++);
        toplevel->publicName(core->internConstantString(local), name);
        return &name;
    }

    void TearDown() override
    {
        frame.exit(core);
        namesRoot.reset();
        ProgramTest::TearDown();
    }

    double number(Atom atom) { return core->atomToNumber(atom); }
    static vm::VMObject* object(Atom atom) { return static_cast<vm::VMObject*>(vm::atomPointer(atom)); }
    vm::VMObject* prototypeOf(const char* className)
    {
        Atom c = toplevel->getProperty(global->toAtom(), programName(className), global->vtable());
        return static_cast<vm::ClassClosure*>(vm::atomPointer(c))->prototype();
    }

    vm::MethodFrame frame;
    std::array<vm::Multiname, 16> names {};
    size_t nameCount = 0;
    std::unique_ptr<gc::GCRoot> namesRoot;
};

TEST_P(PropertyCacheTest, ReadsFollowTheReceiverTypeAtOneSite)
{
    Atom point = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    Atom point3 = construct("Point3", {vm::integerAtom(5), vm::integerAtom(6), vm::integerAtom(7)});
    Atom gauge = construct("Gauge", {});
    set(gauge, "reading", vm::integerAtom(9));
    Atom bag = construct("Bag", {});
    set(bag, "x", str("dynamic"));
    const vm::Multiname* x = publicName("x");
    PropertyCache site;
    // Twice each: the first read fills the cache, the second takes it.
    struct Case {
        Atom receiver;
        const char* expected;
        PropertyCache::Kind kind;
    } cases[] = {{point, "3", PropertyCache::kSlot},       {point3, "5", PropertyCache::kSlot},
                 {gauge, "9", PropertyCache::kAccessor},   {bag, "dynamic", PropertyCache::kDynamic},
                 {point, "3", PropertyCache::kSlot}};
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(text(vm::aotGetPropertyCached(&frame, &site, x, c.receiver)), c.expected) << c.expected;
        EXPECT_EQ(site.kind, c.kind) << c.expected;
    }
    EXPECT_EQ(errorOf([&] { vm::aotGetPropertyCached(&frame, &site, x, vm::kNullObjectAtom); }), 1009);
    EXPECT_EQ(text(vm::aotGetPropertyCached(&frame, &site, publicName("length"), str("abc"))), "3")
        << "a primitive receiver takes the uncached path";
}

// A site that read String's length on a String answers each String's own length, and any other
// receiver or name as the uncached read does.
TEST_P(PropertyCacheTest, StringLengthReadsAnswerEachReceiverAsTheUncachedRead)
{
    const vm::Multiname* length = publicName("length");
    Atom list = vm::aotNewArray(&frame, 0, nullptr)->toAtom();
    PropertyCache element;
    vm::aotSetPropertyCached(&frame, &element, publicName("0"), list, str("a"));
    Atom bag = construct("Bag", {});
    set(bag, "length", str("bag's"));
    const struct {
        Atom receiver;
        const char* expected;
    } cases[] = {{str("abc"), "3"}, {str(""), "0"}, {str("a longer text"), "13"}, {list, "1"},
                 {bag, "bag's"},    {str("xy"), "2"}, {str("w"), "1"}};
    PropertyCache site;
    for (const auto& c : cases) {
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(text(vm::aotGetPropertyCached(&frame, &site, length, c.receiver)), c.expected) << c.expected;
    }
    EXPECT_EQ(site.kind, PropertyCache::kStringLength);
    EXPECT_EQ(errorOf([&] { vm::aotGetPropertyCached(&frame, &site, length, vm::kNullStringAtom); }), 1009);
    PropertyCache other;
    const vm::Multiname* charAt = publicName("charAt");
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(vm::aotGetPropertyCached(&frame, &other, charAt, str("abc")),
                  vm::aotGetProperty(&frame, charAt, str("abc")));
    EXPECT_NE(other.kind, PropertyCache::kStringLength) << "another name of a String is no length";
}

TEST_P(PropertyCacheTest, WritesFollowTheReceiverTypeAndCoerce)
{
    Atom point = construct("Point", {});
    Atom gauge = construct("Gauge", {});
    Atom bag = construct("Bag", {});
    set(bag, "x", vm::integerAtom(0));
    const vm::Multiname* x = publicName("x");
    PropertyCache site;
    for (int pass = 0; pass < 2; ++pass) {
        vm::aotSetPropertyCached(&frame, &site, x, point, str("2.5"));
        EXPECT_EQ(number(get(point, "x")), 2.5) << "the Number slot converts";
        vm::aotSetPropertyCached(&frame, &site, x, gauge, vm::integerAtom(8 + pass));
        EXPECT_EQ(number(get(gauge, "reading")), 8 + pass) << "the setter runs";
        vm::aotSetPropertyCached(&frame, &site, x, bag, str("b"));
        EXPECT_EQ(text(get(bag, "x")), "b");
    }
    PropertyCache hits;
    for (int pass = 0; pass < 3; ++pass)
        vm::aotSetPropertyCached(&frame, &hits, publicName("hits"), point, str("7"));
    EXPECT_EQ(text(get(point, "hits")), "7");
    EXPECT_EQ(errorOf([&] { vm::aotSetPropertyCached(&frame, &hits, publicName("hits"), point, point); }), 0)
        << "an object converts to int through its number value";
    PropertyCache method;
    EXPECT_EQ(errorOf([&] { vm::aotSetPropertyCached(&frame, &method, publicName("length"), point, point); }), 1037);
    EXPECT_EQ(errorOf([&] { vm::aotSetPropertyCached(&frame, &method, publicName("nothing"), point, point); }), 1056)
        << "a sealed class takes no new property, cached or not";
}

TEST_P(PropertyCacheTest, DynamicReadsSeeAddsDeletesAndThePrototype)
{
    Atom bag = construct("Bag", {});
    vm::VMObject* prototype = prototypeOf("Bag");
    const vm::Multiname* extra = publicName("extra");
    PropertyCache read;
    PropertyCache write;
    auto value = [&] { return text(vm::aotGetPropertyCached(&frame, &read, extra, bag)); };
    EXPECT_EQ(value(), "undefined");
    prototype->setAtomProperty(str("extra"), str("from the prototype"));
    EXPECT_EQ(value(), "from the prototype");
    for (int i = 0; i < 3; ++i) {
        vm::aotSetPropertyCached(&frame, &write, extra, bag, vm::integerAtom(i));
        EXPECT_EQ(value(), std::to_string(i)) << "the own property hides the prototype's";
    }
    EXPECT_EQ(read.kind, PropertyCache::kDynamic);
    EXPECT_EQ(write.kind, PropertyCache::kDynamic);
    // Another object of the type, its entry at the same position: the sites use its own table.
    Atom other = construct("Bag", {});
    object(other)->setAtomProperty(str("extra"), str("the other's"));
    EXPECT_EQ(text(vm::aotGetPropertyCached(&frame, &read, extra, other)), "the other's");
    vm::aotSetPropertyCached(&frame, &write, extra, other, str("written"));
    EXPECT_EQ(text(get(other, "extra")), "written");
    EXPECT_EQ(value(), "2");
    // Growing the table moves the entry: both sites find it again.
    for (int i = 0; i < 200; ++i) {
        std::string name = "p" + std::to_string(i);
        object(bag)->setAtomProperty(core->internStringLatin1(name.c_str())->toAtom(), vm::integerAtom(i));
    }
    EXPECT_EQ(value(), "2");
    vm::aotSetPropertyCached(&frame, &write, extra, bag, str("moved"));
    EXPECT_EQ(value(), "moved");
    EXPECT_EQ(text(get(bag, "extra")), "moved");
    object(bag)->deleteAtomProperty(str("extra"));
    EXPECT_EQ(value(), "from the prototype") << "a deleted own property uncovers the prototype's";
    prototype->setAtomProperty(str("extra"), str("changed"));
    EXPECT_EQ(value(), "changed");
    object(bag)->setAtomPropertyIsEnumerable(str("p5"), false);
    PropertyCache hidden;
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(text(vm::aotGetPropertyCached(&frame, &hidden, publicName("p5"), bag)), "5")
            << "a not-enumerable property reads the same";
}

TEST_P(PropertyCacheTest, ObjectsThatAnswerNamesTheirOwnWayAreNotCachedByPosition)
{
    Atom list = call(global->toAtom(), "literalOf", {vm::integerAtom(1), vm::integerAtom(2)});
    const vm::Multiname* length = publicName("length");
    PropertyCache site;
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(number(vm::aotGetPropertyCached(&frame, &site, length, list)), 2);
    PropertyCache element;
    vm::aotSetPropertyCached(&frame, &element, publicName("0"), list, str("first"));
    EXPECT_EQ(element.kind, PropertyCache::kEmpty) << "an Array keeps its elements in its own storage";
    EXPECT_EQ(text(object(list)->getUintProperty(0)), "first");
}

TEST_P(PropertyCacheTest, CallsReachTheOverrideOfTheReceiverType)
{
    Atom point = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    Atom point3 = construct("Point3", {vm::integerAtom(2), vm::integerAtom(3), vm::integerAtom(6)});
    const vm::Multiname* length = publicName("length");
    CallSiteCache site;
    auto lengthOf = [&](Atom receiver) {
        Atom argv[1] = {receiver};
        return number(vm::aotCallPropertyCached(&frame, &site, length, 1, argv));
    };
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(lengthOf(point), 5);
        EXPECT_EQ(lengthOf(point3), 7) << "Point3 overrides length";
    }
    EXPECT_EQ(site.kind, PropertyCache::kMethod);
    Atom bag = construct("Bag", {});
    EXPECT_EQ(errorOf([&] { lengthOf(bag); }), 1006) << "a missing function is not called";
    EXPECT_EQ(errorOf([&] { lengthOf(vm::kUndefinedAtom); }), 1010);
    EXPECT_EQ(lengthOf(point), 5);
    Atom pair[3] = {point, vm::integerAtom(4), str("2")};
    CallSiteCache pairSite;
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(number(vm::aotCallPropertyCached(&frame, &pairSite, publicName("pair"), 3, pair)), 42)
            << "arguments are converted to the declared types";
}

// A static call such as String.fromCharCode(c): the site finds the function in the class object's own
// dynamic table, so a script that replaces or deletes it must be seen at the next call.
TEST_P(PropertyCacheTest, StaticCallsSeeTheFunctionReplacedOrDeleted)
{
    Atom stringClass = get(toplevel->mainScriptEnv()->global()->toAtom(), "String");
    vm::VMObject* strings = object(stringClass);
    Atom original = strings->getAtomProperty(str("fromCharCode"));
    const vm::Multiname* fromCharCode = publicName("fromCharCode");
    CallSiteCache site;
    auto callWith = [&](Atom receiver, Atom code) {
        Atom argv[2] = {receiver, code};
        return text(vm::aotCallPropertyCached(&frame, &site, fromCharCode, 2, argv));
    };
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(callWith(stringClass, vm::integerAtom(65 + pass)), pass ? "B" : "A");
    EXPECT_EQ(site.kind, PropertyCache::kDynamic);
    EXPECT_TRUE(site.call.body.restOnly) << "the site enters the function's body of rest values directly";

    strings->setAtomProperty(str("fromCharCode"), callGlobal("makeAdder", {vm::integerAtom(100)}));
    EXPECT_EQ(callWith(stringClass, vm::integerAtom(1)), "101") << "the replacement is called";
    // Growing the table moves the entry: the site finds it again.
    for (int i = 0; i < 100; ++i) {
        std::string name = "p" + std::to_string(i);
        strings->setAtomProperty(core->internStringLatin1(name.c_str())->toAtom(), vm::integerAtom(i));
    }
    EXPECT_EQ(callWith(stringClass, vm::integerAtom(2)), "102");
    strings->setAtomProperty(str("fromCharCode"), vm::integerAtom(7));
    EXPECT_EQ(errorOf([&] { callWith(stringClass, vm::integerAtom(1)); }), 1006) << "a value that is no function";
    strings->deleteAtomProperty(str("fromCharCode"));
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(errorOf([&] { callWith(stringClass, vm::integerAtom(1)); }), 1006) << "a deleted function";
    toplevel->objectPrototype()->setAtomProperty(str("fromCharCode"), original);
    EXPECT_EQ(callWith(stringClass, vm::integerAtom(67)), "C") << "found again through the delegates";
    strings->setAtomProperty(str("fromCharCode"), original);
    EXPECT_EQ(callWith(stringClass, vm::integerAtom(68)), "D");

    // Another class object at the same site, and a plain object whose function lies in its table.
    Atom bagClass = get(global->toAtom(), "Bag");
    object(bagClass)->setAtomProperty(str("fromCharCode"), callGlobal("makeAdder", {vm::integerAtom(10)}));
    Atom plain = toplevel->objectClass()->newInstance()->toAtom();
    set(plain, "fromCharCode", callGlobal("makeAdder", {vm::integerAtom(20)}));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(callWith(bagClass, vm::integerAtom(1)), "11");
        EXPECT_EQ(callWith(plain, vm::integerAtom(1)), "21");
        EXPECT_EQ(callWith(stringClass, vm::integerAtom(69)), "E");
    }
}

TEST_P(PropertyCacheTest, CallsOfSlotsSeeTheValueTheSlotHoldsNow)
{
    Atom bag = construct("Bag", {});
    set(bag, "k", callGlobal("makeAdder", {vm::integerAtom(1)}));
    const vm::Multiname* k = publicName("k");
    CallSiteCache site;
    auto callK = [&](Atom receiver) {
        Atom argv[2] = {receiver, vm::integerAtom(5)};
        return text(vm::aotCallPropertyCached(&frame, &site, k, 2, argv));
    };
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(callK(bag), "6");
    EXPECT_EQ(site.kind, PropertyCache::kSlot);
    set(bag, "k", callGlobal("makeAdder", {vm::integerAtom(2)}));
    EXPECT_EQ(callK(bag), "7");
    set(bag, "k", vm::kNullObjectAtom);
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(errorOf([&] { callK(bag); }), 1006);
    // A class in a constant slot of the global object is called as a conversion.
    CallSiteCache conversion;
    for (int pass = 0; pass < 2; ++pass) {
        Atom argv[2] = {toplevel->mainScriptEnv()->global()->toAtom(), core->doubleToAtom(1.25 * (pass + 1))};
        EXPECT_EQ(text(vm::aotCallPropertyCached(&frame, &conversion, publicName("String"), 2, argv)),
                  pass ? "2.5" : "1.25");
    }
    EXPECT_EQ(conversion.kind, PropertyCache::kSlot);
}

// A name that objects never answer from their table (here a private one) fails at every call: the site
// must not learn the table position of a dynamic property of the same local name.
TEST_P(PropertyCacheTest, CallsOfNamesObjectsDoNotAnswerFailEveryTime)
{
    Atom bag = construct("Bag", {});
    set(bag, "hidden", callGlobal("makeAdder", {vm::integerAtom(1)}));
    vm::Multiname* hidden = &names.at(nameCount++);
    hidden->name = core->internConstantString("hidden");
    hidden->ns = vm::Namespace::create(collector, vm::kNullStringAtom, core->internConstantString("private"),
                                       vm::Namespace::kPrivate, 0);
    hidden->flags = vm::Multiname::kQualified;
    CallSiteCache site;
    for (int pass = 0; pass < 3; ++pass) {
        Atom argv[2] = {bag, vm::integerAtom(1)};
        EXPECT_NE(errorOf([&] { vm::aotCallPropertyCached(&frame, &site, hidden, 2, argv); }), 0) << pass;
    }
    EXPECT_EQ(site.kind, PropertyCache::kEmpty);
}

TEST_P(PropertyCacheTest, ConstructsFollowTheReceiverTypeAndTheSlotValue)
{
    // A Bag holds a class in its slot k, a plain object one as a dynamic property of that name.
    Atom bag = construct("Bag", {});
    set(bag, "k", get(global->toAtom(), "Point"));
    Atom plain = toplevel->objectClass()->newInstance()->toAtom();
    set(plain, "k", get(global->toAtom(), "Point3"));
    vm::Traits* point3 = object(construct("Point3", {}))->traits();
    const vm::Multiname* k = publicName("k");
    ConstructSiteCache site;
    auto newOn = [&](Atom scope, int32_t x) {
        Atom argv[2] = {scope, vm::integerAtom(x)};
        Atom made = vm::aotConstructPropertyCached(&frame, &site, k, 2, argv);
        return text(get(made, "x")) + (object(made)->traits() == point3 ? " Point3" : " Point");
    };
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(newOn(bag, 4 + pass), std::to_string(4 + pass) + " Point");
        EXPECT_EQ(site.kind, PropertyCache::kSlot);
        EXPECT_EQ(newOn(plain, 6), "6 Point3") << "another receiver type resolves the name again";
        EXPECT_EQ(site.kind, PropertyCache::kEmpty) << "a dynamic constructor is looked up at every use";
    }
    struct Case {
        const char* name;
        int32_t error;
    } cases[] = {{"lastError", 1007}, {"created", 1007}, {"makePoint", 1064}};
    for (const Case& c : cases) {
        ConstructSiteCache other;
        for (int pass = 0; pass < 2; ++pass) {
            Atom argv[1] = {global->toAtom()};
            EXPECT_EQ(errorOf([&] { vm::aotConstructPropertyCached(&frame, &other, programName(c.name), 1, argv); }),
                      c.error)
                << c.name << (pass ? " from the cache" : "");
        }
    }
    // The site remembers where the constructor lies, not which one it was.
    Atom empty = construct("Bag", {});
    ConstructSiteCache slot;
    Atom argv[1] = {empty};
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(errorOf([&] { vm::aotConstructPropertyCached(&frame, &slot, k, 1, argv); }), 1007);
    EXPECT_EQ(slot.kind, PropertyCache::kSlot);
    set(empty, "k", get(global->toAtom(), "Point3"));
    argv[0] = empty;
    EXPECT_EQ(object(vm::aotConstructPropertyCached(&frame, &slot, k, 1, argv))->traits(), point3);
}

// From its third construct on, a site enters the class's compiled initializer directly: the arguments
// must reach it converted, and fail, exactly as through the class's own construct.
TEST_P(PropertyCacheTest, DirectConstructsConvertAndFailAsTheClassConstructs)
{
    Atom point = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    Atom valueOf = toplevel->objectClass()->newInstance()->toAtom();
    set(valueOf, "valueOf", get(global->toAtom(), "byValue"));
    auto describe = [&](const std::function<Atom()>& make) {
        Atom made = vm::kUndefinedAtom;
        if (int32_t error = errorOf([&] { made = make(); }))
            return "error " + std::to_string(error);
        return text(get(made, "seats")) + " " + (get(made, "owner") == point ? "point" : text(get(made, "owner"))) +
               " " + text(get(made, "note")) + " " + text(get(made, "extra"));
    };
    const struct Case {
        const char* what;
        std::array<Atom, 4> args;
    } cases[] = {
        {"machine values", {vm::integerAtom(2), point, str("vip"), vm::integerAtom(9)}},
        {"converted", {str("12"), vm::kNullObjectAtom, vm::integerAtom(5), vm::kUndefinedAtom}},
        {"a fraction truncated, undefined owner and note", {core->doubleToAtom(-0.5), vm::kUndefinedAtom,
                                                            vm::kUndefinedAtom, str("x")}},
        {"an owner of another type", {vm::integerAtom(1), str("not a point"), str("n"), vm::kNullObjectAtom}},
        {"a refused count", {vm::integerAtom(-3), point, str("n"), vm::kNullObjectAtom}},
        {"a conversion whose script throws", {valueOf, point, str("n"), vm::kNullObjectAtom}},
    };
    const vm::Multiname* ticket = programName("Ticket");
    ConstructSiteCache site;
    for (int pass = 0; pass < 3; ++pass) {
        for (const Case& c : cases) {
            std::string expected = describe([&] {
                return construct("Ticket", {c.args[0], c.args[1], c.args[2], c.args[3]});
            });
            std::string direct = describe([&] {
                Atom argv[5] = {global->toAtom(), c.args[0], c.args[1], c.args[2], c.args[3]};
                return vm::aotConstructPropertyCached(&frame, &site, ticket, 5, argv);
            });
            EXPECT_EQ(direct, expected) << c.what << ", pass " << pass;
        }
        EXPECT_EQ(site.init.argc, 4) << "the site enters the initializer directly";
    }
    EXPECT_EQ(describe([&] { return construct("Ticket", {vm::integerAtom(2), point, str("vip"), vm::integerAtom(9)}); }),
              "2 point vip 9");
    Atom three[4] = {global->toAtom(), vm::integerAtom(1), point, str("n")};
    EXPECT_EQ(errorOf([&] { vm::aotConstructPropertyCached(&frame, &site, ticket, 4, three); }), 1063)
        << "another argument count takes the class's construct";

    // An initializer of int and untyped parameters takes an integer atom in place, its low 32 bits
    // for an int; any other value of an int parameter takes the conversion.
    auto describeSeat = [&](const std::function<Atom()>& make) {
        Atom made = vm::kUndefinedAtom;
        if (int32_t error = errorOf([&] { made = make(); }))
            return "error " + std::to_string(error);
        return text(get(made, "row")) + " " + (get(made, "label") == point ? "point" : text(get(made, "label"))) +
               " " + text(get(made, "number"));
    };
    const struct SeatCase {
        const char* what;
        std::array<Atom, 3> args;
    } seats[] = {
        {"machine values", {vm::integerAtom(2), point, vm::integerAtom(9)}},
        {"integers past 32 bits", {vm::integerAtom((int64_t(1) << 33) + 5), vm::kNullObjectAtom,
                                   vm::integerAtom(-(int64_t(1) << 40) + 7)}},
        {"converted", {str("12"), vm::kUndefinedAtom, core->doubleToAtom(-0.5)}},
        {"a converted last argument", {vm::integerAtom(1), str("n"), str("8")}},
        {"a refused number", {vm::integerAtom(1), str("n"), vm::integerAtom(-3)}},
        {"a conversion whose script throws", {vm::integerAtom(1), str("n"), valueOf}},
    };
    const vm::Multiname* seat = programName("Seat");
    ConstructSiteCache seatSite;
    for (int pass = 0; pass < 3; ++pass) {
        for (const SeatCase& c : seats) {
            std::string expected = describeSeat([&] { return construct("Seat", {c.args[0], c.args[1], c.args[2]}); });
            std::string direct = describeSeat([&] {
                Atom argv[4] = {global->toAtom(), c.args[0], c.args[1], c.args[2]};
                return vm::aotConstructPropertyCached(&frame, &seatSite, seat, 4, argv);
            });
            EXPECT_EQ(direct, expected) << c.what << ", pass " << pass;
        }
        EXPECT_EQ(seatSite.init.argc, 3) << "the site enters the initializer directly";
        EXPECT_TRUE(seatSite.init.plainWords) << "without the per-argument loop";
    }
    EXPECT_EQ(describeSeat([&] { return construct("Seat", {vm::integerAtom(2), point, vm::integerAtom(9)}); }),
              "2 point 9");
    Atom two[3] = {global->toAtom(), vm::integerAtom(1), str("n")};
    EXPECT_EQ(errorOf([&] { vm::aotConstructPropertyCached(&frame, &seatSite, seat, 3, two); }), 1063)
        << "another argument count takes the class's construct";
    ConstructSiteCache bagSite;
    vm::Traits* bagType = object(construct("Bag", {}))->traits();
    for (int pass = 0; pass < 3; ++pass) {
        Atom argv[1] = {global->toAtom()};
        EXPECT_EQ(object(vm::aotConstructPropertyCached(&frame, &bagSite, programName("Bag"), 1, argv))->traits(),
                  bagType)
            << "an initializer without parameters, pass " << pass;
    }
    EXPECT_EQ(bagSite.init.argc, 0);
    EXPECT_TRUE(bagSite.init.plainWords);

    // A slot that holds another class, with the same argument count, is constructed as that class.
    Atom bag = construct("Bag", {});
    set(bag, "k", get(global->toAtom(), "Point"));
    const vm::Multiname* k = publicName("k");
    ConstructSiteCache slot;
    vm::Traits* point3 = object(construct("Point3", {}))->traits();
    for (int pass = 0; pass < 3; ++pass) {
        Atom argv[3] = {bag, vm::integerAtom(1), str("2")};
        EXPECT_EQ(text(get(vm::aotConstructPropertyCached(&frame, &slot, k, 3, argv), "y")), "2");
    }
    set(bag, "k", get(global->toAtom(), "Point3"));
    for (int pass = 0; pass < 3; ++pass) {
        Atom argv[3] = {bag, vm::integerAtom(1), str("2")};
        EXPECT_EQ(object(vm::aotConstructPropertyCached(&frame, &slot, k, 3, argv))->traits(), point3) << pass;
    }
    // A class object whose construct is its own: Array makes an array of its arguments.
    set(bag, "k", toplevel->getClass(vm::kClassArray)->toAtom());
    for (int pass = 0; pass < 2; ++pass) {
        Atom argv[3] = {bag, vm::integerAtom(1), str("2")};
        EXPECT_EQ(text(get(vm::aotConstructPropertyCached(&frame, &slot, k, 3, argv), "length")), "2") << pass;
    }
}

// A site that calls function values enters the compiled body of the function it called last when
// the next one runs the same method; each answer must be the one of the uncached call.
TEST_P(PropertyCacheTest, ValueCallsAnswerAsTheFunctionsOwnCallWhateverTheSiteLearnt)
{
    Atom point = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    Atom point3 = construct("Point3", {vm::integerAtom(2), vm::integerAtom(3), vm::integerAtom(6)});
    Atom throwingValueOf = toplevel->objectClass()->newInstance()->toAtom();
    set(throwingValueOf, "valueOf", get(global->toAtom(), "byValue"));
    Atom pair = get(point, "pair");
    Atom byValue = get(global->toAtom(), "byValue");
    Atom mix = get(global->toAtom(), "mix");
    Atom restOf = get(global->toAtom(), "restOf");
    Atom fromCharCode = get(get(toplevel->mainScriptEnv()->global()->toAtom(), "String"), "fromCharCode");
    const struct Case {
        const char* what;
        Atom function;
        // The arguments stay in this frame, which a reap scans: a Number made for a case is
        // referred to by nothing else (a vector's buffer is not scanned).
        std::initializer_list<Atom> args;
    } cases[] = {
        {"a method closure", get(point, "length"), {}},
        {"the override of a subclass", get(point3, "length"), {}},
        {"a closure", callGlobal("makeAdder", {vm::integerAtom(1)}), {vm::integerAtom(5)}},
        {"another closure of the same method", callGlobal("makeAdder", {vm::integerAtom(2)}), {vm::integerAtom(5)}},
        {"a closure given text", callGlobal("makeAdder", {vm::integerAtom(3)}), {str("x")}},
        {"int arguments", pair, {vm::integerAtom(4), vm::integerAtom(2)}},
        {"arguments converted", pair, {core->doubleToAtom(3.7), str("2")}},
        {"an argument that is no number", pair, {str("x"), vm::kUndefinedAtom}},
        {"a conversion whose script throws", pair, {vm::integerAtom(1), throwingValueOf}},
        {"too few arguments", pair, {vm::integerAtom(1)}},
        {"Number arguments and result", byValue, {core->doubleToAtom(7.5), vm::integerAtom(2)}},
        {"a Number argument given text", byValue, {str("4.5"), core->doubleToAtom(0.25)}},
        {"a Number argument whose conversion throws after a Number", byValue,
         {core->doubleToAtom(1.5), throwingValueOf}},
        {"words and Numbers interleaved", mix, {vm::integerAtom(3), core->doubleToAtom(0.5), point, vm::integerAtom(9)}},
        {"words and Numbers, a word converted after a Number", mix,
         {vm::integerAtom(3), core->doubleToAtom(0.5), vm::kNullObjectAtom, core->doubleToAtom(0.25)}},
        {"words and Numbers, a Number given text", mix,
         {vm::integerAtom(3), core->doubleToAtom(0.5), point, str("2")}},
        {"a class called as a conversion", get(toplevel->mainScriptEnv()->global()->toAtom(), "String"),
         {core->doubleToAtom(1.5)}},
        {"rest values", restOf, {vm::integerAtom(1), str("a"), vm::integerAtom(3)}},
        {"rest values after a parameter converted", restOf, {str("7"), vm::integerAtom(2)}},
        {"a parameter that is no number before rest values", restOf, {str("x"), vm::integerAtom(2)}},
        {"no rest values", restOf, {vm::integerAtom(1)}},
        {"too few arguments for the rest body", restOf, {}},
        {"a function of rest values alone", fromCharCode, {vm::integerAtom(72), vm::integerAtom(105)}},
        {"a function of rest values alone, given none", fromCharCode, {}},
        {"a function of rest values alone, given text", fromCharCode, {str("74")}},
        {"a value that is no function", vm::integerAtom(7), {}},
        {"null", vm::kNullObjectAtom, {}},
    };
    auto outcome = [&](const std::function<Atom(Atom*, int32_t)>& call, const Case& c) {
        std::vector<Atom> argv {vm::kUndefinedAtom};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Atom result = vm::kUndefinedAtom;
        if (int32_t error = errorOf([&] { result = call(argv.data(), int32_t(argv.size())); }))
            return "error " + std::to_string(error);
        return text(result);
    };
    vm::ValueCallCache site;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            std::string expected =
                outcome([&](Atom* argv, int32_t count) { return vm::aotCallValue(&frame, c.function, count, argv); }, c);
            // Twice in a row: the first call may teach the site, the second takes what it learnt.
            for (int call = 0; call < 2; ++call)
                EXPECT_EQ(outcome([&](Atom* argv, int32_t count) {
                              return vm::aotCallValueCached(&frame, &site, c.function, count, argv);
                          }, c),
                          expected)
                    << c.what << ", pass " << pass << ", call " << call;
        }
    }
    EXPECT_EQ(outcome([&](Atom* argv, int32_t count) {
                  return vm::aotCallValueCached(&frame, &site, pair, count, argv);
              }, cases[5]),
              "42");
    EXPECT_EQ(site.body.argc, 2) << "the site enters pair's body directly";
    const Case mixed {"", mix, {vm::integerAtom(3), core->doubleToAtom(0.5), point, vm::integerAtom(9)}};
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(outcome([&](Atom* argv, int32_t count) {
                      return vm::aotCallValueCached(&frame, &site, mix, count, argv);
                  }, mixed),
                  "3066");
    EXPECT_EQ(site.body.argc, 4) << "the site enters mix's body directly, its Numbers in their own registers";
    const Case rest {"", restOf, {vm::integerAtom(1), str("a"), vm::integerAtom(3)}};
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(outcome([&](Atom* argv, int32_t count) {
                      return vm::aotCallValueCached(&frame, &site, rest.function, count, argv);
                  }, rest),
                  "a,3");
    EXPECT_EQ(site.body.restAfter, 1) << "the site enters restOf's body directly, its rest values after its parameter";
}

// An Array's own push reached through a call site does not take the native call, whether the site
// names the class's method or the prototype's function; whatever state the array is in, the site
// must push, answer and fail exactly as the uncached call does.
TEST_P(PropertyCacheTest, PushesAtACallSiteDoWhatTheReceiversPushDoes)
{
    vm::Multiname& qs3Push = names.at(nameCount++);
    qs3Push.name = core->internConstantString("push");
    qs3Push.ns = vm::BuiltinScript::qs3Namespace(programEnv);
    qs3Push.flags = vm::Multiname::kQualified;
    const vm::Multiname* methodPush = &qs3Push;
    const vm::Multiname* prototypePush = publicName("push");
    auto array = [&](Atom a) { return static_cast<vm::ArrayObject*>(object(a)); };
    // What the site learns through the class's method and through the prototype's function; an
    // array whose elements went into its own table has properties of its own and is not learnt.
    const struct State {
        const char* what;
        std::function<Atom()> make;
        PropertyCache::Kind methodKind;
        PropertyCache::Kind prototypeKind;
    } states[] = {
        {"dense", [&] { return call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")}); },
         PropertyCache::kArrayPush, PropertyCache::kPrototypePush},
        {"holes up to the length",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             array(a)->setLength(6);
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kPrototypePush},
        {"a dense part that starts late",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             array(a)->setLength(0);
             array(a)->setUintProperty(40, str("late"));
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kPrototypePush},
        {"too sparse to stay dense",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             array(a)->setLength(500);
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kPrototypePush},
        {"hashed",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             array(a)->setUintProperty(100000, str("far"));
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kEmpty},
        {"at the length limit",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             array(a)->setLength(vm::ArrayObject::kMaxIndex);
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kPrototypePush},
        {"a named property of its own",
         [&] {
             Atom a = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
             set(a, "note", str("own"));
             return a;
         },
         PropertyCache::kArrayPush, PropertyCache::kEmpty},
        {"a subclass that keeps Array's push", [&] { return construct("Stack", {}); }, PropertyCache::kArrayPush,
         PropertyCache::kEmpty},
        {"a subclass with a push of its own", [&] { return construct("DoublingStack", {}); },
         PropertyCache::kMethod, PropertyCache::kEmpty},
        {"a subclass that is not dynamic", [&] { return construct("SealedStack", {}); }, PropertyCache::kArrayPush,
         PropertyCache::kEmpty},
    };
    const std::vector<Atom> pushes[] = {{}, {str("x")}, {vm::integerAtom(2), vm::kUndefinedAtom, str("y")}};
    auto describe = [&](Atom a) {
        uint32_t length = array(a)->getLength();
        std::string d = "length " + std::to_string(length) + (array(a)->isDense() ? " dense:" : " hashed:");
        for (uint32_t index : {0u, 1u, 2u, 7u, 40u, 41u, 42u, length - 3, length - 2, length - 1, length}) {
            Atom value = vm::kUndefinedAtom;
            int32_t error = errorOf([&] { value = array(a)->getUintProperty(index); });
            d += error ? " error " + std::to_string(error) : " " + text(value);
        }
        return d;
    };
    for (const vm::Multiname* push : {methodPush, prototypePush}) {
        CallSiteCache site;
        for (const State& state : states) {
            for (const std::vector<Atom>& values : pushes) {
                Atom viaSite = state.make();
                Atom viaNative = state.make();
                std::vector<Atom> argv {vm::kUndefinedAtom};
                argv.insert(argv.end(), values.begin(), values.end());
                std::string what = std::string(state.what) + (push == methodPush ? ", method, " : ", prototype, ") +
                                   std::to_string(values.size()) + " values";
                for (int round = 0; round < 3; ++round) {
                    std::string answers[2];
                    for (int way = 0; way < 2; ++way) {
                        Atom result = vm::kUndefinedAtom;
                        argv[0] = way ? viaNative : viaSite;
                        int32_t error = errorOf([&] {
                            result = way ? vm::aotCallProperty(&frame, push, int32_t(argv.size()), argv.data())
                                         : vm::aotCallPropertyCached(&frame, &site, push, int32_t(argv.size()),
                                                                     argv.data());
                        });
                        answers[way] = error ? "error " + std::to_string(error) : text(result);
                    }
                    EXPECT_EQ(answers[0], answers[1]) << what << ", round " << round;
                }
                EXPECT_EQ(describe(viaSite), describe(viaNative)) << what;
                PropertyCache::Kind kind = push == methodPush        ? state.methodKind
                                           : array(viaSite)->isDense() ? state.prototypeKind
                                                                       : PropertyCache::kEmpty;
                EXPECT_EQ(site.kind, kind) << what;
            }
        }
    }
}

// A site that pushes through the prototype's function sees a push of the array's own, and the
// prototype's function replaced, put back or deleted.
TEST_P(PropertyCacheTest, PrototypePushesSeeWhatReplacesThePushFound)
{
    const vm::Multiname* push = publicName("push");
    Atom list = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")});
    vm::VMObject* prototype = object(list)->delegate();
    Atom original = prototype->getAtomProperty(str("push"));
    CallSiteCache site;
    auto pushAt = [&](Atom value) {
        Atom argv[2] = {list, value};
        Atom result = vm::kUndefinedAtom;
        if (int32_t error = errorOf([&] { result = vm::aotCallPropertyCached(&frame, &site, push, 2, argv); }))
            return "error " + std::to_string(error);
        return text(result);
    };
    // answer: what the call answers; null for a push, which answers the new length.
    const struct Step {
        const char* what;
        std::function<void()> change;
        const char* answer;
        PropertyCache::Kind kind;
    } steps[] = {
        {"Array's push", [] {}, nullptr, PropertyCache::kPrototypePush},
        {"a push of the array's own",
         [&] { object(list)->setAtomProperty(str("push"), callGlobal("makeAdder", {vm::integerAtom(100)})); }, "105", PropertyCache::kEmpty},
        // The deleted entry's marker still counts as a property of its own: the array takes the full path.
        {"the own push deleted", [&] { object(list)->deleteAtomProperty(str("push")); }, nullptr,
         PropertyCache::kEmpty},
        {"another array", [&] { list = call(global->toAtom(), "literalOf", {vm::integerAtom(1), str("b")}); },
         nullptr, PropertyCache::kPrototypePush},
        {"the prototype's push replaced",
         [&] { prototype->setAtomProperty(str("push"), callGlobal("makeAdder", {vm::integerAtom(200)})); }, "205",
         PropertyCache::kEmpty},
        {"Array's push put back", [&] { prototype->setAtomProperty(str("push"), original); }, nullptr,
         PropertyCache::kPrototypePush},
        // A call that throws teaches the site nothing: it keeps an entry that no longer matches.
        {"the prototype's push deleted", [&] { prototype->deleteAtomProperty(str("push")); }, "error 1006",
         PropertyCache::kPrototypePush},
    };
    for (const Step& step : steps) {
        step.change();
        // The first call may teach the site, the next two take what it learnt.
        for (int call = 0; call < 3; ++call) {
            uint32_t length = object(list)->getLengthProperty();
            EXPECT_EQ(pushAt(vm::integerAtom(5)), step.answer ? step.answer : std::to_string(length + 1))
                << step.what << ", call " << call;
        }
        EXPECT_EQ(site.kind, step.kind) << step.what;
    }
}

TEST_P(PropertyCacheTest, GeneratedSlotAccessorsServeClassAndSubclassAlike)
{
    // The accessors keep one cache each; Point and Point3 receivers take turns at it.
    Atom point = construct("Point", {});
    Atom point3 = construct("Point3", {});
    for (int pass = 0; pass < 2; ++pass) {
        set(point, "hitCount", vm::integerAtom(10 + pass));
        set(point3, "hitCount", str("20"));
        EXPECT_EQ(get(point, "hitCount"), vm::integerAtom(10 + pass));
        EXPECT_EQ(get(point3, "hitCount"), vm::integerAtom(20));
    }
}

INSTANTIATE_TEST_SUITE_P(Collectors, PropertyCacheTest,
                         ::testing::Values(gc::CollectorSettings::kIncremental, gc::CollectorSettings::kGreedy));

} // namespace
} // namespace vmtest
