#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

class AlertView;

class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alert, int32_t index) = 0;
};

// UIAlertView: shown alerts are recorded; the input script's "alert-button" line (or a test)
// picks a button of the top one, which closes it and tells its delegate.
class AlertView
{
public:
    struct Shown
    {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
    };

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::vector<std::string> buttons);

    void show();
    // dismissWithClickedButtonIndex:animated: from code: the alert leaves the screen and its
    // delegate hears no click.
    void dismiss();
    // A new message for the alert, shown at once when it is visible.
    void setMessage(std::string message);

    // Every alert shown since the last clear, in order.
    static std::vector<Shown> shownAlerts();
    static void clearShown();
    // Alerts shown and not yet dismissed.
    static size_t visibleCount();
    // The message the top visible alert shows now; empty when none is visible.
    static std::string topMessage();
    // False when no alert is visible or the index names no button.
    static bool clickTopButton(int32_t index);

private:
    Shown content_;
    AlertViewDelegate* delegate_;
};

} // namespace platform::ui
