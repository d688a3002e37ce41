#pragma once

#include "api/natives/display/DisplayObject.h"
#include "api/natives/net/RedirectPolicyGate.h"
#include "api/natives/net/URLTransport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {
class SObject;
class ScriptPlayer;
}

namespace player {
class SecurityContext;
}

namespace api {

class LoaderInfoObject;

// A display object that loads a movie or image and shows it as its one child. Every event of a
// load goes to its LoaderInfo (contentLoaderInfo): "progress" as bytes arrive, "init" once the
// content's first frame stands under the loader, "complete" when that and all data are in.
class LoaderObject : public DisplayObject, private URLTransportClient {
public:
    enum State : int32_t { kIdle = 0, kLoading = 1, kInitialised = 2, kDataComplete = 3 };

    LoaderObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~LoaderObject() override;

    // The constructor's native work: a node of its own and the LoaderInfo, made once.
    void ctor();

    // --- natives of Loader ---
    // Null without content; SecurityError 2193 for code of another security context when the
    // load's data may not be read by the loader's side.
    vm::VMObject* get_content();
    vm::VMObject* content() const { return content_; }
    // Whether the code of the context may reach what this loader loaded: code of the content's
    // own context, or any code when the loader's side may read the loaded data (bytes it was
    // given, or content of a context it may access). Unknown contexts are not held back.
    bool mayReach(player::SecurityContext* caller);
    // SecurityError 2193 naming the operation when the running code may not reach the content.
    void checkReach(const char* operation);
    vm::VMObject* get_contentLoaderInfo() const;
    // TypeError 2007 for null, IOError 2042 for a request with a digest, the URL policy's
    // SecurityError, IllegalOperationError 3747 for a second application domain; then the movie
    // is fed from the player's transport: "open", "progress", "httpStatus", then "complete" or
    // "ioError" 2035 (nothing came), 2036 (broken off) or 2124 (unknown content).
    void _load(vm::VMObject* request, bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
               vm::VMObject* requestedContentParent, vm::Atom parameters, double deblockingFilter, bool allowCodeImport,
               vm::String* imageDecodingPolicy);
    // TypeError 2007 for null, ArgumentError 3735 for shareable bytes, ArgumentError 2100 for
    // none (after the previous content is unloaded), 3747 for movie bytes as for _load. The bytes
    // are fed at once: "progress" for the total and for the data, never "open".
    void _loadBytes(vm::VMObject* bytes, bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                    vm::VMObject* requestedContentParent, vm::Atom parameters, double deblockingFilter, bool allowCodeImport,
                    vm::String* imageDecodingPolicy);
    // A file promise's load: the checks of a byte load, any running load closed first, then
    // "open"; the script side feeds the bytes it reads from the promise.
    void _loadFilePromiseStart(bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                               vm::VMObject* requestedContentParent, vm::Atom parameters, double deblockingFilter, bool allowCodeImport);
    // TypeError 2007 for null; the bytes go to the content and the array is emptied.
    void _promiseLoadProgress(vm::VMObject* bytes);
    // Both end the promise's data: one more "progress" with the total, then the content shows.
    void _promiseLoadCompleted() { endPromiseLoad(); }
    void _promiseLoadClose() { endPromiseLoad(); }
    // "ioError" with the id on the LoaderInfo; the promise's load is over.
    void _dispatchIOErrorEvent(int32_t errorId);
    // 0 unless the context is a JPEGLoaderContext read by content of version 10 or later.
    double _getJPEGLoaderContextdeblockingfilter(vm::Atom context);
    // Without stopExecution the content keeps running where script still holds it.
    void _unload(bool stopExecution, bool gc);
    // IOError 2029 when neither a URL load nor a file promise is running: byte loads have none
    // once the call returns.
    void _close();
    vm::VMObject* _getUncaughtErrorEvents() const { return uncaughtErrorEvents_; }
    void _setUncaughtErrorEvents(vm::VMObject* value);

