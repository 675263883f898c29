// The preview tests run headless under a QCoreApplication, in a temporary home: the caches, the
// temporary renders and every folder the core looks up lie inside one scratch folder that is
// removed at the end.
#include "preview/output/SinkOutput.h"
#include "support/ScratchHome.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const int result = kestrova::testing::runTestsInScratchHome<QCoreApplication>("kestrova-preview", argc, argv, false);
    // A test that played through a sound device leaves Qt Multimedia's audio threads to end.
    kestrova::preview::endProcessAfterSoundOutput(result);
    return result;
}
