#include "api/natives/storage/FileJob.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/storage/FileObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"


#include <system_error>

namespace api {

using namespace fileerror;

namespace {

class FileJobNotice final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override { static_cast<FileJob*>(target)->finish(); }
};

// Whether the destination is the source or one of the directories that hold it, each taken one
// link deep.
bool destinationHoldsSource(FileAccess& files, storage::SkellanFileString source, storage::SkellanFileString destination)
{
    files.canonicalStep(source);
    files.canonicalStep(destination);
    const size_t length = destination.text().size();
    while (source.text().size() > length) {
        const size_t before = source.text().size();
        source.splitLastComponent();
        if (source.text().size() >= before)
            break;
    }
    return source.text() == destination.text();
}

} // namespace

FileJob::FileJob(FileObject& file, player::CorePlayer& player, std::unique_ptr<FileAccess> files, Kind kind,
                 storage::SkellanFileString path, storage::SkellanFileString destination, bool flag)
    : NetworkASync(player.asyncManager(), &player), files_(std::move(files)), kind_(kind), path_(std::move(path)),
      destination_(std::move(destination)), flag_(flag)
{
    file_.hold(&file);
    setMovie(static_cast<player::PlayerToplevel*>(file.toplevel())->playerCore()->runningMovie());
}

FileJob::~FileJob()
{
    if (worker_.joinable())
        worker_.join();
}

int32_t FileJob::perform(FileAccess& files, Kind kind, const storage::SkellanFileString& path,
                         const storage::SkellanFileString& destination, bool flag, std::vector<FileEntry>* entries)
{
    bool done = false;
    switch (kind) {
    case Kind::deleteFile: done = files.deleteFile(path); break;
    case Kind::deleteDirectory: done = files.deleteDirectory(path, flag); break;
    case Kind::trash:
        // Nothing here keeps a trash: the item goes at once, a directory with all it holds.
        if (!files.exists(path))
            return kDoesNotExist;
        done = files.isDirectory(path) ? files.deleteDirectory(path, true) : files.deleteFile(path);
        break;
    case Kind::copy:
    case Kind::move:
        if (destinationHoldsSource(files, path, destination))
            return kDestinationHoldsSource;
        done = kind == Kind::copy ? files.copy(path, destination, flag) : files.move(path, destination, flag);
        break;
    case Kind::listing:
        if (!files.exists(path))
            return kDoesNotExist;
        done = files.list(path, *entries);
        break;
    }
    if (done)
        return 0;
    return files.lastError() ? files.lastError() : kFileIOError;
}

void FileJob::start()
{
    idle = false;
    try {
        worker_ = std::thread([this] {
            if (!detached_.load())
                error_ = perform(*files_, kind_, path_, destination_, flag_, &entries_);
            postMessage(new FileJobNotice);
        });
    } catch (const std::system_error&) {
        error_ = kInsufficientResources;
        postMessage(new FileJobNotice);
    }
}

void FileJob::detach()
{
    detached_.store(true);
    file_.release();
}

void FileJob::cancel(int, int)
{
    // The File lets go of the job first: a detached job is the manager's to delete once it ends.
    if (FileObject* file = this->file())
        file->jobCancelled(this);
    detach();
}

void FileJob::finish()
{
    if (worker_.joinable())
        worker_.join();
    idle = true;
    FileObject* file = this->file();
    if (!detached_.load() && file) {
        file->jobFinished(this, error_, entries_);
        detach();
    }
    close();
}

FileObject* FileJob::file() const
{
    return static_cast<FileObject*>(file_.get());
}

} // namespace api
