// kestrova12: the windowed application. Builds the model over the app's settings, opens the
// main window, schedules the background update check and tidies the preview caches once.
#include "SelvyUI/RenderPulse.h"
#include "SelvyUI/AppStyle.h"
#include "SelvyUI/IndicatorStyle.h"
#include "SelvyUI/Theme.h"
#include "shell/views/AppMain.h"
#include "shell/views/AppShell.h"
#include "shell/views/AppUpdater.h"
#include "shell/views/FileManagerReveal.h"
#include "shell/views/MainWindow.h"
#include "tours/views/ScreenshotTour.h"
#include "foundation/Executor.h"
#include "foundation/UserDefaults.h"
#include "common/AppFolders.h"
#include "shell/ConverterModel.h"
#include "defaults/QueuedDefaults.h"
#include "osc/NetworkPageFetcher.h"
#include "cuelibrary/SpeechModel.h"
#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"
#include "preview/PreviewMixer.h"
#include "preview/SampleCache.h"
#include "preview/output/SinkOutput.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QTimer>

#include <csignal>
#include <iostream>

namespace {

int runApp(int argc, char** argv)
{
    using namespace kestrova;
    // A file that reaches the size limit then fails its write (EFBIG) like a full disk, said in
    // a sentence with nothing half-written left, instead of the app being ended silently.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrova 12");
    QApplication::setApplicationVersion(KESTROVA_VERSION);
    QApplication::setDesktopFileName("kestrova12");
    QApplication::setWindowIcon(QIcon(":/kestrova/kestrova12.svg"));
    QApplication::setQuitOnLastWindowClosed(true);
    quitOnTerminationSignals();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const std::optional<AppArguments> arguments = parseAppArguments(args);
    if (!arguments) return 2;
    // The app's own style draws radio buttons and check boxes so a choice reads in either
    // appearance; where the app is on Fusion (an appearance is forced, or the desktop leaves it
    // there) its buttons also keep room around their text.
    const bool onFusion = arguments->dark || QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) == 0;
    QApplication::setStyle(onFusion ? selvy::ui::AppStyle::make() : new selvy::ui::IndicatorStyle());
    if (arguments->dark) QApplication::setPalette(selvy::ui::Theme::palette(*arguments->dark));

    selvy::FileDefaults settingsFile(selvy::FileDefaults::appDomainFile());
    // Every setting is written on a queue of its own, so a change never waits for the disk; it
    // outlives the model and the windows, and quitting waits for what is still queued.
    QueuedDefaults defaults(settingsFile);
    const selvy::FileDefaults companion(selvy::FileDefaults::companionDomainFile());
    if (arguments->userLibrary) defaults.set(selvy::GuidePack::userLibraryDefaultsKey, arguments->userLibrary->string());
    // The app's one pool for the core's background work; it outlives the model and the windows
    // that post to it, and no thread of it is left when main returns.
    const selvy::ThreadExecutor executor;
    // The speech model's state the Settings window shows, moved by the holder from any thread.
    GuideASRStatus asrStatus;
    const auto speech = std::make_shared<SpeechModelHolder>(loadInstalledSpeechEngine, statusSinkFor(asrStatus));
    selvy::Environment environment = selvy::environmentFor(arguments->userLibrary, &defaults, &executor);
    // The engine choice is read afresh at each request, so a change in Settings takes effect
    // at the next cue detection without a restart.
    environment.makeTranscriber = [&defaults, speech] { return makeModelTranscriber(defaults, *speech); };
    if (currentGuideEngine(defaults) == "whisper") preloadSpeechModel(speech, executor);

    // The click and cue samples every preview render places, decoded once for the whole run.
    preview::SampleCache samples;
    // Settings' OSC Refresh reads the documentation pages through it; it outlives the model.
    NetworkPageFetcher pageFetcher;
    ConverterServices services;
    services.fetcher = &pageFetcher;
    services.preloadSamples = [&samples](const std::vector<std::filesystem::path>& files) {
        samples.preload(files, preview::PreviewMixer::rate);
    };
    services.defaults = &defaults;
    services.companion = &companion;
    useAppFolderPanel(services);
    // The screenshot tour runs without a desktop to show files in.
    if (!arguments->screenshots) services.reveal = [](const std::filesystem::path& item) { FileManagerReveal::reveal(item); };
    services.environment = environment;
    ConverterModel model(std::move(services));
    if (arguments->library) model.settings().setDestination(*arguments->library);

    const std::filesystem::path supportRoot = AppFolders::applicationSupport().parent_path();
    AppShell shell(model, defaults, supportRoot);
    shell.setSpeechModel(&asrStatus, [speech, &executor] { preloadSpeechModel(speech, executor); });
    // A picture must show each card in its state, never half way through a change, and a
    // pulse at rest.
    const bool still = arguments->reduceMotion || arguments->screenshots.has_value();
    selvy::ui::RenderPulse::setReduceMotion(still);
    MainWindow* window = shell.openMainWindow();
    window->content()->setReduceMotion(still);
    std::vector<std::filesystem::path> sources;
    for (const auto& source : arguments->sources) sources.push_back(std::filesystem::absolute(source));

    if (arguments->screenshots) {
        QTimer::singleShot(0, &shell, [&] {
            runScreenshotTour(shell, *arguments->screenshots, arguments->dark.value_or(false), sources, arguments->checkViews);
        });
    } else {
        for (const auto& source : sources) model.sources().addSourceFolder(source);
        QTimer::singleShot(3000, &shell.updater(), &AppUpdater::checkForUpdatesInBackground);
        startPreviewCacheMaintenance(defaults, supportRoot, model.backgroundWork());
    }
    const int result = QApplication::exec();
    finishQuit(model, executor, defaults);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const int result = runApp(argc, argv);
    // Once the windows, the model and the application object are gone, a run that played sound
    // ends here: Qt Multimedia's static teardown disconnects its PulseAudio contexts while their
    // threads may still answer the server, and that crashed the exit on a busy machine.
    kestrova::preview::endProcessAfterSoundOutput(result);
    return result;
}
