#include "AbcTestReader.h"

#include "tools/blockgen/BlockBuilder.h"
#include "tools/blockgen/CppEmitter.h"
#include "tools/blockgen/DeclError.h"
#include "tools/blockgen/DeclParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::vector<std::pair<std::string, std::string>>;

// The unnamed-package types that most fixtures name.
const char* kCoreTypes = R"(package {
    public dynamic class Object {}
    public final class int {}
    public final class uint {}
    public final class Number {}
    public final class Boolean {}
    public final class String {}
    public final class Namespace {}
    public dynamic class Array {}
})";

BuiltBlock build(const Files& files, bool nativeTables = false, int mainScript = -1, const Files& refs = {}) {
    std::vector<DeclFile> scripts, references;
    for (const auto& [path, text] : files) scripts.push_back(DeclParser::parse(path, text));
    for (const auto& [path, text] : refs) references.push_back(DeclParser::parse(path, text));
    BlockOptions options;
    options.name = "test";
    options.nativeTables = nativeTables;
    options.mainScript = mainScript;
    return BlockBuilder::build(options, scripts, references);
}

AbcTestBlock buildAndRead(const Files& files, bool nativeTables = false, int mainScript = -1, const Files& refs = {}) {
    return AbcTestBlock::read(build(files, nativeTables, mainScript, refs).bytes);
}

std::string errorOf(const Files& files, bool nativeTables = false, const Files& refs = {}) {
    try {
        build(files, nativeTables, -1, refs);
    } catch (const DeclError& e) {
        return e.what();
    }
    return "(no error)";
}

const AbcTestBlock::Trait* traitNamed(const AbcTestBlock& b, const std::vector<AbcTestBlock::Trait>& traits,
                                      const std::string& name) {
    for (const auto& t : traits)
        if (b.strings[b.multinames[t.name].name] == name) return &t;
    return nullptr;
}

TEST(BlockBuilderTest, SmallestBlockHasTheExactLayout) {
    BuiltBlock block = build({{"tiny.decl", "package { public class Object {} }"}});
    const Bytes expected = {
        0x10, 0x00, 0x2E, 0x00,                                      // minor 16, major 46
        0x00, 0x00, 0x00,                                            // no ints, uints, doubles
        0x04, 0x00,                                                  // strings: "", then
        0x06, 'O', 'b', 'j', 'e', 'c', 't',                          //   "Object"
        0x0C, 'O', 'b', 'j', 'e', 'c', 't', '$', 'c', 'i', 'n', 'i', 't',
        0x03, 0x16, 0x01, 0x18, 0x02,                                // package "", protected "Object"
        0x00,                                                        // no namespace sets
        0x02, 0x07, 0x01, 0x02,                                      // qname ::Object
        0x03, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,  // iinit, cinit, script init
        0x00,                                                        // no metadata
        0x01, 0x01, 0x00, 0x09, 0x02, 0x00, 0x00, 0x00,              // instance: sealed, protected ns 2, iinit 0
        0x01, 0x00,                                                  // class: cinit 1
        0x01, 0x02, 0x01, 0x01, 0x04, 0x00, 0x00,                    // script: init 2, class trait for class 0
        0x00,                                                        // no bodies
    };
    EXPECT_EQ(block.bytes, expected);
    ASSERT_EQ(block.methods.size(), 3u);
    EXPECT_EQ(block.methods[0].bodyName, "Object_construct");
    EXPECT_EQ(block.methods[1].bodyName, "Object_staticInit");
    EXPECT_EQ(block.methods[2].bodyName, "tiny_scriptInit");
    EXPECT_EQ(block.digest, BlockBuilder::digestOf("test", expected));
}

TEST(BlockBuilderTest, VersionWordsAreTheOnesAskedFor) {
    std::vector<DeclFile> scripts;
    scripts.push_back(DeclParser::parse("tiny.decl", "package { public class Object {} }"));
    BlockOptions options;
    options.name = "tiny";
    options.majorVersion = 47;
    options.minorVersion = 12;
    BuiltBlock block = BlockBuilder::build(options, scripts, {});
    EXPECT_EQ(Bytes(block.bytes.begin(), block.bytes.begin() + 4), (Bytes{0x0C, 0x00, 0x2F, 0x00}));
    EXPECT_EQ(AbcTestBlock::read(block.bytes).major, 47);
}

TEST(BlockBuilderTest, PublicNamesOfANativeBlockCarryApiMarks) {
    AbcTestBlock b = buildAndRead({{"core.decl", kCoreTypes},
                                   {"api.decl", R"(package a.b {
        [API(674)] public function late():void;
        [API(660, 684)] public function twice():void;
        public class Thing { public function get size():int; [API(710)] public static function init():void; }
        internal function hidden():void;
    })"}},
                                  true);
    const auto& traits = b.scripts[1].traits;
    EXPECT_EQ(b.qname(traitNamed(b, traits, "late")->name), "a.b\xEE\x8A\xA2::late");
    EXPECT_EQ(b.qname(traitNamed(b, traits, "Thing")->name), "a.b\xEE\x8A\x94::Thing");
    EXPECT_EQ(b.namespaces[b.multinames[traitNamed(b, traits, "hidden")->name].ns].kind, 0x17);
    EXPECT_EQ(b.qname(traitNamed(b, traits, "hidden")->name), "a.b::hidden");

    const auto& twice = b.multinames[traitNamed(b, traits, "twice")->name];
    ASSERT_EQ(twice.kind, 0x09);
    const auto& set = b.nsSets[twice.ns];
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(b.strings[b.namespaces[set[0]].name], "a.b\xEE\x8A\x94");
    EXPECT_EQ(b.strings[b.namespaces[set[1]].name], "a.b\xEE\x8A\xAC");

    const auto& thing = b.instances.back();
    EXPECT_EQ(b.qname(thing.traits[0].name), "\xEE\x8A\x94::size");
    EXPECT_EQ(b.qname(b.classes.back().traits[0].name), "\xEE\x8B\x86::init");
    // References name the unmarked package namespace: it matches every version.
    EXPECT_EQ(b.qname(b.methods[thing.traits[0].typeOrIndex].returnType), "::int");
    EXPECT_EQ(b.qname(thing.superName), "::Object");

    BuiltBlock built = build({{"core.decl", kCoreTypes}, {"api.decl", "package a.b { public class C {} }"}}, true);
    EXPECT_EQ(built.versionedUris, std::vector<std::string>{"a.b"});
}

