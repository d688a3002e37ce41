#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/HeldObject.h"
#include "legacy/HeapScriptNameHashTable.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlNode.h"
#include "legacy/QuillScriptStack.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace legacy {
namespace {

// Each object carries its number as native data; the releaser counts how often each one went.
std::vector<int> g_releases;

void countRelease(void* data)
{
    ++g_releases[reinterpret_cast<std::uintptr_t>(data) - 1];
}

void doNothing(LegacyNativeCall&) {}

class CollectedModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        gc::CollectorSettings settings;
        settings.mode = gc::CollectorSettings::kNonIncremental;
        context = std::make_unique<LegacyContext>(7, nullptr, settings);
        scope = std::make_unique<gc::GCEnterScope>(&context->collector());
        g_releases.clear();
    }

    void TearDown() override
    {
        roots.clear();
        scope.reset();
        context.reset();
    }

    ScriptObject* make(bool array)
    {
        ScriptObject* object = array ? context->newArray() : context->newObject();
        g_releases.push_back(0);
        object->setNativeData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(g_releases.size())), &countRelease);
        return object;
    }
    static int numberOf(const ScriptObject* object) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(object->aux().nativeData)) - 1; }

    std::u16string textFor(const ScriptObject* object, int member)
    {
        const std::string text = "v" + std::to_string(numberOf(object)) + "." + std::to_string(member);
        return std::u16string(text.begin(), text.end());
    }

    // Every object the roots reach, checked on the way: none was released, and every text value
    // is the one stored.
    std::vector<ScriptObject*> reachable()
    {
        std::vector<ScriptObject*> found;
        std::set<ScriptObject*> seen;
        std::vector<ScriptObject*> work;
        for (auto& root : roots)
            work.push_back(static_cast<ScriptObject*>(root->get()));
        auto visit = [&](ScriptAtom value) {
            if (ScriptObject* object = LegacyContext::asObject(value))
                work.push_back(object);
        };
        while (!work.empty()) {
            ScriptObject* object = work.back();
            work.pop_back();
            if (!seen.insert(object).second)
                continue;
            found.push_back(object);
            EXPECT_EQ(g_releases[numberOf(object)], 0) << "object " << numberOf(object) << " went while reachable";
            for (const ScriptSlot& slot : object->slots()) {
                if (!slot.inUse())
                    continue;
                visit(slot.value);
                if (slot.value.tag() == ScriptAtom::kNamedValueTag)
                    ++boundValuesSeen;
                if (slot.value.kind() == ScriptAtom::kString) {
                    const std::u16string name = LegacyContext::asText(slot.name)->units();
                    EXPECT_EQ(LegacyContext::asText(slot.value)->units(), textFor(object, name[1] - u'0'));
                }
            }
            if (object->proto())
                work.push_back(object->proto());
            if (object->aux().watchTable) {
                object->aux().watchTable->forEach([&](void* entry) {
                    visit(static_cast<ScriptWatchRecord*>(entry)->callback);
                });
            }
        }
        return found;
    }

    std::unique_ptr<LegacyContext> context;
    std::unique_ptr<gc::GCEnterScope> scope;
    std::vector<std::unique_ptr<gc::HeldObject>> roots;
    int boundValuesSeen = 0;
};

