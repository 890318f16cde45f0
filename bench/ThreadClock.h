#pragma once

#include <ctime>

namespace morvel::bench
{
// CPU time of a thread's clock (the calling thread's by default), in seconds: what the work
// cost, without the time other programs on the machine held its core.
inline double threadSeconds (clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace morvel::bench
