#include "diagnostics/debugger/PlayerDebugger.h"

#include "diagnostics/debugger/DebuggerHost.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "net/text/XmlTextParser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace diag {

namespace {

constexpr int kConnectAttempts = 4;
constexpr uint32_t kRetryPauseMs = 10;
// How long a halted player sleeps on its queue before it looks at its halted state again.
constexpr uint32_t kHaltWaitMs = 50;

// One address prompt at a time in the process.
std::atomic<int> promptsOpen {0};

std::string lowered(const char* text)
{
    std::string out = text ? text : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool parseFlag(const char* text)
{
    const std::string value = lowered(text);
    return value == "on" || value == "1" || value == "true";
}

const char* flagText(bool on) { return on ? "true" : "false"; }

// Numbers written as options convert as script text does: leading blanks and a sign, then digits;
// anything else gives 0.
int32_t integerOf(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return 0;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(uint8_t(text[at])); ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

} // namespace

// --- the agent ---

PlayerDebuggerAgent::~PlayerDebuggerAgent() { remote_.close(); }

uint32_t PlayerDebuggerAgent::addSession(PlayerDebugger* session, bool main)
{
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t id = ++lastSessionId_;
    sessions_[id] = session;
    if (main) {
        mainSessionId_ = id;
        active_ = session;
    }
    return id;
}

void PlayerDebuggerAgent::removeSession(uint32_t id)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = sessions_.find(id);
    if (found == sessions_.end())
        return;
    if (active_ == found->second)
        active_ = id == mainSessionId_ ? nullptr : sessions_.count(mainSessionId_) ? sessions_[mainSessionId_] : nullptr;
    sessions_.erase(found);
}

bool PlayerDebuggerAgent::selectSession(uint32_t id)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = sessions_.find(id);
    if (found == sessions_.end())
        return false;
    active_ = found->second;
    return true;
}

std::vector<uint32_t> PlayerDebuggerAgent::sessionIds()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<uint32_t> ids;
    for (const auto& entry : sessions_)
        ids.push_back(entry.first);
    return ids;
}

PlayerDebugger* PlayerDebuggerAgent::activeSession()
{
    std::lock_guard<std::mutex> hold(lock_);
    return active_;
}

void PlayerDebuggerAgent::storeOption(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> hold(optionsLock_);
    options_.emplace_back(name, value);
}

void PlayerDebuggerAgent::replayOptions(PlayerDebugger& session)
{
    std::vector<std::pair<std::string, std::string>> options;
    {
        std::lock_guard<std::mutex> hold(optionsLock_);
        options = options_;
    }
    for (const auto& [name, value] : options)
        session.setOption(name, value);
}

void PlayerDebuggerAgent::connectionStarted()
{
    std::lock_guard<std::mutex> hold(sendLock_);
    lastSentSessionId_ = 0;
    authenticated_ = false;
}

bool PlayerDebuggerAgent::send(uint32_t sessionId, const DataRecorder& out)
{
    std::lock_guard<std::mutex> hold(sendLock_);
    if (sessionId != 0 && sessionId != lastSentSessionId_) {
        DataRecorder marker;
        marker.writeU32(4);
        marker.writeU32(uint32_t(OutMessage::SessionMarker));
        marker.writeU32(sessionId);
        if (!remote_.send(marker.data(), size_t(marker.length())))
            return false;
        lastSentSessionId_ = sessionId;
    }
    return remote_.send(out.data(), size_t(out.length()));
}

void PlayerDebuggerAgent::route(DebuggerEvent event)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (event.kind == DebuggerEvent::kClosed) {
        // Every session loses the client.
        for (auto& entry : sessions_)
            entry.second->events().push(event);
        return;
    }
    // Selection happens here, before queueing, so that this message and all that follow reach
    // the newly selected session.
    if (event.type == uint32_t(InMessage::SelectSession)) {
        MessageReader reader(event.payload.data(), uint32_t(event.payload.size()));
        auto found = sessions_.find(reader.readU32());
        if (found != sessions_.end())
            active_ = found->second;
    }
    if (active_)
        active_->events().push(std::move(event));
}

// --- the session ---

PlayerDebugger::PlayerDebugger(PlayerDebuggerAgent& agent, DebuggerHost& host, DebuggerTarget& target, bool mainSession)
    : agent_(agent), host_(host), target_(target), main_(mainSession), sessionId_(agent.addSession(this, mainSession))
{
}

PlayerDebugger::~PlayerDebugger()
{
    endSession();
    agent_.removeSession(sessionId_);
}

bool PlayerDebugger::isConnected() const { return connected_ && agent_.remote().isConnected(); }

void PlayerDebugger::setMoviePassword(const std::string& text)
{
    connectRequested_ = true;
    if (hasPassword_ && text == password_)
        return;
    password_ = text;
    hasPassword_ = true;
    if (!isConnected())
        connect(!host_.debuggerSettings().dontShow);
}

bool PlayerDebugger::connectToHost(const std::string& host, int32_t port)
{
    agent_.connectionStarted();
    connected_ = agent_.remote().connectTo(host, port);
    return connected_;
}

