#pragma once

#include "display/CharacterDictionary.h"
#include "display/DecompressionOutput.h"
#include "display/MovieRecords.h"
#include "display/ScriptThread.h"
#include "player/ScriptPlayerHandle.h"
#include "player/StringHashTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace player {
class URLStream;
}

namespace display {

class ByteRing;
class LoaderInfo;
class MovieDecompressor;
struct SoundLoadLink;

// The movie object: the movie's own timeline, the owner of its bytes, dictionary and
// name tables, and the consumer of the stream that loads it.
class ScriptPlayer : public ScriptThread, private DecompressionOutput {
public:
    // parseStatus values latched by loading.
    static constexpr int16_t statusBadPrefix = -1;
    static constexpr int16_t statusOutOfMemory = -2;
    static constexpr int16_t statusDecompressionFailed = -4;
    static constexpr int16_t statusRefused = -5;

    enum ContentKind : int32_t {
        NotSniffed = 0,
        MovieOrText = 1,
        Jpeg = 2,
        Mp3EventSound = 4,
        Mp3StreamSound = 8,
        Png = 16,
        Gif = 32,
        JpegXr = 64,
        QtfTexture = 256,
    };
    enum LoadFlag : uint32_t { ShownLikeRoot = 0x8, StreamedSound = 0x800, EventSound = 0x1000 };
    enum FileAttribute : uint32_t { UsesNetwork = 0x01, ScriptVersion3 = 0x08, ChecksDone = 0x20, NoReload = 0x01000000 };
    static constexpr int32_t allFramesLoaded = 16000;
    static constexpr int32_t emptyHeaderLength = 21;
    // The first movie buffer: enough for small movies, grown with the bytes that arrive.
    static constexpr int32_t initialBufferCapacity = 64 * 1024;

    explicit ScriptPlayer(PlayerServices* player);
    ~ScriptPlayer() override;

    void clear();

    // Dictionary and names.
    SCharacter* findCharacter(uint16_t id) const { return dictionary_.find(id); }
    SCharacter* defineCharacter(uint16_t id, int32_t kind) { return dictionary_.define(id, kind); }
    void freeCharacter(uint16_t id, bool destroy) { dictionary_.free(id, destroy); }
    CharacterDictionary& dictionary() { return dictionary_; }
    SCharacter* adoptPrivateCharacter(std::unique_ptr<SCharacter> character);
    void exportCharacter(SCharacter* character, const std::string& name);
    static SCharacter* findExport(const ScriptThread& timeline, const std::string& name);
    SCharacter* findExportIn(const std::string& name) const;
    // The key is the style character (32 + style bits) followed by the font name.
    void registerFontName(const std::string& key, SCharacter* font, bool font4);
    SCharacter* findFont(const std::string& name, uint32_t style, bool font4Table, bool fallback);
    // findFont in every other movie of the player's levels and loader movies, in chain order; a
    // script loader's content that its loader let go of lends nothing.
    SCharacter* findFontInOtherMovies(const std::string& name, uint32_t style, bool font4Table, bool fallback);
    // The movie's own fonts of one table with the keys they are held under, in table order.
    std::vector<std::pair<std::string, SCharacter*>> fontTable(bool font4Table) const;
    // The font held under exactly that key (style character and name) in one table, or null.
    SCharacter* fontByKey(const std::string& key, bool font4Table) const;
    // The name the font was first registered under; empty for fonts without one.
    std::string fontName(const SCharacter* font) const;
    static uint32_t fontStyleFallback(uint32_t style, int attempt);
    const std::vector<ScriptPlayer*>& importedMovies() const { return importedMovies_; }
    void addImportedMovie(ScriptPlayer* movie);

    // Stream consumer.
    virtual bool isRawStream() const { return false; }
    virtual bool isDebugStream() const { return false; }
    virtual void pushData(const uint8_t* bytes, int32_t length, bool first);
    virtual void streamComplete();
    virtual void setBytesTotal(int32_t total);
    virtual void parseData(const uint8_t* bytes, int32_t length, bool* stop, bool check);
    virtual void streamDone(uint32_t resultFlags, int32_t contentVersion);

    void readHeader();
    void appendData(const uint8_t* bytes, int32_t length);
    static bool isMovieSignature(const uint8_t* bytes, int32_t length);
    bool isAttachment() const;
    bool violatesNoSniff() const;
    static bool headerValue(const std::string& headers, const std::string& name, std::string& value);
    // Running test that bytes form UTF-8 in the wide sense; `state` counts the continuation
    // bytes still expected and carries over between calls.
    static bool isValidUtf8Prefix(const uint8_t* bytes, int32_t length, uint32_t& state);
    void freeDataBuffer();

