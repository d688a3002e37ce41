#pragma once

namespace platform::ui {

struct Size
{
    double width = 0;
    double height = 0;
};

// UIScreen mainScreen, from the device profile. Bounds stay portrait below iOS 8 and follow the
// status-bar orientation from iOS 8 on.
class Screen
{
public:
    static const Screen& main();

    Size bounds() const;
    // The bounds less a visible status bar, which takes the top edge of the interface.
    Size applicationFrame() const;
    double scale() const;
    // respondsToSelector:@selector(nativeScale): iOS 8 and later.
    bool hasNativeScale() const;
    double nativeScale() const;
};

} // namespace platform::ui
