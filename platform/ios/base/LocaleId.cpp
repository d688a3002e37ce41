#include "platform/ios/base/LocaleId.h"

#include <cctype>

namespace platform {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isOneOf(const std::string& text, std::initializer_list<const char*> choices)
{
    for (const char* choice : choices)
        if (text == choice)
            return true;
    return false;
}

} // namespace

bool LocaleId::parse(std::string_view identifier)
{
    language.clear();
    script.clear();
    region.clear();
    auto fail = [this] {
        language.clear();
        script.clear();
        region.clear();
        return false;
    };

    int state = 0;
    size_t at = 0;
    while (at <= identifier.size()) {
        size_t end = at;
        while (end < identifier.size() && std::isalnum(static_cast<unsigned char>(identifier[end])))
            ++end;
        size_t length = end - at;
        if (length == 0)
            break;
        std::string run(identifier.substr(at, length));
        if (state == 0 && (length == 2 || length == 3)) {
            language = run;
            state = 1;
        } else if (state == 1 && length == 4) {
            script = run;
            state = 2;
        } else if ((state == 1 || state == 2) && (length == 2 || length == 3)) {
            region = run;
            state = 3;
        } else {
            return fail();
        }
        at = end + 1;
    }
    if (language.empty())
        return fail();

    language = lower(language);
    if (!script.empty()) {
        script = lower(script);
        script[0] = char(std::toupper(static_cast<unsigned char>(script[0])));
    }
    region = upper(region);

    if (script.empty() && isOneOf(language, {"az", "bs", "sr", "tg", "uz"}))
        script = "Cyrl";
    else if (script.empty() && language == "iu")
        script = "Cans";
    if (language == "ha" && (isOneOf(region, {"GH", "NE"}) || script.empty()))
        script = "Latn";
    if (language == "zh") {
        if (isOneOf(region, {"CN", "SG"}))
            script = "Hans";
        else if (isOneOf(region, {"TW", "HK", "MO"}))
            script = "Hant";
        else if (script.empty())
            script = "Hans";
    }
    if (language == "mn" && region == "CN")
        script = "Mong";
    else if (language == "mn" && region == "SG")
        script = "Cyrl";
    if (language == "pa" && region == "PK")
        script = "Arab";
    else if (language == "pa" && region == "IN")
        script = "Guru";
    return true;
}

bool LocaleId::isMultiScriptLanguage() const
{
    return isOneOf(language, {"az", "bs", "ha", "iu", "sr", "tg", "uz"});
}

std::string LocaleId::tag(char separator) const
{
    std::string text = language;
    // Chinese always names its script: zh-TW is written in Traditional characters.
    if (!script.empty() && (isMultiScriptLanguage() || language == "zh"))
        text += separator + script;
    if (!region.empty())
        text += separator + region;
    return text;
}

std::string LocaleId::languageAndScript(char separator) const
{
    std::string text = language;
    if (!script.empty() && (isMultiScriptLanguage() || language == "zh"))
        text += separator + script;
    return text;
}

std::string preferredLanguagesText(const std::vector<std::string>& identifiers)
{
    std::string text;
    for (const std::string& identifier : identifiers) {
        LocaleId locale;
        if (!locale.parse(identifier))
            continue;
        if (!text.empty())
            text += ';';
        text += locale.tag('-');
    }
    return text.empty() ? "en" : text;
}

} // namespace platform
