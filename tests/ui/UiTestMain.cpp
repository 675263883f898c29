// The window and widget tests run headless under a QApplication on the offscreen platform, in a
// temporary home: every folder the app, the model or the core looks up lies inside one scratch
// folder that is removed at the end. They run in the app's own widget style, so sizes and the
// view checks measure what the app shows.
#include "SelvyUI/AppStyle.h"
#include "preview/output/SinkOutput.h"
#include "support/ScratchHome.h"

#include <QApplication>

namespace {

struct StyledApplication : QApplication {
    StyledApplication(int& argc, char** argv) : QApplication(argc, argv) { setStyle(selvy::ui::AppStyle::make()); }
};

}  // namespace

int main(int argc, char** argv)
{
    const int result = kestrova::testing::runTestsInScratchHome<StyledApplication>("kestrova-ui", argc, argv, true);
    // A test that played through a sound device leaves Qt Multimedia's audio threads to end.
    kestrova::preview::endProcessAfterSoundOutput(result);
    return result;
}
