#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A locale identifier split into language (lower case), script (capitalised) and region (upper
// case), with the default scripts of the languages written in more than one.
class LocaleId
{
public:
    // False (parts cleared) for an identifier that is not language[-script][-region].
    bool parse(std::string_view identifier);
    std::string tag(char separator) const;
    std::string languageAndScript(char separator) const;
    bool isMultiScriptLanguage() const;

    std::string language;
    std::string script;
    std::string region;
};

// The user's languages as tags joined by ";" ("en" when none is usable).
std::string preferredLanguagesText(const std::vector<std::string>& identifiers);

} // namespace platform