TEST_F(CollectedModel, ACollectionAtEveryAllocationKeepsWhatIsReachableAndReleasesEachObjectOnce)
{
    for (int i = 0; i < 3; ++i) {
        roots.push_back(std::make_unique<gc::HeldObject>());
        roots.back()->hold(make(i == 0));
    }
    context->collector().setGreedy();
    std::mt19937 random(137);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto member = [&](int k) { return context->internUtf8Name(("m" + std::to_string(k)).c_str()); };
    for (int step = 0; step < 400; ++step) {
        std::vector<ScriptObject*> live = reachable();
        ASSERT_FALSE(live.empty());
        ScriptObject* target = live[pick(static_cast<int>(live.size()))];
        ScriptObject* other = live[pick(static_cast<int>(live.size()))];
        const int k = pick(8);
        switch (pick(10)) {
        case 0:
        case 1:
            target->setMember(member(k), LegacyContext::objectAtom(make(pick(2) == 0)));
            break;
        case 2:
            target->setMember(member(k), LegacyContext::objectAtom(other));
            break;
        case 3:
            target->deleteMember(member(k));
            break;
        case 4:
            target->setMember(member(k), context->makeString(textFor(target, k)));
            target->setMember(context->internUtf8Name("n"), context->makeNumber(step + 0.5));
            break;
        case 5:
            target->setProto(pick(3) == 0 ? nullptr : other);
            break;
        case 6: {
            ScriptObject* callback = make(false);
            callback->makeNativeFunction(&doNothing, 0);
            target->watch(member(k), LegacyContext::objectAtom(callback), ScriptAtom::undefined());
            break;
        }
        case 7:
            target->unwatch(member(k));
            break;
        case 8:
            // A bound member keeps its binding through later assignments; a name that is no name unbinds it.
            if (ScriptSlot* slot = target->findSlot(member(k)))
                target->setSlotBindingName(*slot, pick(4) == 0 ? ScriptAtom::undefined() : member(8 + k));
            break;
        default:
            roots[pick(static_cast<int>(roots.size()))]->hold(other);
            break;
        }
    }
    const std::vector<ScriptObject*> live = reachable();
    context->collector().collect();
    reachable();
    std::size_t released = 0;
    for (int count : g_releases) {
        EXPECT_LE(count, 1);
        released += count;
    }
    EXPECT_GT(released, 0u) << "unreachable objects are collected";
    EXPECT_GT(boundValuesSeen, 0) << "named values took part";
    EXPECT_GT(context->collector().sweepCount(), 100u);
    const std::size_t made = g_releases.size();
    roots.clear();
    scope.reset();
    context.reset();
    ASSERT_EQ(g_releases.size(), made);
    for (std::size_t i = 0; i < made; ++i)
        EXPECT_EQ(g_releases[i], 1) << "object " << i;
}

TEST_F(CollectedModel, TheActionStackKeepsWhatItHoldsThroughCollectionsAndReaps)
{
    // No native stack is scanned: the action stack alone holds the values.
    auto collectAll = [&] {
        context->collector().collect(false);
        context->collector().zeroCountTable().reap(false);
    };
    QuillScriptStack stack(context->collector());
    std::vector<ScriptAtom> pushed;
    make(false);
    // Past 128 and 256 words, so the stack moves to new memory twice with its values.
    for (int i = 0; i < 300; ++i) {
        const ScriptAtom value = i % 50 == 0   ? LegacyContext::objectAtom(make(i % 100 == 0))
                                 : i % 50 == 1 ? context->makeString(u"s" + std::u16string(1, static_cast<char16_t>(u'0' + i / 50)))
                                 : i % 50 == 2 ? context->makeNumber(i + 0.5)
                                               : ScriptAtom::makeIntegerWord(i);
        pushed.push_back(value);
        stack.push(value);
        if (i % 64 == 0)
            collectAll();
    }
    collectAll();
    EXPECT_EQ(g_releases[0], 1) << "an object on no stack goes";
    for (std::size_t i = 1; i < g_releases.size(); ++i)
        EXPECT_EQ(g_releases[i], 0) << "object " << i << " is on the stack";
    for (int i = 299; i >= 0; --i) {
        const ScriptAtom value = stack.pop();
        ASSERT_EQ(value, pushed[static_cast<std::size_t>(i)]);
        if (i % 50 == 1) {
            EXPECT_EQ(LegacyContext::asText(value)->units(), u"s" + std::u16string(1, static_cast<char16_t>(u'0' + i / 50)));
        } else if (i % 50 == 2) {
            EXPECT_EQ(context->toNumber(value), i + 0.5);
        }
    }
    collectAll();
    for (std::size_t i = 0; i < g_releases.size(); ++i)
        EXPECT_EQ(g_releases[i], 1) << "object " << i << " went once, when popped";
}

