// The tile puzzles: the sixteen-piece picture whose pieces are swapped between any two tiles, and
// the two-colour board of 32 tiles whose neighbours are swapped until the colours change places.
#include "GameBlock.h"
#include "PlayerApiFixtureBlock.h"
#include "GameSymbolsBodies.h"

#include "game/ClipScript.h"
#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include <array>
#include <string>
#include <utility>

namespace game::gameSymbols {

using ApiClassId = api::PlayerApiFixtureBlock::ClassId;

namespace {

constexpr double kSwapSeconds = 0.4;
constexpr int32_t kCancelDelayMs = 200;
constexpr int32_t kMaxTiles = 32;

// What sets the two boards apart; the rest of their play is the same.
struct Board
{
    int32_t tiles;
    // The document's flag that keeps the board solved.
    const char* solvedFlag;
    // The picture raises the touched tile, takes no touches while a swap runs, runs its check on a
    // repeated touch and locks the game's input as it is solved; the two-colour board logs the
    // neighbours it looked up instead.
    bool picture;
};

constexpr Board kPicture {16, "swap1", true};
constexpr Board kColours {32, "swap", false};

// The picture's deal: tile k shows this frame at set-up.
constexpr std::array<int32_t, 16> kPictureDeal {8, 15, 11, 6, 14, 3, 1, 5, 2, 16, 13, 10, 4, 7, 9, 12};

int32_t startFrame(const Board& board, int32_t tile)
{
    if (board.picture)
        return kPictureDeal[size_t(tile - 1)];
    return tile <= 16 ? 1 : 2;
}

// The frame tile k rests on in the solved board.
int32_t solvedFrame(const Board& board, int32_t tile)
{
    if (board.picture)
        return tile;
    return tile <= 16 ? 2 : 1;
}

// The tiles a tile may be swapped with, ascending: any other tile of the picture; on the colour
// board the tiles above, left, right and below in its own 4 x 4 grid, plus the link 16 - 29.
int32_t partners(const Board& board, int32_t tile, std::array<int32_t, kMaxTiles>& out)
{
    int32_t count = 0;
    if (board.picture) {
        for (int32_t other = 1; other <= board.tiles; ++other)
            if (other != tile)
                out[size_t(count++)] = other;
        return count;
    }
    const int32_t first = tile <= 16 ? 1 : 17;
    const int32_t cell = tile - first, row = cell / 4, column = cell % 4;
    auto add = [&](int32_t other) { out[size_t(count++)] = other; };
    if (tile == 29)
        add(16);
    if (row > 0)
        add(tile - 4);
    if (column > 0)
        add(tile - 1);
    if (column < 3)
        add(tile + 1);
    if (row < 3)
        add(tile + 4);
    if (tile == 16)
        add(29);
    return count;
}

struct TileBoard : ClipScript
{
    TileBoard(vm::VMObject* self, vm::MethodEnv* env, const Board& board) : ClipScript(self, env), board(board) {}

    const Board& board;

    vm::Atom tile(int32_t k) const { return numbered("m", k); }
    vm::Atom field(const char* name) const { return get(name); }
    void setField(const char* name, vm::Atom value) const { set(atom(), name, value); }
    bool isNull(vm::Atom value) const { return vm::atomIsNullOrUndefined(value); }
    int32_t count(const char* name) const { return int32_t(toNumber(field(name))); }
    void setCount(const char* name, int32_t value) const { setField(name, vm::integerAtom(value)); }
    // Selections made so far: a private count, so it is kept in its slot.
    uint32_t selectionSlot() const { return ScriptCalls::slotNamed(object(), "selections"); }
    int32_t selections() const { return int32_t(toNumber(object()->getSlotAtom(selectionSlot()))); }

    vm::Atom newArray(const vm::Atom* values, int32_t count) const
    {
        vm::AotFrame frame(env());
        return vm::aotNewArray(&frame, count, values)->toAtom();
    }

    // The deal, the partner lists, the highlight and the counters.
    void build() const
    {
        std::array<vm::Atom, kMaxTiles + 1> entries {};
        entries[0] = text("");
        for (int32_t k = 1; k <= board.tiles; ++k)
            entries[size_t(k)] = vm::integerAtom(startFrame(board, k));
        setField("frmArr", newArray(entries.data(), board.tiles + 1));
        for (int32_t k = 1; k <= board.tiles; ++k) {
            std::array<int32_t, kMaxTiles> list {};
            const int32_t n = partners(board, k, list);
            std::array<vm::Atom, kMaxTiles> values {};
            for (int32_t i = 0; i < n; ++i)
                values[size_t(i)] = vm::integerAtom(list[size_t(i)]);
            entries[size_t(k)] = newArray(values.data(), n);
        }
        setField("nextArr", newArray(entries.data(), board.tiles + 1));
        setField("glow", newGlow());
        setCount("correctCount", 0);
        setCount("GlowCount", 0);
    }

