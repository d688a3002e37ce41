#include "platform/ios/app/PlayerDebugSession.h"

#include "diagnostics/SettingsManager.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "display/DisplayList.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/security/UrlResolution.h"
#include "platform/ios/app/LegacyDebugInspector.h"
#include "platform/ios/app/RemoteDebuggingAlert.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/ScriptPlayerHandle.h"
#include "player/core/script/PlayerQvmCore.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/Exception.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/VMDebugger.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace platform {

using diag::kTypeBoolean;
using diag::kTypeNull;
using diag::kTypeNumber;
using diag::kTypeObject;
using diag::kTypeString;
using diag::kTypeUndefined;

namespace {

constexpr int32_t kDebuggerPort = 7935;

std::string utf8Of(vm::String* text)
{
    if (!text)
        return {};
    vm::Utf8Buffer utf8(text);
    return utf8.length() ? std::string(utf8.c_str(), size_t(utf8.length())) : std::string();
}

// Host names are plain text; a unit beyond it cannot name a host and is dropped.
std::string hostText(const std::u16string& units)
{
    std::string text;
    for (char16_t unit : units)
        if (unit > 0x20 && unit < 0x7F)
            text += char(unit);
    return text;
}

} // namespace

// The script VM's side: halts where the VM decides to stop, and at the first method entry after
// the client asked for a halt.
class PlayerDebugSession::ScriptDebugger final : public vm::VMDebugger
{
public:
    ScriptDebugger(vm::VMCore* core, PlayerDebugSession& owner) : vm::VMDebugger(core), owner_(owner) {}

    bool filterException(vm::Exception* exception, bool willBeCaught) override
    {
        return owner_.reportThrow(exception, willBeCaught);
    }
    void registerBlock(vm::PoolObject* pool) override
    {
        // A block no movie loads (the player's own, one made before the root movie) stands under
        // the root movie, or the first movie.
        display::ScriptPlayer* movie = static_cast<player::PlayerQvmCore*>(core())->blockMovie();
        if (!movie)
            movie = owner_.player_.movieContent().rootMovie();
        owner_.registeringMovie_ = movie ? owner_.movieIndexOf(movie) : 0;
        const size_t known = owner_.files_.size();
        vm::VMDebugger::registerBlock(pool);
        owner_.announceScripts(known);
    }

protected:
    void enterDebugger() override { owner_.haltScript(); }
    bool hitWatchpoint() override { return owner_.watchHit(); }
    void methodEntered(vm::MethodEnv*) override
    {
        if (owner_.haltPending_ && !owner_.inHalt_)
            owner_.haltScript();
    }
    void sourceFileAdded(vm::DebuggerSourceFile& file) override { owner_.fileIndexOf(file.name()); }

private:
    PlayerDebugSession& owner_;
};

PlayerDebugSession::PlayerDebugSession(player::CorePlayer& worker, std::shared_ptr<diag::PlayerDebuggerAgent> agent)
    : player_(worker), agent_(std::move(agent)), session_(*agent_, *this, *this, false)
{
    manager_.setThreaded(false);
}

player::DebuggerSession* PlayerDebugSession::workerSession(player::CorePlayer& worker)
{
    return new PlayerDebugSession(worker, agent_);
}

PlayerDebugSession::PlayerDebugSession(player::CorePlayer& player, const DebuggerLaunch& launch)
    : player_(player), agent_(std::make_shared<diag::PlayerDebuggerAgent>()), session_(*agent_, *this, *this, true)
{
    // Single-thread halts only: the script VM serves its client on the thread it stopped.
    manager_.setThreaded(false);
    diag::SettingsManager& settings = player_.settings();
    if (!launch.host.empty()) {
        settings.setBool("debuggerLocalhost", false);
        settings.setValue("debuggerMachine",
                          player_.movieContent().legacyRuntime().context().makeStringFromChars(launch.host));
    }
    if (launch.listen) {
        settings.setBool("debuggerListenForConnection", true);
        settings.setInt("debuggerPort", launch.listenPort);
    }
}

PlayerDebugSession::~PlayerDebugSession()
{
    scriptCoreChanged(nullptr);
    session_.endSession();
    for (player::ScriptPlayerHandle* handle : movies_)
        if (handle)
            display::ScriptPlayer::releaseHandle(handle);
}

void PlayerDebugSession::setMoviePassword(const std::string& text)
{
    session_.setMoviePassword(text);
}

bool PlayerDebugSession::poll()
{
    for (const std::function<void()>& change : std::exchange(heldViewChanges_, {}))
        change();
    return session_.poll();
}

void PlayerDebugSession::runOrHold(std::function<void()> change)
{
    if (inHalt_ || halted_)
        heldViewChanges_.push_back(std::move(change));
    else
        change();
}

void PlayerDebugSession::viewCommand(uint32_t message, const std::string& text)
{
    runOrHold([this, message, text] { applyViewCommand(message, text); });
}

void PlayerDebugSession::toggleHighQuality()
{
    runOrHold([this] {
        int& quality = player_.movieContent().legacyRuntime().qualityFlags;
        quality = (quality & 7) == 2 ? 0 : 2;
        if (display::DisplayList* list = player_.movieContent().stageList())
            list->applyStageLayout();
    });
}

void PlayerDebugSession::applyViewCommand(uint32_t message, const std::string& text)
{
    display::DisplayList* list = player_.movieContent().stageList();
    display::ScriptPlayer* root = player_.movieContent().rootMovie();
    switch (diag::InMessage(message)) {
    case diag::InMessage::ZoomIn: player_.zoomBy(list, 0x8000, nullptr); break;
    case diag::InMessage::ZoomOut: player_.zoomBy(list, 0x20000, nullptr); break;
    case diag::InMessage::Zoom100: player_.toggleShowAll(list); break;
    case diag::InMessage::ShowAll: player_.resetZoom(list); break;
    case diag::InMessage::SetQuality: player_.movieContent().legacyRuntime().setQualityByName(text.c_str()); break;
    default:
        if (!root)
            break;
        switch (diag::InMessage(message)) {
        case diag::InMessage::PlayOrStop:
            if (root->playing())
                root->stop();
            else
                root->play(false);
            break;
        case diag::InMessage::ToggleLoop: root->setFlags(root->flags() ^ display::ScriptThread::Loop); break;
        case diag::InMessage::Rewind: root->gotoFrame(0); break;
        case diag::InMessage::NextFrame: root->gotoFrame(root->currentFrame() + 1); break;
        case diag::InMessage::PreviousFrame: root->gotoFrame(std::max(root->currentFrame() - 1, 0)); break;
        default: break;
        }
    }
}

diag::DebuggerViewState PlayerDebugSession::viewState()
{
    diag::DebuggerViewState view;
    const display::ScriptPlayer* root = player_.movieContent().rootMovie();
    const display::DisplayList* list = player_.movieContent().stageList();
    view.running = root && root->headerRead() && root->currentFrame() >= 0 && list;
    if (!view.running)
        return view;
    view.zoomed = !list->zoomRect.isEmpty();
    view.showAll = list->stageScaleMode() == display::DisplayList::ShowAll;
    view.quality = std::min(player_.movieContent().legacyRuntime().qualityFlags & 7, 2);
    view.rootFlags = root->flags();
    view.frameCount = root->frameCount();
    view.currentFrame = root->currentFrame();
    return view;
}

void PlayerDebugSession::scriptCoreChanged(player::PlayerQvmCore* core)
{
    watches_.clear();
    reported_.clear();
    held_.reset();
    if (script_) {
        if (script_->core()->debugger == script_.get())
            script_->core()->debugger = nullptr;
        script_.reset();
    }
    if (core && !core->debugger) {
        script_ = std::make_unique<ScriptDebugger>(core, *this);
        core->debugger = script_.get();
        held_ = std::make_unique<HeldObjects>(core->collector());
    }
}

void PlayerDebugSession::trace(const std::string& line)
{
    session_.sendTrace(line);
}

// --- the player around the session ---

diag::DebuggerSettings PlayerDebugSession::debuggerSettings()
{
    diag::SettingsManager& settings = player_.settings();
    diag::DebuggerSettings values;
    values.localhost = settings.getBool("debuggerLocalhost");
    values.machine = hostText(settings.getString("debuggerMachine"));
    values.dontShow = settings.getBool("debuggerDontShow");
    values.listenForConnection = settings.getBool("debuggerListenForConnection");
    const int32_t port = settings.getInt("debuggerPort");
    values.listenPort = port > 0 && port < 65536 ? port : kDebuggerPort;
    values.connectPort = kDebuggerPort;
    return values;
}

std::string PlayerDebugSession::promptDebuggerAddress()
{
    return {};
}

int32_t PlayerDebugSession::waitForDebugger(const std::string& host, int32_t port)
{
    RemoteDebuggingAlert alert;
    return alert.setHostAndPort(host, port).acceptConnectionOrTimeOut();
}

