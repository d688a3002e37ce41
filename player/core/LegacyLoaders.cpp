#include "player/core/LegacyLoaders.h"

#include "diagnostics/LoadTarget.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "legacy/HeldValue.h"
#include "legacy/CustomRequestHeaders.h"
#include "net/text/TextConversions.h"
#include "net/text/XmlTextParser.h"
#include "player/CStringFunctions.h"
#include "player/MultipartFormData.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/LegacyStage.h"
#include "player/core/URLPolicy.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlVariables.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player {

namespace {

constexpr std::uint16_t kHidden = 3;
// Sends without a window, every clip-loader request and every load.
constexpr uint32_t kNoWindow = URLRequest::clipTarget;
constexpr uint32_t kIntoObject = URLRequest::clipTarget | URLRequest::loadVariables;

// Script may never reach the player's function calls through a load.
bool isFunctionUrl(const std::string& url)
{
    return startsWithNoCase(url, "asfunction:");
}

// The header names of a block made by buildCustomRequestHeaders: the lines after the content type.
std::vector<std::string> headerNamesOf(const std::string& block)
{
    std::vector<std::string> names;
    for (size_t line = block.find("\r\n"); line != std::string::npos;) {
        const size_t start = line + 2;
        const size_t next = block.find("\r\n", start);
        const size_t colon = block.find(':', start);
        if (colon != std::string::npos && (next == std::string::npos || colon < next))
            names.push_back(block.substr(start, colon - start));
        line = next;
    }
    return names;
}

bool claimsMultipart(const std::string& contentType)
{
    for (size_t i = 0; i + 9 <= contentType.size(); ++i)
        if (skipPrefixNoCase(contentType.c_str() + i, "multipart"))
            return true;
    return false;
}

std::unique_ptr<PolicyCheckRequest> policyCheckFor(CorePlayer& player, std::unique_ptr<URLRequest> request,
                                                   PolicyCheckRequest::Completion completion)
{
    std::unique_ptr<PolicyCheckRequest> check = policyCheckOf(player, request->securityContext, request->url.value_or(std::string()));
    check->completion = completion;
    check->request = request.release();
    return check;
}

// Receives decoded variables as members of the object.
class MemberSink final : public UrlVariableSink {
public:
    MemberSink(LegacyRuntime& runtime, ScriptObject* object) : runtime_(runtime), object_(object) {}
    void setVariable(const std::string& name, const std::string& value) override
    {
        LegacyContext& context = runtime_.context();
        object_->setMember(context.internUtf8Name(name), context.makeString(StringRep16::fromUtf8(value)));
    }

private:
    LegacyRuntime& runtime_;
    legacy::HeldScriptObject object_;
};

// What normalising a target needs, answered by the player's first-generation tree.
class RuntimeTargets final : public diag::LoadTargetResolver {
public:
    explicit RuntimeTargets(LegacyRuntime& runtime) : runtime_(runtime) {}

