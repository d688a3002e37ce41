#include "platform/ios/app/PlayerDebugSession.h"

#include "diagnostics/SettingsManager.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "platform/ios/app/RemoteDebuggingAlert.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/PlayerQvmCore.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMDebugger.h"
#include "vm/types/MethodInfo.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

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

    bool filterException(vm::Exception*, bool) override { return false; }
    void registerBlock(vm::PoolObject* pool) override
    {
        const size_t known = owner_.files_.size();
        vm::VMDebugger::registerBlock(pool);
        owner_.announceScripts(known);
    }

protected:
    void enterDebugger() override { owner_.haltScript(); }
    void methodEntered(vm::MethodEnv*) override
    {
        if (owner_.haltPending_ && !owner_.inHalt_)
            owner_.haltScript();
    }
    void sourceFileAdded(vm::DebuggerSourceFile& file) override { owner_.fileIndexOf(file.name()); }

private:
    PlayerDebugSession& owner_;
};

PlayerDebugSession::PlayerDebugSession(player::CorePlayer& player, const DebuggerLaunch& launch) : player_(player)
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
}

void PlayerDebugSession::setMoviePassword(const std::string& text)
{
    session_.setMoviePassword(text);
}

bool PlayerDebugSession::poll()
{
    return session_.poll();
}

void PlayerDebugSession::scriptCoreChanged(player::PlayerQvmCore* core)
{
    if (script_) {
        if (script_->core()->debugger == script_.get())
            script_->core()->debugger = nullptr;
        script_.reset();
    }
    if (core && !core->debugger) {
        script_ = std::make_unique<ScriptDebugger>(core, *this);
        core->debugger = script_.get();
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
    if (found == files_.end())
        found = files_.insert(files_.end(), name);
    return uint32_t(found - files_.begin()) + 1;
}

void PlayerDebugSession::writeScriptMessages(diag::DataRecorder& out, size_t first)
{
    int32_t start = diag::beginMessage(out, diag::OutMessage::ScriptCount);
    out.writeU32(uint32_t(files_.size() - first));
    out.writeU32(0);
    diag::finishMessage(out, start);
    for (size_t i = first; i < files_.size(); ++i) {
        start = diag::beginMessage(out, diag::OutMessage::Script);
        out.writeU32(uint32_t(i + 1));
        out.writeU32(0);
        out.writeString(files_[i].c_str());
        out.writeString("");
        out.writeU32(0);
        diag::finishMessage(out, start);
    }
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

bool PlayerDebugSession::setBreakpoint(uint32_t fileIndex, uint32_t line)
{
    if (!script_ || fileIndex == 0 || fileIndex > files_.size())
        return false;
    vm::DebuggerSourceFile* file = script_->findSourceFile(files_[fileIndex - 1]);
    if (!file || !file->setBreakpoint(int32_t(line)))
        return false;
    const uint32_t location = diag::narrowLocation(fileIndex, line);
    if (std::find(breakpoints_.begin(), breakpoints_.end(), location) == breakpoints_.end())
        breakpoints_.push_back(location);
    return true;
}

void PlayerDebugSession::clearBreakpoint(uint32_t fileIndex, uint32_t line)
{
    if (script_ && fileIndex != 0 && fileIndex <= files_.size())
        if (vm::DebuggerSourceFile* file = script_->findSourceFile(files_[fileIndex - 1]))
            file->clearBreakpoint(int32_t(line));
    breakpoints_.erase(std::remove(breakpoints_.begin(), breakpoints_.end(), diag::narrowLocation(fileIndex, line)),
                       breakpoints_.end());
}

void PlayerDebugSession::clearAllBreakpoints()
{
    if (script_)
        script_->clearAllBreakpoints();
    breakpoints_.clear();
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

void PlayerDebugSession::writeFrame(diag::DataRecorder&, int32_t) {}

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
    session_.sendBreak(frames.empty() ? diag::DebuggerFrameRecord() : frames.front(), 1, std::string(), frames);
    manager_.waitForResume(DoActionsManager::kDebuggerToken);
    haltPending_ = false;
    inHalt_ = false;
}

} // namespace platform