void PlayerDebugSession::sleepMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t PlayerDebugSession::contentVersion()
{
    const display::ScriptPlayer* root = player_.movieContent().rootMovie();
    return root ? uint32_t(root->version()) : 0;
}

std::string PlayerDebugSession::rootMovieUrl()
{
    const display::ScriptPlayer* root = player_.movieContent().rootMovie();
    return root ? root->resolvedUrl() : std::string();
}

bool PlayerDebugSession::canTerminate()
{
    return script_ && static_cast<player::PlayerQvmCore*>(script_->core())->applicationObject();
}

void PlayerDebugSession::terminate()
{
    if (!canTerminate())
        return;
    auto* core = static_cast<player::PlayerQvmCore*>(script_->core());
    vm::VMObject* application = core->applicationObject();
    vm::Toplevel* toplevel = application->toplevel();
    vm::Multiname exit;
    toplevel->publicName(core->internStringLatin1("exit"), exit);
    vm::Atom argv[2] = {application->toAtom(), vm::VMCore::intToAtom(0)};
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::VTable* vtable = toplevel->vtableOfAtom(argv[0]);
        toplevel->callBoundProperty(argv[0], &exit, 1, argv, vtable, toplevel->lookupBinding(vtable->traits(), &exit));
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
}

int32_t PlayerDebugSession::scriptTimeLimit()
{
    return player_.scriptTimeLimitMsEffective();
}

void PlayerDebugSession::setScriptTimeLimit(int32_t milliseconds)
{
    player_.setScriptTimeLimitFromDebugger(milliseconds);
}

// --- scripts, breakpoints and steps ---

uint32_t PlayerDebugSession::fileIndexOf(const std::string& name)
{
    auto found = std::find(files_.begin(), files_.end(), name);
    if (found == files_.end()) {
        found = files_.insert(files_.end(), name);
        fileMovies_.push_back(registeringMovie_);
    }
    return uint32_t(found - files_.begin()) + 1;
}

uint32_t PlayerDebugSession::movieIndexOf(display::ScriptPlayer* movie)
{
    for (size_t i = 0; i < movies_.size(); ++i)
        if (movies_[i] && movies_[i]->movie == movie)
            return uint32_t(i);
    player::ScriptPlayerHandle* handle = movie->handle();
    ++handle->referenceCount;
    movies_.push_back(handle);
    session_.sendMovieRecord(uint32_t(movies_.size() - 1));
    return uint32_t(movies_.size() - 1);
}

void PlayerDebugSession::displayObjectRemoved(display::SObject* node)
{
    if (legacy_)
        if (const uint64_t id = legacy_->takeReportedClipOf(node))
            session_.objectRemoved(id);
}

void PlayerDebugSession::displayObjectPlaced(display::SObject* node)
{
    LegacyDebugInspector* legacy = session_.isConnected() ? legacyInspector() : nullptr;
    diag::DebuggerPlacedObject placed;
    if (legacy && legacy->placedObject(node, placed, !session_.squelched()))
        session_.objectPlaced(placed);
}

void PlayerDebugSession::objectCreated(legacy::ScriptObject* object)
{
    if (LegacyDebugInspector* legacy = session_.isConnected() ? legacyInspector() : nullptr)
        session_.objectCreated(legacy->idOf(object));
}

void PlayerDebugSession::memberAssigned(legacy::ScriptObject* object, legacy::ScriptSlot& slot, bool created)
{
    LegacyDebugInspector* legacy = session_.isConnected() ? legacyInspector() : nullptr;
    if (!legacy)
        return;
    if (legacy->watchSeesWrite(object, slot, created))
        session_.watchTriggered();
    // Under squelch only "$version" is told: nothing else needs its record or an id.
    if (session_.squelched() && player_.movieContent().legacyRuntime().toText(slot.name) != "$version")
        return;
    const diag::DebuggerPlacedObject::Member member = legacy->memberRecord(slot);
    session_.sendVariable(legacy->idOf(object), member.name, member.value, member.flags);
}

void PlayerDebugSession::memberDeleted(legacy::ScriptObject* object, legacy::ScriptAtom name)
{
    LegacyDebugInspector* legacy = session_.isConnected() && !session_.squelched() ? legacyInspector() : nullptr;
    if (legacy)
        session_.variableDeleted(legacy->idOf(object), player_.movieContent().legacyRuntime().toText(name));
}

void PlayerDebugSession::accessDenied(const std::string& url)
{
    session_.reportError(diag::PlayerDebugger::kUrlNotOpened, url);
}

void PlayerDebugSession::reportAccessors(legacy::ScriptObject* object)
{
    LegacyDebugInspector* legacy = session_.isConnected() && !session_.squelched() ? legacyInspector() : nullptr;
    std::vector<diag::DebuggerPlacedObject::Member> members;
    if (!legacy || !object)
        return;
    const uint64_t id = legacy->accessorMembers(object, members);
    for (const diag::DebuggerPlacedObject::Member& member : members)
        session_.sendVariable(id, member.name, member.value, member.flags);
}

void PlayerDebugSession::debugFileLoaded(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length)
{
    if (!movie || movie->isQS3())
        return;
    const uint32_t first = uint32_t(files_.size()) + 1;
    fileCounter_.continueFrom(first);
    auto info = std::make_unique<diag::MovieDebugInfo>(fileCounter_);
    if (!info->load(bytes, uint32_t(std::max(length, 0))))
        return;
    const uint32_t index = movieIndexOf(movie);
    for (uint32_t file = first; file < fileCounter_.next(); ++file) {
        const diag::DebugScriptRecord* script = info->script(file);
        files_.push_back(script ? script->name : std::string());
        fileMovies_.push_back(index);
    }
    std::vector<uint32_t> preset;
    for (uint32_t location : info->breakpointList())
        if (std::find(breakpoints_.begin(), breakpoints_.end(), location) == breakpoints_.end()) {
            breakpoints_.push_back(location);
            preset.push_back(location);
        }
    legacyDebug_[index] = {std::move(info), std::vector<uint8_t>(bytes, bytes + length)};
    if (!scriptsAnnounced_ || !session_.isConnected())
        return;
    if (first != fileCounter_.next()) {
        writeScriptMessages(session_.out(), first - 1);
        // A list of none would read as a refusal.
        if (!preset.empty())
            diag::writeBreakpointsSet(session_.out(), preset.data(), uint32_t(preset.size()), session_.wideLines());
        session_.flush();
    }
    session_.checkDebugInformationStep(true);
}

bool PlayerDebugSession::debugInformationInStep()
{
    constexpr std::array<uint8_t, 16> kNoId {};
    for (const auto& [index, debug] : legacyDebug_) {
        const display::ScriptPlayer* movie = movies_[index] ? movies_[index]->movie : nullptr;
        if (!movie)
            continue;
        std::array<uint8_t, 16> movieId;
        std::copy(movie->debugId(), movie->debugId() + movieId.size(), movieId.begin());
        const std::array<uint8_t, 16>& fileId = debug.info->debugId();
        if (movieId != kNoId && fileId != kNoId && movieId != fileId)
            return false;
    }
    return true;
}

diag::MovieDebugInfo* PlayerDebugSession::legacyInfoOfFile(uint32_t fileIndex)
{
    if (fileIndex == 0 || fileIndex > files_.size())
        return nullptr;
    const auto found = legacyDebug_.find(fileMovies_[fileIndex - 1]);
    return found != legacyDebug_.end() ? found->second.info.get() : nullptr;
}

void PlayerDebugSession::movieUnloaded(display::ScriptPlayer* movie)
{
    const auto slot = std::find_if(movies_.begin(), movies_.end(),
                                   [movie](const player::ScriptPlayerHandle* handle) { return handle && handle->movie == movie; });
    if (slot == movies_.end())
        return;
    const uint32_t index = uint32_t(slot - movies_.begin());
    // The files keep their indices, so that no later file takes one the client still knows.
    std::vector<uint32_t> files;
    for (size_t at = 0; at < files_.size(); ++at)
        if (fileMovies_[at] == index)
            files.push_back(uint32_t(at + 1));
    std::vector<uint32_t> removed;
    for (uint32_t location : breakpoints_)
        if (std::find(files.begin(), files.end(), location & 0xFFFF) != files.end())
            removed.push_back(location);
    for (uint32_t location : removed)
        clearBreakpoint(location & 0xFFFF, location >> 16);
    session_.sendScriptsRemoved(files, removed);
    legacyDebug_.erase(index);
    display::ScriptPlayer::releaseHandle(*slot);
    *slot = nullptr;
    if (breakMovie_ == int32_t(index))
        breakMovie_ = -1;
    session_.sendMovieRecord(index);
}

