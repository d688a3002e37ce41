// The ravelmoor.services extension: the game's ad, rating, share, analytics and keyboard requests
// end here. No vendor service is linked into this program, so each call is recorded in the
// service log as "Class.function(argument, argument)" and answered with null.

#include "extensions/ExtensionApi.h"
#include "extensions/services/ServiceLog.h"

#include <charconv>
#include <iterator>
#include <string>

namespace {

// The requests the game's service classes make, named as the game's classes name them.
const char* const kServiceFunctions[] = {
    "AdIosUtil.showInterstitialAd", "AdIosUtil.showBannerAd",        "ManifestUtil_IOS.tryPromotion",
    "ShareUtil.init",               "ShareUtil.rate",                "ShareUtil.showRateDialog",
    "ShareUtil.tryPromotion_gameing", "ShareUtil.MOREGAMES",         "ShareUtil.share_only",
    "Social_IOS_quorvel_tne.init",  "KeyboardManager.initialize",    "GameFlurry.startSession",
    "GameFlurry.logFinishGame",
};

std::string argumentText(ext_value value)
{
    if (value == 0)
        return "null";
    uint32_t length = 0;
    const uint8_t* text = nullptr;
    if (ext_object_to_utf8(value, &length, &text) == EXT_OK)
        return std::string(reinterpret_cast<const char*>(text), length);
    uint32_t flag = 0;
    if (ext_object_to_bool(value, &flag) == EXT_OK)
        return flag ? "true" : "false";
    double number = 0;
    if (ext_object_to_double(value, &number) == EXT_OK) {
        // The shortest text that reads back as the same number, as script writes numbers.
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
    }
    uint32_t count = 0;
    if (ext_array_length(value, &count) == EXT_OK) {
        std::string items;
        for (uint32_t i = 0; i < count; ++i) {
            ext_value element = 0;
            ext_array_element(value, i, &element);
            items += (i ? ", " : "") + argumentText(element);
        }
        return "[" + items + "]";
    }
    return "?";
}

ext_value recordCall(ext_context, void* functionData, uint32_t count, ext_value* arguments)
{
    std::string line = static_cast<const char*>(functionData);
    line += "(";
    for (uint32_t i = 0; i < count; ++i)
        line += (i ? ", " : "") + argumentText(arguments[i]);
    extensions::ServiceLog::shared().record(line + ")");
    return 0;
}

ext_named_function serviceFunctions[std::size(kServiceFunctions)];

void contextInitializer(void*, const uint8_t*, ext_context, uint32_t* count, const ext_named_function** functions)
{
    for (size_t i = 0; i < std::size(kServiceFunctions); ++i) {
        serviceFunctions[i] = {reinterpret_cast<const uint8_t*>(kServiceFunctions[i]),
                               const_cast<char*>(kServiceFunctions[i]), recordCall};
    }
    *count = uint32_t(std::size(kServiceFunctions));
    *functions = serviceFunctions;
}

void contextFinalizer(ext_context) {}

} // namespace

extern "C" void RavelmoorServicesInitializer(void** extensionData, ext_context_initializer* initializer,
                                             ext_context_finalizer* finalizer)
{
    *extensionData = nullptr;
    *initializer = contextInitializer;
    *finalizer = contextFinalizer;
}

extern "C" void RavelmoorServicesFinalizer(void*) {}