    bool rootLocked(const void* handle) const override
    {
        const auto* clip = static_cast<const display::SObject*>(handle);
        if (!(clip->flags & display::SObject::LockRoot))
            return false;
        return runtime_.stage().movieVersion(clip) >= 8 || (clip->parent && runtime_.stage().movieVersion(clip->parent) >= 8);
    }
    const void* resolve(const std::string& target, const void* clip) override
    {
        return runtime_.findTargetByPath(const_cast<display::SObject*>(static_cast<const display::SObject*>(clip)), target.c_str(), 0,
                                         nullptr);
    }
    int levelNumberOfPath(const std::string& path) const override { return runtime_.parseLevelNumber(path.c_str(), false); }
    std::string slashPath(const void* clip) const override
    {
        return runtime_.getTargetPath(const_cast<display::SObject*>(static_cast<const display::SObject*>(clip)), '/', 0);
    }
    int depth(const void* clip) const override { return static_cast<const display::SObject*>(clip)->depth; }

private:
    LegacyRuntime& runtime_;
};

// A clip-loader target as the request names it: the text and, for a level, its number.
struct LoaderTarget {
    std::string text;
    int32_t level = -1;
};

// The target of loadClip and unloadClip: a clip (its slash path), a target text (normalised) or a
// level number. Levels need a caller that may replace the first movie. None when refused.
std::optional<LoaderTarget> loaderTarget(LegacyRuntime& runtime, CorePlayer& player, ScriptAtom value, uint32_t& flags)
{
    LoaderTarget target;
    const int kind = value.kind();
    if (kind == ScriptAtom::kDisplayObject) {
        display::SObject* clip = LegacyRuntime::toDisplayObject(value);
        if (!clip)
            return std::nullopt;
        if (runtime.parseLevelNumber(runtime.getTargetPath(clip, '.', 0).c_str(), false) >= 0 && !runtime.callerMayAccessRoot())
            return std::nullopt;
        target.text = runtime.getTargetPath(clip, '/', 0);
    } else if (kind == ScriptAtom::kString || kind == ScriptAtom::kName) {
        std::optional<std::string> normalised =
            player.normalizeLoadTarget(runtime.toText(value), runtime.rootClipOfContext(true, nullptr), &flags);
        if (!normalised)
            return std::nullopt;
        target.text = std::move(*normalised);
    } else if (kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber) {
        target.text = "_level" + std::to_string(runtime.toInteger(value));
    } else {
        return std::nullopt;
    }
    target.level = levelOfTargetName(target.text);
    if (target.level >= 0 && !runtime.callerMayAccessRoot())
        return std::nullopt;
    return target;
}

// The clip a progress query names, or null.
display::SObject* progressTarget(LegacyRuntime& runtime, CorePlayer& player, ScriptAtom value)
{
    const int kind = value.kind();
    display::SObject* caller = runtime.rootClipOfContext(true, nullptr);
    if (kind == ScriptAtom::kDisplayObject)
        return LegacyRuntime::toDisplayObject(value);
    std::string path;
    if (kind == ScriptAtom::kString || kind == ScriptAtom::kName) {
        uint32_t flags = kNoWindow;
        std::optional<std::string> normalised = player.normalizeLoadTarget(runtime.toText(value), caller, &flags);
        if (!normalised)
            return nullptr;
        path = std::move(*normalised);
    } else if (kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber) {
        path = "_level" + std::to_string(runtime.toInteger(value));
    } else {
        return nullptr;
    }
    return runtime.findTargetByPath(caller, path.c_str(), 0, nullptr);
}

bool isSwf(const display::ScriptPlayer& movie)
{
    switch (movie.contentKind()) {
    case display::ScriptPlayer::Jpeg:
    case display::ScriptPlayer::Png:
    case display::ScriptPlayer::Gif:
    case display::ScriptPlayer::JpegXr:
    case display::ScriptPlayer::QtfTexture:
        return false;
    default:
        return true;
    }
}

// The figures of getBytesLoaded and getBytesTotal for a clip; false when it has no timeline.
bool clipProgress(display::SObject& clip, int32_t& loaded, int32_t& total)
{
    display::ScriptThread* timeline = clip.timeline;
    display::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    if (!movie)
        return false;
    if (!isSwf(*movie)) {
        loaded = movie->bytesReceived();
        total = movie->bytesTotal();
    } else {
        loaded = timeline->bytesLoaded();
        if (movie->displayObject() == &clip)
            total = movie->declaredLength();
        else
            total = clip.character ? clip.character->spriteTagStreamLength : -1;
    }
    loaded = loaded < 0 ? 0 : loaded;
    total = total < 0 ? 0 : total;
    return true;
}

void xmlParse(LegacyNativeCall& call)
{
    if (call.argumentCount != 3)
        return;
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* nodes = LegacyContext::asObject(call.arguments[1]);
    if (!nodes)
        return;
    const bool ignoreWhite = runtime.toBooleanValue(call.arguments[2]);
    DomainScope scope(runtime, call.thisObject);
    const int32_t version = runtime.effectiveContentVersion();
    const std::string text = runtime.toText(call.arguments[0]);
    net::XmlTextParser parser;
    parser.init(text, version, runtime.stage().usesCodePage(), true, ignoreWhite);
    LegacyContext& context = runtime.context();
    net::XmlTextNode node;
    int status = net::XmlTextParser::kNode;
    for (int32_t index = 0; (status = parser.next(node)) == net::XmlTextParser::kNode; ++index) {
        ScriptObject* record = runtime.newPlainObject();
        record->setMemberByName("type", runtime.number(node.kind));
        record->setMemberByName("value", runtime.string(node.text.c_str()));
        record->setMemberByName("empty", ScriptAtom::makeBool(node.empty));
        ScriptObject* attributes = runtime.newPlainObject();
        for (const net::XmlTextAttribute& attribute : node.attributes)
            attributes->setMember(context.makeNameFromChars(attribute.name), runtime.string(attribute.value.c_str()));
        record->setMemberByName("attrs", LegacyRuntime::objectValue(attributes));
        nodes->setMember(nodes->elementName(index), LegacyRuntime::objectValue(record));
    }
    call.result = runtime.number(status == net::XmlTextParser::kEndOfInput ? 0 : status);
}

// The text of the object, in the system code page where the content asks for it.
std::string variablesText(LegacyRuntime& runtime, CorePlayer& player, ScriptObject* self)
{
    std::string text = runtime.toText(LegacyRuntime::objectValue(self));
    if (runtime.effectiveContentVersion() >= 6 && player.useCodePage)
        text = net::convertUtf8ToCodePage(text, 0);
    return text;
}

bool variableLoad(LegacyNativeCall& call, LegacyRuntime& runtime)
{
    const int32_t method = call.word;
    ScriptObject* self = call.thisObject;
    ScriptObject* answerTarget = method == LegacyVariableLoad::kSendAndLoad && call.argumentCount >= 2
                                     ? LegacyContext::asObject(call.arguments[1])
                                     : nullptr;
    if (!self || call.argumentCount < 1 || (method == LegacyVariableLoad::kSendAndLoad && !answerTarget))
        return false;
    CorePlayer* player = playerOf(runtime);
    if (!player)
        return false;
    std::string url = runtime.toText(call.arguments[0]);
    if (isFunctionUrl(url))
        return false;

    auto request = std::make_unique<URLRequest>(player);
    bool multipart = false;
    std::vector<std::string> headerNames;
    if (method == LegacyVariableLoad::kLoad) {
        request->flags = kIntoObject;
        request->legacyTarget = self;
    } else {
        const bool get = call.argumentCount > 2 && equalsNoCase(runtime.toText(call.arguments[2]).c_str(), "GET");
        const std::string variables = variablesText(runtime, *player, self);
        if (get) {
            request->flags = URLRequest::methodGet;
            url += "?" + variables;
        } else {
            request->flags = URLRequest::methodPost;
            request->postData.assign(variables.begin(), variables.end());
            ScriptAtom member;
            std::optional<std::string> contentType;
            if (runtime.getMemberByName(self, "contentType", member) && LegacyContext::isText(member)) {
                contentType = runtime.toText(member);
                multipart = claimsMultipart(*contentType)
                            && !checkMultipartFormData(contentType->c_str(), variables.data(), int32_t(variables.size()));
                request->headers = *contentType;
            }
            if (runtime.getMemberByName(self, "_customHeaders", member) && LegacyContext::asObject(member)) {
                std::optional<std::string> block =
                    legacy::buildCustomRequestHeaders(contentType ? contentType->c_str() : nullptr, member, nullptr, nullptr, nullptr);
                if (block) {
                    request->headers = *block;
                    headerNames = headerNamesOf(*block);
                }
            }
        }
        if (method == LegacyVariableLoad::kSend) {
            const ScriptAtom window = call.argument(1);
            if (call.argumentCount < 2 || isAbsent(window))
                request->flags |= kNoWindow;
            else
                request->target = runtime.toText(window);
        } else {
            request->flags |= kIntoObject;
            request->legacyTarget = answerTarget;
        }
    }
    request->url = std::move(url);
    if (ScriptObject* target = request->legacyTarget) {
        target->setMemberByName("loaded", ScriptAtom::makeBool(false), kHidden);
        target->setMemberByName("_bytesLoaded", runtime.number(0), kHidden);
        target->setMemberByName("_bytesTotal", ScriptAtom::undefined(), kHidden);
    }
    request->securityContext = callerContext(*player, self);
    if (!headerNames.empty() || multipart) {
        std::unique_ptr<PolicyCheckRequest> check = policyCheckFor(*player, std::move(request), &LegacyVariableLoad::policyCheckDone);
        check->checkHeaders = !headerNames.empty();
        check->headerNames = std::move(headerNames);
        PolicyCheckRequest::check(std::move(check));
        return true;
    }
    return player->addUrlRequest(request.release());
}

void variableDecode(LegacyNativeCall& call, LegacyRuntime& runtime)
{
    if (!call.thisObject || call.argumentCount < 1)
        return;
    const std::string text = runtime.toText(call.arguments[0]);
    MemberSink sink(runtime, call.thisObject);
    decodeUrlVariables(sink, text.c_str(), runtime.stage().usesCodePage(), runtime.effectiveContentVersion(), 0);
}

void clipLoaderConstruct(LegacyNativeCall& call, LegacyRuntime& runtime)
{
    ScriptObject* self = call.thisObject;
    if (!call.construct || !self || !self->isPlainObject())
        return;
    self->setKind(LegacyClipLoader::kKind);
    ScriptObject* listeners = runtime.newArray(0);
    listeners->push(LegacyRuntime::objectValue(self));
    self->setMemberByName("_listeners", LegacyRuntime::objectValue(listeners), kHidden);
    CorePlayer* player = playerOf(runtime);
    SecurityContext* context = player ? callerContext(*player, self) : nullptr;
    if ((context ? context->contentVersion() : runtime.effectiveContentVersion()) >= 9)
        self->setMemberByName("checkPolicyFile", ScriptAtom::makeBool(false), kHidden);
}

bool clipLoad(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player)
{
    if (call.argumentCount < 2 || !LegacyContext::isText(call.arguments[0]))
        return false;
    std::string url = runtime.toText(call.arguments[0]);
    if (isFunctionUrl(url))
        return false;
    uint32_t flags = kNoWindow;
    std::optional<LoaderTarget> target = loaderTarget(runtime, player, call.arguments[1], flags);
    if (!target)
        return false;
    auto request = std::make_unique<URLRequest>(&player);
    request->url = std::move(url);
    request->flags = flags;
    request->target = target->text;
    request->loaderListener =
        new ClipLoaderListener(call.thisObject, target->level >= 0 ? std::string() : target->text, target->level);
    request->securityContext = callerContext(player, call.thisObject);
    ScriptAtom checkPolicy;
    if (runtime.getMemberByName(call.thisObject, "checkPolicyFile", checkPolicy) && runtime.toBooleanValue(checkPolicy)) {
        PolicyCheckRequest::check(policyCheckFor(player, std::move(request), &LegacyClipLoader::policyCheckDone));
        return true;
    }
    return player.addUrlRequest(request.release());
}

bool clipUnload(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player)
{
    if (call.argumentCount < 1)
        return false;
    uint32_t flags = kNoWindow;
    std::optional<LoaderTarget> target = loaderTarget(runtime, player, call.arguments[0], flags);
    if (!target)
        return false;
    auto* request = new URLRequest(&player);
    request->url = std::string();
    request->flags = flags;
    request->target = target->text;
    request->securityContext = callerContext(player, call.thisObject);
    return player.addUrlRequest(request);
}

ScriptAtom clipProgressObject(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player)
{
    ScriptObject* progress = runtime.newPlainObject();
    display::SObject* clip = call.argumentCount >= 1 ? progressTarget(runtime, player, call.arguments[0]) : nullptr;
    int32_t loaded = 0;
    int32_t total = 0;
    if (clip && clipProgress(*clip, loaded, total)) {
        progress->setMemberByName("bytesLoaded", runtime.number(loaded));
        progress->setMemberByName("bytesTotal", runtime.number(total));
    }
    return LegacyRuntime::objectValue(progress);
}

} // namespace