TEST(BlockBuilderTest, VersionLabelsMarkNamesWithTheirApiNumber) {
    AbcTestBlock b = buildAndRead({{"core.decl", kCoreTypes},
                                   {"api.decl", R"(package a.b {
        public class Thing {
            [Version(10)] public function get timeout():int;
            [Version("10.1")] public function step():void;
            [Version("tarnyx2.0")] public function get localPort():int;
            [Version(10)] [API(674)] public function both():void;
        }
    })"}},
                                  true);
    const auto& thing = b.instances.back();
    EXPECT_EQ(b.qname(thing.traits[0].name), "\xEE\x8A\x96::timeout");    // 662, index 2
    EXPECT_EQ(b.qname(thing.traits[1].name), "\xEE\x8A\x9B::step");       // 667, index 7
    EXPECT_EQ(b.qname(thing.traits[2].name), "\xEE\x8A\x9C::localPort");  // 668, index 8
    const auto& both = b.multinames[thing.traits[3].name];
    ASSERT_EQ(both.kind, 0x09);
    ASSERT_EQ(b.nsSets[both.ns].size(), 2u);
    EXPECT_EQ(b.strings[b.namespaces[b.nsSets[both.ns][0]].name], "\xEE\x8A\x96");
    EXPECT_EQ(b.strings[b.namespaces[b.nsSets[both.ns][1]].name], "\xEE\x8A\xA2");
}

TEST(BlockBuilderTest, NamesInADeclaredNamespaceOfANativeBlockCarryApiMarks) {
    const char* decl = R"(package a.b {
        public namespace ext = "urn:ext";
        public class Thing { ext function plain():void; [API(708)] ext function late():void; }
        [API(674)] ext function early():void;
        public const ns:Namespace = ext;
    })";
    AbcTestBlock b = buildAndRead({{"core.decl", kCoreTypes}, {"api.decl", decl}}, true);
    const auto& thing = b.instances.back();
    const auto& late = b.multinames[thing.traits[1].name];
    EXPECT_EQ(b.namespaces[late.ns].kind, 0x08);
    EXPECT_EQ(b.qname(thing.traits[0].name), "urn:ext\xEE\x8A\x94::plain");
    EXPECT_EQ(b.qname(thing.traits[1].name), "urn:ext\xEE\x8B\x84::late");
    EXPECT_EQ(b.qname(traitNamed(b, b.scripts[1].traits, "early")->name), "urn:ext\xEE\x8A\xA2::early");
    // The namespace value stays unmarked, so that lookups through it see every version.
    const auto* ns = traitNamed(b, b.scripts[1].traits, "ext");
    EXPECT_EQ(b.strings[b.namespaces[ns->valueIndex].name], "urn:ext");

    BuiltBlock built = build({{"core.decl", kCoreTypes}, {"api.decl", decl}}, true);
    EXPECT_EQ(built.versionedUris, (std::vector<std::string>{"a.b", "urn:ext"}));
    AbcTestBlock plain = buildAndRead({{"core.decl", kCoreTypes},
                                       {"g.decl", "package g { public namespace ext = \"urn:ext\"; ext function f():void; }"}});
    EXPECT_EQ(plain.qname(plain.scripts[1].traits[1].name), "urn:ext::f");
}

TEST(BlockBuilderTest, BlocksWithoutNativeTablesCarryNoMarks) {
    AbcTestBlock b = buildAndRead({{"core.decl", kCoreTypes}, {"game.decl", "package g { public class Room {} }"}});
    EXPECT_EQ(b.qname(b.scripts[1].traits[0].name), "g::Room");
}

TEST(BlockBuilderTest, ConstantsTakeTheKindOfTheirDeclaredType) {
    AbcTestBlock b = buildAndRead({{"core.decl", kCoreTypes}, {"c.decl", R"(package {
        public namespace ns1 = "urn:one";
        public function f(a:int = -5, b:uint = 4000000000, c:Number = 0.5, d:String = "x", e:Boolean = true,
                          f:* = false, g:* = null, h:* = undefined, i:* = 3000000000, j:* = 1.5, k:* = 7,
                          l:Namespace = ns1, m:Number = -Infinity, n:int = 0x7fffffff):void;
        public const N:Number = NaN;
        public var plain:int;
    })"}});
    const auto& traits = b.scripts[1].traits;
    const auto& method = b.methods[traitNamed(b, traits, "f")->typeOrIndex];
    EXPECT_EQ(method.flags & 0x08, 0x08);
    ASSERT_EQ(method.optional.size(), 14u);
    auto opt = [&](size_t i) { return method.optional[i]; };
    EXPECT_EQ(opt(0).second, 0x03);
    EXPECT_EQ(b.ints[opt(0).first], -5);
    EXPECT_EQ(opt(1).second, 0x04);
    EXPECT_EQ(b.uints[opt(1).first], 4000000000u);
    EXPECT_EQ(opt(2).second, 0x06);
    EXPECT_EQ(b.doubles[opt(2).first], 0.5);
    EXPECT_EQ(opt(3).second, 0x01);
    EXPECT_EQ(b.strings[opt(3).first], "x");
    EXPECT_EQ(opt(4), std::make_pair(0x0Bu, uint8_t(0x0B)));
    EXPECT_EQ(opt(5), std::make_pair(0x0Au, uint8_t(0x0A)));
    EXPECT_EQ(opt(6), std::make_pair(0x0Cu, uint8_t(0x0C)));
    EXPECT_EQ(opt(7), std::make_pair(0u, uint8_t(0x00)));
    EXPECT_EQ(opt(8).second, 0x04);
    EXPECT_EQ(opt(9).second, 0x06);
    EXPECT_EQ(opt(10).second, 0x03);
    EXPECT_EQ(opt(11).second, 0x08);
    EXPECT_EQ(b.strings[b.namespaces[opt(11).first].name], "urn:one");
    EXPECT_EQ(b.doubles[opt(12).first], -INFINITY);
    EXPECT_EQ(b.ints[opt(13).first], 0x7fffffff);

    const auto* nan = traitNamed(b, traits, "N");
    EXPECT_EQ(nan->kind & 0x0F, 6);
    EXPECT_EQ(nan->valueKind, 0x06);
    EXPECT_TRUE(std::isnan(b.doubles[nan->valueIndex]));
    const auto* plain = traitNamed(b, traits, "plain");
    EXPECT_EQ(plain->kind & 0x0F, 0);
    EXPECT_EQ(plain->valueIndex, 0u);
    const auto* ns = traitNamed(b, traits, "ns1");
    EXPECT_EQ(ns->valueKind, 0x08);
    EXPECT_EQ(b.qname(ns->typeOrIndex), "::Namespace");
}

TEST(BlockBuilderTest, MainScriptGoesLastAndItsClassesFirstWithBasesBeforeSubclasses) {
    BuiltBlock block = build({{"errors.decl", R"(package e {
                                  public class Late extends Early {}
                                  public class Early extends Error {}
                              })"},
                              {"main.decl", R"(package {
                                  public dynamic class Object {}
                                  public dynamic class Error {}
                              })"}},
                             false, 1);
    std::vector<std::string> classes, scripts;
    for (const auto& c : block.classIds) classes.push_back(c.name + "=" + std::to_string(c.id));
    for (const auto& s : block.scriptIds) scripts.push_back(s.name + "=" + std::to_string(s.id));
    EXPECT_EQ(classes, (std::vector<std::string>{"Object=0", "Error=1", "Early=2", "Late=3"}));
    EXPECT_EQ(scripts, (std::vector<std::string>{"errors=0", "main=1"}));
    AbcTestBlock b = AbcTestBlock::read(block.bytes);
    EXPECT_EQ(b.qname(b.instances[3].superName), "e::Early");
    EXPECT_EQ(b.instances[0].superName, 0u);  // Object has no base
}

