// The model tests run headless under a QCoreApplication, in a temporary home: every folder the
// model or the core looks up ($HOME, $XDG_*, the temporary folder) lies inside one scratch
// folder that is removed at the end, so nothing is written outside it.
#include "support/ScratchHome.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return kestrova::testing::runTestsInScratchHome<QCoreApplication>("kestrova-model", argc, argv, false);
}