bool PlayerDebugger::connect(bool force)
{
    if (isConnected() || (connectAttempted_ && !force))
        return false;
    connectAttempted_ = true;
    connected_ = agent_.remote().isConnected();
    if (!connected_ && main_) {
        if (!hasPassword_)
            return false;
        const DebuggerSettings settings = host_.debuggerSettings();
        if (settings.listenForConnection) {
            connectRequested_ = false;
            const int32_t descriptor = host_.waitForDebugger("127.0.0.1", settings.listenPort);
            if (descriptor >= 0) {
                agent_.connectionStarted();
                connected_ = agent_.remote().adopt(descriptor);
            }
        } else if (connectRequested_) {
            connectRequested_ = false;
            if (settings.localhost) {
                connectToHost("localhost", settings.connectPort);
            } else if (!settings.machine.empty()) {
                for (int attempt = 0; attempt < kConnectAttempts && !connected_; ++attempt) {
                    if (attempt > 0)
                        host_.sleepMs(kRetryPauseMs);
                    connectToHost(settings.machine, settings.connectPort);
                }
            }
        }
        if (!connected_ && (force || !settings.dontShow)) {
            if (promptsOpen.fetch_add(1) == 0) {
                for (;;) {
                    const std::string address = host_.promptDebuggerAddress();
                    if (address.empty() || connectToHost(address, settings.connectPort))
                        break;
                }
            }
            promptsOpen.fetch_sub(1);
        }
    }
    if (!connected_) {
        awaitingTagAck_ = false;
        host_.resume();
        if (main_)
            agent_.remote().close();
        return false;
    }
    sendInitialState();
    // A worker's session takes on what the client already set.
    if (!main_ && agent_.concurrent())
        agent_.replayOptions(*this);
    // A worker's session is heard in concurrent mode only: without it no client could resume it.
    if (!host_.isHalted() && (main_ || agent_.concurrent()))
        host_.requestHalt();
    return true;
}

void PlayerDebugger::sendInitialState()
{
    focusId_ = 0;
    propertyTexts_ = {};
    if (hasPassword_)
        proof_.renew();
    int32_t start = beginMessage(out_, OutMessage::Version);
    out_.writeU32(host_.contentVersion());
    out_.writeU8(kObjectIdBytes);
    finishMessage(out_, start);
    if (agent_.concurrent()) {
        start = beginMessage(out_, OutMessage::SessionCreated);
        out_.writeU32(sessionId_);
        finishMessage(out_, start);
    }
    start = beginMessage(out_, OutMessage::Parameter);
    out_.writeString("movie");
    out_.writeString(host_.rootMovieUrl().c_str());
    finishMessage(out_, start);
    // The password stays here: the client proves it knows it by answering this nonce.
    if (hasPassword_) {
        start = beginMessage(out_, OutMessage::Parameter);
        out_.writeString("nonce");
        out_.writeString(proof_.nonceText().c_str());
        finishMessage(out_, start);
    }
    flush();
    sendObjectTree();
    target_.writeScripts(out_, wideLines_);
    writeEmptyMessage(out_, OutMessage::BreakpointsWanted);
    flush();
    checkDebugInformationStep(false);
}

void PlayerDebugger::checkDebugInformationStep(bool fresh)
{
    if (fresh)
        outOfStepSent_ = false;
    if (!isConnected() || outOfStepSent_ || target_.debugInformationInStep())
        return;
    writeEmptyMessage(out_, OutMessage::OutOfStep);
    flush();
    outOfStepSent_ = true;
}

