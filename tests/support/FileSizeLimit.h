#pragma once

#include <csignal>
#include <sys/resource.h>

namespace morvel::test
{
// Makes every write of this process beyond maxBytes per file fail (EFBIG), even as root,
// for as long as it lives: the way these tests make a copy or a write fail.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace morvel::test