TEST_F(CollectedModel, HeldValuesKeepWhatTheyHoldOutsideTheHeapAndLetGoWhenEmptied)
{
    // No native stack is scanned: only the holders keep the values.
    auto collectAll = [&] {
        context->collector().collect(false);
        context->collector().zeroCountTable().reap(false);
    };
    HeldValue object(*context);
    object.setObject(make(false));
    HeldValue text(*context, context->makeString(u"held text"));
    HeldValue number(*context, context->makeNumber(2.5));
    HeldScriptObject pointer = make(true);
    std::vector<HeldValue> values;
    for (int i = 0; i < 40; ++i) {
        // Growing moves the holders: each must stay registered at its new place.
        values.emplace_back(*context, LegacyContext::objectAtom(make(false)));
        if (i % 8 == 0)
            collectAll();
    }
    HeldValue copied = values[3];
    HeldValue moved = std::move(values[4]);
    values.erase(values.begin() + 3, values.begin() + 5);
    collectAll();
    for (std::size_t i = 0; i < g_releases.size(); ++i)
        EXPECT_EQ(g_releases[i], 0) << "object " << i << " is held";
    EXPECT_EQ(LegacyContext::asText(text.value())->units(), u"held text");
    EXPECT_EQ(context->toNumber(number), 2.5);
    EXPECT_EQ(numberOf(copied.object()), 5);
    EXPECT_EQ(numberOf(moved.object()), 6);
    EXPECT_EQ(pointer->kind(), ScriptObject::kArray);

    object.reset();
    pointer = nullptr;
    values.resize(10);
    collectAll();
    EXPECT_EQ(g_releases[0], 1) << "an emptied holder lets go";
    EXPECT_EQ(g_releases[1], 1);
    for (std::size_t i = 2; i < g_releases.size(); ++i)
        EXPECT_EQ(g_releases[i], i < 14 ? 0 : 1) << "object " << i << (i < 14 ? " is still held" : " was let go");

    // A holder that outlives its context is emptied as the context goes.
    auto late = std::make_unique<HeldValue>(copied);
    values.clear();
    copied.reset();
    moved.reset();
    object.reset();
    text.reset();
    number.reset();
    scope.reset();
    context.reset();
    EXPECT_EQ(late->context(), nullptr);
    EXPECT_EQ(late->value(), ScriptAtom::undefined());
}

// A tree lives while the script object of one of its nodes is reached, and goes once none is.
TEST_F(CollectedModel, XmlTreesLiveWhileTheirNodesObjectsAreReached)
{
    HeldValue held(*context);
    LegacyXmlNode* node = LegacyXmlNode::create(*context, LegacyXmlNode::kElement, u"item");
    LegacyXmlNode* child = LegacyXmlNode::create(*context, LegacyXmlNode::kText, u"body text");
    node->appendChild(child);
    held.setObject(child->scriptObject(true));
    ScriptObject* object = node->scriptObject(true);
    node->attributesObject()->setMember(context->internUtf8Name("id"), context->makeString(u"seven"));
    ScriptObject* attributes = make(false);
    node->attributesObject()->setMember(context->internUtf8Name("kept"), LegacyContext::objectAtom(attributes));
    ScriptObject* children = node->childNodesArray();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(children, nullptr);
    for (int round = 0; round < 2; ++round) {
        context->collector().collect(false);
        context->collector().zeroCountTable().reap(false);
    }
    EXPECT_EQ(g_releases.at(0), 0) << "the child's object reaches its parent's attributes";
    std::u16string text;
    ASSERT_TRUE(node->nodeName(text));
    EXPECT_EQ(text, u"item");
    ASSERT_TRUE(child->nodeValue(text));
    EXPECT_EQ(text, u"body text");
    ASSERT_TRUE(node->attributeValue(u"id", text));
    EXPECT_EQ(text, u"seven");
    EXPECT_EQ(node->scriptObject(false), object);
    EXPECT_EQ(node->childNodesArray(), children);
    EXPECT_EQ(children->getLength(), 1);

    held.reset();
    for (int round = 0; round < 2; ++round) {
        context->collector().collect(false);
        context->collector().zeroCountTable().reap(false);
    }
    EXPECT_EQ(g_releases.at(0), 1) << "a tree no object of which is reached goes";
}

}  // namespace
}  // namespace legacy
