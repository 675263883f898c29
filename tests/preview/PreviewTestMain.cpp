// The preview tests run headless under a QCoreApplication, in a temporary home: the caches, the
// temporary renders and every folder the core looks up lie inside one scratch folder that is
// removed at the end.
#include "support/ScratchHome.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return kestrova::testing::runTestsInScratchHome<QCoreApplication>("kestrova-preview", argc, argv, false);
}
