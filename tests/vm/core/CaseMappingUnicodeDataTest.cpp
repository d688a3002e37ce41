#include "vm/core/CaseMapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Debian's copy of the Unicode Character Database (package unicode-data).
constexpr const char* kUnicodeData = "/usr/share/unicode/UnicodeData.txt";

struct Mapping {
    uint32_t code;
    uint32_t upper;
    uint32_t lower;
};

std::vector<Mapping> readBmpMappings()
{
    std::vector<Mapping> mappings;
    std::ifstream in(kUnicodeData);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, ';'))
            fields.push_back(field);
        if (fields.size() < 14)
            fields.resize(14);
        uint32_t code = std::stoul(fields[0], nullptr, 16);
        if (code > 0xFFFF)
            break;
        uint32_t upper = fields[12].empty() ? code : std::stoul(fields[12], nullptr, 16);
        uint32_t lower = fields[13].empty() ? code : std::stoul(fields[13], nullptr, 16);
        // Mappings that leave the Basic Multilingual Plane are not simple 16-bit mappings.
        mappings.push_back({code, upper > 0xFFFF ? code : upper, lower > 0xFFFF ? code : lower});
    }
    return mappings;
}

// Georgian capitals map to lower case by a fixed +48, which the VM keeps from
// before the database moved them to U+2D00.
bool decidedByFixedRule(uint32_t code)
{
    return code >= 0x10A0 && code <= 0x10C5;
}

TEST(CaseMappingUnicodeDataTest, AgreesWithTheCharacterDatabase)
{
    std::vector<Mapping> mappings = readBmpMappings();
    if (mappings.empty())
        GTEST_SKIP() << kUnicodeData << " is not installed";
    int differences = 0;
    for (const Mapping& m : mappings) {
        if ((m.code >= 0xD800 && m.code <= 0xDFFF) || decidedByFixedRule(m.code))
            continue;
        if (vm::toUpperCaseUnit(m.code) != m.upper || vm::toLowerCaseUnit(m.code) != m.lower) {
            if (++differences <= 20)
                ADD_FAILURE() << std::hex << "U+" << m.code << " upper " << vm::toUpperCaseUnit(m.code) << " (UCD "
                              << m.upper << ") lower " << vm::toLowerCaseUnit(m.code) << " (UCD " << m.lower << ")";
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
