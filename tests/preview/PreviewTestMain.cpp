// The preview tests run headless under a QCoreApplication, in a temporary home: the caches, the
// temporary renders and every folder the core looks up lie inside one scratch folder that is
// removed at the end.
#include "support/ScratchHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <system_error>

int main(int argc, char** argv)
{
    const auto scratch = kestrova::testing::makeScratchHome("kestrova-preview");
    if (!scratch) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(*scratch, error);
    return result;
}
