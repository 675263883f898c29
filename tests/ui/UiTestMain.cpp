// The window and widget tests run headless under a QApplication on the offscreen platform, in a
// temporary home: every folder the app, the model or the core looks up lies inside one scratch
// folder that is removed at the end.
#include "support/ScratchHome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <system_error>

int main(int argc, char** argv)
{
    const auto scratch = kestrova::testing::makeScratchHome("kestrova-ui");
    if (!scratch) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code error;
    std::filesystem::remove_all(*scratch, error);
    return result;
}
