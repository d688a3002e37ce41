// Button states and the two button trackers: what a button shows in each state, what a
// transition runs, and the state machine that pointer and keyboard focus drive.

#include "display/ActionRecord.h"
#include "display/ButtonRecords.h"
#include "display/ClipActions.h"
#include "display/DisplayEvents.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/FocusNavigation.h"
#include "display/HitTest.h"
#include "display/ScriptThread.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"
#include "display/ScriptPlayer.h"
#include "display/SoundServices.h"
#include "display/SwfReader.h"

#include <vector>

namespace display {

namespace {

constexpr int32_t stateShift = 13;
constexpr int32_t lastTransition = 8;
constexpr uint8_t buttonTag2 = 34;
constexpr int32_t clipHandlersFromVersion = 6;
constexpr int32_t coordinatedTrackersFromVersion = 9;

// Which records a state shows.
uint8_t recordBitOf(int32_t state)
{
    switch (state) {
    case 1: return ButtonRecord::Up;
    case 2: return ButtonRecord::Over;
    case 3: return ButtonRecord::Down;
    case 0: return 0;
    default: return ButtonRecord::Over;
    }
}

constexpr int32_t stateAfter[lastTransition + 1] = {2, 1, 3, 2, 4, 3, 1, 3, 1};
constexpr uint32_t clipEventOf[lastTransition + 1] = {0x2000, 0x4000, 0x400, 0x800, 0x10000, 0x8000, 0x1000, 0x8000, 0x10000};
// The button sound entry each transition plays, -1 for none.
constexpr int32_t soundEntryOf[lastTransition + 1] = {1, 0, 2, 3, -1, -1, 0, 1, 0};

bool buttonLike(const SObject* o)
{
    return o->kind == SCharacter::Sprite || o->kind == SCharacter::RuntimePlaceholder;
}

bool enabledButton(const SObject* o)
{
    ScriptObjectQueries* queries = o->scriptQueries();
    return !queries || queries->legacyBoolProperty(*o, "enabled", true);
}

// Queues the condition actions of the second button form whose 16-bit conditions the test
// accepts; true when one did.
template <typename Accepts>
bool queueConditionActions(PlayerServices& services, SObject* obj, int32_t start, Accepts accepts)
{
    const SCharacter& ch = *obj->character;
    const int32_t end = ch.data.position + ch.data.length;
    ActionRecord record;
    record.movie = ch.movie;
    record.timeline = obj->parent ? obj->parent->timeline : nullptr;
    SwfReader reader;
    reader.initFrom(ch.movie->reader(), start, end);
    bool queued = false;
    while (!reader.error() && reader.bytesLeftInTag() >= 4) {
        const int32_t at = reader.position();
        const uint16_t size = reader.readU16();
        const uint16_t conditions = reader.readU16();
        const int32_t recordEnd = size ? at + size : end;
        if (recordEnd > end || recordEnd < at + 4)
            break;
        if (accepts(conditions)) {
            record.position = at + 4;
            record.length = recordEnd - record.position;
            services.queueActions(ActionRecord::Actions, record);
            queued = true;
        }
        if (size == 0)
            break;
        reader.setPosition(recordEnd);
    }
    return queued;
}

// Queues the condition actions of the second button form whose conditions hold bit t, or the
// first form's single block on a release (t 3).
void queueButtonActions(PlayerServices& services, SObject* obj, int32_t t)
{
    const SCharacter& ch = *obj->character;
    const int32_t start = buttonActionsPosition(ch);
    if (start < 0 || !ch.movie)
        return;
    if (ch.tagCode == buttonTag2) {
        queueConditionActions(services, obj, start, [t](uint16_t conditions) { return (conditions & (1u << t)) != 0; });
        return;
    }
    if (t != 3)
        return;
    ActionRecord record;
    record.movie = ch.movie;
    record.timeline = obj->parent ? obj->parent->timeline : nullptr;
    record.position = start;
    record.length = ch.data.position + ch.data.length - start;
    services.queueActions(ActionRecord::Actions, record);
}

void playButtonSound(PlayerServices& services, SObject* obj, int32_t t)
{
    const SCharacter& ch = *obj->character;
    SoundServices* sound = services.sound();
    const int32_t entry = soundEntryOf[t];
    if (entry < 0 || !sound || !ch.buttonSound.present() || !ch.movie)
        return;
    SwfReader reader;
    reader.initFrom(ch.movie->reader(), ch.buttonSound.position, ch.buttonSound.position + ch.buttonSound.length);
    SoundInfo info;
    for (int32_t i = 0; i < entry; ++i) {
        if (reader.readU16())
            reader.readSoundInfo(&info);
    }
    const uint16_t id = reader.readU16();
    if (!id || reader.error())
        return;
    SCharacter* sample = ch.movie->findCharacter(id);
    if (!sample || sample->kind != SCharacter::Sound)
        return;
    reader.readSoundInfo(&info);
    if (!reader.error())
        sound->startSound(ch.movie, sample, info);
}

} // namespace

int32_t DisplayTree::buttonState(const SObject* button)
{
    return int32_t((button->flags & SObject::ButtonStateMask) >> stateShift);
}

void DisplayTree::setButtonState(SObject* b, int32_t state, bool force)
{
    if (!b || b->hasButtonHandlers() || !b->character || b->character->kind != SCharacter::Button)
        return;
    const int32_t old = buttonState(b);
    if (state == old && !force)
        return;
    if (!b->isScriptVmContent()) {
        std::vector<ButtonRecord> records;
        const bool whole = readButtonRecords(*b->character, records);
        const uint8_t oldBit = recordBitOf(old), newBit = recordBitOf(state);
        for (const ButtonRecord& record : records) {
            if ((record.flags & oldBit) && !(record.flags & newBit))
                removeObjectAtDepth(b, b->depth + record.depth, nullptr);
        }
        for (const ButtonRecord& record : records) {
            if (!(record.flags & newBit) || (record.flags & oldBit))
                continue;
            SCharacter* ch = b->character->movie->findCharacter(record.characterId);
            if (!ch || ch == b->character)
                continue;
            PlacementRecord placement;
            placement.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix | PlacementRecord::HasColorTransform;
            placement.character = ch;
            placement.depth = b->depth + record.depth;
            placement.matrix = record.matrix;
            placement.colorTransform = record.colorTransform;
            if (record.filterLength) {
                placement.flags |= PlacementRecord::HasFilterList;
                placement.filterData = record.filterData;
                placement.filterPosition = record.filterPosition;
                placement.filterLength = record.filterLength;
            }
            if (record.flags & ButtonRecord::HasBlend) {
                placement.flags |= PlacementRecord::HasBlendMode;
                placement.blendMode = record.blendMode;
            }
            placeObject(b, placement);
            if (aborting)
                return;
        }
        if (!whole) {
            services_.reportBadContent();
            return;
        }
    }
    b->flags = (b->flags & ~uint32_t(SObject::ButtonStateMask)) | (uint32_t(state & 7) << stateShift);
    if (b->isScriptVmContent() && scriptQueries)
        scriptQueries->buttonStateShown(*b, state);
}

void DisplayList::doButtonTransition(SObject* obj, int32_t t)
{
    if (!obj || t < 0 || t > lastTransition || !player_)
        return;
    if (buttonLike(obj)) {
        const uint32_t bit = clipEventOf[t];
        if (!obj->isScriptVmContent()) {
            player_->events().dispatchClipEvent(obj, bit);
        } else if (obj->hasButtonHandlers() && obj->timeline) {
            static const char* const labels[] = {"", "_up", "_over", "_down", "_over"};
            const int32_t frame = obj->timeline->findLabel(labels[stateAfter[t]], 0, false);
            if (frame >= 0)
                obj->timeline->gotoFrame(frame);
        }
        return;
    }
    if (!obj->character || obj->character->kind != SCharacter::Button)
        return;
    PlayerServices& services = player_->services();
    if (!obj->isScriptVmContent())
        queueButtonActions(services, obj, t);
    if (obj->swfVersion() >= clipHandlersFromVersion)
        player_->events().dispatchClipEvent(obj, clipEventOf[t]);
    playButtonSound(services, obj, t);
}

void DisplayList::setButtonTrackState(SObject* obj, int32_t t, bool focus)
{
    if (!obj)
        return;
    ButtonTrackRecord& track = focus ? focusTrack : mouseTrack;
    SObject*& tracked = focus ? focusButton : mouseButton;
    if (t <= lastTransition)
        track.state = stateAfter[t];
    if (enabledButton(obj)) {
        bool proceed = true;
        const SObject* other = focus ? mouseButton : focusButton;
        if (obj->swfVersion() >= coordinatedTrackersFromVersion && other == obj && t <= lastTransition) {
            const bool otherDown = (focus ? mouseTrack : focusTrack).state == 3;
            if (t == 0 || t == 1 || t == 6) {
                proceed = false;
            } else if (t == 8) {
                proceed = !otherDown;
                if (proceed) {
                    t = 3;
                    track.state = 2;
                }
            } else {
                proceed = !otherDown;
            }
        }
        if (proceed && player_) {
            player_->setButtonState(obj, track.state, false);
            doButtonTransition(obj, t);
        }
    } else {
        track.state = 1;
        if (player_)
            player_->setButtonState(obj, 1, false);
    }
    if (track.state == 1) {
        const int32_t state = track.state;
        track = ButtonTrackRecord();
        track.state = state;
        tracked = nullptr;
        return;
    }
    tracked = obj;
    track.parent = obj->parent;
    track.character = obj->character;
    track.depth = obj->depth;
    track.ratio = obj->ratio();
}

int32_t DisplayList::rebindTrackedButton(SObject* button)
{
    auto matches = [button](const ButtonTrackRecord& track, SObject* tracked) {
        return !tracked && track.state != 1 && track.parent == button->parent && track.character == button->character &&
               track.depth == button->depth && track.ratio == button->ratio();
    };
    if (matches(mouseTrack, mouseButton)) {
        mouseButton = button;
        return mouseTrack.state;
    }
    if (matches(focusTrack, focusButton)) {
        focusButton = button;
        return focusTrack.state;
    }
    return 1;
}

DisplayList::TrackResult DisplayList::trackButton(SObject* obj, bool down, int32_t which)
{
    if (obj && obj->isScriptVmContent() && !obj->isDescendantOf(root_))
        return {false, obj};
    const bool focus = which == 1 && player_ && player_->swfVersion() >= coordinatedTrackersFromVersion;
    ButtonTrackRecord& track = focus ? focusTrack : mouseTrack;
    SObject* tracked = focus ? focusButton : mouseButton;
    if (!tracked && track.state != 1)
        track = ButtonTrackRecord();
    const bool same = obj == tracked;
    bool handled = true;
    switch (track.state) {
    case 1:
        handled = obj && (!down || trackAsMenu(*obj));
        if (handled)
            setButtonTrackState(obj, down ? 7 : 0, focus);
        break;
    case 2:
        if (same && down)
            setButtonTrackState(obj, 2, focus);
        else if (same)
            handled = false;
        else
            setButtonTrackState(tracked, 1, focus);
        break;
    case 3:
        if (same && !down)
            setButtonTrackState(obj, 3, focus);
        else if (same)
            handled = false;
        else
            setButtonTrackState(tracked, tracked && trackAsMenu(*tracked) ? 8 : 4, focus);
        break;
    default:
        if (same)
            setButtonTrackState(obj, 5, focus);
        else if (!down)
            setButtonTrackState(tracked, 6, focus);
        else
            handled = false;
        break;
    }
    SObject* next = obj && enabledButton(obj) ? obj : nullptr;
    if (!handled)
        return {false, next};
    if ((focus ? focusButton : mouseButton) || !next || next == tracked)
        return {true, next};
    return {true, trackButton(next, down, which).next};
}

bool DisplayList::pressButtonsForKey(int32_t key)
{
    bool indexed = false;
    std::vector<SObject*> objects;
    collectTabObjects(root_, indexed, objects);
    for (SObject* object : objects) {
        if (object->hasButtonHandlers() && object->ownTimeline && object->ownTimeline->dispatchClipEvent(ClipEventKeyPress, key))
            return true;
        const SCharacter* ch = object->character;
        if (!player_ || !ch || ch->kind != SCharacter::Button || ch->tagCode != buttonTag2 || !ch->movie)
            continue;
        const int32_t start = buttonActionsPosition(*ch);
        // The key code sits in the condition word's top seven bits; 0 names no key.
        if (start >= 0 && queueConditionActions(player_->services(), object, start, [key](uint16_t conditions) {
                const int32_t code = conditions >> 9;
                return code >= 1 && code == key;
            }))
            return true;
    }
    return false;
}

} // namespace display