bool PlayerDebugSession::movieRecord(uint32_t index, diag::DebuggerMovieRecord& record)
{
    if (index >= movies_.size())
        return false;
    // A movie that has gone keeps its index with an empty record.
    const display::ScriptPlayer* movie = movies_[index] ? movies_[index]->movie : nullptr;
    if (!movie)
        return true;
    record.id = reinterpret_cast<uintptr_t>(movie);
    record.scriptVm = movie->isQS3();
    record.movieSize = movie->movieBytes() ? uint32_t(std::max(movie->bytesLoaded(), 0)) : 0;
    record.scripts = uint32_t(std::count(fileMovies_.begin(), fileMovies_.end(), index));
    if (const auto debug = legacyDebug_.find(index); debug != legacyDebug_.end()) {
        record.debugSize = uint32_t(debug->second.bytes.size());
        record.lineLocations = uint32_t(debug->second.info->lineCount());
        record.breakpoints = uint32_t(debug->second.info->breakpointOffsetCount());
        for (const auto& [module, file] : debug->second.info->fileIndices())
            record.modules.emplace_back(module, file);
    }
    net::UrlResolution url;
    url.set(movie->resolvedUrl(), nullptr, false);
    record.port = uint32_t(url.port);
    record.path = url.path;
    record.url = url.url;
    record.host = url.host;
    return true;
}

void PlayerDebugSession::movieFile(uint32_t index, bool debugInfo, std::vector<uint8_t>& bytes)
{
    const display::ScriptPlayer* movie = index < movies_.size() && movies_[index] ? movies_[index]->movie : nullptr;
    if (debugInfo) {
        // Only first-generation movies have a debug-information file.
        if (const auto debug = legacyDebug_.find(index); movie && debug != legacyDebug_.end())
            bytes = debug->second.bytes;
        return;
    }
    if (!movie || !movie->movieBytes())
        return;
    const uint8_t* data = movie->movieBytes();
    const size_t size = size_t(std::max(movie->bytesLoaded(), 0));
    bytes.assign(data, data + size);
    // The enable-debugger tags' payloads (the password, or its digest) are blanked; the rest of
    // the top-level tag stream is as loaded.
    constexpr uint16_t kEnableDebugger = 58, kEnableDebugger2 = 64;
    size_t at = size_t(std::max(movie->firstTagPosition(), 0));
    while (at + 2 <= size) {
        const uint16_t header = uint16_t(bytes[at] | bytes[at + 1] << 8);
        size_t length = header & 0x3F;
        at += 2;
        if (length == 0x3F) {
            if (at + 4 > size)
                break;
            length = size_t(bytes[at]) | size_t(bytes[at + 1]) << 8 | size_t(bytes[at + 2]) << 16 | size_t(bytes[at + 3]) << 24;
            at += 4;
        }
        const uint16_t code = header >> 6;
        if (code == kEnableDebugger || code == kEnableDebugger2)
            std::fill(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(size, at + length)), uint8_t(0));
        if (code == 0 || length > size - at)
            break;
        at += length;
    }
}

void PlayerDebugSession::writeScriptMessages(diag::DataRecorder& out, size_t first)
{
    // A count for each movie's run of files, then the files with their movie's index; a count of
    // none when there is no file to tell of.
    auto writeCount = [&out](size_t count, uint32_t movie) {
        const int32_t start = diag::beginMessage(out, diag::OutMessage::ScriptCount);
        out.writeU32(uint32_t(count));
        out.writeU32(movie);
        diag::finishMessage(out, start);
    };
    bool told = false;
    size_t at = first;
    while (at < files_.size()) {
        const uint32_t movie = fileMovies_[at];
        size_t end = at;
        while (end < files_.size() && fileMovies_[end] == movie)
            ++end;
        // The files of a movie that left are no longer the client's to see.
        if (fileOfGoneMovie(at)) {
            at = end;
            continue;
        }
        writeCount(end - at, movie);
        for (; at < end; ++at) {
            // A first-generation script comes with its bitmap and its text.
            const diag::MovieDebugInfo* info = legacyInfoOfFile(uint32_t(at + 1));
            const diag::DebugScriptRecord* script = info ? info->script(uint32_t(at + 1)) : nullptr;
            const int32_t start = diag::beginMessage(out, diag::OutMessage::Script);
            out.writeU32(uint32_t(at + 1));
            out.writeU32(script ? script->bitmap : 0);
            out.writeString(files_[at].c_str());
            out.writeString(script ? script->text.c_str() : "");
            out.writeU32(movie);
            diag::finishMessage(out, start);
        }
        told = true;
    }
    if (!told)
        writeCount(0, 0);
}

void PlayerDebugSession::writeScripts(diag::DataRecorder& out, bool wideLines)
{
    writeScriptMessages(out, 0);
    diag::writeBreakpointsSet(out, breakpoints_.data(), uint32_t(breakpoints_.size()), wideLines);
    scriptsAnnounced_ = true;
}

void PlayerDebugSession::announceScripts(size_t firstNew)
{
    if (firstNew == files_.size() || !scriptsAnnounced_ || !session_.isConnected())
        return;
    // The client places its breakpoints in the new files at the next method entry's halt.
    writeScriptMessages(session_.out(), firstNew);
    session_.flush();
    haltPending_ = true;
}

bool PlayerDebugSession::fileOfGoneMovie(size_t at) const
{
    return fileMovies_[at] < movies_.size() && !movies_[fileMovies_[at]];
}

bool PlayerDebugSession::setBreakpoint(uint32_t fileIndex, uint32_t line)
{
    if (fileIndex == 0 || fileIndex > files_.size() || fileOfGoneMovie(fileIndex - 1))
        return false;
    const uint32_t location = diag::narrowLocation(fileIndex, line);
    if (diag::MovieDebugInfo* info = legacyInfoOfFile(fileIndex)) {
        if (!info->setBreakpoint(location))
            return false;
        if (std::find(breakpoints_.begin(), breakpoints_.end(), location) == breakpoints_.end())
            breakpoints_.push_back(location);
        return true;
    }
    if (!script_)
        return false;
    vm::DebuggerSourceFile* file = script_->findSourceFile(files_[fileIndex - 1]);
    if (!file || !file->setBreakpoint(int32_t(line)))
        return false;
    if (std::find(breakpoints_.begin(), breakpoints_.end(), location) == breakpoints_.end())
        breakpoints_.push_back(location);
    return true;
}

void PlayerDebugSession::clearBreakpoint(uint32_t fileIndex, uint32_t line)
{
    if (diag::MovieDebugInfo* info = legacyInfoOfFile(fileIndex))
        info->clearBreakpoint(diag::narrowLocation(fileIndex, line));
    else if (script_ && fileIndex != 0 && fileIndex <= files_.size())
        if (vm::DebuggerSourceFile* file = script_->findSourceFile(files_[fileIndex - 1]))
            file->clearBreakpoint(int32_t(line));
    breakpoints_.erase(std::remove(breakpoints_.begin(), breakpoints_.end(), diag::narrowLocation(fileIndex, line)),
                       breakpoints_.end());
}

void PlayerDebugSession::clearAllBreakpoints()
{
    for (auto& [movie, debug] : legacyDebug_)
        debug.info->clearAllBreakpoints();
    if (script_)
        script_->clearAllBreakpoints();
    breakpoints_.clear();
}

void PlayerDebugSession::writeFunctionNames(diag::DataRecorder& out, uint32_t fileIndex, int32_t line)
{
    out.writeU32(fileIndex);
    vm::DebuggerSourceFile* file =
        script_ && fileIndex != 0 && fileIndex <= files_.size() ? script_->findSourceFile(files_[fileIndex - 1]) : nullptr;
    std::vector<vm::DebuggerSourceFile::Function> functions;
    if (file)
        for (const vm::DebuggerSourceFile::Function& function : file->functions())
            if (line <= 0 || function.firstLine == line) {
                functions.push_back(function);
                if (line > 0)
                    break;
            }
    out.writeU32(uint32_t(functions.size()));
    for (const vm::DebuggerSourceFile::Function& function : functions) {
        out.writeU32(uint32_t(function.firstOffset));
        out.writeU32(uint32_t(function.firstLine));
        out.writeU32(uint32_t(function.lastLine));
        out.writeString(utf8Of(const_cast<vm::MethodInfo*>(function.method)->getMethodName()).c_str());
    }
}

bool PlayerDebugSession::step(StepMode mode)
{
    if (!script_ || !inHalt_)
        return false;
    switch (mode) {
    case kStepInto: script_->stepInto(); break;
    case kStepOver: script_->stepOver(); break;
    case kStepOut: script_->stepOut(); break;
    case kStepContinue: script_->stepContinue(); break;
    case kContinue: break;
    }
    return true;
}


// --- inspection: frames, variables and members ---

