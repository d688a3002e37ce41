#pragma once

#include "gc/HeldObject.h"
#include "player/core/ASyncOwner.h"
#include "player/core/NetworkASync.h"

#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"

#include <cstdint>

namespace player {
class CorePlayer;
}

namespace api {

class FileStreamObject;

// What the synchronous and the asynchronous file stream share: the link to the script object
// that owns the stream, the open mode, and the byte-stream faces that the typed reads and writes
// of the script class run on. The owner points at the stream and the stream back at the owner;
// detaching cuts both ways, after which the stream never reaches its owner again. Stopping the
// movie that opened it shuts it down as its owner would.
class FileStreamBase : public player::NetworkASync, public vm::DataInput, public vm::DataOutput, private player::ASyncAuxiliary {
public:
    FileStreamBase(FileStreamObject& owner, player::CorePlayer& player, uint32_t mode);
    ~FileStreamBase() override;

    uint32_t mode() const { return mode_; }
    bool isClosed() const { return closed_; }
    FileStreamObject* owner() const { return owner_; }
    // The toplevel of the owner, which raises the stream's errors; null once detached.
    vm::Toplevel* toplevel() const override;

    virtual void setPosition(uint64_t position) = 0;
    virtual uint64_t getPosition() = 0;
    virtual void truncate() = 0;
    virtual void refreshKeepAlive() {}
    virtual void closeStream() = 0;
    virtual void setReadAhead(uint64_t) {}

    player::ASyncAuxiliary* auxiliary() override { return this; }

    void detach();
    // Detaches, closes the stream and then the message target, as the owner does when it lets a
    // stream go.
    void shutDown();

protected:
    // The owner stays alive while the stream holds it; only the main thread changes this.
    void holdOwner(bool hold);
    [[noreturn]] void raise(int32_t classId, int32_t errorId) const;

    bool closed_ = false;
    uint32_t mode_;

private:
    void cancel(int reason, int detail) override;

    FileStreamObject* owner_;
    gc::HeldObject keptOwner_;
    bool targetClosed_ = false;
};

} // namespace api
