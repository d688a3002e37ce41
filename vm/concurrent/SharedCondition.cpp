#include "vm/concurrent/SharedCondition.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/InterruptibleWait.h"
#include "vm/concurrent/Isolate.h"

namespace vm {

bool SharedCondition::wait(Toplevel* toplevel, Isolate* isolate, int32_t ms)
{
    if (!isolate)
        return false;
    SharedMutex* mutex = mutex_.get();
    bool timedOut;
    int64_t holds;
    {
        InterruptibleWait wait(queue_, isolate);
        holds = mutex->giveUp();
        mutex->queue().notifyAll();
        wait.wait(ms);
        if (!wait.interrupted() && !wait.timedOut())
            wait.waitForHead();
        if (wait.interrupted())
            isolate->aggregate()->throwInterruption(toplevel);
        timedOut = wait.timedOut();
    }
    InterruptibleWait reacquire(mutex->queue(), isolate);
    mutex->takeBack(reacquire, toplevel, isolate, holds);
    return timedOut;
}

} // namespace vm