    // The highlight: a glow made with the filter's defaults, then set to a yellow of alpha 1, blur 4 x 4,
    // medium quality and strength 3 (outer, no knockout).
    vm::Atom newGlow() const
    {
        const vm::Atom glow = ScriptCalls::construct(ScriptCalls::playerClass(env(), ApiClassId::GlowFilter));
        const vm::Atom medium = get(ScriptCalls::playerClass(env(), ApiClassId::BitmapFilterQuality), "MEDIUM");
        const std::pair<const char*, vm::Atom> settings[] = {
            {"color", vm::integerAtom(0xFFFF00)}, {"alpha", vm::integerAtom(1)},    {"blurX", vm::integerAtom(4)},
            {"blurY", vm::integerAtom(4)},        {"quality", medium},              {"strength", vm::integerAtom(3)},
            {"inner", vm::kFalseAtom},            {"knockout", vm::kFalseAtom}};
        for (const auto& [name, value] : settings)
            set(glow, name, value);
        return glow;
    }

    void highlight(vm::Atom target) const
    {
        const vm::Atom glow = field("glow");
        set(target, "filters", newArray(&glow, 1));
    }
    void clearHighlight(vm::Atom target, bool toNull) const
    {
        set(target, "filters", toNull ? vm::kNullObjectAtom : newArray(nullptr, 0));
    }

    void arm() const
    {
        for (int32_t k = 1; k <= board.tiles; ++k) {
            const vm::Atom t = tile(k);
            if (!board.picture)
                call(t, "gotoAndStop", {vm::integerAtom(startFrame(board, k))});
            set(t, "num", vm::integerAtom(k));
            set(t, "dx", get(t, "x"));
            set(t, "dy", get(t, "y"));
            buttonMode(t, true);
            listen(t, "click", method("fun1"));
        }
    }

    void touch(vm::VMObject* event) const
    {
        const vm::Atom touched = get(event->toAtom(), "currentTarget");
        setField("clip", touched);
        if (board.picture)
            call(atom(), "setChildIndex", {touched, vm::integerAtom(int32_t(toNumber(get("numChildren"))) - 1)});
        setCount("GlowCount", count("GlowCount") + 1);
        bool swapped = false;
        const vm::Atom first = field("temp");
        if (isNull(first)) {
            setCount("GlowCount", 1);
            setField("temp", touched);
            object()->coerceAndSetSlot(selectionSlot(), vm::integerAtom(selections() + 1));
            highlight(touched);
        } else if (isNull(field("secondclip"))) {
            setCount("GlowCount", 2);
            const vm::Atom list = get(field("nextArr"), std::to_string(int32_t(toNumber(get(first, "num")))).c_str());
            if (!board.picture)
                trace(ScriptCalls::stringAtom(env(), "emp=" + ScriptCalls::text(env(), call(list, "join", {text(",")}))));
            if (toNumber(call(list, "indexOf", {get(touched, "num")})) >= 0) {
                startSwap(first, touched);
                swapped = true;
            }
        }
        if (count("GlowCount") == 2 && !swapped) {
            if (board.picture)
                call(atom(), "checkFun");
            cancelLater();
        }
    }

    // The cancel is tied to the selection in place now: a later swap or selection keeps its tiles.
    void cancelLater() const
    {
        vm::Atom arguments[2] = {field("temp"), vm::integerAtom(selections())};
        const vm::Atom cancel = method("cancelSelection");
        ScriptCalls::setTimeout(env(), cancel, kCancelDelayMs, arguments, 2);
    }

    void cancel(vm::VMObject* selected, int32_t selection) const
    {
        const vm::Atom first = field("temp");
        if (!selected || first != selected->toAtom() || !isNull(field("secondclip")) || selections() != selection)
            return;
        clearHighlight(first, true);
        setField("temp", vm::kNullObjectAtom);
    }

    void startSwap(vm::Atom first, vm::Atom second) const
    {
        setField("secondclip", second);
        if (board.picture) {
            set(atom(), "mouseEnabled", vm::kFalseAtom);
            set(atom(), "mouseChildren", vm::kFalseAtom);
        }
        set(first, "fm", get(first, "currentFrame"));
        set(second, "fm", get(second, "currentFrame"));
        highlight(second);
        const vm::Atom firstX = get(first, "x"), firstY = get(first, "y");
        const vm::Atom secondX = get(second, "x"), secondY = get(second, "y");
        tweenTo(first, secondX, secondY);
        tweenTo(second, firstX, firstY);
    }