namespace {

constexpr uint32_t kNotWritable = 4;
constexpr uint32_t kDynamicProperty = 0x20000;
constexpr uint32_t kThrownText = 0x40000;
constexpr uint32_t kHasGetter = diag::kVariableHasGetter;
constexpr uint32_t kHasSetter = diag::kVariableHasSetter;
constexpr uint32_t kStatic = 0x200000;
constexpr uint32_t kConstant = 0x400000;
constexpr uint16_t kTypeNamespace = 18, kTypeClassHeader = 19;

// The flag that says from which kind of namespace a member comes.
uint32_t scopeFlag(const vm::Namespace* ns)
{
    switch (ns ? ns->kind() : vm::Namespace::kPublic) {
    case vm::Namespace::kPublic: return ns && ns->uri() && ns->uri()->length() ? 0x2000000 : 0;
    case vm::Namespace::kProtected:
    case vm::Namespace::kStaticProtected: return 0x1000000;
    case vm::Namespace::kPackageInternal: return 0x1800000;
    case vm::Namespace::kPrivate: return 0x800000;
    case vm::Namespace::kExplicit: return 0;
    }
    return 0;
}

// A public member by its local name; any other with its namespace, so that names never collide.
std::string memberName(vm::String* name, vm::Namespace* ns)
{
    if (!ns || ns->isPublic())
        return utf8Of(name);
    char atom[32];
    std::snprintf(atom, sizeof atom, "%llx", static_cast<unsigned long long>(ns->toAtom()));
    return (ns->uri() ? utf8Of(ns->uri()) : std::string("(null)")) + "@" + atom + "::" + utf8Of(name);
}

} // namespace

void PlayerDebugSession::writeRecord(diag::DataRecorder& out, uint64_t parentId, const std::string& name, vm::Atom value,
                                     uint32_t flags)
{
    vm::VMCore* core = script_->core();
    out.writeU64(parentId);
    out.writeString(name.c_str());
    const uintptr_t kind = vm::atomKind(value);
    if (kind == vm::kIntegerTag || kind == vm::kDoubleTag) {
        out.writeU16(kTypeNumber);
        out.writeU32(flags);
        out.writeString(utf8Of(core->atomToString(value)).c_str());
    } else if (kind == vm::kStringTag && !vm::atomIsNull(value)) {
        out.writeU16(kTypeString);
        out.writeU32(flags);
        out.writeString(utf8Of(reinterpret_cast<vm::String*>(vm::atomPointer(value))).c_str());
    } else if (kind == vm::kBooleanTag) {
        out.writeU16(kTypeBoolean);
        out.writeU32(flags);
        out.writeU8(value == vm::kTrueAtom ? 1 : 0);
    } else if (kind == vm::kObjectTag && !vm::atomIsNull(value)) {
        auto* object = reinterpret_cast<vm::VMObject*>(vm::atomPointer(value));
        out.writeU16(kTypeObject);
        out.writeU32(flags);
        out.writeU64(value);
        out.writeU32(0);
        out.writeU16(object->isFunction() ? 1 : 0);
        out.writeU16(0);
        // An XML value is named by its XML text.
        if (vm::XMLObject* xml = vm::XMLObject::asXML(value)) {
            out.writeString(utf8Of(xml->toXMLString()).c_str());
        } else {
            vm::TextWriter text(core);
            object->writeDebugText(text);
            out.writeString(utf8Of(text.toString()).c_str());
        }
        report(value);
    } else if (vm::atomIsNull(value)) {
        out.writeU16(kTypeNull);
        out.writeU32(flags);
    } else if (kind == vm::kNamespaceTag) {
        out.writeU16(kTypeNamespace);
        out.writeU32(flags);
        out.writeU64(value);
        out.writeU32(0);
        out.writeU16(0);
        out.writeU16(0);
        out.writeString(("Namespace@" + std::to_string(int64_t(value))).c_str());
        report(value);
    } else {
        out.writeU16(kTypeUndefined);
        out.writeU32(flags);
    }
}

void PlayerDebugSession::walkTraits(vm::VMObject* owner, bool isStatic, bool includeFunctions, bool withClassHeaders,
                                    const std::function<void(const Member&)>& visit)
{
    // The owner's own type first, then each base type; a class's statics are its own level only.
    vm::TraitsBindings* own = owner->traits() ? owner->traits()->getBindings() : nullptr;
    for (vm::TraitsBindings* bindings = own; bindings; bindings = isStatic ? nullptr : bindings->base()) {
        vm::Traits* traits = bindings->owner();
        if (withClassHeaders) {
            Member header;
            header.kind = Member::kClass;
            if (traits) {
                vm::TextWriter text(script_->core());
                traits->writeName(text);
                header.name = utf8Of(text.toString());
            } else {
                header.name = "*";
            }
            visit(header);
        }
        vm::NameTable* table = bindings->table();
        for (int32_t i = table ? table->nextIndex(0) : 0; i != 0; i = table->nextIndex(i)) {
            const auto binding = intptr_t(table->valueAt(i));
            if (binding == vm::TraitsBindings::kAmbiguous)
                continue;
            Member member;
            member.ns = table->namespaceAt(i);
            member.localName = table->nameAt(i);
            member.name = memberName(member.localName, member.ns);
            member.flags = scopeFlag(member.ns) | (isStatic ? kStatic : 0);
            member.binding = binding;
            switch (vm::TraitsBindings::kindOf(binding)) {
            case vm::TraitsBindings::kVar:
            case vm::TraitsBindings::kConst: {
                const bool constant = vm::TraitsBindings::kindOf(binding) == vm::TraitsBindings::kConst;
                member.kind = Member::kSlot;
                member.slot = int32_t(vm::TraitsBindings::idOf(binding));
                member.value = owner->getSlotAtom(uint32_t(member.slot));
                if (constant)
                    member.flags |= kConstant | kNotWritable;
                // A class's nested classes and its own length are not its statics to show.
                if (isStatic && vm::atomKind(member.value) == vm::kObjectTag && !vm::atomIsNull(member.value) &&
                    reinterpret_cast<vm::VMObject*>(vm::atomPointer(member.value))->asClassClosure())
                    continue;
                if (isStatic && constant && member.name == "length" && traits && traits->init())
                    continue;
                break;
            }
            case vm::TraitsBindings::kMethod:
                if (!includeFunctions)
                    continue;
                member.kind = Member::kMethod;
                member.method = bindings->hasRecords() ? bindings->method(vm::TraitsBindings::idOf(binding)) : nullptr;
                break;
            case vm::TraitsBindings::kGet:
            case vm::TraitsBindings::kSet:
            case vm::TraitsBindings::kGetSet: {
                if (isStatic && member.name == "prototype")
                    continue;
                member.kind = Member::kAccessor;
                const auto kind = vm::TraitsBindings::kindOf(binding);
                if (kind == vm::TraitsBindings::kGet || kind == vm::TraitsBindings::kGetSet)
                    member.flags |= kHasGetter;
                if (kind == vm::TraitsBindings::kSet || kind == vm::TraitsBindings::kGetSet)
                    member.flags |= kHasSetter;
                else
                    member.flags |= kNotWritable;
                break;
            }
            default:
                continue;
            }
            visit(member);
        }
    }
}

