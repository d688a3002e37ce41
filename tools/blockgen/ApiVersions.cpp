#include "tools/blockgen/ApiVersions.h"

namespace tools {

namespace {

// Format versions take the runtime-series numbers (even indexes from 10 on), which content of that
// format version, at level 2 x version - 11, is the first to reach; 10.0.32 and 10.1 shipped
// within format version 10. Runtime labels take the number of their descriptor namespace's level.
constexpr ApiVersions::Label kLabels[] = {
    {"9", 660},           {"10", 662},          {"10.0.32", 665},     {"10.1", 667},        {"11", 670},
    {"12", 672},          {"13", 674},          {"14", 676},          {"15", 678},          {"16", 680},
    {"17", 682},          {"18", 684},          {"19", 686},          {"20", 688},          {"21", 690},
    {"22", 692},          {"23", 694},          {"24", 696},          {"25", 698},          {"26", 700},
    {"27", 702},          {"28", 704},          {"29", 706},          {"30", 708},
    {"tarnyx1.0", 661},   {"tarnyx1.5", 663},   {"tarnyx1.5.1", 664}, {"tarnyx1.5.2", 666}, {"tarnyx2.0", 668},
    {"tarnyx2.5", 669},   {"tarnyx2.6", 671},   {"tarnyx2.7", 673},   {"tarnyx3.0", 675},   {"tarnyx3.1", 677},
    {"tarnyx3.2", 679},   {"tarnyx3.3", 681},   {"tarnyx3.4", 683},   {"tarnyx3.5", 685},   {"tarnyx3.6", 687},
    {"tarnyx3.7", 689},   {"tarnyx3.8", 691},   {"tarnyx3.9", 693},   {"tarnyx4.0", 695},   {"tarnyx13.0", 697},
    {"tarnyx14.0", 699},  {"tarnyx15.0", 701},  {"tarnyx16.0", 703},  {"tarnyx17.0", 705},  {"tarnyx18.0", 707},
    {"tarnyx19.0", 709},
};

} // namespace

std::optional<int> ApiVersions::indexOfNumber(int number) {
    int index = number - kFirstNumber;
    if (index < 0 || index >= kIndexCount) return std::nullopt;
    return index;
}

int ApiVersions::numberOfIndex(int index) { return kFirstNumber + index; }

std::string ApiVersions::markOfIndex(int index) {
    unsigned code = kMarkBase + static_cast<unsigned>(index);
    std::string out;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

std::span<const ApiVersions::Label> ApiVersions::labels() { return kLabels; }

std::optional<int> ApiVersions::numberOfLabel(const std::string& label) {
    for (const Label& entry : kLabels)
        if (label == entry.label) return entry.number;
    return std::nullopt;
}

std::string ApiVersions::printedLabels() {
    std::string out;
    for (const Label& entry : kLabels)
        out += std::string(entry.label) + " " + std::to_string(entry.number) + " " +
               std::to_string(*indexOfNumber(entry.number)) + "\n";
    return out;
}

} // namespace tools