std::unique_ptr<PolicyCheckRequest> policyCheckOf(CorePlayer& player, SecurityContext* context, const std::string& url)
{
    auto check = std::make_unique<PolicyCheckRequest>();
    check->player = &player;
    check->context = context;
    check->targetUrl = player.resolveUrl(url, context).url;
    if (context) {
        check->requesterUrl = context->url();
        check->identityUrl = context->identityUrl().url;
        check->kind = context->exactDomainMatching() ? 1 : 2;
    }
    return check;
}

void LegacyUrlResolution::dispatch(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    CorePlayer* player = playerOf(runtime);
    if (call.word != 0 || !player || !call.thisObject || call.argumentCount < 1 || !LegacyContext::isText(call.arguments[0]))
        return;
    const std::string url = runtime.toText(call.arguments[0]);
    std::unique_ptr<PolicyCheckRequest> check = policyCheckOf(*player, callerContext(*player, call.thisObject), url);
    // The object may be dropped while the check waits: then nobody hears the answer.
    check->answer = [&runtime, object = legacy::HeldScriptObject(call.thisObject), url](bool allowed) {
        if (!object)
            return;
        const ScriptAtom argument = runtime.string(url.c_str());
        runtime.broadcastByName(object, allowed ? "onResolveSuccess" : "onResolveFailure", &argument, 1, false);
    };
    PolicyCheckRequest::check(std::move(check));
}