void PlayerDebugSession::enumerateMembers(vm::VMObject* object, bool includeFunctions, bool withClassHeaders,
                                          const std::function<void(const Member&)>& visit)
{
    vm::VMCore* core = script_->core();
    // An XML value lists its children first, by their names, as not writable through it.
    vm::XMLObject* xml = vm::XMLObject::asXML(object->toAtom());
    if (xml) {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::XMLListObject* children = xml->children();
            for (uint32_t i = 0; children && i < children->length(); ++i) {
                vm::XMLObject* child = children->xmlAt(i);
                if (!child)
                    continue;
                Member member;
                member.kind = Member::kSlot;
                member.flags = kNotWritable;
                member.value = child->toAtom();
                member.localName = core->atomToString(child->name());
                member.name = utf8Of(member.localName);
                visit(member);
            }
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
        }
    }
    walkTraits(object, false, includeFunctions, withClassHeaders, visit);
    // Dynamic properties, then the prototype chain's: enumerating them runs no script of the
    // object's own, but a fault ends the listing rather than the halt.
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        for (int32_t index = xml ? 0 : object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const vm::Atom key = object->nextName(index);
            Member member;
            member.kind = Member::kSlot;
            member.flags = kDynamicProperty;
            member.value = object->nextValue(index);
            if (vm::atomKind(key) == vm::kObjectTag && !vm::atomIsNull(key)) {
                vm::TextWriter text(core);
                reinterpret_cast<vm::VMObject*>(vm::atomPointer(key))->writeDebugText(text);
                member.name = utf8Of(text.toString());
            } else {
                member.localName = core->atomToString(key);
                member.name = utf8Of(member.localName);
            }
            const bool function = vm::atomKind(member.value) == vm::kObjectTag && !vm::atomIsNull(member.value) &&
                                  reinterpret_cast<vm::VMObject*>(vm::atomPointer(member.value))->isFunction();
            if (includeFunctions || !function)
                visit(member);
        }
        // What the object inherits from its prototypes, which a write to the object would shadow
        // rather than change.
        for (vm::VMObject* prototype = object->delegate(); prototype; prototype = prototype->delegate()) {
            for (int32_t index = prototype->nextNameIndex(0); index > 0; index = prototype->nextNameIndex(index)) {
                Member member;
                member.kind = Member::kSlot;
                member.flags = kNotWritable;
                member.localName = core->atomToString(prototype->nextName(index));
                member.name = utf8Of(member.localName);
                member.value = prototype->nextValue(index);
                const bool function = vm::atomKind(member.value) == vm::kObjectTag && !vm::atomIsNull(member.value) &&
                                      reinterpret_cast<vm::VMObject*>(vm::atomPointer(member.value))->isFunction();
                if (member.name != "constructor" && (includeFunctions || !function))
                    visit(member);
            }
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return;
    }
    if (xml)
        return;
    // The statics of the classes around the object's own code: the class objects on its
    // initializer's scope chain, from the innermost, the global scope left out.
    vm::MethodEnv* init = object->vtable() ? object->vtable()->init() : nullptr;
    const vm::ScopeChain* scope = init ? init->scope() : nullptr;
    const vm::ScopeTypeList* types = scope ? scope->scopeTypes() : nullptr;
    for (int32_t i = scope ? scope->size() - 1 : 0; i >= 1; --i) {
        const vm::Atom entry = scope->scopeAt(i);
        if ((types && i < types->size() && types->isWithAt(i)) || vm::atomKind(entry) != vm::kObjectTag ||
            vm::atomIsNull(entry))
            continue;
        auto* classObject = reinterpret_cast<vm::VMObject*>(vm::atomPointer(entry));
        if (classObject->asClassClosure() && classObject != object)
            walkTraits(classObject, true, includeFunctions, withClassHeaders, visit);
    }
}

void PlayerDebugSession::writeMembers(diag::DataRecorder& out, uint64_t parentId, vm::VMObject* object,
                                      bool includeFunctions, bool withClassHeaders)
{
    // The first report of a name wins: the object's own type shadows its bases, and traits shadow
    // dynamic properties.
    std::set<std::string> written;
    enumerateMembers(object, includeFunctions, withClassHeaders, [&](const Member& member) {
        if (member.kind == Member::kClass) {
            out.writeU64(parentId);
            out.writeString(member.name.c_str());
            out.writeU16(kTypeClassHeader);
            out.writeU32(0);
            return;
        }
        if (!written.insert(member.name).second)
            return;
        switch (member.kind) {
        case Member::kSlot:
            writeRecord(out, parentId, member.name, member.value, member.flags);
            break;
        case Member::kMethod:
            out.writeU64(parentId);
            out.writeString(member.name.c_str());
            out.writeU16(kTypeObject);
            out.writeU32(member.flags);
            out.writeU64(uint64_t(reinterpret_cast<uintptr_t>(member.method)));
            out.writeU32(0);
            out.writeU16(1);
            out.writeU16(0);
            out.writeString(member.method ? utf8Of(member.method->getMethodName()).c_str() : member.name.c_str());
            break;
        case Member::kAccessor:
            out.writeU64(parentId);
            out.writeString(member.name.c_str());
            out.writeU16(kTypeObject);
            out.writeU32(member.flags);
            out.writeU64(uint64_t(member.binding));
            out.writeU32(0);
            out.writeU16(1);
            out.writeU16(0);
            out.writeString(member.name.c_str());
            break;
        case Member::kClass:
            break;
        }
    });
}

namespace {

// A name the client qualifies itself: "uri::local", or "@id::local" with the namespace's id in
// hexadecimal (as member names report it), names the member of that namespace and local name.
bool qualifiedNameOf(const std::string& wanted, vm::String* localName, vm::Namespace* ns)
{
    const size_t separator = wanted.find("::");
    if (separator == std::string::npos || !localName || !ns || utf8Of(localName) != wanted.substr(separator + 2))
        return false;
    const std::string prefix = wanted.substr(0, separator);
    const size_t at = prefix.find('@');
    if (at == std::string::npos)
        return ns->uri() && utf8Of(ns->uri()) == prefix;
    const std::string digits = prefix.substr(at + 1);
    char* end = nullptr;
    const unsigned long long id = digits.size() <= 16 ? std::strtoull(digits.c_str(), &end, 16) : 0;
    return !digits.empty() && end && *end == 0 && id == ns->toAtom();
}

} // namespace

bool PlayerDebugSession::findMember(vm::VMObject* object, const std::string& wanted, Member& found, bool includeFunctions)
{
    // A name as reported, or qualified by the client; else a qualified one whose local part is
    // the name asked for.
    bool exact = false;
    bool qualified = false;
    enumerateMembers(object, includeFunctions, false, [&](const Member& member) {
        if (exact)
            return;
        if (member.name == wanted || qualifiedNameOf(wanted, member.localName, member.ns)) {
            exact = true;
            found = member;
            return;
        }
        const size_t separator = member.name.find("::");
        if (!qualified && separator != std::string::npos && member.name.compare(separator + 2, std::string::npos, wanted) == 0) {
            qualified = true;
            found = member;
        }
    });
    return exact || qualified;
}

vm::Atom PlayerDebugSession::resolveInFrame(int32_t depth, const std::string& name, Member& found)
{
    vm::ScriptStackNode* node = depth >= 0 && depth < script_->frameCount() ? script_->frameAt(depth) : nullptr;
    if (!node)
        return vm::kUndefinedAtom;
    std::vector<vm::Atom> candidates {frameValue(node, 0)};
    if (const auto* env = static_cast<vm::MethodEnv*>(node->scopeEnv))
        if (const vm::ScopeChain* scope = env->scope())
            for (int32_t i = scope->size() - 1; i >= 0; --i)
                candidates.push_back(scope->scopeAt(i));
    for (vm::Atom candidate : candidates)
        if (vm::atomKind(candidate) == vm::kObjectTag && !vm::atomIsNull(candidate) &&
            findMember(reinterpret_cast<vm::VMObject*>(vm::atomPointer(candidate)), name, found, true))
            return candidate;
    // A definition of the method's domain that no scope of the frame holds (another script's, a
    // builtin's): the global object of its script, once that script has run; none is run for it.
    const auto* env = static_cast<vm::MethodEnv*>(node->scopeEnv);
    vm::BlockEnv* block = env ? env->blockEnv() : nullptr;
    if (!block || name.empty())
        return vm::kUndefinedAtom;
    vm::VMCore* core = script_->core();
    vm::Atom owner = vm::kUndefinedAtom;
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        // A qualified name is looked up by its local name, and taken when the namespace found is
        // the one it names.
        const size_t separator = name.find("::");
        const std::string local = separator == std::string::npos ? name : name.substr(separator + 2);
        vm::String* localName = core->internStringUTF8(reinterpret_cast<const uint8_t*>(local.data()), int32_t(local.size()));
        uintptr_t definition = 0;
        if (separator == std::string::npos) {
            vm::Multiname multiname;
            env->toplevel()->publicName(localName, multiname);
            definition = vm::DomainLookup::scriptEnvForBlock(block, multiname);
        } else if (block->domainEnv()) {
            vm::Namespace* ns = nullptr;
            vm::MethodInfo* script = vm::DomainLookup::scriptByNameInDomain(block->domainEnv()->domain(), localName, &ns);
            if (script && qualifiedNameOf(name, localName, ns))
                definition = vm::DomainLookup::scriptEnvFor(block->domainEnv(), reinterpret_cast<uintptr_t>(script));
        }
        auto* defining = definition && definition != vm::DomainLookup::kAmbiguous ? reinterpret_cast<vm::ScriptInitEnv*>(definition)
                                                                                    : nullptr;
        if (defining && defining->hasRun() && defining->global() && findMember(defining->global(), name, found, true))
            owner = defining->global()->toAtom();
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
    return owner;
}

vm::Atom PlayerDebugSession::readMember(vm::VMObject* object, const Member& member, uint32_t& flags)
{
    vm::VMCore* core = script_->core();
    vm::Toplevel* toplevel = object->toplevel();
    vm::Multiname name;
    if (member.ns) {
        name.name = member.localName;
        name.ns = member.ns;
        name.flags = vm::Multiname::kQualified;
    } else {
        toplevel->publicName(member.localName ? member.localName : core->internStringLatin1(member.name.c_str()), name);
    }
    const vm::Atom self = object->toAtom();
    return evaluate(evaluationLimits_[0], flags, [&] { return toplevel->getProperty(self, &name, toplevel->vtableOfAtom(self)); });
}

