#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/types/GlobalFunctions.h"

#include "support/TestCore.h"

#include <cmath>
#include <string>

using namespace vm;

namespace {

class GlobalFunctionsTest : public vmtest::CoreTest {
protected:
    using Function = String* (*)(VMCore*, String*);

    String* str(const std::u16string& units) { return core->newStringUTF16(units.data(), int32_t(units.size())); }
    std::u16string units(String* s)
    {
        std::u16string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char16_t(s->charAt(i));
        return out;
    }
    std::u16string call(Function f, const std::u16string& input) { return units(f(core, str(input))); }
    // The message of the error the call raised, or empty when it returned.
    std::string failure(Function f, const std::u16string& input)
    {
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            f(core, str(input));
            frame.leave();
            return "";
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            String* message = core->atomToString(core->currentException->value);
            std::string out;
            for (int32_t i = 0; i < message->length(); ++i)
                out += char(message->charAt(i));
            return out;
        }
    }
    void setLongForms(bool on)
    {
        uint16_t bit = uint16_t(1u << CompatibilityFlags::kLongUtf8Forms);
        core->defaultCompatibility->word16 = on ? (core->defaultCompatibility->word16 | bit)
                                                : (core->defaultCompatibility->word16 & ~bit);
    }
};

TEST_F(GlobalFunctionsTest, EncodeUri)
{
    EXPECT_EQ(call(GlobalFunctions::encodeURI, u"a b/c;?"), u"a%20b/c;?");
    EXPECT_EQ(call(GlobalFunctions::encodeURIComponent, u"a b/c;?"), u"a%20b%2Fc%3B%3F");
    EXPECT_EQ(call(GlobalFunctions::encodeURIComponent, u"!'()*-._~"), u"!'()*-._~");
    EXPECT_EQ(call(GlobalFunctions::encodeURI, u"\u00e9\u4e2d"), u"%C3%A9%E4%B8%AD");
    EXPECT_EQ(call(GlobalFunctions::encodeURI, u"\U0001F600"), u"%F0%9F%98%80");
    EXPECT_EQ(call(GlobalFunctions::encodeURI, u""), u"");
    EXPECT_NE(failure(GlobalFunctions::encodeURI, u"a\xD800"), "");
    EXPECT_NE(failure(GlobalFunctions::encodeURI, u"\xD800x"), "");
    std::string message = failure(GlobalFunctions::encodeURIComponent, u"\xDC00");
    EXPECT_NE(message.find("1052"), std::string::npos) << message;
}

TEST_F(GlobalFunctionsTest, DecodeUri)
{
    EXPECT_EQ(call(GlobalFunctions::decodeURI, u"%3B%20%2f"), u"%3B %2f");
    EXPECT_EQ(call(GlobalFunctions::decodeURIComponent, u"%3B%20%2f"), u"; /");
    EXPECT_EQ(call(GlobalFunctions::decodeURI, u"%C3%A9%e4%b8%ad"), u"\u00e9\u4e2d");
    const char16_t* invalid[] = {u"%E0%A4", u"%C0%80", u"%", u"%4", u"%G0", u"%80", u"%C3%41", u"%F8%80%80%80%80"};
    for (const char16_t* text : invalid)
        EXPECT_NE(failure(GlobalFunctions::decodeURI, text), "") << std::string(text, text + 3);
    EXPECT_NE(failure(GlobalFunctions::decodeURIComponent, u"%C0%80").find("1052"), std::string::npos);

    setLongForms(true);
    EXPECT_EQ(call(GlobalFunctions::decodeURI, u"%F0%9F%98%80"), u"\U0001F600");
    EXPECT_NE(failure(GlobalFunctions::decodeURI, u"%F4%90%80%80"), "");
    setLongForms(false);
    EXPECT_NE(failure(GlobalFunctions::decodeURI, u"%F0%9F%98%80"), "");
}

TEST_F(GlobalFunctionsTest, EscapeAndUnescape)
{
    EXPECT_EQ(call(GlobalFunctions::escape, u"a b+\u00e9\u4e2d"), u"a%20b+%E9%u4E2D");
    EXPECT_EQ(call(GlobalFunctions::unescape, u"a%20b+%E9%u4E2D"), u"a b+\u00e9\u4e2d");
    EXPECT_EQ(call(GlobalFunctions::unescape, u"%u12"), u"%u12");
    EXPECT_EQ(call(GlobalFunctions::unescape, u"%zz%4"), u"%zz%4");
    EXPECT_EQ(call(GlobalFunctions::unescape, u"%u4e2"), u"%u4e2");
    EXPECT_EQ(call(GlobalFunctions::unescape, u"%41%u0041x"), u"AAx");
    EXPECT_EQ(units(GlobalFunctions::escape(core, nullptr)), u"null");
}

TEST_F(GlobalFunctionsTest, Numbers)
{
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseInt(core, nullptr, 0)));
    EXPECT_EQ(GlobalFunctions::parseInt(core, str(u"  0x1F"), 0), 31);
    EXPECT_EQ(GlobalFunctions::parseInt(core, str(u"12abc"), 0), 12);
    EXPECT_EQ(GlobalFunctions::parseInt(core, str(u"z"), 36), 35);
    EXPECT_EQ(GlobalFunctions::parseFloat(core, str(u" 3.5e1xyz")), 35);
    EXPECT_TRUE(std::isnan(GlobalFunctions::parseFloat(core, str(u"abc"))));
    EXPECT_TRUE(GlobalFunctions::isNaN(std::nan("")));
    EXPECT_FALSE(GlobalFunctions::isFinite(INFINITY));
    EXPECT_TRUE(GlobalFunctions::isFinite(1));
}

} // namespace
