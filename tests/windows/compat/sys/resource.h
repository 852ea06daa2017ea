#pragma once
// The test helpers' header names the POSIX resource limit types; Windows has none of its own.
typedef unsigned long long rlim_t;
struct rlimit
{
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