vm::Atom PlayerDebugSession::evaluate(int32_t limitMs, uint32_t& flags, const std::function<vm::Atom()>& work)
{
    // Script run for the client: under its own time limit, and whatever it throws becomes the
    // answer, never a fault of the halted script.
    auto* core = static_cast<player::PlayerQvmCore*>(script_->core());
    const player::ScriptTimeout::Saved saved = core->scriptTimeout().beginNested(limitMs);
    vm::Atom result = vm::kUndefinedAtom;
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        result = work();
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        flags |= kThrownText;
        result = vm::kUndefinedAtom;
        vm::TryFrame text(core);
        text.catchAction = vm::TryFrame::kCatchHere;
        try {
            result = core->atomToString(core->currentException->value)->toAtom();
            text.leave();
        } catch (const vm::ScriptUnwind&) {
            text.beginCatch();
        }
    }
    core->scriptTimeout().endNested(saved);
    return result;
}

bool PlayerDebugSession::setWatch(uint64_t id, const char* name, uint16_t flags, uint16_t tag, uint16_t& previousFlags,
                                  uint16_t& previousTag)
{
    constexpr uint16_t kReadWatch = 1;
    if (LegacyDebugInspector* legacy = legacyInspector())
        return name && legacy->setWatch(id, name, flags, tag, previousFlags, previousTag);
    if (!script_ || !name)
        return false;
    const vm::Atom object = vm::Atom(id);
    const std::string wanted = name;
    auto existing = std::find_if(watches_.begin(), watches_.end(),
                                 [&](const Watch& watch) { return watch.object == object && watch.name == wanted; });
    if (flags == 0) {
        if (existing == watches_.end())
            return false;
        previousFlags = 2;
        previousTag = existing->tag;
        watches_.erase(existing);
        holdWatchedObjects();
        return true;
    }
    // Reads are not watched; writes only of a slot the object's type declares.
    if ((flags & kReadWatch) || !reported_.count(object) || vm::atomKind(object) != vm::kObjectTag)
        return false;
    auto* target = reinterpret_cast<vm::VMObject*>(vm::atomPointer(object));
    Member member;
    if (!findMember(target, wanted, member) || member.kind != Member::kSlot || member.slot < 0)
        return false;
    previousTag = existing != watches_.end() ? existing->tag : 0;
    previousFlags = existing != watches_.end() ? flags : 0;
    if (existing == watches_.end())
        existing = watches_.insert(watches_.end(), Watch());
    existing->tag = tag;
    existing->object = object;
    existing->name = wanted;
    existing->slot = member.slot;
    existing->lastValue = target->getSlotAtom(uint32_t(member.slot));
    holdWatchedObjects();
    return true;
}

uintptr_t PlayerDebugSession::clientValue(const char* typeName, const char* text)
{
    vm::VMCore* core = script_->core();
    std::string type = typeName ? typeName : "";
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type == "object") {
        const std::string digits = text ? text : "";
        const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        char* end = nullptr;
        const uint64_t id = digits.size() <= 64 ? std::strtoull(digits.c_str(), &end, hex ? 16 : 10) : 0;
        return end && *end == 0 && reported_.count(vm::Atom(id)) ? vm::Atom(id) : vm::kUndefinedAtom;
    }
    const diag::DebuggerValue value = diag::PlayerDebugger::parseValue(text, typeName);
    switch (value.kind) {
    case diag::DebuggerValue::kNumber: return core->doubleToAtom(value.number);
    case diag::DebuggerValue::kBoolean: return value.boolean ? vm::kTrueAtom : vm::kFalseAtom;
    case diag::DebuggerValue::kString:
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.text.data()), int32_t(value.text.size()))->toAtom();
    case diag::DebuggerValue::kNull: return vm::kNullObjectAtom;
    default: return vm::kUndefinedAtom;
    }
}

diag::DebuggerValue PlayerDebugSession::legacyValue(uintptr_t value)
{
    diag::DebuggerValue legacy;
    const uintptr_t kind = vm::atomKind(value);
    if (kind == vm::kIntegerTag || kind == vm::kDoubleTag) {
        legacy.kind = diag::DebuggerValue::kNumber;
        legacy.number = script_->core()->atomToNumber(value);
    } else if (kind == vm::kBooleanTag) {
        legacy.kind = diag::DebuggerValue::kBoolean;
        legacy.boolean = value == vm::kTrueAtom;
    } else if (vm::atomIsNull(value)) {
        legacy.kind = diag::DebuggerValue::kNull;
    } else if (kind == vm::kStringTag) {
        legacy.kind = diag::DebuggerValue::kString;
        legacy.text = utf8Of(reinterpret_cast<vm::String*>(vm::atomPointer(value)));
    } else if (kind == vm::kObjectTag) {
        legacy.kind = diag::DebuggerValue::kObject;
        legacy.id = value;
        report(value);
    }
    return legacy;
}

bool PlayerDebugSession::setVariable(uint64_t id, const char* name, const char* typeName, const char* valueText,
                                     diag::DebuggerValue& stored)
{
    if (LegacyDebugInspector* legacy = legacyInspector())
        return name && legacy->setVariable(id, name, typeName, valueText, stored);
    if (!script_ || !inHalt_ || !name)
        return false;
    const std::string wanted = name;
    const vm::Atom value = clientValue(typeName, valueText);
    if (id == 0) {
        // A named local of the innermost frame, else a named argument; only frames that hold
        // their registers as values.
        vm::ScriptStackNode* node = script_->frameCount() > 0 ? script_->frameAt(0) : nullptr;
        vm::MethodSignature* signature = node && node->method ? node->method->getSignature() : nullptr;
        const std::vector<std::string>* names = node && node->method ? script_->registerNames(node->method) : nullptr;
        // Undefined is what a value the client could not name converts to: nothing is written.
        if (!signature || !names || !node->locals || node->localTypes || value == vm::kUndefinedAtom)
            return false;
        int32_t found = -1;
        for (int32_t i = signature->paramCount; i < int32_t(names->size()) && found < 0; ++i)
            if ((*names)[size_t(i)] == wanted)
                found = i;
        for (int32_t i = 0; i < signature->paramCount && i < int32_t(names->size()) && found < 0; ++i)
            if ((*names)[size_t(i)] == wanted)
                found = i;
        if (found < 0 || found + 1 >= signature->localCount)
            return false;
        node->locals[found + 1] = value;
        stored = legacyValue(value);
        return true;
    }
    if (!reported_.count(vm::Atom(id)) || vm::atomKind(vm::Atom(id)) != vm::kObjectTag)
        return false;
    auto* object = reinterpret_cast<vm::VMObject*>(vm::atomPointer(vm::Atom(id)));
    vm::Toplevel* toplevel = object->toplevel();
    vm::Multiname multiname;
    Member member;
    if (findMember(object, wanted, member) && member.ns && (member.name == wanted || wanted.find("::") != std::string::npos)) {
        multiname.name = member.localName;
        multiname.ns = member.ns;
        multiname.flags = vm::Multiname::kQualified;
    } else {
        toplevel->publicName(script_->core()->internStringLatin1(wanted.c_str()), multiname);
    }
    uint32_t flags = 0;
    evaluate(evaluationLimits_[1], flags, [&] {
        toplevel->setProperty(vm::Atom(id), &multiname, value, toplevel->vtableOfAtom(vm::Atom(id)));
        return vm::kUndefinedAtom;
    });
    if (flags & kThrownText)
        return false;
    // A slot holds the value as its type coerced it; a setter's result is not read back, as that
    // would run its getter.
    Member written;
    stored = legacyValue(findMember(object, wanted, written) && written.kind == Member::kSlot ? written.value : value);
    return true;
}

void PlayerDebugSession::evaluateOperator(diag::DataRecorder& out, uint8_t op, const char* leftType, const char* leftText,
                                          const char* rightType, const char* rightText)
{
    uint32_t flags = 0;
    vm::Atom result = vm::kUndefinedAtom;
    if (script_ && inHalt_) {
        const vm::Atom left = clientValue(leftType, leftText);
        const vm::Atom right = clientValue(rightType, rightText);
        // The toplevel of an object operand, else that of the halted frame's `this`.
        vm::Toplevel* toplevel = nullptr;
        for (vm::Atom value : {left, right, script_->frameCount() > 0 ? frameValue(script_->frameAt(0), 0) : vm::kUndefinedAtom})
            if (!toplevel && vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value))
                toplevel = reinterpret_cast<vm::VMObject*>(vm::atomPointer(value))->toplevel();
        if (toplevel && op <= 3)
            result = evaluate(static_cast<player::PlayerQvmCore*>(script_->core())->scriptTimeLimit(), flags, [&]() -> vm::Atom {
                switch (op) {
                case 0: return toplevel->atomIsType(left, toplevel->classInstanceTraits(right)) ? vm::kTrueAtom : vm::kFalseAtom;
                case 1: return toplevel->instanceOf(left, right);
                case 2: return toplevel->in(left, right);
                default: return toplevel->atomIsType(left, toplevel->classInstanceTraits(right)) ? left : vm::kNullObjectAtom;
                }
            });
    }
    writeRecord(out, 0, std::string(), result, flags);
}