BuiltBlock buildPinned(const std::string& table, const std::string& classes) {
    std::vector<DeclFile> scripts;
    scripts.push_back(DeclParser::parse("core.decl", kCoreTypes));
    scripts.push_back(DeclParser::parse("ev.decl", classes));
    BlockOptions options;
    options.name = "test";
    options.classIdPath = "ids.table";
    options.classIdText = table;
    return BlockBuilder::build(options, scripts, {});
}

std::string pinnedErrorOf(const std::string& table, const std::string& classes) {
    try {
        buildPinned(table, classes);
    } catch (const DeclError& e) {
        return e.what();
    }
    return "(no error)";
}

const char* kCoreIds = "0 Object\n1 int\n2 uint\n3 Number\n4 Boolean\n5 String\n6 Namespace\n7 Array\n";

TEST(BlockBuilderTest, PinnedClassIdsComeFromTheTableAndFreeIdsAreReserved) {
    BuiltBlock block = buildPinned(std::string(kCoreIds) + "# events\n12 ev.Mouse  # a later id\n9 ev.Event\n",
                                   "package ev {\n public class Event {}\n public class Mouse extends Event {}\n}");
    std::vector<std::string> classes;
    for (const auto& c : block.classIds) classes.push_back(c.name + "=" + std::to_string(c.id));
    EXPECT_EQ(classes, (std::vector<std::string>{"Object=0", "int=1", "uint=2", "Number=3", "Boolean=4", "String=5",
                                                 "Namespace=6", "Array=7", "Event=9", "Mouse=12"}));
    EXPECT_EQ(block.classCount, 13u);
    AbcTestBlock b = AbcTestBlock::read(block.bytes);
    ASSERT_EQ(b.instances.size(), 13u);
    EXPECT_EQ(b.qname(b.instances[12].superName), "ev::Event");
    for (uint32_t reserved : {8u, 10u, 11u}) {
        EXPECT_EQ(b.instances[reserved].flags, 0x05) << reserved;  // a sealed interface
        EXPECT_TRUE(b.instances[reserved].traits.empty());
        EXPECT_EQ(block.methods[b.instances[reserved].iinit].binding, BuiltMethod::Binding::Unbound);
        EXPECT_EQ(block.methods[b.classes[reserved].cinit].binding, BuiltMethod::Binding::Unbound);
    }
    // The reserved classes add no ids to any script's bodies.
    std::map<std::string, std::string> files = CppEmitter::emit(block, {});
    EXPECT_EQ(files.at("TestEvBodies.h").find("reserved"), std::string::npos);
    EXPECT_NE(files.at("TestBlock.cpp").find("TestBlock::classCount = 13;"), std::string::npos);
}

TEST(BlockBuilderTest, FaultsOfThePinnedTableNameTheirLine) {
    const char* classes = "package ev {\n public class Event {}\n public class Mouse extends Event {}\n}";
    std::string core = kCoreIds;
    EXPECT_EQ(pinnedErrorOf(core + "9 ev.Event\n9 ev.Mouse\n", classes),
              "ids.table:10: class id 9 is already given to ev.Event at line 9");
    EXPECT_EQ(pinnedErrorOf(core + "9 ev.Event\n10 ev.Event\n", classes),
              "ids.table:10: class ev.Event already has id 9 at line 9");
    EXPECT_EQ(pinnedErrorOf(core + "9 ev.Event\n", classes), "ev.decl:3: class ev.Mouse has no id in ids.table");
    EXPECT_EQ(pinnedErrorOf(core + "9 ev.Event\n8 ev.Mouse\n", classes),
              "ids.table:10: class Mouse (id 8) comes before Event (id 9), which it extends or implements");
    EXPECT_EQ(pinnedErrorOf(core + "9 ev.Event extra\n", classes),
              "ids.table:9: a class-id line is an id and a qualified class name");
    EXPECT_EQ(pinnedErrorOf(core + "70000 ev.Event\n", classes), "ids.table:9: class id 70000 is beyond 65535");
}

