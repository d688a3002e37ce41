#include "BuiltinFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace builtintest {

namespace {

using vm::Atom;

// Europe/Berlin is one hour east of UTC in winter: texts carry GMT+0100.
class DateTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        hadZone_ = zone != nullptr;
        savedZone_ = zone ? zone : "";
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        BuiltinTest::SetUp();
    }

    void TearDown() override
    {
        BuiltinTest::TearDown();
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    vm::ClassClosure* dateClass() { return toplevel->getClass(vm::kClassDate); }

    Atom construct(std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {dateClass()->toAtom()};
        argv.insert(argv.end(), args);
        return dateClass()->construct(int32_t(args.size()), argv.data());
    }

    Atom num(double value) { return core->doubleToAtom(value); }
    double number(Atom value) { return core->atomToNumber(value); }
    double timeOf(Atom date) { return number(qs3(date, "valueOf", {})); }

    // A method in the QS3 namespace, as compiled code calls it.
    Atom qs3(Atom object, const char* name, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        vm::Multiname multiname;
        multiname.name = core->internConstantString(name);
        multiname.ns = vm::atomPointer(mainGlobal("QS3"));
        multiname.flags = vm::Multiname::kQualified;
        vm::VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), &multiname));
    }

    // A function of Date.prototype called with any this.
    Atom callPrototype(const char* name, Atom self, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {self};
        argv.insert(argv.end(), args);
        Atom function = get(prototypeOf(vm::kClassDate)->toAtom(), name);
        return toplevel->callValue(function, int32_t(args.size()), argv.data());
    }

    void set(Atom object, const char* name, Atom value)
    {
        toplevel->setPublicProperty(object, core->internConstantString(name), value);
    }

    // The local time of year, month, day and hour, as the constructor makes it.
    double local(double year, double month, double day = 1, double hours = 0)
    {
        return timeOf(construct({num(year), num(month), num(day), num(hours)}));
    }

private:
    bool hadZone_ = false;
    std::string savedZone_;
};

TEST_F(DateTest, TextFormsInAZoneOneHourEastOfUtc)
{
    Atom d = construct({num(2015), num(0), num(5), num(9), num(3), num(7), num(250)});
    const struct {
        const char* method;
        const char* text;
    } forms[] = {
        {"toString", "Mon Jan 5 09:03:07 GMT+0100 2015"},
        {"toDateString", "Mon Jan 5 2015"},
        {"toTimeString", "09:03:07 GMT+0100"},
        {"toLocaleString", "Mon Jan 5 2015 09:03:07 AM"},
        {"toLocaleDateString", "Mon Jan 5 2015"},
        {"toLocaleTimeString", "09:03:07 AM"},
        {"toUTCString", "Mon Jan 5 08:03:07 2015 UTC"},
    };
    Atom invalid = construct({num(NAN)});
    for (const auto& form : forms) {
        EXPECT_EQ(text(qs3(d, form.method, {})), form.text) << form.method;
        EXPECT_EQ(text(callPrototype(form.method, d, {})), form.text) << form.method;
        EXPECT_EQ(text(qs3(invalid, form.method, {})), "Invalid Date") << form.method;
    }
    EXPECT_EQ(text(callPrototype("toJSON", d, {str("any key")})), "Mon Jan 5 09:03:07 GMT+0100 2015");
    EXPECT_EQ(number(qs3(d, "getTimezoneOffset", {})), -60);
    EXPECT_EQ(number(get(d, "timezoneOffset")), -60);
    EXPECT_EQ(number(get(d, "hours")), 9);
    EXPECT_EQ(number(get(d, "hoursUTC")), 8);
    EXPECT_EQ(number(get(d, "milliseconds")), 250);
    EXPECT_EQ(number(get(d, "day")), 1);

    EXPECT_EQ(text(qs3(construct({num(2015), num(0), num(5), num(13), num(3), num(7)}), "toLocaleTimeString", {})),
              "01:03:07 PM");
    EXPECT_EQ(text(qs3(construct({num(2015), num(0), num(5), num(0), num(3), num(7)}), "toLocaleTimeString", {})),
              "12:03:07 AM");

    Atom called = dateClass()->call(0, std::vector<Atom> {dateClass()->toAtom()}.data());
    EXPECT_EQ(vm::atomKind(called), vm::kStringTag);
    EXPECT_NE(text(called).find("GMT+0"), std::string::npos);
}