void PlayerDebugSession::callFunction(diag::DataRecorder& out, bool construct, int32_t frame,
                                      const diag::DebuggerArgument& self, const char* name,
                                      const std::vector<diag::DebuggerArgument>& arguments)
{
    uint32_t flags = 0;
    vm::Atom result = vm::kUndefinedAtom;
    const vm::Atom given = script_ && inHalt_ ? clientValue(self.type.c_str(), self.text.c_str()) : vm::kUndefinedAtom;
    // On a value the client named, else on what the name means in the given frame.
    vm::Atom receiver = given;
    if (script_ && inHalt_ && name && (vm::atomKind(receiver) != vm::kObjectTag || vm::atomIsNull(receiver))) {
        Member member;
        receiver = resolveInFrame(frame, name, member);
    }
    if (script_ && inHalt_ && name && vm::atomKind(receiver) == vm::kObjectTag && !vm::atomIsNull(receiver)) {
        auto* object = reinterpret_cast<vm::VMObject*>(vm::atomPointer(receiver));
        vm::Toplevel* toplevel = object->toplevel();
        vm::Multiname multiname;
        Member member;
        if (findMember(object, name, member, true) && member.ns) {
            multiname.name = member.localName;
            multiname.ns = member.ns;
            multiname.flags = vm::Multiname::kQualified;
        } else {
            toplevel->publicName(script_->core()->internStringLatin1(name), multiname);
        }
        vm::HeldAtoms argv(script_->core()->collector(), {receiver});
        for (const diag::DebuggerArgument& argument : arguments)
            argv.push_back(clientValue(argument.type.c_str(), argument.text.c_str()));
        const int32_t argc = int32_t(argv.size()) - 1;
        result = evaluate(static_cast<player::PlayerQvmCore*>(script_->core())->scriptTimeLimit(), flags, [&] {
            vm::VTable* vtable = toplevel->vtableOfAtom(receiver);
            if (construct)
                return toplevel->constructProperty(&multiname, argc, argv.data(), vtable);
            return toplevel->callBoundProperty(receiver, &multiname, argc, argv.data(), vtable,
                                               toplevel->lookupBinding(vtable->traits(), &multiname));
        });
    }
    writeRecord(out, given, name ? name : "", result, flags);
}

// Keeps the watched objects alive while they are watched, and every value a halt reported until
// the halt ends: the client names them back by id, and some (an XML value's children) exist only
// because they were reported. Both are counted as well as marked, or a reap would free them.
class PlayerDebugSession::HeldObjects final : public gc::GCRoot
{
public:
    explicit HeldObjects(gc::GC* collector) : gc::GCRoot(collector, kExact) {}
    ~HeldObjects() override
    {
        forget(0);
        watch({});
    }
    bool gcTrace(gc::GC* collector, size_t) override
    {
        for (vm::Atom atom : atoms)
            collector->markTaggedValue(atom);
        for (vm::Atom atom : reported)
            collector->markTaggedValue(atom);
        return false;
    }

    void hold(vm::Atom value)
    {
        if (gc::RCObject* object = countedObject(value))
            object->incrementRef();
        reported.push_back(value);
    }
    // Counted before the previous ones go, so an object watched in both never drops to zero.
    void watch(std::vector<vm::Atom> watched)
    {
        for (vm::Atom atom : watched)
            if (gc::RCObject* object = countedObject(atom))
                object->incrementRef();
        watched.swap(atoms);
        for (vm::Atom atom : watched)
            if (gc::RCObject* object = countedObject(atom))
                object->decrementRef();
    }
    void forget(size_t keep)
    {
        while (reported.size() > keep) {
            if (gc::RCObject* object = countedObject(reported.back()))
                object->decrementRef();
            reported.pop_back();
        }
    }

    std::vector<vm::Atom> atoms;
    std::vector<vm::Atom> reported;

private:
    static gc::RCObject* countedObject(vm::Atom value)
    {
        if (vm::atomIsNull(value))
            return nullptr;
        if (vm::atomKind(value) == vm::kObjectTag)
            return reinterpret_cast<vm::VMObject*>(vm::atomPointer(value));
        if (vm::atomKind(value) == vm::kNamespaceTag)
            return reinterpret_cast<vm::Namespace*>(vm::atomPointer(value));
        return nullptr;
    }
};

void PlayerDebugSession::holdWatchedObjects()
{
    std::vector<vm::Atom> watched;
    for (const Watch& watch : watches_)
        watched.push_back(watch.object);
    held_->watch(std::move(watched));
    script_->setWatching(!watches_.empty());
}

void PlayerDebugSession::report(vm::Atom value)
{
    if (reported_.insert(value).second && held_)
        held_->hold(value);
}

void PlayerDebugSession::forgetReported(size_t keep)
{
    if (!held_) {
        reported_.clear();
        return;
    }
    for (size_t i = keep; i < held_->reported.size(); ++i)
        reported_.erase(held_->reported[i]);
    held_->forget(keep);
}

bool PlayerDebugSession::watchHit()
{
    for (const Watch& watch : watches_)
        if (reinterpret_cast<vm::VMObject*>(vm::atomPointer(watch.object))->getSlotAtom(uint32_t(watch.slot)) != watch.lastValue)
            return true;
    return false;
}

void PlayerDebugSession::refreshWatches()
{
    for (Watch& watch : watches_)
        watch.lastValue = reinterpret_cast<vm::VMObject*>(vm::atomPointer(watch.object))->getSlotAtom(uint32_t(watch.slot));
}

uintptr_t PlayerDebugSession::frameValue(vm::ScriptStackNode* node, int32_t index)
{
    vm::MethodSignature* signature = node->method ? node->method->getSignature() : nullptr;
    if (!node->locals || !signature || index < 0 || index >= signature->localCount)
        return vm::kUndefinedAtom;
    const vm::Atom value = node->locals[index];
    return node->localTypes ? vm::MethodInfo::cellAsAtom(script_->core(), uint64_t(value), node->localTypes[index]) : value;
}

void PlayerDebugSession::writeFrame(diag::DataRecorder& out, int32_t depth)
{
    vm::ScriptStackNode* node = script_ && inHalt_ && depth >= 0 && depth < script_->frameCount() ? script_->frameAt(depth) : nullptr;
    if (!node) {
        out.writeU32(0xFFFFFFFF);
        return;
    }
    out.writeU32(uint32_t(depth));
    out.writeU32(0);
    const vm::Atom frameId = script_->core()->internInt(depth)->toAtom();
    report(frameId);
    writeRecord(out, frameId, "frame", frameId, 0);
    const vm::Atom self = frameValue(node, 0);
    if (self != vm::kUndefinedAtom)
        writeRecord(out, frameId, "this", self, 0);
    vm::MethodSignature* signature = node->method ? node->method->getSignature() : nullptr;
    const int32_t parameters = signature ? signature->paramCount : 0;
    const std::vector<std::string>* names = node->method ? script_->registerNames(node->method) : nullptr;
    auto nameOf = [&](int32_t index) -> std::string {
        return names && index < int32_t(names->size()) ? (*names)[size_t(index)] : std::string();
    };
    // Register 0 is `this`; name i names register i + 1.
    const int32_t locals = signature ? signature->localCount : 0;
    for (int32_t i = parameters; i + 1 < locals; ++i)
        if (const std::string name = nameOf(i); !name.empty() && name != "undefined")
            writeRecord(out, frameId, name, frameValue(node, i + 1), 0);
    if (node->locals && signature) {
        writeRecord(out, frameId, "$arguments", vm::VMCore::intToAtom(parameters), 0);
        for (int32_t i = 0; i < parameters; ++i)
            if (const std::string name = nameOf(i); !name.empty())
                writeRecord(out, frameId, name, frameValue(node, i + 1), 0);
    }
    writeRecord(out, frameId, "$scopechain", vm::VMCore::intToAtom(0), 0);
    // The scopes the method's code sees, by their running index; class objects flagged.
    constexpr uint32_t kClassScope = 0x4000000;
    const auto* env = static_cast<vm::MethodEnv*>(node->scopeEnv);
    const vm::ScopeChain* scope = env ? env->scope() : nullptr;
    for (int32_t i = 0, index = 0; scope && i < scope->size(); ++i) {
        const vm::Atom value = scope->scopeAt(i);
        if (value == vm::kUndefinedAtom || vm::atomIsNull(value))
            continue;
        const bool classObject = vm::atomKind(value) == vm::kObjectTag &&
                                 reinterpret_cast<vm::VMObject*>(vm::atomPointer(value))->asClassClosure();
        writeRecord(out, frameId, std::to_string(index++), value, classObject ? kClassScope : 0);
    }
}

