#include "platform/host/foundation/Pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::ns {

Pipe::Pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        readFd_ = ends[0];
        writeFd_ = ends[1];
    }
}

Pipe::~Pipe()
{
    closeReading();
    closeWriting();
}

void Pipe::closeReading()
{
    if (readFd_ >= 0)
        close(readFd_);
    readFd_ = -1;
}

void Pipe::closeWriting()
{
    if (writeFd_ >= 0)
        close(writeFd_);
    writeFd_ = -1;
}

} // namespace platform::ns
