#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vm {
class MethodEnv;
class VMObject;
}

namespace game {

// What a symbol clip's bodies do to itself, its named children and the document: its timeline, the
// document's flags (on the root timeline), the input lock, arming children for taps and the pick-up
// of an item into the inventory.
class ClipScript
{
public:
    ClipScript(vm::VMObject* self, vm::MethodEnv* env) : self_(self), env_(env) {}

    // Frame scripts that many clips share: stop; the input lock through the parent timeline.
    static vm::Atom stopFrame(vm::VMObject* self, vm::MethodEnv* env);
    static vm::Atom lockInputFrame(vm::VMObject* self, vm::MethodEnv* env);
    static vm::Atom unlockInputFrame(vm::VMObject* self, vm::MethodEnv* env);

    vm::Atom atom() const;
    vm::VMObject* object() const { return self_; }
    vm::MethodEnv* env() const { return env_; }
    // A member of the clip ("m3"), or of any value.
    vm::Atom get(const char* name) const;
    vm::Atom get(vm::Atom object, const char* name) const;
    // The member named prefix + number: "d" and 3 give d3.
    vm::Atom numbered(const char* prefix, int32_t number) const;
    void set(vm::Atom object, const char* name, vm::Atom value) const;
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {}) const;
    vm::Atom method(const char* name) const;
    vm::Atom text(const char* value) const;
    vm::Atom number(double value) const;
    double toNumber(vm::Atom value) const;

    // The own timeline.
    void stop() const;
    void gotoAndStop(int32_t frame) const;
    void gotoAndStop(const char* label) const;
    void gotoAndPlay(int32_t frame) const;
    void gotoAndPlay(const char* label) const;
    // After the delay, once, the clip plays from the label (the player's setTimeout).
    void playLater(const char* label, int32_t delayMs) const;
    static int32_t currentFrame(vm::MethodEnv* env, vm::Atom clip);

    // The document is the root timeline; the input lock is reached where each clip reaches it.
    vm::Atom document() const;
    vm::Atom parent() const;
    bool flag(const char* name) const;
    bool flag(const std::string& name) const { return flag(name.c_str()); }
    void setFlag(const char* name) const;
    void lockInput(vm::Atom owner) const;
    void unlockInput(vm::Atom owner) const;

    void show(vm::Atom object, bool visible) const;
    void buttonMode(vm::Atom object, bool on) const;
    // Out of the keyboard's tab order, where the object keeps the value.
    void untab(vm::Atom object) const;
    // Button mode on and the handler (a method of this clip) as its listener; off and removed.
    void arm(vm::Atom object, const char* handler, const char* type = "click") const;
    void disarm(vm::Atom object, const char* handler, const char* type = "click") const;
    void listen(vm::Atom object, const char* type, vm::Atom listener) const;
    void unlisten(vm::Atom object, const char* type, vm::Atom listener) const;

    // An item child that a close-up offers for the inventory.
    struct PickUp
    {
        const char* child;
        const char* takenFlag;
        // The clip's tap handler of the item.
        const char* handler;
        int32_t inventoryNumber;
    };
    // On the frame that shows it: hidden once taken, else tappable with its handler.
    void offer(const PickUp& item) const;
    // The tap on it: taken flag, hidden, the handler removed, then into the inventory.
    void take(const PickUp& item) const;
    // The game services show one interstitial 1.5 s from now; nothing cancels it.
    void requestInterstitialLater() const;
    // A static method of a game services class, by the class's name in the game's block.
    void callService(uint32_t className, const char* name) const;

    void trace(vm::Atom value) const;

private:
    vm::VMObject* self_;
    vm::MethodEnv* env_;
};

} // namespace game
