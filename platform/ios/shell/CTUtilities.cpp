#include "platform/ios/shell/CTUtilities.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTAppDescriptor.h"

#include <optional>

namespace platform {

namespace {

int64_t recordedOrientation = 1;
std::optional<bool> highResolution;
std::optional<double> displayScale;

const char* const kConsoleTextNames[] = {
    "IDS_CONSOLE_CASE", "IDS_CONSOLE_SANDBOX", "IDS_CONSOLE_NOT_PERMITTED", "IDS_CONSOLE_TITLE",
    "IDS_CONSOLE_ZQCOMMAND_HALTED", "IDS_CONSOLE_URL_HALTED", "IDS_CONSOLE_SECURITY_CONTEXT",
    "IDS_CONSOLE_SECURITY_NULL", "IDS_CONSOLE_SECURITY_PLAYER", "IDS_CONSOLE_WARN_NO_PROP",
    "IDS_CONSOLE_WARN_NOT_A_FUNC", "IDS_CONSOLE_WARN_NOT_DEFINED", "IDS_CONSOLE_WARN_400", "IDS_CONSOLE_WARN_401",
    "IDS_CONSOLE_WARN_402", "IDS_CONSOLE_WARN_403", "IDS_CONSOLE_WARN_404", "IDS_CONSOLE_WARN_405",
    "IDS_CONSOLE_WARN_406", "IDS_CONSOLE_WARN_500", "IDS_CONSOLE_WARN_501", "IDS_CONSOLE_WARN_502",
    "IDS_CONSOLE_WARN_503", "IDS_CONSOLE_WARN_504", "IDS_CONSOLE_WARN_505", "IDS_CONSOLE_WARN_NO_CONNECT",
    "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL", "IDS_CONSOLE_WARN_CORRUPT_DATA", "IDS_CONSOLE_WARN_FAIL_PLACE",
    "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR", "IDS_CONSOLE_WARN_FTP_FILE", "IDS_CONSOLE_WARN_HTTP_REQUEST",
    "IDS_CONSOLE_WARN_HTTP_QUERY", "IDS_CONSOLE_WARN_HTTP_SEND", "IDS_CONSOLE_WARN_NET_CONNECT",
    "IDS_CONSOLE_WARN_NET_OPEN", "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE", "IDS_CONSOLE_WARN_BAD_PORT",
    "IDS_CONSOLE_WARN_WARNING_LIMIT", "IDS_CONSOLE_WARN_UNDECLARED_PROP", "IDS_CONSOLE_WARN_UNDECLARED_VAR",
    "IDS_CONSOLE_WARN_SOCKET_ERROR", "IDS_CONSOLE_WARN_STACK", "IDS_CONSOLE_WARN_HOST",
    "IDS_CONSOLE_WARN_GENERIC_HOST", "IDS_CONSOLE_WARN_EXCEPTION", "IDS_CONSOLE_WARN_HTTP_STATUS",
    "IDS_CONSOLE_WARN_NO_URL", "IDS_CONSOLE_SECURITY_DIALOG", "IDS_CONSOLE_LOCAL_OUTBOUND",
    "IDS_CONSOLE_LOCAL_INBOUND", "IDS_CONSOLE_WARN_QVM1_LOADED_QVM2", "IDS_CONSOLE_WINDOW_HALTED",
    "IDS_CONSOLE_ALLOW_NETWORK", "IDS_CONSOLE_NO_POLICY_FILE", "IDS_CONSOLE_BAD_POLICY_FILE",
    "IDS_CONSOLE_PREFIX_OK", "IDS_CONSOLE_PREFIX_WARNING", "IDS_CONSOLE_PREFIX_ERROR",
    "IDS_CONSOLE_GOOD_POLICY_FILE", "IDS_CONSOLE_BAD_POLICY_FILE_TYPE", "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
    "IDS_CONSOLE_POLICY_FILE_NO_HEADERS", "IDS_CONSOLE_POLICY_FILE_REDIRECT", "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
    "IDS_CONSOLE_TOP_URL", "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN", "IDS_CONSOLE_META_POLICY_HDR_FTP",
    "IDS_CONSOLE_META_POLICY_HDR_CONFLICT", "IDS_CONSOLE_META_POLICY_HDR_PREV",
    "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP", "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
    "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE", "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
    "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE", "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_FILE_PREV", "IDS_CONSOLE_META_POLICY_DEFAULT", "IDS_<?>",
    "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT", "IDS_CONSOLE_META_POLICY_IMPLICIT", "IDS_CONSOLE_META_POLICY_REJECT",
    "IDS_CONSOLE_POLICY_FILE_TOO_BIG", "IDS_CONSOLE_MASTER_SELF_INVALIDATED", "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
    "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW", "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
    "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY", "IDS_CONSOLE_SOCKET_UNAVAILABLE", "IDS_CONSOLE_NO_ASFUNCTION",
    "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR", "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR", "IDS_CONSOLE_POLICY_REASON_DATA",
    "IDS_CONSOLE_POLICY_REASON_HEADERS", "IDS_CONSOLE_QUESTIONABLE_SCRIPTING", "IDS_CONSOLE_WARN_ALLOW_NEVER",
    "IDS_CONSOLE_WARN_ALLOW_SAMEDOM", "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG", "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
    "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET", "IDS_CONSOLE_USER_ACTION_REQUIRED",
};
static_assert(sizeof kConsoleTextNames / sizeof kConsoleTextNames[0] == 101);

} // namespace

bool CTUtilities::isHighResSupported()
{
    if (!highResolution)
        highResolution = CTAppDescriptor::activeDescriptor().wantsHighResolution();
    return *highResolution;
}

double CTUtilities::scale()
{
    if (!displayScale)
        displayScale = isHighResSupported() ? ui::Screen::main().scale() : 1.0;
    return *displayScale;
}

int64_t CTUtilities::orientation()
{
    return recordedOrientation;
}

bool CTUtilities::orientationIsLandscape()
{
    return isLandscape(recordedOrientation);
}

void CTUtilities::interfaceWillRotateToOrientation(int64_t orientation)
{
    if (orientation == recordedOrientation)
        return;
    static const int classObject = 0;
    ns::NotificationCenter::defaultCenter().post({kWillRotateNotification, &classObject, {}});
    ns::performAfterDelay(
        [orientation] {
            recordedOrientation = orientation;
            ns::NotificationCenter::defaultCenter().post(
                {kDidRotateNotification, &classObject, {{"orientation", std::to_string(orientation)}}});
        },
        0.00025);
}

std::string CTUtilities::stringForDeviceOrientation(int64_t orientation)
{
    static const char* const names[] = {"UIDeviceOrientationUnknown", "UIDeviceOrientationPortrait",
                                        "UIDeviceOrientationPortraitUpsideDown", "UIDeviceOrientationLandscapeLeft",
                                        "UIDeviceOrientationLandscapeRight", "UIDeviceOrientationFaceUp",
                                        "UIDeviceOrientationFaceDown"};
    return orientation >= 0 && orientation <= 6 ? names[orientation] : "UIDeviceOrientation<?>";
}

std::string CTUtilities::stringForInterfaceOrientation(int64_t orientation)
{
    static const char* const names[] = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                                        "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"};
    return orientation >= 1 && orientation <= 4 ? names[orientation - 1] : "UIInterfaceOrientation<?>";
}

bool CTUtilities::establishIOKitConnection()
{
    return false;
}

float CTUtilities::currentCapacity()
{
    return establishIOKitConnection() ? 1.0f : 0.0f;
}

float CTUtilities::maxCapacity()
{
    return establishIOKitConnection() ? 1.0f : 0.0f;
}

std::string CTUtilities::stringForLocalizedId(int32_t id)
{
    return id >= 1 && id <= 101 ? kConsoleTextNames[id - 1] : "IDS_<?>";
}

void CTUtilities::errorWithTitle(const std::string& title, const std::string& message, bool fatal)
{
    ui::AlertView(title, message, nullptr, {"Thanks"}).show();
    if (fatal)
        ns::performAfterDelay([] { ui::Application::shared().exit(1); }, 0.00025);
}

std::vector<std::string> CTUtilities::linesInString(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

void CTUtilities::resetForLaunch()
{
    recordedOrientation = 1;
    highResolution.reset();
    displayScale.reset();
}

} // namespace platform