LegacyDebugInspector* PlayerDebugSession::legacyInspector()
{
    const display::ScriptPlayer* root = player_.movieContent().rootMovie();
    if (!root || root->isQS3())
        return nullptr;
    if (!legacy_)
        legacy_ = std::make_unique<LegacyDebugInspector>(player_.movieContent().legacyRuntime());
    return legacy_.get();
}

bool PlayerDebugSession::placedObjects(std::vector<diag::DebuggerPlacedObject>& objects)
{
    LegacyDebugInspector* legacy = legacyInspector();
    if (legacy)
        legacy->placedObjects(objects, !session_.squelched());
    return legacy != nullptr;
}

void PlayerDebugSession::takeReportedObjects(std::vector<diag::DebuggerPlacedObject>& objects)
{
    if (legacy_ && legacyInspector())
        legacy_->takeReportedObjects(objects, !session_.squelched());
}

void PlayerDebugSession::globalObjects(std::vector<diag::DebuggerPlacedObject>& objects)
{
    if (LegacyDebugInspector* legacy = legacyInspector())
        legacy->globalObjects(objects);
}

bool PlayerDebugSession::setFocus(uint64_t id)
{
    LegacyDebugInspector* legacy = legacyInspector();
    return legacy && legacy->setFocus(id);
}

bool PlayerDebugSession::focusProperties(std::array<std::optional<std::string>, 22>& texts)
{
    LegacyDebugInspector* legacy = legacyInspector();
    return legacy && legacy->focusProperties(texts);
}

void PlayerDebugSession::setProperty(int32_t index, const char* typeName, const char* valueText)
{
    if (LegacyDebugInspector* legacy = legacyInspector())
        legacy->setProperty(index, typeName, valueText);
}

void PlayerDebugSession::writeVariable(diag::DataRecorder& out, uint64_t id, const char* name, uint32_t flags)
{
    if (LegacyDebugInspector* legacy = legacyInspector()) {
        legacy->writeVariable(out, id, name ? name : "", flags);
        return;
    }
    constexpr uint32_t kListMembers = 2, kWithoutFunctions = 4, kWithClassHeaders = 8;
    if (!script_ || !inHalt_)
        return;
    const std::string wanted = name ? name : "";
    vm::Atom value = vm::kUndefinedAtom;
    constexpr uint32_t kInvokeGetters = 1;
    uint32_t recordFlags = 0;
    if (id == 0) {
        Member member;
        if (wanted == "this" && script_->frameCount() > 0)
            value = frameValue(script_->frameAt(0), 0);
        else if (const vm::Atom owner = resolveInFrame(0, wanted, member); owner != vm::kUndefinedAtom) {
            // A getter is script code: it runs only when the client asked for it and may.
            if (member.kind == Member::kSlot)
                value = member.value;
            else if (member.kind != Member::kAccessor || (flags & kInvokeGetters))
                value = readMember(reinterpret_cast<vm::VMObject*>(vm::atomPointer(owner)), member, recordFlags);
        }
    } else if (reported_.count(vm::Atom(id)) && vm::atomKind(vm::Atom(id)) == vm::kNamespaceTag) {
        const auto* ns = reinterpret_cast<vm::Namespace*>(vm::atomPointer(vm::Atom(id)));
        if (wanted.empty())
            value = vm::Atom(id);
        else if (wanted == "uri")
            value = ns->uri() ? ns->uri()->toAtom() : vm::kNullStringAtom;
        else if (wanted == "prefix")
            value = ns->prefix();
    } else if (reported_.count(vm::Atom(id)) && vm::atomKind(vm::Atom(id)) == vm::kObjectTag) {
        // Only what this halt reported can be named back: an id is never taken for an address.
        auto* object = reinterpret_cast<vm::VMObject*>(vm::atomPointer(vm::Atom(id)));
        Member member;
        if (wanted.empty())
            value = vm::Atom(id);
        else if ((flags & kInvokeGetters) && findMember(object, wanted, member))
            value = readMember(object, member, recordFlags);
    }
    writeRecord(out, id, wanted, value, recordFlags);
    if ((flags & kListMembers) && vm::atomKind(value) == vm::kNamespaceTag && !vm::atomIsNull(value)) {
        const auto* ns = reinterpret_cast<vm::Namespace*>(vm::atomPointer(value));
        writeRecord(out, id, "uri", ns->uri() ? ns->uri()->toAtom() : vm::kNullStringAtom, 0);
        writeRecord(out, id, "prefix", ns->prefix(), 0);
    }
    if ((flags & kListMembers) && vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value))
        writeMembers(out, id, reinterpret_cast<vm::VMObject*>(vm::atomPointer(value)), !(flags & kWithoutFunctions),
                     flags & kWithClassHeaders);
}

bool PlayerDebugSession::consoleTraceLevel(int32_t* level)
{
    if (!script_)
        return false;
    *level = script_->traceLevel(0);
    return true;
}

void PlayerDebugSession::setConsoleTraceLevel(int32_t level)
{
    if (script_)
        script_->setTraceLevel(0, level);
}

bool PlayerDebugSession::reportThrow(vm::Exception* exception, bool willBeCaught)
{
    // A throw while the report is made (a toString that throws) is not reported again.
    if (!script_ || reportingThrow_ || !session_.isConnected() || script_->frameCount() == 0 ||
        (exception->flags & (vm::Exception::kUncatchable | vm::Exception::kNoTelemetry)))
        return false;
    auto* core = static_cast<player::PlayerQvmCore*>(script_->core());
    reportingThrow_ = true;
    // Outside a halt the value's id is not kept: there is no halt for the client to name it in.
    const size_t reportedBefore = held_ ? held_->reported.size() : 0;
    std::string text;
    diag::DataRecorder value;
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom thrown = exception->value;
        if (core->isStackOverflowError(thrown)) {
            vm::Toplevel* toplevel = static_cast<vm::VMObject*>(vm::atomPointer(thrown))->toplevel();
            text = utf8Of(core->atomToString(toplevel->getPublicProperty(thrown, core->internStringLatin1("message"))));
        } else {
            text = utf8Of(core->atomToString(thrown));
            value.writeU8(willBeCaught ? 1 : 0);
            writeRecord(value, 0, std::string(), thrown, 0);
        }
        if (exception->stackTrace)
            text += "\n" + utf8Of(exception->stackTrace->format(core));
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
    if (!inHalt_)
        forgetReported(reportedBefore);
    reportingThrow_ = false;
    session_.reportError(diag::PlayerDebugger::kException, text, std::string(),
                         std::vector<uint8_t>(value.data(), value.data() + value.length()));
    return true;
}

bool PlayerDebugSession::setPassAllExceptions(bool on)
{
    if (!script_)
        return false;
    script_->core()->reportCaughtExceptions = on;
    return true;
}

void PlayerDebugSession::haltScript()
{
    if (!session_.isConnected()) {
        haltPending_ = false;
        return;
    }
    if (inHalt_) {
        // A halt in script the client runs during a halt goes on with the step it interrupted.
        script_->stepContinue();
        return;
    }
    inHalt_ = true;
    breakMovie_ = -1;
    std::vector<diag::DebuggerFrameRecord> frames;
    const int32_t count = script_->frameCount();
    for (int32_t i = 0; i < count; ++i) {
        vm::ScriptStackNode* node = script_->frameAt(i);
        diag::DebuggerFrameRecord frame;
        if (node->fileName)
            frame.fileIndex = fileIndexOf(utf8Of(node->fileName));
        frame.line = uint32_t(std::max(node->line, 0));
        frame.thisId = 1;
        frame.name = node->method ? utf8Of(node->method->getMethodName()) : std::string();
        frames.push_back(std::move(frame));
    }
    // The halted code's movie is that of its file; code without one stands in the root movie's.
    if (!frames.empty() && frames.front().fileIndex != 0)
        breakMovie_ = int32_t(fileMovies_[frames.front().fileIndex - 1]);
    else if (display::ScriptPlayer* root = player_.movieContent().rootMovie())
        for (size_t i = 0; i < movies_.size() && breakMovie_ < 0; ++i)
            if (movies_[i] && movies_[i]->movie == root)
                breakMovie_ = int32_t(i);
    session_.sendBreak(frames.empty() ? diag::DebuggerFrameRecord() : frames.front(), 1, std::string(), frames);
    // The time halted is not the script's.
    player::ScriptTimeout& timeout = static_cast<player::PlayerQvmCore*>(script_->core())->scriptTimeout();
    timeout.pause();
    manager_.waitForResume(DoActionsManager::kDebuggerToken);
    timeout.resume();
    forgetReported(0);
    refreshWatches();
    haltPending_ = false;
    inHalt_ = false;
    breakMovie_ = -1;
}

} // namespace platform