TEST(BlockBuilderTest, ClassesInterfacesAndTheirMethodsAreShapedAsDeclared) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"io.decl", R"(package io {
        public interface IInput { function read(n:int):String; function get available():uint; }
        public interface IInput2 extends IInput {}
        [Remote(alias="io.Stream", "extra")]
        [native(cls="StreamClass", instance="StreamObject")]
        public final dynamic class Stream implements IInput2 {
            public function Stream(source:* = null, ...rest);
            public function read(n:int):String;
            public function get available():uint;
            protected var buffer:Array;
            private static var count:int = 3;
            public native function close():void;
            override public function toString():String;
            prototype function describe():String;
            public function sum(...values):Number;
        }
    })"}},
                             true);
    AbcTestBlock b = AbcTestBlock::read(block.bytes);
    ASSERT_EQ(b.instances.size(), 11u);
    const auto& iinput = b.instances[8];
    EXPECT_EQ(iinput.flags, 0x05);  // sealed interface
    EXPECT_EQ(b.qname(iinput.traits[0].name), "io:IInput::read");
    EXPECT_EQ(b.namespaces[b.multinames[iinput.traits[0].name].ns].kind, 0x08);
    EXPECT_EQ(b.qname(b.instances[9].interfaces.at(0)), "io::IInput");

    const auto& stream = b.instances[10];
    EXPECT_EQ(stream.flags, 0x0A);  // final, dynamic, protected namespace
    EXPECT_EQ(b.strings[b.namespaces[stream.protectedNs].name], "io:Stream");
    EXPECT_EQ(b.qname(stream.interfaces.at(0)), "io::IInput2");
    const auto& ctor = b.methods[stream.iinit];
    EXPECT_EQ(ctor.flags, 0x0C);  // rest and optional
    EXPECT_EQ(ctor.optional.size(), 1u);

    EXPECT_EQ(traitNamed(b, stream.traits, "available")->kind & 0x0F, 2);
    EXPECT_EQ(traitNamed(b, stream.traits, "toString")->kind, 0x21);
    EXPECT_EQ(b.namespaces[b.multinames[traitNamed(b, stream.traits, "buffer")->name].ns].kind, 0x18);
    const auto* count = traitNamed(b, b.classes[10].traits, "count");
    EXPECT_EQ(b.namespaces[b.multinames[count->name].ns].kind, 0x05);
    EXPECT_EQ(b.methods[traitNamed(b, stream.traits, "close")->typeOrIndex].flags, 0x20);

    const auto* classTrait = traitNamed(b, b.scripts[1].traits, "Stream");
    ASSERT_EQ(classTrait->metadata.size(), 1u);
    const auto& meta = b.metadata[classTrait->metadata[0]];
    EXPECT_EQ(b.strings[meta.name], "Remote");
    ASSERT_EQ(meta.items.size(), 2u);
    EXPECT_EQ(b.strings[meta.items[0].first], "alias");
    EXPECT_EQ(b.strings[meta.items[0].second], "io.Stream");
    EXPECT_EQ(meta.items[1].first, 0u);

    auto binding = [&](const std::string& body) {
        for (const auto& m : block.methods)
            if (m.bodyName == body) return m.binding;
        ADD_FAILURE() << body;
        return BuiltMethod::Binding::Unbound;
    };
    EXPECT_EQ(binding("IInput_read"), BuiltMethod::Binding::Unbound);
    EXPECT_EQ(binding("IInput_construct"), BuiltMethod::Binding::Unbound);
    EXPECT_EQ(binding("IInput_staticInit"), BuiltMethod::Binding::Compiled);
    EXPECT_EQ(binding("Stream_close"), BuiltMethod::Binding::Native);
    EXPECT_EQ(binding("Stream_prototype_describe"), BuiltMethod::Binding::Compiled);
    EXPECT_EQ(binding("Stream_get_available"), BuiltMethod::Binding::Compiled);
}

TEST(BlockBuilderTest, CompiledSignaturesUseMachineForms) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"s.decl", R"(package {
        public function mix(a:int, b:uint, c:Boolean, d:Number, e:String, f:Namespace, g:Object, h:Array, i:*,
                            ...more):Number;
    })"}});
    const BuiltMethod* mix = nullptr;
    for (const auto& m : block.methods)
        if (m.bodyName == "mix") mix = &m;
    ASSERT_TRUE(mix);
    std::vector<MachineType> types;
    for (const auto& p : mix->params) types.push_back(p.type);
    EXPECT_EQ(types, (std::vector<MachineType>{MachineType::Int, MachineType::UInt, MachineType::Boolean,
                                               MachineType::Number, MachineType::String, MachineType::Namespace,
                                               MachineType::Atom, MachineType::Object, MachineType::Atom}));
    EXPECT_TRUE(mix->hasRest);
    EXPECT_EQ(mix->result, MachineType::Number);
}

TEST(BlockBuilderTest, ArgumentsDirectiveFlagsTheMethodAndPassesEveryArgument) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"s.decl", R"(package {
        [arguments] public function count(a:int):int;
        public function plain(a:int):int;
    })"}});
    AbcTestBlock read = AbcTestBlock::read(block.bytes);
    for (size_t id = 0; id < block.methods.size(); ++id) {
        const BuiltMethod& m = block.methods[id];
        if (m.bodyName != "count" && m.bodyName != "plain") continue;
        bool marked = m.bodyName == "count";
        EXPECT_EQ(m.needsArguments, marked) << m.bodyName;
        EXPECT_EQ((read.methods[id].flags & 0x01) != 0, marked) << m.bodyName;
    }
    EXPECT_EQ(read.metadata.size(), 0u) << "a directive is not written into the block";
    EmitOptions options;
    options.cxxNamespace = "vm";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    std::string bodies = CppEmitter::emit(block, options).at("TestSBodies.h");
    EXPECT_NE(bodies.find("count(vm::VMObject* self, int32_t a, vm::Atom* argv, int32_t argc, vm::MethodEnv* env)"),
              std::string::npos)
        << bodies;
    EXPECT_EQ(errorOf({{"core.decl", kCoreTypes}, {"bad.decl", "package {\n [arguments] public function f(...r):void;\n}"}}),
              "bad.decl:2: [arguments] and a rest parameter exclude each other");
}

