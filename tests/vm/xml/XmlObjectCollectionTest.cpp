#include "XmlObjectFixture.h"

#include "vm/core/String.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include "gc/GC.h"

using namespace vm;

namespace {

// Collections at every allocation: every field of the XML objects and lists
// must be traced or counted, and every store must go through its barrier.
class XmlObjectCollectionTest : public xmltest::XmlObjectTest {
protected:
    XmlObjectCollectionTest() { collectorSettings.mode = gc::CollectorSettings::kGreedy; }
};

TEST_F(XmlObjectCollectionTest, ObjectsAndListsSurviveCollections)
{
    std::vector<xmltest::NotificationCall> calls;
    XMLObject* x = xml("<r a=\"1\"><i>1</i><i>2</i></r>");
    x->setNotification(recorder(&calls));
    XMLListObject* items = asList(x->getByName(name("i")));
    items->setByIndex(items->length(), str("3"));
    XMLListObject* missing = asList(x->getByName(name("m")));
    missing->setByName(name("n"), str("v"));
    x->setByName(name("@b"), str("2"));
    XMLListObject* copy = x->children()->copy();
    XMLListObject* viaPrototype = asList(callPrototype(xmlClass, "child", x->toAtom(), {str("i")}));
    collector->collect();
    EXPECT_EQ(viaPrototype->length(), 3u);
    EXPECT_EQ(xmlString(x->toAtom()),
              "<r a=\"1\" b=\"2\">\n  <i>1</i>\n  <i>2</i>\n  <i>3</i>\n  <m>\n    <n>v</n>\n  </m>\n</r>");
    EXPECT_EQ(copy->length(), 4u);
    EXPECT_EQ(text(items->toAtom()), "<i>1</i>\n<i>2</i>\n<i>3</i>");
    EXPECT_EQ(text(missing->getByName(name("n"))), "v");
    EXPECT_FALSE(calls.empty());
    Multiname target;
    items->getTargetProperty(target);
    EXPECT_EQ(text(target.name->toAtom()), "i");
}

} // namespace
