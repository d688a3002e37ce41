#pragma once

namespace platform::ns {

// NSPipe: a pipe2 pair, closed on exec; both ends are closed with the object.
class Pipe
{
public:
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool valid() const { return readFd_ >= 0; }
    int fileHandleForReading() const { return readFd_; }
    int fileHandleForWriting() const { return writeFd_; }
    // closeFile on the writing end (the reader then sees the end of the data).
    void closeWriting();
    // closeFile on the reading end.
    void closeReading();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

} // namespace platform::ns
