#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DateTime.h"

#include "gc/DiagnosticsHooks.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace vm;

namespace {

// Dates laid out over the test block's Error class, in a fixed zone.
class DateObjectTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        const char* zone = getenv("TZ");
        savedZone = zone ? zone : "";
        hadZone = zone != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Error, uint16_t(sizeof(DateObject))}});
        dateClass = static_cast<DateClass*>(makeClass(Id::Error, DateClass::create));
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        NativeClassFixture::TearDown();
    }
    DateObject* construct(std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {kUndefinedAtom};
        argv.insert(argv.end(), args);
        return static_cast<DateObject*>(atomPointer(dateClass->construct(int32_t(args.size()), argv.data())));
    }

    DateClass* dateClass = nullptr;
    std::string savedZone;
    bool hadZone = false;
};

TEST_F(DateObjectTest, ConstructionPaths)
{
    double before = DateTime::now();
    double now = construct({})->value();
    EXPECT_GE(now, before);
    EXPECT_LE(now - before, 60000);

    DateObject* parsed = construct({core->newStringLatin1("Sat Jan 4 12:30:00 GMT+0100 2014")->toAtom()});
    double expected = DateTime::fromComponents(false, 2014, 0, 4, 11, 30, 0, 0);
    EXPECT_EQ(parsed->value(), expected);
    EXPECT_EQ(text(parsed->toText(DateTime::kToString)->toAtom()), "Sat Jan 4 12:30:00 GMT+0100 2014");
    EXPECT_TRUE(std::isnan(construct({core->doubleToAtom(8.64e15 + 1)})->value()));
    EXPECT_EQ(construct({core->doubleToAtom(1.9)})->value(), 1);
    EXPECT_TRUE(std::isnan(construct({kUndefinedAtom})->value()));

    DateObject* local = construct({core->intToAtom(2014), core->intToAtom(0)});
    EXPECT_EQ(local->value(), DateTime::fromComponents(true, 2014, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(local->get(8), 2014);
    EXPECT_EQ(local->get(16), -60);
    EXPECT_EQ(dateClass->UTC(2014, 0, 4, 0, 0, 0, 0, nullptr, 0),
              DateTime::fromComponents(false, 2014, 0, 4, 0, 0, 0, 0));
    EXPECT_TRUE(std::isnan(dateClass->parse(core->newStringLatin1("nonsense")->toAtom())));
}

TEST_F(DateObjectTest, NativesAndText)
{
    DateObject* d = construct({core->doubleToAtom(0)});
    EXPECT_EQ(d->setTime(-0.0), 0);
    EXPECT_FALSE(std::signbit(d->value()));
    double year = 2000;
    d->set(-1, &year, 1);
    EXPECT_EQ(d->get(0), 2000);
    EXPECT_EQ(text(d->toText(DateTime::kUtcString)->toAtom()), "Sat Jan 1 00:00:00 2000 UTC");
    d->setTime(NAN);
    EXPECT_EQ(text(d->toText(DateTime::kToString)->toAtom()), "Invalid Date");
    TextWriter writer(core);
    d->writeDebugText(writer);
    EXPECT_EQ(std::string(writer.bufferedText()).substr(0, 15), "<Invalid Date>@");
    Atom none[1] = {kUndefinedAtom};
    EXPECT_NE(text(dateClass->call(0, none)).find("GMT+0"), std::string::npos);
}

class LabelRecorder : public gc::SamplerHooks {
public:
    bool sampling() const override { return true; }
    void takeDueSamples() override {}
    void enterPseudoFrame(const char* label) override { labels.push_back(label); }
    void leavePseudoFrame() override { ++left; }

    std::vector<std::string> labels;
    size_t left = 0;
};

TEST_F(DateObjectTest, MadeUnderTheSamplerLabelDate)
{
    LabelRecorder sampler;
    core->sampler = &sampler;
    construct({core->doubleToAtom(0)});
    core->sampler = nullptr;
    EXPECT_EQ(sampler.labels, std::vector<std::string> {"Date"});
    EXPECT_EQ(sampler.left, 1u);
}

} // namespace
