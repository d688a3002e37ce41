#pragma once

#include "platform/ios/shell/View.h"

namespace player {
class CorePlayer;
}

namespace platform::coreplayer {

// The View's input as the player's script core hears it: keys, edit commands and typed text go to
// the script objects of their targets, full-screen and orientation changes to the Stage.
// First-generation broadcasts reach no script here: they need the legacy runtime's listener lists,
// which this side does not have.
class PlayerViewScriptEvents final : public ViewScriptEvents
{
public:
    explicit PlayerViewScriptEvents(player::CorePlayer& player) : player_(player) {}

    bool keyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                       int32_t keyLocation) override;
    bool editEvent(display::SObject* target, const char* type) override;
    bool textInputEvent(display::SObject* target, const std::u16string& text) override;
    void textFieldEvent(display::SObject* field, const char* type, const std::u16string& text) override;
    void fieldEdited(display::SObject* field) override;
    bool broadcast(const char*, const char*) override { return false; }
    bool orientationEvent(const char* type, bool cancelable, const char* before, const char* after) override;
    void fullScreenEvent(bool fullScreen, bool interactive) override;
    bool softKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related, bool userTriggered,
                           const display::SRECT& area) override;

private:
    player::CorePlayer& player_;
};

} // namespace platform::coreplayer