    // --- what the movie loader reports through the LoaderInfo ---
    void setBytesTotal(int32_t total);
    void progress(int32_t bytes);
    void dataComplete();
    void failed(int32_t errorId, const std::string& url);
    // The content's first frame is placed: it becomes the loader's child, then "init".
    void contentReady(display::SObject* root);
    State state() const { return state_; }
    // The running URL load is a movie URL some loader loaded before.
    bool isMovieReload() const { return movieReload_; }
    // Stops a running URL load; the last HTTP status and URLs stay recorded.
    void closeStream();

private:
    // URL loads: the transport's reports, passed to the movie.
    void opened() override;
    void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) override;
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& responseUrl) override;
    void finished(bool failed) override;
    // A redirect would take the request's headers where they may not go.
    void headersRefused(const std::string& url) override;

    LoaderInfoObject* info() const;
    // A movie of this loader's content, tied to its LoaderInfo.
    display::ScriptPlayer* newContentMovie(const std::string& url);
    // Content of version 11 or later: IllegalOperationError 2194 for a Loader as the parent, 2196
    // for a parameter that is no String; the parameters then go to the LoaderInfo.
    void checkParentAndParameters(vm::VMObject* requestedContentParent, vm::Atom parameters, int32_t callerVersion);
    // SecurityError 2112 for a domain of another security domain than the caller's.
    void checkApplicationDomainOwner(vm::VMObject* applicationDomain);
    // IllegalOperationError 3747: movie content of version 19 or later runs only in the caller's
    // own application domain.
    void checkSingleApplicationDomain(vm::VMObject* applicationDomain);
    // The checks and set-up that loads from bytes and from file promises share: no security
    // domain (2114) or policy file (2115), a domain (1507) of the caller's own (2112). A new
    // content movie with the caller's URL is made.
    display::ScriptPlayer* startLocalLoad(bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                                          display::ScriptPlayer* caller);
    void endPromiseLoad();
    // Starts the stream of a URL load whose headers may go, after the content's policy check
    // when the context asks for one.
    void sendRequest(const URLTransportRequest& sent, bool checkPolicyFile);
    // Ends the URL load with "securityError" naming the requester and the target.
    void refuseLoad(int32_t errorId, const std::string& target);
    // "httpStatus" for the status the stream reported, if any.
    void dispatchHttpStatus();
    enum Stopping { kKeepRunning, kStop, kStopAndCollect };
    // "unload", then the content leaves the loader; stopped, its timelines stand and the movies
    // loaded in it lose their timers.
    void unloadContent(Stopping stopping = kKeepRunning);
    void stopSubtree(display::SObject* root, display::ScriptPlayer* rootParentMovie);
    void dispatchProgress();
    void completeLoad();
    // Content of version 11 or later goes to the requested parent through its own addChild; a
    // parent that may not reach the content ("securityError" 2047) or whose addChild throws
    // ("asyncError" 2195) leaves it in the loader.
    void attachContent(DisplayObject* content);
    void setRequestedContentParent(vm::VMObject* parent);
    // "onDemand" or "onLoad"; another text is refused (ArgumentError 2008).
    void takeDecodingPolicy(vm::String* policy);
    void decodeLoadedImage();

    vm::VMObject* info_ = nullptr;
    vm::VMObject* content_ = nullptr;
    vm::VMObject* uncaughtErrorEvents_ = nullptr;
    vm::VMObject* requestedContentParent_ = nullptr;
    State state_ = kIdle;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    std::unique_ptr<URLTransportLoad> stream_;
    // Set while the content's policy check runs before its stream starts; cleared to drop the answer.
    std::shared_ptr<bool> policyToken_;
    // Content that a redirect brings from another origin is read under that origin's policy: the
    // stream waits for its verdict (at once from the files known when the context asked for none).
    RedirectPolicyGate gate_;
    display::ScriptPlayer* streamMovie_ = nullptr;
    std::string url_;
    std::string finalUrl_;
    // The URL of the content that started the load, for its refusals.
    std::string requesterUrl_;
    int32_t httpStatus_ = -1;
    int32_t callerVersion_ = 0;
    bool promiseLoading_ = false;
    bool movieReload_ = false;
    // Loaded images are decoded before "init" rather than when first drawn.
    bool decodeOnLoad_ = false;
    bool totalTold_ = false;
    bool firstBlock_ = true;
    // Counts loads, so that a report of one is not taken for the next started from a listener.
    uint64_t loadSerial_ = 0;
};

} // namespace api