void LegacyXmlParse::dispatch(LegacyNativeCall& call)
{
    xmlParse(call);
}

void LegacyVariableLoad::dispatch(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    switch (call.word) {
    case kLoad:
    case kSend:
    case kSendAndLoad:
        call.result = ScriptAtom::makeBool(variableLoad(call, runtime));
        return;
    case kDecode:
        if (call.argumentCount < 1)
            call.result = ScriptAtom::makeBool(false);
        else
            variableDecode(call, runtime);
        return;
    default:
        return;
    }
}

void LegacyVariableLoad::policyCheckDone(PolicyCheckRequest& check, bool allowed)
{
    URLRequest* request = std::exchange(check.request, nullptr);
    CorePlayer* player = check.player;
    if (!request || !player) {
        delete request;
        return;
    }
    if (allowed) {
        player->addUrlRequest(request);
        return;
    }
    if (request->legacyTarget)
        player->callOnDataUndefined(request->legacyTarget);
    delete request;
}

void LegacyClipLoader::dispatch(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word == kConstruct) {
        clipLoaderConstruct(call, runtime);
        return;
    }
    CorePlayer* player = playerOf(runtime);
    if (!call.thisObject || call.thisObject->kind() != kKind)
        return;
    switch (call.word) {
    case kLoadClip:
        call.result = ScriptAtom::makeBool(player && clipLoad(call, runtime, *player));
        return;
    case kGetProgress:
        if (player)
            call.result = clipProgressObject(call, runtime, *player);
        return;
    case kUnloadClip:
        call.result = ScriptAtom::makeBool(player && clipUnload(call, runtime, *player));
        return;
    default:
        return;
    }
}