    // Load checks, readiness and completion.
    bool checkCodeImport();
    void applyQueryString();
    static bool queryStringOf(const std::string& url, std::string& query);
    void advanceLoading();
    void scanDebugTags();
    void requestDebugFile();
    static std::string debugFileUrl(const std::string& movieUrl);
    void notifyProgress(int32_t bytes);
    static bool decodeLoadedText(const uint8_t* bytes, int32_t length, std::string& text);

    // Images and sounds wrapped as movies.
    void wrapImage(const uint8_t* bytes, int32_t length, int imageKind);
    void wrapMp3Stream(const uint8_t* bytes, int32_t length);
    void closeMp3Stream();
    int writtenMovieVersion() const;

    // Movie-level rules.
    int32_t swfVersion() const;
    bool loadedByLegacyScript() const;
    bool stageSize(int32_t& width, int32_t& height) const;
    bool hasRootObject() const { return displayObject_ != nullptr; }
    static int32_t findEndTag(const uint8_t* data, int32_t length, PlayerServices* player);

    // State.
    int32_t contentKind() const { return contentKind_; }
    int32_t version() const { return version_; }
    bool isQS3() const { return isQS3_; }
    void setQS3(bool qs3) { isQS3_ = qs3; }
    int32_t declaredLength() const { return declaredLength_; }
    bool headerRead() const { return headerRead_; }
    uint32_t fileAttributes() const { return fileAttributes_; }
    bool attributesChecked() const { return attributesChecked_; }
    int32_t lastLoadedFrame() const { return lastLoadedFrame_; }
    int32_t firstTagPosition() const { return firstTagPosition_; }
    const SRECT& frameRect() const { return frameRect_; }
    double frameRate() const { return frameRate_; }
    double frameInterval() const { return frameInterval_; }
    // A rate script gave the movie; rate > 0.
    void setFrameRate(double rate)
    {
        frameRate_ = rate;
        frameInterval_ = 1000.0 / rate;
    }
    const MovieDecompressor* decompressor() const { return decompressor_.get(); }
    bool refused() const { return refused_; }
    bool loadEventSent() const { return loadEventSent_; }
    bool loadCompleted() const { return loadCompleted_; }
    bool utf8CheckActive() const { return utf8CheckActive_; }
    int32_t bytesTotal() const { return bytesTotal_; }
    int32_t bytesReceived() const { return bytesReceived_; }
    const uint8_t* dataBuffer() const { return dataBuffer_; }
    int32_t dataLength() const { return dataLength_; }
    const uint8_t* movieBytes() const { return reader_.data(); }
    int32_t movieBufferCapacity() const;
    bool immediatePlay() const { return immediatePlay_; }
    void setImmediatePlay(bool immediate) { immediatePlay_ = immediate; }
    uint32_t loadFlags() const { return loadFlags_; }
    void setLoadFlags(uint32_t flags) { loadFlags_ = flags; }
    void setLoaderInfo(LoaderInfo* info) { loaderInfo_ = info; }
    LoaderInfo* loaderInfo() const { return loaderInfo_; }
    void setUrls(const std::string& requested, const std::string& resolved);
    const std::string& requestedUrl() const { return requestedUrl_; }
    const std::string& responseHeaders() const { return responseHeaders_; }
    const std::string& resolvedUrl() const { return resolvedUrl_; }
    void setResponseHeaders(const std::string& headers) { responseHeaders_ = headers; }
    // What a load that is not a movie feeds: a first-generation object, a level, or a target path.
    enum class DataTarget : uint8_t { None, Object, Level, Path };
    // receiver: the script object the data goes to, opaque here; `keeper` keeps it alive for as
    // long as this movie may feed it.
    void setObjectTarget(void* receiver = nullptr, std::shared_ptr<const void> keeper = nullptr)
    {
        dataTarget_ = DataTarget::Object;
        dataReceiver_ = receiver;
        dataReceiverKeeper_ = std::move(keeper);
    }
    void* dataReceiver() const { return dataReceiver_; }
    // A sound load's movie and the sound object waiting for it.
    void setSoundLoad(std::shared_ptr<SoundLoadLink> link);
    const std::shared_ptr<SoundLoadLink>& soundLoad() const { return soundLoad_; }
    // Seconds of sound a streamed-sound load has delivered.
    double streamedSoundSeconds() const { return totalSoundTime_; }
    void setLevelTarget(int32_t level) { dataTarget_ = DataTarget::Level; targetLevel_ = level; }
    void setPathTarget(const std::string& path) { dataTarget_ = DataTarget::Path; targetPath_ = path; }
    DataTarget dataTarget() const { return dataTarget_; }
    // One stream delivery that the URL loader brackets: while the handle is set, a successful
    // end of load is kept back, and in hold mode 4 pushed movie bytes are kept aside unparsed.
    void beginStream(int32_t handle);
    // Ends the delivery: the kept bytes go to the parser, then the kept end of load is delivered.
    // A failure is delivered at once. May delete a data load's movie, as streamDone does.
    void finishStream(bool success);
    int32_t streamHandle() const { return holdMode_; }
    const std::vector<uint8_t>& heldData() const { return heldData_; }
    bool completionHeld() const { return completionHeld_; }
    // The stream that delivered the movie: set when its load completes, cleared by the stream
    // when it goes or feeds another movie.
    void setLoadedStream(player::URLStream* stream) { loadedStream_ = stream; }
    player::URLStream* loadedStream() const { return loadedStream_; }
    // Loads completed into this movie since the counter was last cleared.
    int32_t loadCounter() const { return loadCounter_; }
    void clearLoadCounter() { loadCounter_ = 0; }
    // The movie keeps its own copy of the load's response text; a new one replaces it.
    void setResponseText(const std::string& text) { responseText_ = text; }
    const std::string& responseText() const { return responseText_; }
    void setSecurityMode(int32_t mode) { securityMode_ = mode; }
    void setRequesterSandboxKind(int kind) { requesterSandboxKind_ = kind; }
    // Whether the loading content may read this content's pixels and data: 1 yes, 4 refused by the
    // policy files of the content's origin, 0 while the check runs.
    void setPolicyVerdict(int32_t verdict) { policyVerdict_ = verdict; }
    int32_t policyVerdict() const { return policyVerdict_; }
    int sandboxKind() const { return sandboxKind_; }
    void setExtensionLibrary(bool library) { extensionLibrary_ = library; }
    void noteStreamOpened() { streamOpened_ = true; }
    bool debugTagScan() const { return debugTagScan_; }
    int32_t jpegTablesPosition() const { return jpegTablesPosition_; }
    int32_t jpegTablesLength() const { return jpegTablesLength_; }
    // The shared record of the movie's bytes that bitmap characters keep to decode later.
    ReaderBuffer* movieBuffer() const { return reader_.buffer(); }
    void setJpegTables(int32_t position, int32_t length);
    int32_t importCursor() const { return importCursor_; }
    void setImportCursor(int32_t layer) { importCursor_ = layer; }
    bool importCheckPending() const { return importCheckPending_; }
    void recordImportTag(int32_t position, int32_t end, uint8_t code);
    bool isComplete() const { return declaredLength_ > 0 && bytesLoaded_ >= declaredLength_; }
    void markLoadEventSent() { loadEventSent_ = true; }
    // The movie's stream time stamp: when the feeder last ran out of data.
    int64_t streamTimeStamp() const { return streamTimeStamp_; }
    void setStreamTimeStamp(int64_t stamp) { streamTimeStamp_ = stamp; }
    void setDebugId(const uint8_t* id);
    // The id of the movie's debug-id tag; all zero without one.
    const uint8_t* debugId() const { return debugId_; }
    void resolveImports(ScriptPlayer* exporter, bool run);
    // The counted handle through which records outliving the movie refer to it.
    player::ScriptPlayerHandle* handle();

