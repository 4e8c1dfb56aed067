#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// A test whose data, tool or display is missing may skip on a developer's machine, where
// scripts/run-tests.sh lists it at the end of the run. Under CI (CI=true) the same test fails instead:
// a green run there means that everything was checked, not that half of it had nothing to check.
inline bool runningUnderCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && std::strcmp (ci, "true") == 0;
}

#define VANTREEL_MISSING_FIXTURE(what)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (runningUnderCi())                                                                                \
            FAIL() << "missing under CI: " << (what);                                                        \
        else                                                                                                 \
            GTEST_SKIP() << (what);                                                                          \
    } while (false)