bool queueSoundLoad(CorePlayer& player, const std::string& url, uint32_t flags, bool checkPolicyFile,
                    std::shared_ptr<display::SoundLoadLink> link, int32_t level)
{
    SecurityContext* context = player.rootSecurityContext();
    if (!context || player.checkUrlSchemePolicy(url, context, CorePlayer::policyOther, false) != CorePlayer::policyAllowed)
        return false;
    auto request = std::make_unique<URLRequest>(&player);
    request->url = url;
    request->flags = flags;
    request->target = "_level" + std::to_string(level);
    request->securityContext = context;
    request->soundLoad = std::move(link);
    if (checkPolicyFile) {
        PolicyCheckRequest::check(policyCheckFor(player, std::move(request), &LegacyClipLoader::policyCheckDone));
        return true;
    }
    return player.addUrlRequest(request.release());
}

void LegacyClipLoader::policyCheckDone(PolicyCheckRequest& check, bool allowed)
{
    (void)allowed;
    URLRequest* request = std::exchange(check.request, nullptr);
    if (check.player && request)
        check.player->addUrlRequest(request);
    else
        delete request;
}

std::optional<std::string> CorePlayer::normalizeLoadTarget(const std::string& target, display::SObject* clip, uint32_t* flags)
{
    RuntimeTargets targets(movieContent().legacyRuntime());
    return diag::normalizeLoadTarget(targets, target, clip, flags);
}

} // namespace player