    // The player's level chain (or its chain of loader movies) runs through here.
    ScriptPlayer* nextLevel = nullptr;
    // Made for a load that targets no level.
    bool loaderMovie = false;
    static void releaseHandle(player::ScriptPlayerHandle* handle);

protected:
    void addBytesReceived(int32_t count) { bytesReceived_ += count; }
    void storeBytesTotal(int32_t total) { bytesTotal_ = total; }

private:
    // Growth of the movie buffer (DecompressionOutput).
    uint8_t* space(size_t& available) override;
    bool grow() override;
    void produced(size_t count) override;
    bool reserveMovieBuffer(int64_t needed);
    static SCharacter* lookupName(const player::StringHashTable& table, const std::string& key);
    static constexpr int32_t nameTableBuckets = 15;
    static constexpr uint8_t nameTableFlags = player::StringHashTable::kCaseSensitive | player::StringHashTable::kOwnsKeys;
    bool growthFailed_ = false;

    // A chunk of a streamed-sound load goes to the sound waiting for it; its end is kept.
    void noteStreamedSoundBytes(const uint8_t* bytes, int32_t length);
    void parseMovieChunk(const uint8_t* bytes, int32_t length);
    void parseMovieData(const uint8_t* bytes, int32_t length, bool* stop, bool check);
    void parseDataLoad(const uint8_t* bytes, int32_t length);
    bool readPrefix(const uint8_t*& bytes, int32_t& length);
    bool makeMovieBuffer(const uint8_t* bytes, int32_t length);
    bool takeBody(const uint8_t* bytes, int32_t length);
    bool checkTextDisguise(const uint8_t* consumed, size_t count);
    void sniff();
    void countFrames();
    bool runOnceOnlySteps(bool* stop, bool check);
    bool firstTagChecks(bool* stop, bool check);
    void blockFirstGenerationMovie();
    bool chooseSecurityContext(bool* stop);
    void applyMovieParameters();
    void buildFirstFrame();
    void postLoadEvent();
    void deliverData(bool success, int32_t contentVersion);