TEST(BlockBuilderTest, ActivationsGetABodyWithTheirSlotsAndNumberedInitializers) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"s.decl", R"(package {
        [activation(count:int = 7, label:String)] public function counter():Object;
        public function plain():void;
        [activation(total:Number, init)] public function summer():Object;
    })"}});
    AbcTestBlock read = AbcTestBlock::read(block.bytes);
    ASSERT_EQ(read.bodies.size(), 2u);
    const AbcTestBlock::Body& counter = read.bodies[0];
    EXPECT_EQ(block.methods[counter.method].bodyName, "counter");
    EXPECT_EQ(std::vector<uint32_t>(counter.limits, counter.limits + 4), (std::vector<uint32_t>{1, 1, 0, 1}));
    EXPECT_EQ(counter.code, Bytes{0x47});
    EXPECT_EQ(counter.handlerCount, 0u);
    ASSERT_EQ(counter.traits.size(), 2u);
    EXPECT_EQ(read.qname(counter.traits[0].name), "::count");
    EXPECT_EQ(counter.traits[0].slotOrDisp, 1u);
    EXPECT_EQ(read.ints[counter.traits[0].valueIndex], 7);
    EXPECT_EQ(counter.traits[1].slotOrDisp, 2u);
    EXPECT_EQ(counter.traits[1].valueIndex, 0u);
    uint32_t initializers = 0;
    for (size_t id = 0; id < block.methods.size(); ++id) {
        const BuiltMethod& m = block.methods[id];
        bool withActivation = m.bodyName == "counter" || m.bodyName == "summer";
        EXPECT_EQ((read.methods[id].flags & 0x02) != 0, withActivation) << m.bodyName;
        if (m.activationInit) {
            EXPECT_EQ(m.bodyName, "summer");
            EXPECT_EQ(m.activationInitializer, block.methods.size());
            ++initializers;
        }
    }
    EXPECT_EQ(initializers, 1u);
    EmitOptions options;
    options.cxxNamespace = "vm";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    auto files = CppEmitter::emit(block, options);
    const std::string& header = files.at("TestSBodies.h");
    EXPECT_NE(header.find("static vm::Atom summer_activationInit(vm::VMObject* activation, vm::MethodEnv* env);"),
              std::string::npos);
    EXPECT_NE(header.find("struct ActivationInitializer {\n        static const uint32_t summer;"), std::string::npos)
        << header;
    EXPECT_NE(files.at("TestBlock.cpp").find("const uint32_t TestSBodies::ActivationInitializer::summer = " +
                                             std::to_string(block.methods.size()) + ";"),
              std::string::npos);
    EXPECT_NE(files.at("TestBlock.cpp").find("{.initializer = " + std::to_string(block.methods.size()) +
                                             ", .zero4 = 0, .code = reinterpret_cast<vm::CompiledCode>(&"
                                             "TestSBodies::summer_activationInit)}"),
              std::string::npos);
    EXPECT_EQ(errorOf({{"core.decl", kCoreTypes},
                       {"bad.decl", "package {\n [activation(x:int)] public function f():void = asm(1, 1, 1) {\n returnvoid\n }\n}"}}),
              "bad.decl:2: [activation] is for functions with a written compiled body");
}

// Method ids and class-name indexes count through the whole block; only the generated sources hold
// them, so a method added to one script rewrites that script's header and no other header.
TEST(BlockBuilderTest, AMethodAddedToOneScriptLeavesTheOtherHeadersAsTheyWere) {
    auto emitWith = [](const std::string& middleExtra) {
        EmitOptions options;
        options.cxxNamespace = "vm";
        options.recordsHeader = "vm/abc/BlockRecords.h";
        options.mechanicalBodies = true;
        return CppEmitter::emit(
            build({{"core.decl", kCoreTypes},
                   {"first.decl", "package p { public class First { public function run():void; } }"},
                   {"middle.decl", "package p { public class Middle { public function run():void;" + middleExtra + " } }"},
                   {"last.decl", "package q { public class Last { public function run(n:int):int; } }"}}),
            options);
    };
    auto before = emitWith("");
    auto after = emitWith(" public function added(s:String):void;");
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, content] : before) {
        bool rewritten = name == "TestMiddleBodies.h" || name == "TestBlock.cpp" || name == "test.abc" || name == "test.stub";
        EXPECT_EQ(after.at(name) != content, rewritten) << name;
    }
    // The later script's ids moved all the same: the generated source holds the new ones.
    auto idIn = [](const std::string& source, const std::string& name) {
        size_t at = source.find("const uint32_t " + name + " = ");
        return at == std::string::npos ? -1 : std::stoi(source.substr(source.find(" = ", at) + 3));
    };
    int lastBefore = idIn(before.at("TestBlock.cpp"), "TestLastBodies::MethodId::Last_run");
    ASSERT_GE(lastBefore, 0);
    EXPECT_EQ(idIn(after.at("TestBlock.cpp"), "TestLastBodies::MethodId::Last_run"), lastBefore + 1);
    EXPECT_EQ(idIn(after.at("TestBlock.cpp"), "TestMiddleBodies::MethodId::Middle_added"),
              idIn(after.at("TestBlock.cpp"), "TestMiddleBodies::MethodId::Middle_run") + 1);
}

TEST(BlockBuilderTest, APlainMethodNamedLikeAnAccessorBodyKeepsItsOwnBodyName) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"s.decl", R"(package {
        public class Gauge {
            public function set length(value:uint):void;
            private function set_length(value:*, newLength:uint):void;
        }
    })"}});
    std::vector<std::string> names;
    for (const auto& m : block.methods)
        if (m.bodyName.find("length") != std::string::npos) names.push_back(m.bodyName);
    EXPECT_EQ(names, (std::vector<std::string>{"Gauge_set_length", "Gauge_method_set_length"}));
}

TEST(BlockBuilderTest, SlotShapesGetGeneratedBodiesOnlyWhenAsked) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"s.decl", R"(package {
        public class Gauge {
            private var _level:int;
            public var label:String;
            public function get level():int = slot _level;
            public function set level(value:int):void = slot _level;
            public function get name():String = slot label;
        }
    })"}});
    uint32_t levelName = 0;
    for (const auto& m : block.methods) {
        if (m.bodyName == "Gauge_get_level")
            levelName = m.shapeName;
        if (m.bodyName == "Gauge_set_level") {
            EXPECT_EQ(m.shapeName, levelName);
        }
    }
    ASSERT_NE(levelName, 0u);
    EmitOptions options;
    options.cxxNamespace = "vm";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    std::string plain = CppEmitter::emit(block, options).at("TestBlock.cpp");
    EXPECT_EQ(plain.find("Gauge_get_level("), std::string::npos) << "written by hand without the option";
    options.mechanicalBodies = true;
    auto files = CppEmitter::emit(block, options);
    const std::string& source = files.at("TestBlock.cpp");
    std::string name = "vm::aotMultiname(&frame, " + std::to_string(levelName) + ")";
    EXPECT_NE(source.find("vm::aotToInt32(&frame, vm::aotGetPropertyCached(&frame, &cache, " + name +
                          ", self->toAtom()))"),
              std::string::npos);
    EXPECT_NE(source.find("vm::aotSetPropertyCached(&frame, &cache, " + name +
                          ", self->toAtom(), vm::integerAtom(value))"),
              std::string::npos);
    EXPECT_NE(source.find("static thread_local vm::PropertyCache cache;"), std::string::npos);
    EXPECT_NE(source.find("return vm::aotCoerceToString(&frame, "), std::string::npos);
    EXPECT_NE(files.at("TestSBodies.h").find("(mechanical: slot _level, body generated)"), std::string::npos);
}

