#include "fonts/core/LocaleInfo.h"

#include "fonts/core/FontTag.h"

#include <cstring>

namespace fonts {

namespace {

constexpr LocaleInfo kLocales[] = {
    {"", "", 0, fontTag("dflt")},
    {"af", "", 0, fontTag("AFK ")},
    {"am", "", 0, fontTag("AMH ")},
    {"ar", "", 1, fontTag("ARA ")},
    {"arn", "", 0, fontTag("MAP ")},
    {"as", "", 0, fontTag("ASM ")},
    {"az", "", 2, fontTag("AZE ")},
    {"ba", "", 0, fontTag("BSH ")},
    {"be", "", 0, fontTag("BEL ")},
    {"bg", "", 0, fontTag("BGR ")},
    {"bin", "", 0, fontTag("EDO ")},
    {"bn", "", 0, fontTag("BEN ")},
    {"bo", "", 0, fontTag("TIB ")},
    {"br", "", 0, fontTag("BRE ")},
    {"bs", "", 0, fontTag("BOS ")},
    {"ca", "", 0, fontTag("CAT ")},
    {"chr", "", 0, fontTag("CHR ")},
    {"co", "", 0, fontTag("COS ")},
    {"cs", "", 0, fontTag("CSY ")},
    {"cy", "", 0, fontTag("WEL ")},
    {"da", "", 0, fontTag("DAN ")},
    {"de", "", 0, fontTag("DEU ")},
    {"dsb", "", 0, fontTag("SOR ")},
    {"dv", "", 1, fontTag("DHV ")},
    {"dz", "", 0, fontTag("DZN ")},
    {"el", "", 0, fontTag("ELL ")},
    {"en", "", 0, fontTag("ENG ")},
    {"es", "", 0, fontTag("ESP ")},
    {"et", "", 0, fontTag("ETI ")},
    {"eu", "", 0, fontTag("EUQ ")},
    {"fa", "", 0, fontTag("FAR ")},
    {"fi", "", 0, fontTag("FIN ")},
    {"fil", "", 0, fontTag("PIL ")},
    {"fo", "", 0, fontTag("FOS ")},
    {"fr", "", 0, fontTag("FRA ")},
    {"fy", "", 0, fontTag("FRI ")},
    {"ga", "", 0, fontTag("GAE ")},
    {"gd", "", 0, fontTag("GAE ")},
    {"gl", "", 0, fontTag("GAL ")},
    {"gn", "", 0, fontTag("GUA ")},
    {"gu", "", 0, fontTag("GUJ ")},
    {"ha", "", 0, fontTag("HAU ")},
    {"haw", "", 0, fontTag("HAW ")},
    {"he", "", 1, fontTag("IWR ")},
    {"hi", "", 0, fontTag("HIN ")},
    {"hr", "", 0, fontTag("HRV ")},
    {"hsb", "", 0, fontTag("SOR ")},
    {"hu", "", 0, fontTag("HUN ")},
    {"hy", "", 0, fontTag("HYE ")},
    {"id", "", 0, fontTag("IND ")},
    {"ig", "", 0, fontTag("IBO ")},
    {"ii", "", 0, fontTag("MYI ")},
    {"is", "", 0, fontTag("ISL ")},
    {"it", "", 0, fontTag("ITA ")},
    {"iu", "", 0, fontTag("INU ")},
    {"iw", "", 1, fontTag("IWR ")},
    {"ja", "", 0, fontTag("JAN ")},
    {"ji", "", 0, fontTag("JII ")},
    {"ka", "", 0, fontTag("KAT ")},
    {"kk", "", 0, fontTag("KAZ ")},
    {"kl", "", 0, fontTag("GRN ")},
    {"km", "", 0, fontTag("KHM ")},
    {"kn", "", 0, fontTag("KAN ")},
    {"ko", "", 0, fontTag("KOR ")},
    {"kok", "", 0, fontTag("KOK ")},
    {"kr", "", 0, fontTag("KNR ")},
    {"ks", "", 0, fontTag("KSH ")},
    {"ky", "", 0, fontTag("KIR ")},
    {"la", "", 0, fontTag("LAT ")},
    {"lb", "", 0, fontTag("LTZ ")},
    {"lo", "", 0, fontTag("LAO ")},
    {"lt", "", 0, fontTag("LTH ")},
    {"lv", "", 0, fontTag("LVI ")},
    {"mg", "", 0, fontTag("MLG ")},
    {"mi", "", 0, fontTag("MRI ")},
    {"mk", "", 0, fontTag("MKD ")},
    {"ml", "", 0, fontTag("MAL ")},
    {"mn", "", 0, fontTag("MNG ")},
    {"mni", "", 0, fontTag("MNI ")},
    {"mo", "", 0, fontTag("MOL ")},
    {"mr", "", 0, fontTag("MAR ")},
    {"ms", "", 0, fontTag("MLY ")},
    {"mt", "", 0, fontTag("MTS ")},
    {"my", "", 0, fontTag("BRM ")},
    {"ne", "", 0, fontTag("NEP ")},
    {"nl", "", 0, fontTag("NLD ")},
    {"no", "", 0, fontTag("NOR ")},
    {"nso", "", 0, fontTag("SOT ")},
    {"oc", "", 0, fontTag("OCI ")},
    {"om", "", 0, fontTag("ORO ")},
    {"or", "", 0, fontTag("ORI ")},
    {"pa", "", 0, fontTag("PAN ")},
    {"pap", "", 0, fontTag("PAP ")},
    {"pl", "", 0, fontTag("PLK ")},
    {"ps", "", 0, fontTag("PAS ")},
    {"pt", "", 0, fontTag("PTG ")},
    {"qu", "", 0, fontTag("QUB ")},
    {"rm", "", 0, fontTag("RMS ")},
    {"ro", "", 0, fontTag("ROM ")},
    {"ru", "", 0, fontTag("RUS ")},
    {"rw", "", 0, fontTag("KIN ")},
    {"sa", "", 0, fontTag("SAN ")},
    {"sah", "", 0, fontTag("YAK ")},
    {"sd", "", 0, fontTag("SND ")},
    {"se", "", 0, fontTag("NSM ")},
    {"si", "", 0, fontTag("SNH ")},
    {"sk", "", 0, fontTag("SKY ")},
    {"sl", "", 0, fontTag("SLV ")},
    {"sma", "", 0, fontTag("SSM ")},
    {"smj", "", 0, fontTag("LSM ")},
    {"smn", "", 0, fontTag("ISM ")},
    {"sms", "", 0, fontTag("SKS ")},
    {"so", "", 0, fontTag("SML ")},
    {"sq", "", 0, fontTag("SQI ")},
    {"sr", "", 0, fontTag("SRB ")},
    {"st", "", 0, fontTag("SXT ")},
    {"sv", "", 0, fontTag("SVE ")},
    {"sw", "", 0, fontTag("SWK ")},
    {"syr", "", 1, fontTag("SYR ")},
    {"ta", "", 0, fontTag("TAM ")},
    {"te", "", 0, fontTag("TEL ")},
    {"tg", "", 0, fontTag("TAJ ")},
    {"th", "", 0, fontTag("THA ")},
    {"ti", "", 0, fontTag("TGY ")},
    {"tk", "", 0, fontTag("TKM ")},
    {"tn", "", 0, fontTag("TNA ")},
    {"tr", "", 2, fontTag("TRK ")},
    {"ts", "", 0, fontTag("TSG ")},
    {"tt", "", 0, fontTag("TAT ")},
    {"ug", "", 0, fontTag("UYG ")},
    {"uk", "", 0, fontTag("UKR ")},
    {"ur", "", 1, fontTag("URD ")},
    {"uz", "", 0, fontTag("UZB ")},
    {"ve", "", 0, fontTag("VEN ")},
    {"vi", "", 0, fontTag("VIT ")},
    {"wo", "", 0, fontTag("WLF ")},
    {"xh", "", 0, fontTag("XHS ")},
    {"yo", "", 0, fontTag("YBA ")},
    {"zh", "", 0, fontTag("ZHS ")},
    {"zh", "CN", 0, fontTag("ZHS ")},
    {"zh", "HK", 0, fontTag("ZHS ")},
    {"zh", "MO", 0, fontTag("ZHS ")},
    {"zh", "TW", 0, fontTag("ZHT ")},
    {"zu", "", 0, fontTag("ZUL ")},
};
constexpr uint32_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);
static_assert(kLocaleCount == 144);

bool sameText(const char* stored, uint32_t capacity, const char* text, uint32_t length)
{
    return length <= capacity && std::strlen(stored) == length && std::memcmp(stored, text, length) == 0;
}

bool isSeparator(char c)
{
    return c == '-' || c == '_';
}

} // namespace