void PlayerDebugger::sendObjectTree()
{
    std::vector<DebuggerPlacedObject> told;
    target_.takeReportedObjects(told);
    for (const DebuggerPlacedObject& object : told) {
        objectCreated(object.id);
        for (const DebuggerPlacedObject::Member& member : object.members)
            sendVariable(object.id, member.name, member.value, member.flags);
    }
    std::vector<DebuggerPlacedObject> objects;
    if (!target_.placedObjects(objects))
        return;
    for (const DebuggerPlacedObject& object : objects)
        objectPlaced(object);
    std::vector<DebuggerPlacedObject> globals;
    target_.globalObjects(globals);
    for (const DebuggerPlacedObject& global : globals)
        for (const DebuggerPlacedObject::Member& member : global.members)
            sendVariable(global.id, member.name, member.value, member.flags);
    // The global object goes by a name of its own, with an id of 4 bytes.
    const int32_t start = beginMessage(out_, OutMessage::ObjectPlaced);
    out_.writeU32(0xFFFFFFFE);
    out_.writeString("_global");
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::flush()
{
    send(out_);
    out_.reset();
}

void PlayerDebugger::reply(OutMessage type, const std::function<void(DataRecorder&)>& write)
{
    flush();
    DataRecorder message;
    const int32_t start = beginMessage(message, type);
    write(message);
    finishMessage(message, start);
    send(message);
}

void PlayerDebugger::send(const DataRecorder& bytes)
{
    if (isConnected() && (main_ || agent_.concurrent()) && bytes.length() > 0) {
        agent_.send(sessionId_, bytes);
        sentSinceTagAck_ = true;
    }
}

bool PlayerDebugger::poll()
{
    drainEvents();
    sendMenuState();
    sendProperties();
    return isConnected() && awaitingTagAck_;
}

void PlayerDebugger::noteTagProcessed()
{
    if (!isConnected() || awaitingTagAck_ || !sentSinceTagAck_)
        return;
    writeEmptyMessage(out_, OutMessage::TagProcessed);
    flush();
    awaitingTagAck_ = true;
    sentSinceTagAck_ = false;
}

bool PlayerDebugger::drainEvents()
{
    bool any = false;
    DebuggerEvent event;
    while (events_.pop(event)) {
        any = true;
        handle(event);
    }
    return any;
}

void PlayerDebugger::handle(DebuggerEvent& event)
{
    switch (event.kind) {
    case DebuggerEvent::kMessage: {
        MessageReader reader(event.payload.data(), uint32_t(event.payload.size()));
        dispatch(event.type, reader);
        break;
    }
    case DebuggerEvent::kClosed:
        disconnect(false);
        break;
    case DebuggerEvent::kConnectResult:
        break;
    }
}

void PlayerDebugger::serviceWhileHalted()
{
    while (host_.isHalted() && isConnected()) {
        events_.waitFor(kHaltWaitMs);
        drainEvents();
    }
    // The client's last requests, or the news that it left.
    drainEvents();
    if (connected_ && !isConnected())
        disconnect(false);
    inBreak_ = false;
}

void PlayerDebugger::menuMasks(const DebuggerViewState& view, uint32_t& enabled, uint32_t& checked)
{
    enabled = 0;
    checked = 0;
    if (!view.running)
        return;
    enabled = view.zoomed ? 0x107F : 0x107D;
    if (view.frameCount >= 2)
        enabled += 0x180;
    enabled += (view.rootFlags & 0x10) << 6;
    enabled ^= 0x400;
    if (view.currentFrame >= 1)
        enabled += 0xA00;
    checked = (view.zoomed || view.showAll ? 0 : 8) | (view.showAll ? 4 : 0) |
              (view.quality <= 0 ? 0x10 : view.quality == 1 ? 0x20 : 0x40) | (view.rootFlags & 2) << 6 |
              (view.rootFlags & 1) << 8;
}

void PlayerDebugger::sendMenuState()
{
    if (!isConnected())
        return;
    uint32_t enabled = 0;
    uint32_t checked = 0;
    menuMasks(host_.viewState(), enabled, checked);
    if (enabled == menuEnabled_ && checked == menuChecked_)
        return;
    menuEnabled_ = enabled;
    menuChecked_ = checked;
    const int32_t start = beginMessage(out_, OutMessage::MenuState);
    out_.writeU32(enabled);
    out_.writeU32(checked);
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::sendProperties()
{
    std::array<std::optional<std::string>, 22> texts;
    if (!isConnected() || focusId_ == 0 || !target_.focusProperties(texts))
        return;
    bool told = false;
    for (size_t index = 0; index < texts.size(); ++index) {
        if (!texts[index] || texts[index] == propertyTexts_[index])
            continue;
        propertyTexts_[index] = texts[index];
        const int32_t start = beginMessage(out_, OutMessage::PropertyValue);
        out_.writeU64(focusId_);
        out_.writeU16(uint16_t(index));
        out_.writeString(texts[index]->c_str());
        finishMessage(out_, start);
        told = true;
    }
    if (told)
        flush();
}

void PlayerDebugger::sendMovieRecord(uint32_t index)
{
    DebuggerMovieRecord movie;
    if (!isConnected() || !swfLoadMessages_ || !target_.movieRecord(index, movie))
        return;
    const int32_t start = beginMessage(out_, OutMessage::MovieRecords);
    out_.writeU16(1);
    writeMovieRecord(out_, index, movie);
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::sendScriptsRemoved(const std::vector<uint32_t>& fileIndices, const std::vector<uint32_t>& breakpoints)
{
    if (!isConnected())
        return;
    for (uint32_t fileIndex : fileIndices) {
        const int32_t start = beginMessage(out_, OutMessage::ScriptRemoved);
        out_.writeU32(fileIndex);
        finishMessage(out_, start);
    }
    if (!breakpoints.empty())
        writeBreakpointsRemoved(out_, breakpoints.data(), uint32_t(breakpoints.size()));
    flush();
}

void PlayerDebugger::sendContinued()
{
    if (!isConnected())
        return;
    writeEmptyMessage(out_, OutMessage::Continued);
    flush();
}

void PlayerDebugger::sendBreak(const DebuggerFrameRecord& where, uint64_t thisId, const std::string& stackText,
                               const std::vector<DebuggerFrameRecord>& frames)
{
    if (!isConnected())
        return;
    // A halt nobody gave a reason for is a breakpoint's.
    if (breakReason_ == 0)
        breakReason_ = 1;
    int32_t start = beginMessage(out_, OutMessage::Break);
    writeLocation(out_, where.fileIndex, where.line, wideLines_);
    out_.writeU64(thisId);
    out_.writeString(stackText.c_str());
    finishMessage(out_, start);
    start = beginMessage(out_, OutMessage::Stack);
    writeLocation(out_, where.fileIndex, where.line, wideLines_);
    out_.writeU32(uint32_t(frames.size()));
    for (const DebuggerFrameRecord& frame : frames) {
        writeLocation(out_, frame.fileIndex, frame.line, wideLines_);
        out_.writeU64(frame.thisId);
        out_.writeString(frame.name.c_str());
    }
    finishMessage(out_, start);
    // 16 and 27 always travel in one write.
    flush();
    inBreak_ = true;
}

void PlayerDebugger::endSession()
{
    if (isConnected()) {
        if (main_) {
            writeEmptyMessage(out_, OutMessage::Exit);
        } else {
            const int32_t start = beginMessage(out_, OutMessage::SessionEnded);
            out_.writeU32(sessionId_);
            finishMessage(out_, start);
        }
    }
    if (!main_ && agent_.activeSession() == this) {
        agent_.selectSession(agent_.mainSessionId());
        if (isConnected()) {
            const int32_t start = beginMessage(out_, OutMessage::ActiveSession);
            out_.writeU32(agent_.mainSessionId());
            out_.writeU8(1);
            finishMessage(out_, start);
        }
    }
    flush();
    if (main_)
        agent_.remote().close();
    awaitingTagAck_ = false;
    connected_ = false;
}

void PlayerDebugger::disconnect(bool terminate)
{
    if (main_)
        agent_.remote().close();
    connected_ = false;
    awaitingTagAck_ = false;
    host_.resume();
    if (terminate)
        host_.terminate();
}

uint32_t PlayerDebugger::readLocation(MessageReader& reader, uint32_t& fileIndex, uint32_t& line)
{
    if (wideLines_) {
        fileIndex = reader.readU32();
        line = reader.readU32();
        return 0;
    }
    const uint32_t packed = reader.readU32();
    fileIndex = packed & 0xFFFF;
    line = packed >> 16;
    return packed;
}

void PlayerDebugger::step(int32_t mode)
{
    if (!inBreak_)
        return;
    target_.step(DebuggerTarget::StepMode(mode));
    breakReason_ = 0;
    haltRequested_ = mode != DebuggerTarget::kContinue && mode != DebuggerTarget::kStepContinue;
    host_.resume();
}

void PlayerDebugger::dispatch(uint32_t type, MessageReader& reader)
{
    if (type <= uint32_t(InMessage::PreviousFrame)) {
        const char* text = InMessage(type) == InMessage::SetQuality ? reader.readString() : nullptr;
        host_.viewCommand(type, text ? text : "");
        return;
    }
    switch (InMessage(type)) {
    case InMessage::Exit: {
        const bool terminate = reader.readU8() != 0;
        // Ending the application is for a client that proved the password; leaving is for any.
        disconnect(terminate && agent_.authenticated());
        break;
    }
    case InMessage::Continue:
        target_.step(DebuggerTarget::kContinue);
        breakReason_ = 0;
        host_.resume();
        break;
    case InMessage::Stop:
        breakReason_ = 4;
        haltRequested_ = true;
        host_.requestHalt();
        break;
    case InMessage::SetBreakpoint:
    case InMessage::ClearBreakpoint: {
        reader.readU32();
        uint32_t fileIndex = 0;
        uint32_t line = 0;
        readLocation(reader, fileIndex, line);
        if (InMessage(type) == InMessage::ClearBreakpoint) {
            target_.clearBreakpoint(fileIndex, line);
            break;
        }
        const bool accepted = target_.setBreakpoint(fileIndex, line);
        if (accepted || notifyOnFailure_) {
            const int32_t start = beginMessage(out_, OutMessage::BreakpointsSet);
            out_.writeU32(accepted ? 1 : 0);
            if (accepted)
                writeLocation(out_, fileIndex, line, wideLines_);
            finishMessage(out_, start);
            flush();
        }
        break;
    }
    case InMessage::ClearAllBreakpoints:
        target_.clearAllBreakpoints();
        break;
    case InMessage::StepOver:
        step(DebuggerTarget::kStepOver);
        break;
    case InMessage::StepInto:
        step(DebuggerTarget::kStepInto);
        break;
    case InMessage::StepOut:
        step(DebuggerTarget::kStepOut);
        break;
    case InMessage::StepContinue:
        step(DebuggerTarget::kStepContinue);
        break;
    case InMessage::TagProcessed:
        awaitingTagAck_ = false;
        break;
    case InMessage::SetSquelch: {
        squelch_ = reader.readU32() != 0;
        const int32_t start = beginMessage(out_, OutMessage::Squelch);
        out_.writeU32(squelch_ ? 1 : 0);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetVariable:
    case InMessage::GetVariableWithGetters: {
        const uint64_t id = reader.readU64();
        const char* name = reader.readString();
        uint32_t flags = readGetVariableFlags(reader, InMessage(type));
        // Getters are script code: only a client that proved the password runs them.
        if (!agent_.authenticated())
            flags &= ~1u;
        reply(OutMessage::VariableList, [&](DataRecorder& payload) {
            evaluating_ = true;
            target_.writeVariable(payload, id, name, flags);
            evaluating_ = false;
        });
        break;
    }
    case InMessage::SetFocus:
        focus(reader.readU64());
        break;
    case InMessage::SetProperty: {
        reader.readU64();
        const uint16_t index = reader.readU16();
        const char* typeName = reader.readString();
        const char* text = reader.readString();
        // A write is for a client that proved the password.
        if (agent_.authenticated())
            assignProperty(index, typeName, text);
        break;
    }
    case InMessage::SetVariable: {
        const uint64_t id = reader.readU64();
        const char* name = reader.readString();
        const char* typeName = reader.readString();
        const char* text = reader.readString();
        // A write is for a client that proved the password.
        if (agent_.authenticated())
            assignVariable(id, name, typeName, text);
        break;
    }
    case InMessage::CallFunction: {
        const bool construct = reader.readU32() != 0;
        const int32_t frame = int32_t(reader.readU32());
        auto text = [&reader] {
            const char* value = reader.readString();
            return std::string(value ? value : "");
        };
        DebuggerArgument self;
        self.type = text();
        self.text = text();
        const std::string name = text();
        std::vector<DebuggerArgument> arguments;
        // A count the payload cannot hold ends at its end.
        for (uint32_t i = 0, count = reader.readU32(); i < count && reader.remaining() > 0; ++i) {
            DebuggerArgument argument;
            argument.type = text();
            argument.text = text();
            arguments.push_back(std::move(argument));
        }
        // A call runs script: proven clients only.
        if (!agent_.authenticated())
            break;
        reply(OutMessage::CallResult, [&](DataRecorder& payload) {
            evaluating_ = true;
            target_.callFunction(payload, construct, frame, self, name.c_str(), arguments);
            evaluating_ = false;
        });
        break;
    }
    case InMessage::BinaryOperation: {
        const uint32_t word = reader.readU32();
        const uint8_t op = reader.readU8();
        const char* texts[4];
        for (const char*& text : texts) {
            text = reader.readString();
            text = text ? text : "";
        }
        // Operators run script (a proxy's has, say): proven clients only.
        if (!agent_.authenticated())
            break;
        reply(OutMessage::OperationResult, [&](DataRecorder& payload) {
            payload.writeU32(word);
            evaluating_ = true;
            target_.evaluateOperator(payload, op, texts[0], texts[1], texts[2], texts[3]);
            evaluating_ = false;
        });
        break;
    }
    case InMessage::GetBreakReason: {
        // A script-VM movie keeps no byte-code offsets here: those fields are unknown.
        const int32_t movie = inBreak_ ? target_.breakMovieIndex() : -1;
        const int32_t start = beginMessage(out_, OutMessage::BreakReason);
        out_.writeU16(uint16_t(breakReason_));
        out_.writeU16(movie >= 0 ? uint16_t(movie) : 0xFFFF);
        out_.writeU32(0xFFFFFFFF);
        out_.writeU32(0xFFFFFFFF);
        out_.writeU32(0xFFFFFFFF);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetMovieBytes:
    case InMessage::GetDebugInfoBytes: {
        const bool debugInfo = InMessage(type) == InMessage::GetDebugInfoBytes;
        std::vector<uint8_t> bytes;
        target_.movieFile(reader.readU16(), debugInfo, bytes);
        const int32_t start = beginMessage(out_, debugInfo ? OutMessage::DebugInfoBytes : OutMessage::MovieBytes);
        out_.writeBytes(bytes.data(), bytes.size());
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetConstantPool: {
        // Script-VM movies keep no constant pool of actions.
        const int32_t start = beginMessage(out_, OutMessage::ConstantPool);
        out_.writeU16(reader.readU16());
        out_.writeU32(0);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetMovieRecords: {
        const uint16_t index = reader.readU16();
        const int32_t start = beginMessage(out_, OutMessage::MovieRecords);
        const uint32_t count = index == 0xFFFF ? std::min<uint32_t>(target_.movieCount(), 0xFFFF) : 1;
        out_.writeU16(uint16_t(count));
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = index == 0xFFFF ? i : index;
            DebuggerMovieRecord movie;
            if (!target_.movieRecord(at, movie))
                movie = DebuggerMovieRecord();
            writeMovieRecord(out_, at, movie);
        }
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetFunctionNames: {
        const uint32_t fileIndex = reader.readU32();
        const int32_t line = int32_t(reader.readU32());
        reply(OutMessage::FunctionNames, [&](DataRecorder& payload) { target_.writeFunctionNames(payload, fileIndex, line); });
        break;
    }
    case InMessage::GetActions:
    case InMessage::SetActions: {
        // Actions are neither reported nor changed.
        const int32_t start = beginMessage(out_, OutMessage::Actions);
        out_.writeU16(reader.readU16());
        out_.writeU16(0);
        out_.writeU32(0);
        out_.writeU32(0);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::AddWatch:
    case InMessage::RemoveWatch:
    case InMessage::AddWatchWide:
    case InMessage::RemoveWatchWide: {
        const bool wide = InMessage(type) == InMessage::AddWatchWide || InMessage(type) == InMessage::RemoveWatchWide;
        const bool add = InMessage(type) == InMessage::AddWatch || InMessage(type) == InMessage::AddWatchWide;
        const uint64_t id = wide ? reader.readU64() : reader.readU16();
        const char* name = reader.readString();
        const uint16_t flags = add ? reader.readU16() : 0;
        const uint16_t tag = add ? reader.readU16() : 0;
        uint16_t previousFlags = 0;
        uint16_t previousTag = 0;
        const bool applied = target_.setWatch(id, name, flags, tag, previousFlags, previousTag);
        const int32_t start = beginMessage(out_, wide ? OutMessage::WatchResultWide : OutMessage::WatchResult);
        out_.writeU16(applied ? 1 : 0);
        out_.writeU16(previousFlags);
        out_.writeU16(previousTag);
        out_.writeU16(flags);
        out_.writeU16(tag);
        if (wide)
            out_.writeU64(id);
        else
            out_.writeU16(uint16_t(id));
        out_.writeString(name ? name : "");
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::GetFrame: {
        const int32_t depth = int32_t(reader.readU32());
        reply(OutMessage::Frame, [&](DataRecorder& payload) { target_.writeFrame(payload, depth); });
        break;
    }
    case InMessage::GetOption:
        sendOption(lowered(reader.readString()));
        break;
    case InMessage::SetOption: {
        const std::string name = lowered(reader.readString());
        const char* text = reader.readString();
        const std::string value = text ? text : "";
        agent_.storeOption(name, value);
        setOption(name, value);
        sendOption(name);
        break;
    }
    case InMessage::PassAllExceptions: {
        const bool on = reader.readU8() != 0;
        if (!target_.setPassAllExceptions(on))
            break;
        const int32_t start = beginMessage(out_, OutMessage::ExceptionPassing);
        out_.writeU8(on ? 1 : 0);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::ProvePassword: {
        const uint32_t length = reader.remaining();
        const bool proven = hasPassword_ && proof_.verify(password_, reader.readBytes(length), length);
        agent_.setAuthenticated(proven);
        const int32_t start = beginMessage(out_, OutMessage::Parameter);
        out_.writeString("authenticated");
        out_.writeString(flagText(proven));
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::ListSessions: {
        const int32_t start = beginMessage(out_, OutMessage::SessionList);
        for (uint32_t id : agent_.sessionIds())
            out_.writeU32(id);
        finishMessage(out_, start);
        flush();
        break;
    }
    case InMessage::SelectSession: {
        const uint32_t id = reader.readU32();
        const int32_t start = beginMessage(out_, OutMessage::ActiveSession);
        out_.writeU32(id);
        out_.writeU8(agent_.activeSession() == this ? 1 : 0);
        finishMessage(out_, start);
        flush();
        break;
    }
    default:
        break;
    }
}

void PlayerDebugger::focus(uint64_t id)
{
    focusId_ = target_.setFocus(id) ? id : 0;
    propertyTexts_ = {};
    sendProperties();
}

void PlayerDebugger::assignProperty(uint16_t index, const char* typeName, const char* text)
{
    if (focusId_ == 0 || index >= propertyTexts_.size())
        return;
    evaluating_ = invokeSetters_;
    target_.setProperty(index, typeName ? typeName : "", text ? text : "");
    evaluating_ = false;
    sendProperties();
}

void PlayerDebugger::assignVariable(uint64_t id, const char* name, const char* typeName, const char* text)
{
    if (!name)
        return;
    evaluating_ = invokeSetters_;
    DebuggerValue stored;
    const bool applied = target_.setVariable(id, name, typeName ? typeName : "", text ? text : "", stored);
    evaluating_ = false;
    // A refused write changed nothing, so nothing is reported.
    if (applied)
        sendVariable(id, name, stored, 0);
}

void PlayerDebugger::handleHostCommand(const char* text)
{
    if (!text)
        return;
    net::XmlTextParser parser;
    parser.init(text, int32_t(host_.contentVersion()), false, false, true);
    net::XmlTextNode element;
    if (parser.next(element) != net::XmlTextParser::kNode || element.kind != net::XmlTextNode::kTag)
        return;
    const std::string tag = lowered(element.text.c_str());
    // Attribute names are the host's, as it writes them; the last of a repeated one counts.
    auto attribute = [&element](const char* name) -> const char* {
        const char* value = nullptr;
        for (const net::XmlTextAttribute& entry : element.attributes)
            if (entry.name == name)
                value = entry.value.c_str();
        return value;
    };
    const char* objectText = attribute("OBJECT");
    const uint64_t object = uint32_t(integerOf(objectText ? objectText : ""));
    // The host's own view commands, by the client's message numbers.
    static const std::pair<const char*, InMessage> kViewCommands[] = {
        {"zoomin", InMessage::ZoomIn}, {"zoom100", InMessage::Zoom100}, {"zoomout", InMessage::ZoomOut},
        {"home", InMessage::ShowAll},  {"forward", InMessage::NextFrame}, {"back", InMessage::PreviousFrame},
        {"rewind", InMessage::Rewind},
    };
    for (const auto& [name, message] : kViewCommands)
        if (tag == name) {
            host_.viewCommand(uint32_t(message), "");
            return;
        }
    if (tag == "exit") {
        disconnect(false);
    } else if (tag == "toggle") {
        const std::string id = lowered(attribute("ID"));
        if (id == "play")
            host_.viewCommand(uint32_t(InMessage::PlayOrStop), "");
        else if (id == "loop")
            host_.viewCommand(uint32_t(InMessage::ToggleLoop), "");
        else if (id == "highquality")
            host_.toggleHighQuality();
    } else if (tag == "setquality") {
        const char* value = attribute("VALUE");
        host_.viewCommand(uint32_t(InMessage::SetQuality), value ? value : "");
    } else if (tag == "setproperty") {
        const char* indexText = attribute("ID");
        const int32_t index = integerOf(indexText ? indexText : "");
        const char* value = attribute("VALUE");
        const char* typeName = attribute("TYPE");
        if (value && typeName && index >= 0 && index <= 0xFFFF)
            assignProperty(uint16_t(index), typeName, value);
    } else if (tag == "setvariable") {
        const char* name = attribute("NAME");
        const char* value = attribute("VALUE");
        const char* typeName = attribute("TYPE");
        if (name && value && typeName)
            assignVariable(object, name, typeName, value);
    } else if (tag == "setfocus") {
        focus(object);
    }
}

void PlayerDebugger::setOption(const std::string& name, const std::string& value)
{
    const bool on = parseFlag(value.c_str());
    if (name == "break_on_fault")
        breakOnFault_ = on;
    else if (name == "notify_on_failure")
        notifyOnFailure_ = on;
    else if (name == "wide_line_debugger")
        wideLines_ = on;
    else if (name == "concurrent_debugger")
        agent_.setConcurrent(on);
    else if (name == "enumerate_override")
        enumerateOverride_ = on;
    else if (name == "swf_load_messages")
        swfLoadMessages_ = on;
    else if (name == "invoke_setters")
        invokeSetters_ = on;
    else if (name == "console_errors")
        consoleErrors_ = on;
    else if (name == "script_timeout")
        host_.setScriptTimeLimit(integerOf(value));
    else if (name == "disable_script_stuck_dialog")
        host_.setScriptStuckDialogDisabled(on);
    else if (name == "verbose")
        target_.setVerbose(on);
    else if (name == "astrace")
        target_.setConsoleTraceLevel(integerOf(value));
    else if (name == "getter_timeout" || name == "setter_timeout")
        target_.setEvaluationTimeLimit(name == "setter_timeout", integerOf(value));
}

std::string PlayerDebugger::option(const std::string& name) const
{
    if (name == "break_on_fault")
        return flagText(breakOnFault_);
    if (name == "notify_on_failure")
        return flagText(notifyOnFailure_);
    if (name == "enumerate_override")
        return flagText(enumerateOverride_);
    if (name == "swf_load_messages")
        return flagText(swfLoadMessages_);
    if (name == "invoke_setters")
        return flagText(invokeSetters_);
    if (name == "console_errors")
        return flagText(consoleErrors_);
    if (name == "script_timeout")
        return std::to_string(host_.scriptTimeLimit());
    if (name == "disable_script_stuck")
        return flagText(host_.scriptStuckDisabled());
    if (name == "disable_script_stuck_dialog")
        return flagText(host_.scriptStuckDialogDisabled());
    if (bool on = false; name == "verbose" && target_.verbose(&on))
        return flagText(on);
    if (name == "getter_timeout" || name == "setter_timeout")
        return std::to_string(target_.evaluationTimeLimit(name == "setter_timeout"));
    if (name == "can_terminate")
        return flagText(host_.canTerminate());
    if (name == "wide_line_debugger")
        return flagText(wideLines_);
    if (name == "concurrent_debugger")
        return flagText(agent_.concurrent());
    if (int32_t level = 0; name == "trace" && target_.consoleTraceLevel(&level))
        return std::to_string(level);
    if (name == "can_call_functions" || name == "can_set_watchpoints" || name == "can_break_on_all_exceptions" ||
        name == "wide_line_player" || name == "concurrent_player")
        return "true";
    return "undefined";
}

void PlayerDebugger::sendVariable(uint64_t parentId, const std::string& name, const DebuggerValue& value, uint32_t flags)
{
    if (!isConnected() || (squelch_ && name != "$version") || ((flags & 1) && !enumerateOverride_))
        return;
    const bool binary = value.kind != DebuggerValue::kString && value.kind != DebuggerValue::kOther;
    const int32_t start = beginMessage(out_, binary ? OutMessage::VariableBinary : OutMessage::VariableText);
    out_.writeU64(parentId);
    out_.writeString(name.c_str());
    out_.writeU16(uint16_t(value.kind == DebuggerValue::kOther ? DebuggerValue::kUndefined : value.kind));
    out_.writeU32(flags);
    switch (value.kind) {
    case DebuggerValue::kBoolean:
        out_.writeU8(value.boolean ? 1 : 0);
        break;
    case DebuggerValue::kNumber:
        out_.writeF64(value.number);
        break;
    case DebuggerValue::kObject:
    case DebuggerValue::kMovieClip:
        out_.writeU64(value.id);
        break;
    case DebuggerValue::kString:
    case DebuggerValue::kOther:
        out_.writeString(value.text.c_str());
        break;
    case DebuggerValue::kNull:
    case DebuggerValue::kUndefined:
        break;
    }
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::variableDeleted(uint64_t parentId, const std::string& name)
{
    if (!isConnected() || squelch_)
        return;
    const int32_t start = beginMessage(out_, OutMessage::VariableDeleted);
    out_.writeU64(parentId);
    out_.writeString(name.c_str());
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::objectPlaced(const DebuggerPlacedObject& object)
{
    if (!isConnected())
        return;
    const int32_t start = beginMessage(out_, OutMessage::ObjectPlaced);
    out_.writeU64(object.id);
    out_.writeString(object.path.c_str());
    finishMessage(out_, start);
    flush();
    for (const DebuggerPlacedObject::Member& member : object.members)
        sendVariable(object.id, member.name, member.value, member.flags);
}

void PlayerDebugger::objectCreated(uint64_t id)
{
    if (!isConnected() || squelch_)
        return;
    const int32_t start = beginMessage(out_, OutMessage::ObjectCreated);
    out_.writeU64(id);
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::objectRemoved(uint64_t id)
{
    if (!isConnected() || squelch_)
        return;
    const int32_t start = beginMessage(out_, OutMessage::ObjectRemoved);
    out_.writeU64(id);
    finishMessage(out_, start);
    flush();
}

void PlayerDebugger::sendTrace(const std::string& text)
{
    if (!isConnected())
        return;
    const int32_t start = beginMessage(out_, OutMessage::Trace);
    out_.writeString(text.c_str());
    finishMessage(out_, start);
    flush();
}

DebuggerValue PlayerDebugger::parseValue(const char* text, const char* typeName)
{
    const std::string type = lowered(typeName);
    const std::string value = text ? text : "";
    DebuggerValue parsed;
    if (type == "string") {
        parsed.kind = DebuggerValue::kString;
        parsed.text = value;
    } else if (type == "number") {
        parsed.kind = DebuggerValue::kNumber;
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value == "Infinity" || value == "-Infinity")
            parsed.number = value[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        else
            parsed.number = !value.empty() && end && *end == 0 ? number : std::nan("");
    } else if (type == "boolean") {
        parsed.kind = DebuggerValue::kBoolean;
        parsed.boolean = value == "true";
    } else if (type == "null") {
        parsed.kind = DebuggerValue::kNull;
    }
    return parsed;
}

void PlayerDebugger::reportError(ErrorKind kind, const std::string& text, const std::string& base,
                                 const std::vector<uint8_t>& value)
{
    if (!isConnected() || (kind == kConsoleError && !consoleErrors_))
        return;
    // A report made while a message is being built goes after it.
    DataRecorder report;
    int32_t start = 0;
    switch (kind) {
    case kTargetNotFound: {
        start = beginMessage(report, OutMessage::TargetNotFound);
        const std::string message = "Target not found: Target=\"" + text + "\" Base=\"" + (base.empty() ? "?" : base) + "\"";
        report.writeString(message.c_str());
        break;
    }
    case kExecutionLimit:
        start = beginMessage(report, OutMessage::ExecutionLimit);
        break;
    case kWithNestingLimit:
        start = beginMessage(report, OutMessage::WithNestingLimit);
        break;
    case kPrototypeLimit:
        start = beginMessage(report, OutMessage::PrototypeLimit);
        break;
    case kUrlNotOpened:
        start = beginMessage(report, OutMessage::UrlNotOpened);
        report.writeString(text.c_str());
        break;
    case kException:
        start = beginMessage(report, OutMessage::Exception);
        report.writeU32(0);
        report.writeString(text.c_str());
        report.writeU8(value.empty() ? 0 : 1);
        if (!value.empty())
            report.writeBytes(value.data(), uint32_t(value.size()));
        break;
    case kStackUnderflow:
        start = beginMessage(report, OutMessage::StackUnderflow);
        report.writeU32(0);
        break;
    case kDivisionByZero:
        start = beginMessage(report, OutMessage::DivisionByZero);
        report.writeU32(0);
        break;
    case kScriptStuck:
        start = beginMessage(report, OutMessage::ScriptStuck);
        break;
    case kConsoleError: {
        start = beginMessage(report, OutMessage::ConsoleError);
        std::string line = text;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        report.writeString(line.c_str());
        break;
    }
    }
    finishMessage(report, start);
    send(report);
    if (!breakOnFault_ || evaluating_)
        return;
    breakReason_ = 3;
    haltRequested_ = true;
    if (kind != kUrlNotOpened && kind != kStackUnderflow)
        target_.haltForFault();
}

void PlayerDebugger::sendOption(const std::string& name)
{
    const int32_t start = beginMessage(out_, OutMessage::OptionValue);
    out_.writeString(name.c_str());
    out_.writeString(option(name).c_str());
    finishMessage(out_, start);
    flush();
}

} // namespace diag