TEST_F(DateTest, ParsingTheListedForms)
{
    Atom date = dateClass()->toAtom();
    auto parse = [&](const char* s) { return number(call(date, "parse", {str(s)})); };
    EXPECT_EQ(parse("01/05/2015"), local(2015, 0, 5));
    EXPECT_EQ(parse("1/5/15"), local(1915, 0, 5));
    EXPECT_EQ(parse("Jan 4 2014"), local(2014, 0, 4));
    EXPECT_EQ(parse("2014/1/4"), local(2014, 0, 4));
    EXPECT_EQ(parse("Sat Jan 4 12:30:00 GMT+0100 2014"),
              number(call(date, "UTC", {num(2014), num(0), num(4), num(11), num(30)})));
    EXPECT_TRUE(std::isnan(parse("2015-01-05")));
    EXPECT_TRUE(std::isnan(timeOf(construct({str("0")}))));

    // Texts of a date parse back to its time less the milliseconds; the date text alone gives midnight.
    Atom d = construct({num(2015), num(6), num(14), num(21), num(45), num(59), num(999)});
    double whole = timeOf(d) - 999;
    for (const char* form : {"toString", "toUTCString", "toLocaleString"})
        EXPECT_EQ(parse(text(qs3(d, form, {})).c_str()), whole) << form;
    EXPECT_EQ(parse(text(qs3(d, "toDateString", {})).c_str()), local(2015, 6, 14));
    EXPECT_TRUE(std::isnan(parse(text(qs3(d, "toTimeString", {})).c_str())));
    EXPECT_EQ(timeOf(construct({str("Jul 14 2015")})), local(2015, 6, 14));
}

TEST_F(DateTest, ConstructorForms)
{
    EXPECT_EQ(local(2015, 0), timeOf(construct({num(2015), num(0)})));
    EXPECT_EQ(number(get(construct({num(2015), num(0)}), "hours")), 0);
    EXPECT_EQ(number(get(construct({num(99), num(11), num(31)}), "fullYear")), 1999);
    EXPECT_EQ(number(get(construct({num(-1), num(0)}), "fullYear")), 1899);
    EXPECT_EQ(number(get(construct({num(100), num(0)}), "fullYear")), 100);
    EXPECT_EQ(timeOf(construct({num(2015), num(0), num(1), num(0), num(0), num(0), num(0), num(12345)})),
              local(2015, 0));

    EXPECT_EQ(timeOf(construct({num(0)})), 0);
    EXPECT_EQ(timeOf(construct({vm::kNullObjectAtom})), 0);
    EXPECT_TRUE(std::isnan(timeOf(construct({vm::kUndefinedAtom}))));
    EXPECT_TRUE(std::isnan(timeOf(construct({num(8.64e15 + 1)}))));
    EXPECT_EQ(number(get(construct({num(1.5)}), "time")), 1);
    double negativeHalf = number(get(construct({num(-0.5)}), "time"));
    EXPECT_EQ(negativeHalf, 0);
    EXPECT_FALSE(std::signbit(negativeHalf));
    // The component form is not clipped.
    Atom far = construct({num(300000), num(0)});
    EXPECT_GT(timeOf(far), 8.64e15);
    EXPECT_NE(text(qs3(far, "toString", {})), "Invalid Date");
}