const LocaleInfo* defaultLocaleInfo()
{
    return &kLocales[0];
}

const LocaleInfo* lookupLocaleInfo(const char* language, uint32_t languageLength, const char* region,
                                   uint32_t regionLength)
{
    for (uint32_t i = kLocaleCount - 1; i >= 1; --i) {
        const LocaleInfo& entry = kLocales[i];
        if (!sameText(entry.language, 3, language, languageLength))
            continue;
        if (entry.region[0] == 0 || (region && sameText(entry.region, 2, region, regionLength)))
            return &entry;
    }
    return &kLocales[0];
}

const LocaleInfo* findLocaleInfo(const char* name, uint32_t length)
{
    if (!name)
        return &kLocales[0];
    uint32_t i = 0;
    while (i < length && name[i] && !isSeparator(name[i]))
        ++i;
    const uint32_t languageLength = i;
    const char* region = nullptr;
    uint32_t regionLength = 0;
    auto subtagAt = [&](uint32_t start) {
        uint32_t end = start;
        while (end < length && name[end] && !isSeparator(name[end]))
            ++end;
        return end;
    };
    if (i < length && isSeparator(name[i])) {
        uint32_t start = i + 1;
        uint32_t end = subtagAt(start);
        if (end - start == 4) {
            // A script subtag: the region, if any, follows it.
            if (end < length && isSeparator(name[end])) {
                start = end + 1;
                end = subtagAt(start);
            } else {
                start = end;
            }
        }
        if (end > start && (end - start == 2 || end - start == 3)) {
            region = name + start;
            regionLength = end - start;
        }
    }
    return lookupLocaleInfo(name, languageLength, region, regionLength);
}

const LocaleInfo* LocaleInfo::parent(const LocaleInfo* entry)
{
    if (!entry || entry == &kLocales[0])
        return nullptr;
    if (entry->region[0] == 0)
        return &kLocales[0];
    return lookupLocaleInfo(entry->language, uint32_t(std::strlen(entry->language)), nullptr, 0);
}

uint32_t LocaleInfo::languageSystemTag(const LocaleInfo* entry)
{
    return entry ? entry->tag : fontTag("dflt");
}

bool LocaleInfo::usesTurkicCasing(const LocaleInfo* entry)
{
    return entry && (entry->flags & kTurkicCasing) != 0;
}

} // namespace fonts