    void tweenTo(vm::Atom target, vm::Atom x, vm::Atom y) const
    {
        const vm::Atom done = method("endFun");
        const vm::Atom pairs[] = {text("x"), x, text("y"), y, text("onComplete"), done};
        vm::AotFrame frame(env());
        const vm::Atom vars = vm::aotNewObject(&frame, 3, pairs)->toAtom();
        call(ScriptCalls::gameClass(frame, GameBlock::ClassName::FullTween), "to", {target, number(kSwapSeconds), vars});
    }

    void endSwap() const
    {
        if (board.picture) {
            set(atom(), "mouseEnabled", vm::kTrueAtom);
            set(atom(), "mouseChildren", vm::kTrueAtom);
        }
        setCount("correctCount", count("correctCount") + 1);
        if (count("correctCount") < 2)
            return;
        const vm::Atom first = field("temp"), second = field("secondclip");
        for (vm::Atom t : {first, second}) {
            set(t, "x", get(t, "dx"));
            set(t, "y", get(t, "dy"));
            clearHighlight(t, false);
        }
        call(first, "gotoAndStop", {get(second, "fm")});
        call(second, "gotoAndStop", {get(first, "fm")});
        setField("temp", vm::kNullObjectAtom);
        setField("secondclip", vm::kNullObjectAtom);
        setCount("correctCount", 0);
        call(atom(), "checkFun");
    }

    bool inPlace(int32_t k) const { return currentFrame(env(), tile(k)) == solvedFrame(board, k); }

    void check() const
    {
        if (board.picture) {
            for (int32_t k = 1; k <= board.tiles; ++k) {
                const bool placed = inPlace(k);
                show(numbered("s", k), placed);
                if (placed)
                    show(tile(k), false);
            }
        }
        for (int32_t k = 1; k <= board.tiles; ++k)
            if (!inPlace(k))
                return;
        for (int32_t k = 1; k <= board.tiles; ++k) {
            unlisten(tile(k), "click", method("fun1"));
            if (board.picture) {
                show(tile(k), false);
                show(numbered("s", k), false);
            }
        }
        setFlag(board.solvedFlag);
        if (board.picture)
            lockInput(document());
        gotoAndPlay(2);
    }
};

} // namespace

// --- The picture ---

vm::Atom Bodies::ravel_222_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 11, 12});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const TileBoard board(self, env, kPicture);
    board.stop();
    board.build();
    if (board.flag(kPicture.solvedFlag)) {
        board.gotoAndStop("a3");
        return vm::kUndefinedAtom;
    }
    board.trace(board.text("else"));
    for (int32_t k = 1; k <= kPicture.tiles; ++k)
        board.call(board.tile(k), "gotoAndStop", {vm::integerAtom(startFrame(kPicture, k))});
    board.call(board.atom(), "checkFun");
    board.call(board.atom(), "MoveFun1");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.lockInput(clip.document());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_frame11(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.unlockInput(clip.document());
    clip.requestInterstitialLater();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_frame12(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::ravel_222_MoveFun1(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kPicture).arm();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_fun1(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    TileBoard(self, env, kPicture).touch(event);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_endFun(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kPicture).endSwap();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_checkFun(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kPicture).check();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_222_cancelSelection(vm::VMObject* self, vm::VMObject* tile, int32_t selection, vm::MethodEnv* env)
{
    TileBoard(self, env, kPicture).cancel(tile, selection);
    return vm::kUndefinedAtom;
}

// --- The two-colour board ---

vm::Atom Bodies::ravel_305_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 11, 12});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const TileBoard board(self, env, kColours);
    board.stop();
    board.build();
    if (board.flag(kColours.solvedFlag))
        board.gotoAndStop("a3");
    else
        board.call(board.atom(), "MoveFun1");
    board.stop();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.lockInput(clip.document());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_frame11(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.unlockInput(clip.document());
    return vm::kUndefinedAtom;
}

constexpr ClipScript::PickUp kBattery2 {"battery2", "battery2_taken", "battery2Fun", 18};

vm::Atom Bodies::ravel_305_frame12(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    clip.offer(kBattery2);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_battery2Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.take(kBattery2);
    clip.requestInterstitialLater();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_MoveFun1(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kColours).arm();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_fun1(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    TileBoard(self, env, kColours).touch(event);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_endFun(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kColours).endSwap();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_checkFun(vm::VMObject* self, vm::MethodEnv* env)
{
    TileBoard(self, env, kColours).check();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_305_cancelSelection(vm::VMObject* self, vm::VMObject* tile, int32_t selection, vm::MethodEnv* env)
{
    TileBoard(self, env, kColours).cancel(tile, selection);
    return vm::kUndefinedAtom;
}

} // namespace game::gameSymbols
