#include "vm/concurrent/Isolate.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/ChannelItem.h"
#include "vm/concurrent/WaitQueue.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"

namespace vm {

Isolate::Isolate(int32_t id, int32_t parentId, Aggregate* aggregate)
    : id_(id), parentId_(parentId), aggregate_(aggregate)
{
}

Isolate::~Isolate()
{
    aggregate_->forgetThread(id_);
}

void Isolate::run()
{
    FixedHeapRef<Isolate> self(this);
    decRef();
    if (isInterrupted()) {
        aggregate_->setState(this, kTerminated);
        return;
    }
    aggregate_->setState(this, kStarting);
    doRun();
}

void Isolate::setCode(const uint8_t* bytes, uint32_t length)
{
    code_.assign(bytes, bytes + length);
}

bool Isolate::isPrimordial() const
{
    return id_ == aggregate_->primordialId();
}

bool Isolate::isDefunct()
{
    return aggregate_->getState(this) > kFinishing;
}

void Isolate::interrupt()
{
    MonitorLocker hold(interruptLock_);
    if (waitingOn_) {
        MonitorLocker queueHold(waitingOn_->monitor());
        interrupted_.store(true);
    } else {
        interrupted_.store(true);
    }
}

void Isolate::stopAndWake()
{
    {
        MonitorLocker hold(propertyLock_);
        sharedProperties_.clear();
    }
    MonitorLocker hold(interruptLock_);
    if (waitingOn_)
        waitingOn_->wakeForInterrupt();
}

ChannelItem* Isolate::toChannelItem(Toplevel* toplevel, Atom value)
{
    return ChannelItem::fromValue(toplevel, value);
}

std::string Isolate::keyOf(String* name)
{
    Utf8Buffer text(name);
    return std::string(text.c_str(), size_t(text.length()));
}

void Isolate::setSharedProperty(Toplevel* toplevel, String* name, Atom value)
{
    std::string key = keyOf(name);
    std::unique_ptr<ChannelItem> item(toChannelItem(toplevel, value));
    MonitorLocker hold(propertyLock_);
    sharedProperties_.erase(key);
    if (item)
        sharedProperties_.emplace(std::move(key), std::move(item));
}

Atom Isolate::getSharedProperty(Toplevel* toplevel, String* name)
{
    std::string key = keyOf(name);
    MonitorLocker hold(propertyLock_);
    auto found = sharedProperties_.find(key);
    if (found == sharedProperties_.end())
        return kUndefinedAtom;
    return found->second->toValue(toplevel);
}

} // namespace vm
