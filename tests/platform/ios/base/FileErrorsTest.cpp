#include "platform/host/darwin/Errno.h"
#include "platform/host/foundation/Error.h"
#include "platform/ios/base/FileErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(FileErrors, ErrnoAndErrorTablesThroughDarwinNumbers)
{
    struct ErrnoCase
    {
        int linux;
        int darwin;
        int32_t id;
    } errnos[] = {
        {EPERM, 1, 3006},        {ENOENT, 2, 3003},   {EACCES, 13, 3001}, {EBUSY, 16, 3013},
        {EEXIST, 17, 3011},      {ENOTDIR, 20, 3007}, {EINVAL, 22, 3000}, {ELOOP, 62, 3000},
        {ENAMETOOLONG, 63, 3000}, {ENOSPC, 28, 3004}, {EDQUOT, 69, 3004}, {EROFS, 30, 3008},
        {ENOTEMPTY, 66, 3010},   {EIO, 5, 2038},      {EAGAIN, 35, 2038}, {EDEADLK, 11, 2038},
    };
    for (const ErrnoCase& c : errnos) {
        EXPECT_EQ(darwin::toDarwinErrno(c.linux), c.darwin) << c.linux;
        EXPECT_EQ(fileErrorFromErrno(c.linux), c.id) << c.linux;
        EXPECT_EQ(fileErrorFromError(ns::Error::posix(c.linux)), c.id) << c.linux;
    }

    struct ErrorCase
    {
        const char* domain;
        long code;
        int32_t id;
    } errors[] = {
        {"", 0, 0},
        {"", 7, 2038},
        {ns::Error::kCocoaDomain, 4, 3003},
        {ns::Error::kCocoaDomain, 260, 3003},
        {ns::Error::kCocoaDomain, 255, 3013},
        {ns::Error::kCocoaDomain, 513, 3001},
        {ns::Error::kCocoaDomain, 514, 3000},
        {ns::Error::kCocoaDomain, 640, 3004},
        {ns::Error::kCocoaDomain, 516, 2038},
        {ns::Error::kOSStatusDomain, 2, 2038},
    };
    for (const ErrorCase& c : errors)
        EXPECT_EQ(fileErrorFromError(ns::Error{c.domain, c.code}), c.id) << c.domain << " " << c.code;
}

} // namespace
} // namespace platform