TEST(BlockBuilderTest, EventShapesBuildCloneTextAndConstructorBodies) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"ev.decl", R"(package ev {
        public class Event {
            public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
            public function get type():String;
            public function get bubbles():Boolean;
            public function get cancelable():Boolean;
            public function formatToString(className:String, ...names):String;
        }
        [staticInit]
        public class Axis {
            public static const ORIGIN:String = "origin";
        }
        public class Reading {
            public function Reading(value:Number = 0) = store(m_value);
            private var m_value:Number;
        }
        public class Tally extends Object {
            public function Tally(count:int = 0) = store(m_count);
            private var m_count:int;
        }
        public class Marker {
            public function Marker() = store();
        }
        public class StatusEvent extends Event {
            public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        code:String = "", level:Number = 0) = store(m_code, level);
            public static const STATUS:String = "status";
            private static const LIMIT:uint = 7;
            private var m_code:String;
            public function get code():String = slot m_code;
            public function set level(value:Number):void;
            public function get level():Number;
            override public function clone():Event = clone(code, level);
            override public function toString():String = format("StatusEvent", type, code);
        }
    })"}});
    const BuiltMethod* construct = nullptr;
    const BuiltMethod* clone = nullptr;
    for (const BuiltMethod& m : block.methods) {
        if (m.bodyName == "StatusEvent_construct") construct = &m;
        if (m.bodyName == "StatusEvent_clone") clone = &m;
    }
    ASSERT_TRUE(construct && clone);
    EXPECT_EQ(construct->leadingParams, 3u);
    ASSERT_EQ(construct->shapeMultinames.size(), 2u);
    ASSERT_EQ(clone->shapeMultinames.size(), 5u);
    // The clone reads level through the accessor that the constructor stores through.
    EXPECT_EQ(clone->shapeMultinames[4], construct->shapeMultinames[1]);
    EmitOptions options;
    options.cxxNamespace = "vm";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    options.mechanicalBodies = true;
    auto files = CppEmitter::emit(block, options);
    const std::string& source = files.at("TestBlock.cpp");
    auto name = [](uint32_t index) { return "vm::aotMultiname(&frame, " + std::to_string(index) + ")"; };
    EXPECT_NE(source.find("vm::Atom values[4] = {self->toAtom(), vm::Atom(reinterpret_cast<uintptr_t>(type) | vm::kStringTag), "
                          "bubbles ? vm::kTrueAtom : vm::kFalseAtom, cancelable ? vm::kTrueAtom : vm::kFalseAtom};\n"
                          "    env->vtable()->base()->init()->invoke(3, values);"),
              std::string::npos);
    EXPECT_NE(source.find("    static thread_local vm::PropertyCache caches[2];\n"), std::string::npos);
    // Object's constructor does nothing: a class right under it, by default or by name, does not call it.
    for (const char* body : {"Reading_construct(", "Tally_construct("}) {
        size_t start = source.find(body);
        ASSERT_NE(start, std::string::npos) << body;
        std::string text = source.substr(start, source.find("\n}\n", start) - start);
        EXPECT_EQ(text.find("invoke("), std::string::npos) << text;
        EXPECT_NE(text.find("vm::aotSetPropertyCached(&frame, &caches[0], "), std::string::npos) << text;
    }
    EXPECT_NE(source.find("vm::Atom TestEvBodies::Marker_construct(vm::VMObject*, vm::MethodEnv*)\n{\n    return vm::kUndefinedAtom;\n}"),
              std::string::npos);
    EXPECT_NE(source.find("vm::aotSetPropertyCached(&frame, &caches[1], " + name(construct->shapeMultinames[1]) +
                          ", self->toAtom(), vm::aotDoubleToAtom(frame.core, level));"),
              std::string::npos);
    EXPECT_NE(source.find("vm::aotConstructProperty(&frame, " + name(clone->shapeClass) + ", 6, values)"), std::string::npos);
    EXPECT_NE(source.find("frame.core->internConstantString(\"StatusEvent\")->toAtom(),\n"
                          "        frame.core->internConstantString(\"type\")->toAtom(),\n"
                          "        frame.core->internConstantString(\"code\")->toAtom()};"),
              std::string::npos);
    EXPECT_NE(files.at("TestEvBodies.h").find("(mechanical, body generated)"), std::string::npos);
    // A class initializer is generated and stores the class constants, unless the class writes its
    // own ([staticInit]), which then calls a generated function to store them.
    EXPECT_NE(source.find("vm::Atom TestEvBodies::StatusEvent_staticInit(vm::VMObject* self, vm::MethodEnv* env)\n{"),
              std::string::npos);
    EXPECT_NE(source.find("vm::Atom TestEvBodies::Event_staticInit(vm::VMObject*, vm::MethodEnv*)\n{\n    return vm::kUndefinedAtom;"),
              std::string::npos);
    EXPECT_NE(source.find("self->toAtom(), frame.core->internConstantString(\"status\")->toAtom());"), std::string::npos);
    EXPECT_NE(source.find("self->toAtom(), vm::aotUintToAtom(&frame, 7u));"), std::string::npos);
    EXPECT_EQ(source.find("Axis_staticInit("), std::string::npos);
    EXPECT_EQ(source.find("StatusEvent_storeConstants"), std::string::npos);
    EXPECT_NE(files.at("TestEvBodies.h").find("static void Axis_storeConstants(vm::VMObject* self, vm::MethodEnv* env);"),
              std::string::npos);
    EXPECT_NE(source.find("void TestEvBodies::Axis_storeConstants(vm::VMObject* self, vm::MethodEnv* env)"), std::string::npos);

    struct Case {
        const char* member;
        const char* message;
    } faults[] = {
        {"public function f():void = store(a);", "ev.decl:3: a store body belongs to a constructor"},
        {"public function f(a:int):Event = clone();", "ev.decl:3: a clone or format body takes no parameters"},
        {"public static function f():String = format(\"E\");", "ev.decl:3: clone and format bodies belong to instance methods of a class"},
        {"public function f():Event = clone(missing);", "ev.decl:3: missing is not declared in class E or its bases"},
        {"[staticInit] public function f():void;", "ev.decl:3: [staticInit] belongs to a class"},
    };
    for (const Case& c : faults) {
        std::string source = std::string("package ev {\n public class E extends Event {\n ") + c.member +
                             "\n }\n public class Event { public function get type():String; public function get bubbles():Boolean;"
                             " public function get cancelable():Boolean; }\n}";
        EXPECT_EQ(errorOf({{"core.decl", kCoreTypes}, {"ev.decl", source}}), c.message) << c.member;
    }
}

