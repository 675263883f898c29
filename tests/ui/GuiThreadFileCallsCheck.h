#pragma once

// Kept apart from GuiThreadFileCalls.h, which is included where the system's file functions are
// declared again and so must not pull in any library header.
#include "GuiThreadFileCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::testing {

/// Stops noting and expects that the thread made no call, listing the ones it made.
inline void expectNoGuiThreadFileCalls()
{
    const int calls = GuiThreadFileCalls::stop();
    std::string noted;
    for (int i = 0; i < calls; ++i) noted += std::string("\n  ") + GuiThreadFileCalls::call(i);
    EXPECT_EQ(calls, 0) << "file calls on the window's thread:" << noted;
}

}  // namespace kestrova::testing