TEST_F(DateTest, SettersWithNaNAndOutOfRangeFields)
{
    Atom d = construct({num(2015), num(0), num(31), num(10), num(20), num(30)});
    EXPECT_EQ(number(qs3(d, "setDate", {num(5)})), local(2015, 0, 5, 10) + 20 * 60000 + 30000);
    set(d, "date", num(6));
    EXPECT_EQ(number(get(d, "date")), 6);
    EXPECT_EQ(number(get(d, "minutes")), 20);
    double before = timeOf(d);
    EXPECT_EQ(number(qs3(d, "setUTCMonth", {})), before);
    EXPECT_EQ(number(qs3(d, "setHours", {num(5)})), local(2015, 0, 6, 5) + 20 * 60000 + 30000);

    // Fields beyond their range carry into the next larger one.
    qs3(d, "setMonth", {num(13)});
    EXPECT_EQ(number(get(d, "fullYear")), 2016);
    EXPECT_EQ(number(get(d, "month")), 1);
    qs3(d, "setMinutes", {num(-1)});
    EXPECT_EQ(number(get(d, "hours")), 4);
    EXPECT_EQ(number(get(d, "minutes")), 59);
    callPrototype("setUTCSeconds", d, {num(3600)});
    EXPECT_EQ(number(get(d, "hours")), 5);
    EXPECT_EQ(number(callPrototype("setFullYear", d, {num(2001), num(1), num(29)})), local(2001, 2, 1, 5) + 59 * 60000);

    // An explicit undefined, or NaN, among the arguments makes the date invalid.
    Atom a = construct({num(2015), num(0), num(1)});
    EXPECT_TRUE(std::isnan(number(qs3(a, "setDate", {num(5), vm::kUndefinedAtom}))));
    Atom b = construct({num(2015), num(0), num(1)});
    EXPECT_TRUE(std::isnan(number(callPrototype("setHours", b, {num(NAN)}))));
    EXPECT_TRUE(std::isnan(number(get(b, "hours"))));

    // An invalid date takes a full year, nothing else.
    for (const char* setter : {"setMonth", "setDate", "setHours", "setUTCMonth"})
        EXPECT_TRUE(std::isnan(number(qs3(construct({num(NAN)}), setter, {num(1)})))) << setter;
    EXPECT_EQ(number(qs3(construct({num(NAN)}), "setFullYear", {num(2000)})), local(2000, 0));
    Atom c = construct({num(NAN)});
    set(c, "fullYearUTC", num(2000));
    EXPECT_EQ(timeOf(c), 946684800000.0);
    EXPECT_EQ(number(qs3(c, "setTime", {str("12.7")})), 12);
    set(c, "time", num(-1));
    EXPECT_EQ(timeOf(c), -1);
}

TEST_F(DateTest, SettersDeclareTheirComponentsAsOptionalParameters)
{
    struct Case {
        const char* setter;
        int32_t length;
    };
    const Case cases[] = {{"setFullYear", 3}, {"setMonth", 2},      {"setDate", 1},           {"setHours", 4},
                          {"setMinutes", 3},  {"setUTCSeconds", 2}, {"setUTCMilliseconds", 1}};
    Atom d = construct({num(0)});
    vm::VTable* vtable = toplevel->vtableOfAtom(d);
    for (const Case& c : cases) {
        EXPECT_EQ(get(get(prototypeOf(vm::kClassDate)->toAtom(), c.setter), "length"), vm::integerAtom(c.length))
            << c.setter;
        vm::Multiname multiname;
        multiname.name = core->internConstantString(c.setter);
        multiname.ns = vm::atomPointer(mainGlobal("QS3"));
        multiname.flags = vm::Multiname::kQualified;
        EXPECT_EQ(get(toplevel->getProperty(d, &multiname, vtable), "length"), vm::integerAtom(c.length))
            << c.setter;
    }
}

TEST_F(DateTest, UtcTakesTwoToSevenComponents)
{
    Atom date = dateClass()->toAtom();
    EXPECT_EQ(number(call(date, "UTC", {num(2000), num(0)})), 946684800000.0);
    // Arguments past the seventh are ignored.
    Atom lastMoment =
        call(date, "UTC", {num(99), num(11), num(31), num(23), num(59), num(59), num(999), num(5), num(6)});
    EXPECT_EQ(number(lastMoment), 946684799999.0);
    EXPECT_EQ(number(call(date, "UTC", {num(2000), num(0), num(1), num(-1)})), 946684800000.0 - 3600000);
    EXPECT_TRUE(std::isnan(number(call(date, "UTC", {num(2000), num(NAN)}))));
    EXPECT_NE(thrown([&] { call(date, "UTC", {num(2000)}); }).find("Error #1063"), std::string::npos);
    EXPECT_EQ(get(date, "length"), vm::integerAtom(7));
}

TEST_F(DateTest, PrototypeFunctionsWantADate)
{
    Atom plain = toplevel->objectClass()->construct(0, std::vector<Atom> {toplevel->objectClass()->toAtom()}.data());
    for (const char* name : {"getTime", "getUTCDate", "toString", "setFullYear", "valueOf"})
        EXPECT_NE(thrown([&] { callPrototype(name, plain, {}); }).find("Error #1034"), std::string::npos) << name;
    Atom prototype = prototypeOf(vm::kClassDate)->toAtom();
    EXPECT_TRUE(std::isnan(number(callPrototype("getDate", prototype, {}))));
    EXPECT_EQ(prototypeOf(vm::kClassDate)->nextNameIndex(0), 0);

    vm::ClassClosure* c = dateClass();
    EXPECT_NE(thrown([&] { c->savedCreateInstance()(c); }).find("Error #1107"), std::string::npos);
}

} // namespace

} // namespace builtintest