    CharacterDictionary dictionary_;
    std::vector<std::unique_ptr<SCharacter>> privateCharacters_;
    // Keyed by name; the font tables by the style character followed by the name.
    player::StringHashTable exportsByName_ {nameTableBuckets, nameTableFlags};
    std::vector<ScriptPlayer*> importedMovies_;
    player::StringHashTable fontsByName_ {nameTableBuckets, nameTableFlags};
    std::unordered_map<const SCharacter*, std::string> fontNames_;
    player::StringHashTable fonts4ByName_ {nameTableBuckets, nameTableFlags};

    int32_t contentKind_ = NotSniffed;
    std::string requestedUrl_;
    std::string resolvedUrl_;
    int32_t declaredLength_ = -1;
    int32_t prefixCount_ = 0;
    uint8_t prefix_[8] = {};
    int32_t version_ = 0;
    bool higherVersion_ = false;
    bool headerRead_ = false;
    uint32_t fileAttributes_ = 0;
    bool attributesChecked_ = false;
    bool queryApplied_ = false;
    int32_t lastLoadedFrame_ = -1;
    int32_t firstTagPosition_ = 0;
    int32_t scanPosition_ = 0;
    SRECT frameRect_ {0, 1440, 0, 1440};
    double frameRate_ = 0;
    double frameInterval_ = 0;
    int32_t jpegTablesPosition_ = -1;
    int32_t jpegTablesLength_ = 0;
    int32_t importCursor_ = -1;
    int32_t importTagPosition_ = -1;
    int32_t importTagEnd_ = 0;
    uint8_t importTagCode_ = 0;
    int64_t streamTimeStamp_ = 0;
    bool importCheckPending_ = false;
    bool immediatePlay_ = false;
    bool refused_ = false;
    int32_t securityMode_ = 0;
    int sandboxKind_ = 0;
    int requesterSandboxKind_ = 0;
    int32_t policyVerdict_ = 1;
    bool debugTagScan_ = true;
    bool loadEventSent_ = false;
    bool loadCompleted_ = false;
    bool streamOpened_ = false;
    bool extensionLibrary_ = false;
    uint32_t loadFlags_ = 0;
    uint8_t* dataBuffer_ = nullptr;
    int32_t dataLength_ = 0;
    int32_t dataCapacity_ = 0;
    int32_t bytesTotal_ = 0;
    int32_t bytesReceived_ = 0;
    std::string responseHeaders_;
    int32_t holdMode_ = 0;
    std::vector<uint8_t> heldData_;
    bool completionHeld_ = false;
    player::URLStream* loadedStream_ = nullptr;
    int32_t loadCounter_ = 0;
    std::string responseText_;
    LoaderInfo* loaderInfo_ = nullptr;
    DataTarget dataTarget_ = DataTarget::None;
    void* dataReceiver_ = nullptr;
    std::shared_ptr<const void> dataReceiverKeeper_;
    std::shared_ptr<SoundLoadLink> soundLoad_;
    // The last bytes of a streamed-sound load, where a version 1 tag would be.
    std::vector<uint8_t> soundTail_;
    int32_t targetLevel_ = -1;
    std::string targetPath_;
    std::unique_ptr<MovieDecompressor> decompressor_;
    bool utf8CheckActive_ = false;
    bool utf8CheckDecided_ = false;
    int32_t utf8BytesChecked_ = 0;
    uint32_t utf8State_ = 0;
    bool isQS3_ = false;
    uint8_t debugId_[16] = {};

    // Streamed-MP3 converter.
    std::unique_ptr<ByteRing> streamRing_;
    double totalSoundTime_ = 0;
    double firstFrameDuration_ = 0;
    bool mp3HeaderWritten_ = false;
    int64_t sampleRemainder_ = 0;
    int64_t streamStartTime_ = 0;
    int32_t streamFramesTaken_ = 0;
    player::ScriptPlayerHandle* handle_ = nullptr;
};

} // namespace display