TEST(BlockBuilderTest, DefaultShapeAnswersTheResultTypesDefaultAndConstructorsRunTheirBase) {
    BuiltBlock block = build({{"core.decl", kCoreTypes}, {"g.decl", R"(package g {
        public class Tween {
            public function Tween(duration:Number, vars:Object = null) = default;
            public function get ratio():Number = default;
            public function kill(all:Boolean, ...rest):Boolean = default;
            public function get target():Object = default;
            public function get name():String = default;
            public function render(time:Number):void = default;
            public function get data():* = default;
            public static function count():uint = default;
            public static var rate:int = 30;
            public static const LIMIT:int = 4;
        }
        public function helper(a:int):Tween = default;
    })"}});
    EmitOptions options;
    options.cxxNamespace = "game";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    EXPECT_EQ(CppEmitter::emit(block, options).at("TestBlock.cpp").find("(mechanical: default)"), std::string::npos)
        << "written by hand without the option";
    options.mechanicalBodies = true;
    auto files = CppEmitter::emit(block, options);
    const std::string& source = files.at("TestBlock.cpp");
    for (const char* body : {
             "vm::Atom TestGBodies::Tween_construct(vm::VMObject* self, double, vm::Atom, vm::MethodEnv* env)\n{\n"
             "    vm::Invoker::storeSlotDefaults(env, self->toAtom());\n"
             "    vm::Atom values[1] = {self->toAtom()};\n    env->vtable()->base()->init()->invoke(0, values);",
             // A class with static vars of given values stores them as compiled code must.
             "vm::Atom TestGBodies::Tween_staticInit(vm::VMObject* self, vm::MethodEnv* env)\n{\n"
             "    vm::Invoker::storeSlotDefaults(env, self->toAtom());\n    vm::AotFrame frame(env);",
             "double TestGBodies::Tween_get_ratio(vm::VMObject*, vm::MethodEnv*)\n{\n    return __builtin_nan(\"\");",
             "int32_t TestGBodies::Tween_kill(vm::VMObject*, int32_t, vm::Atom*, int32_t, vm::MethodEnv*)\n{\n    return 0;",
             "vm::Atom TestGBodies::Tween_get_target(vm::VMObject*, vm::MethodEnv*)\n{\n    return vm::kNullObjectAtom;",
             "vm::String* TestGBodies::Tween_get_name(vm::VMObject*, vm::MethodEnv*)\n{\n    return nullptr;",
             "vm::Atom TestGBodies::Tween_render(vm::VMObject*, double, vm::MethodEnv*)\n{\n    return vm::kUndefinedAtom;",
             "vm::Atom TestGBodies::Tween_get_data(vm::VMObject*, vm::MethodEnv*)\n{\n    return vm::kUndefinedAtom;",
             "uint32_t TestGBodies::Tween_static_count(vm::VMObject*, vm::MethodEnv*)\n{\n    return 0;",
             "vm::VMObject* TestGBodies::g_helper(vm::VMObject*, int32_t, vm::MethodEnv*)\n{\n    return nullptr;"})
        EXPECT_NE(source.find(body), std::string::npos) << body;
    EXPECT_NE(files.at("TestGBodies.h").find("(mechanical: default, body generated)"), std::string::npos);

    std::string bad = "package g {\n public interface I { function f():void = default; }\n}";
    EXPECT_EQ(errorOf({{"core.decl", kCoreTypes}, {"g.decl", bad}}), "g.decl:2: interface methods have no body");
}

TEST(BlockBuilderTest, GeneratedScriptInitializersDefineClassesWithTheirWholeChain) {
    Files refs = {{"api.decl", std::string(kCoreTypes) + R"( package ui { public class Node {} public class Clip extends Node {} })"}};
    std::vector<DeclFile> scripts, references;
    scripts.push_back(DeclParser::parse("lib.decl", "package lib { public class Base {} }"));
    scripts.push_back(DeclParser::parse("doc.decl", R"(import ui.Clip; import lib.Base;
        package doc {
            public interface Shown {}
            public class Page extends Clip implements Shown {}
            public class Cover extends Page {}
            public class Item extends Base {}
        })"));
    for (const auto& [path, text] : refs) references.push_back(DeclParser::parse(path, text));
    BlockOptions block;
    block.name = "test";
    block.scriptInits = true;
    BuiltBlock built = BlockBuilder::build(block, scripts, references);
    ASSERT_EQ(built.scriptInits.size(), 2u);
    const BuiltScriptInit& doc = built.scriptInits[1];
    EXPECT_EQ(built.methods[doc.method].bodyName, "doc_scriptInit");
    ASSERT_EQ(doc.classes.size(), 4u);
    EXPECT_TRUE(doc.classes[0].chain.empty()) << "an interface has no scope chain";
    const BuiltClassDefinition& page = doc.classes[1];
    const BuiltClassDefinition& cover = doc.classes[2];
    const BuiltClassDefinition& item = doc.classes[3];
    ASSERT_EQ(page.chain.size(), 3u);  // Object, Node, Clip
    EXPECT_EQ(page.chain[0].multiname, 0u);
    EXPECT_NE(page.chain[1].multiname, 0u);
    EXPECT_NE(page.chain[2].multiname, page.chain[1].multiname);
    ASSERT_EQ(cover.chain.size(), 4u);
    EXPECT_EQ(cover.chain[3].sameScriptClass, int32_t(page.classId));
    ASSERT_EQ(item.chain.size(), 2u);
    EXPECT_EQ(item.chain[1].sameScriptClass, -1) << "a class of another script is looked up by name";
    EXPECT_NE(item.chain[1].multiname, 0u);

    EmitOptions options;
    options.cxxNamespace = "game";
    options.recordsHeader = "vm/abc/BlockRecords.h";
    auto files = CppEmitter::emit(built, options);
    const std::string& source = files.at("TestBlock.cpp");
    std::string pageId = std::to_string(page.classId);
    EXPECT_NE(source.find("vm::ClassClosure* class" + pageId + " = vm::BuiltinScript::defineClass(&frame, env, self, " + pageId +
                          ", {object, named(" + std::to_string(page.chain[1].multiname) + "), named(" +
                          std::to_string(page.chain[2].multiname) + ")});"),
              std::string::npos);
    EXPECT_NE(source.find(", {object, named(" + std::to_string(page.chain[1].multiname) + "), named(" +
                          std::to_string(page.chain[2].multiname) + "), class" + pageId + "});"),
              std::string::npos);
    EXPECT_NE(source.find("vm::BuiltinScript::defineClass(&frame, env, self, " + std::to_string(doc.classes[0].classId) + ", {});"),
              std::string::npos);
    EXPECT_NE(files.at("TestDocBodies.h").find("script doc (generated)"), std::string::npos);
}

TEST(BlockBuilderTest, TypeNamesResolveThroughPackagesImportsAndReferences) {
    Files refs = {{"builtin.decl", std::string(kCoreTypes) + R"( package __QS3__.vec { public class Vector {} }
                                                            package x { public class Shared {} internal class Hidden {} })"}};
    AbcTestBlock b = buildAndRead({{"game.decl", R"(
        import __QS3__.vec.Vector;
        import x.*;
        package g {
            public class Room { public var items:Vector.<Shared>; public var list:Vector.<int>; }
        }
        class Helper {}
        var helper:Helper;
    )"}},
                                  false, -1, refs);
    const auto& room = b.instances[0];
    const auto& items = b.multinames[traitNamed(b, room.traits, "items")->typeOrIndex];
    ASSERT_EQ(items.kind, 0x1D);
    EXPECT_EQ(b.qname(items.base), "__QS3__.vec::Vector");
    EXPECT_EQ(b.qname(items.parameter), "x::Shared");
    const auto* helper = traitNamed(b, b.scripts[0].traits, "helper");
    EXPECT_EQ(b.namespaces[b.multinames[helper->typeOrIndex].ns].kind, 0x05);
    EXPECT_EQ(b.multinames[helper->typeOrIndex].ns, b.multinames[helper->name].ns);  // the script's private namespace

    EXPECT_NE(errorOf({{"g.decl", "import x.*; package g { public var h:Hidden; }"}}, false, refs).find("unknown type Hidden"),
              std::string::npos);
}

TEST(BlockBuilderTest, MalformedDeclarationsAreRefusedWithFileAndLine) {
    struct Case {
        const char* source;
        bool nativeTables;
        const char* message;
        bool withCoreTypes = true;
    } cases[] = {
        {"package {\n  public class A {\n", false, "bad.decl:3: missing '}' at the end of class A"},
        {"package {\n  public function f(a:int = 1, b:int):void;\n}", false,
         "bad.decl:2: parameter b needs a default value"},
        {"package {\n public var v:Missing;\n}", false, "bad.decl:2: unknown type Missing"},
        {"package {\n public native function f():void;\n}", false,
         "bad.decl:2: native methods are not allowed in a block without native tables"},
        {"package {\n public native function f():void;\n}", true, "bad.decl:2: native function f needs [native(\"Type::member\")]"},
        {"package {\n [API(711)] public function f():void;\n}", true, "bad.decl:2: API version 711 is not between 660 and 710"},
        {"package {\n [API(674)] internal function f():void;\n}", true, "bad.decl:2: API versions apply to public names only"},
        {"package {\n [API(674)] public function f():void;\n}", false, "bad.decl:2: API versions need a block with native tables"},
        {"package {\n [Version(\"10.2\")] public function f():void;\n}", true, "bad.decl:2: unknown version label 10.2"},
        {"package {\n [Version(10, 11)] public function f():void;\n}", true, "bad.decl:2: [Version] takes one version label"},
        {"package {\n [Version(10)] public function f():void;\n}", false, "bad.decl:2: versions need a block with native tables"},
        {"package {\n [Version(10)] internal function f():void;\n}", true, "bad.decl:2: API versions apply to public names only"},
        {"package {\n public var x:int = 1.5;\n}", false, "bad.decl:2: value 1.5 is not an int"},
        {"package {\n public var x:uint = -1;\n}", false, "bad.decl:2: value -1 is not a uint"},
        {"package {\n public var x:void;\n}", false, "bad.decl:2: void is only a return type"},
        {"package {\n public var x:int;\n public function x():void;\n}", false, "bad.decl:3: this name is already declared here"},
        {"package {\n public class B extends int {}\n}", false, "bad.decl:2: class B extends the final class int"},
        {"package {\n public class C implements String {}\n}", false, "bad.decl:2: String is not an interface"},
        {"package {\n public class D { public function get x(a:int):int; }\n}", false, "bad.decl:2: getter x takes no parameters"},
        {"package {\n public class E { public function get x():int = slot nope; }\n}", false,
         "bad.decl:2: slot nope is not declared in class E"},
        {"package {\n public class F { public var v:int; public function f():int = slot v; }\n}", false,
         "bad.decl:2: a slot body belongs to a getter or a setter"},
        {"package {\n public class G { public function f():void = forward g; public function g():void; }\n}", false,
         "bad.decl:2: forward target g is not native"},
        {"package {\n public interface I { public function f():void; }\n}", false,
         "bad.decl:2: interface members take no namespace"},
        {"package {\n public class H extends H {}\n}", false, "bad.decl:2: class H extends or implements itself"},
        {"package {\n public var s:String = \"open\n}", false, "bad.decl:2: unterminated string"},
        {"package {\n public var v:int = 12abc;\n}", false, "bad.decl:2: malformed number"},
        {"package {\n unknownns var v:int;\n}", false, "bad.decl:2: unknown namespace unknownns"},
        {"package {\n dynamic function f():void;\n}", false, "bad.decl:2: dynamic is for classes"},
        {"package {\n public class K { override var v:int; }\n}", false, "bad.decl:2: override is for methods"},
        {"package {\n static var v:int;\n}", false, "bad.decl:2: static and prototype are for class members"},
        {"package {\n native class N {}\n}", true, "bad.decl:2: native is for functions"},
        {"package {\n public function f():void = inline g;\n}", false, "bad.decl:2: unknown body shape 'inline'"},
        {"package {\n public class Object {}\n}\npackage {\n public class Object {}\n}", false,
         "bad.decl:5: class Object is already declared at bad.decl:2", false},
    };
    for (const Case& c : cases) {
        Files files = {{"bad.decl", c.source}};
        if (c.withCoreTypes) files.insert(files.begin(), {"core.decl", kCoreTypes});
        std::string error = errorOf(files, c.nativeTables);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error << "\nwant: " << c.message;
    }
    // A file's stem names its script's ids and bodies class.
    EXPECT_EQ(errorOf({{"core.decl", kCoreTypes}, {"dir/my-file.decl", ""}}),
              "dir/my-file.decl:1: a declaration file is named by an identifier (letters, digits, _), not \"my-file\"");
    EXPECT_EQ(errorOf({{"a/core.decl", kCoreTypes}, {"b/core.decl", ""}}),
              "b/core.decl:1: two declaration files of the block are named core");
}

} // namespace
} // namespace tools
