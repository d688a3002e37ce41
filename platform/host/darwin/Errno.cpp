#include "platform/host/darwin/Errno.h"

#include <cerrno>

namespace platform::darwin {

namespace {

struct ErrnoPair
{
    int linux;
    int darwin;
};

constexpr ErrnoPair kDiffering[] = {
    {EAGAIN, 35},       {EDEADLK, 11},      {ENAMETOOLONG, 63}, {ENOLCK, 77},        {ENOSYS, 78},
    {ENOTEMPTY, 66},    {ELOOP, 62},        {ENOMSG, 91},       {EIDRM, 90},         {ENOSTR, 99},
    {ENODATA, 96},      {ETIME, 101},       {ENOSR, 98},        {EREMOTE, 71},       {ENOLINK, 97},
    {EPROTO, 100},      {EMULTIHOP, 95},    {EBADMSG, 94},      {EOVERFLOW, 84},     {EILSEQ, 92},
    {EUSERS, 68},       {ENOTSOCK, 38},     {EDESTADDRREQ, 39}, {EMSGSIZE, 40},      {EPROTOTYPE, 41},
    {ENOPROTOOPT, 42},  {EPROTONOSUPPORT, 43}, {ESOCKTNOSUPPORT, 44}, {EOPNOTSUPP, 45}, {EPFNOSUPPORT, 46},
    {EAFNOSUPPORT, 47}, {EADDRINUSE, 48},   {EADDRNOTAVAIL, 49}, {ENETDOWN, 50},     {ENETUNREACH, 51},
    {ENETRESET, 52},    {ECONNABORTED, 53}, {ECONNRESET, 54},   {ENOBUFS, 55},       {EISCONN, 56},
    {ENOTCONN, 57},     {ESHUTDOWN, 58},    {ETOOMANYREFS, 59}, {ETIMEDOUT, 60},     {ECONNREFUSED, 61},
    {EHOSTDOWN, 64},    {EHOSTUNREACH, 65}, {EALREADY, 37},     {EINPROGRESS, 36},   {ESTALE, 70},
    {EDQUOT, 69},       {ECANCELED, 89},    {EOWNERDEAD, 105},  {ENOTRECOVERABLE, 104},
};

} // namespace

int toDarwinErrno(int linuxErrno)
{
    if ((linuxErrno >= 1 && linuxErrno <= 10) || (linuxErrno >= 12 && linuxErrno <= 34))
        return linuxErrno;
    for (const ErrnoPair& pair : kDiffering) {
        if (pair.linux == linuxErrno)
            return pair.darwin;
    }
    return EIO;
}

} // namespace platform::darwin
