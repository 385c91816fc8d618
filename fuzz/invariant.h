#pragma once

// The fuzz targets' check: a broken invariant names its file and line and aborts, which libFuzzer
// reports as a crash and keeps the input of.
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void invariantBroken(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define EXPECT(condition)                                                                                    \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            invariantBroken(__FILE_NAME__, __LINE__, #condition);                                            \
    } while (false)
