#include "shell/views/AppMain.h"

#include "common/views/FolderPanel.h"
#include "defaults/QueuedDefaults.h"
#include "foundation/Executor.h"
#include "foundation/HandedOver.h"
#include "foundation/PathName.h"
#include "foundation/UserDefaults.h"
#include "preview/PreviewCache.h"
#include "shell/ConverterModel.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace kestrova {

namespace fs = std::filesystem;

std::optional<AppArguments> parseAppArguments(const std::vector<std::string>& args)
{
    AppArguments out;
    const char* usage = "usage: kestrova12 [--appearance light|dark] [--source FOLDER]... [--library FOLDER] "
                        "[--user-library FOLDER] [--screenshots FOLDER [--check-views]] [--reduce-motion]";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--appearance" && hasValue && (args[i + 1] == "light" || args[i + 1] == "dark")) out.dark = args[++i] == "dark";
        // Folders are read from the working folder here, as given: the settings and the sets
        // the app writes later name them from anywhere.
        else if (arg == "--source" && hasValue) out.sources.push_back(selvy::PathName::fromWorkingFolder(args[++i]));
        else if (arg == "--library" && hasValue) out.library = selvy::PathName::fromWorkingFolder(args[++i]);
        else if (arg == "--user-library" && hasValue) out.userLibrary = selvy::PathName::fromWorkingFolder(args[++i]);
        else if (arg == "--screenshots" && hasValue) out.screenshots = selvy::PathName::fromWorkingFolder(args[++i]);
        else if (arg == "--reduce-motion") out.reduceMotion = true;
        else if (arg == "--check-views") out.checkViews = true;
        else if (arg.starts_with("-platform") || arg.starts_with("-style")) ++i;  // Qt's own, already taken
        else {
            std::cerr << usage << std::endl;
            return std::nullopt;
        }
    }
    return out;
}

void useAppFolderPanel(ConverterServices& services)
{
    services.chooseFolder = [](const std::string& message, const std::optional<fs::path>& startIn) {
        return FolderPanel::choose(nullptr, QString::fromStdString(message), QStringLiteral("Choose"), startIn);
    };
}

void startPreviewCacheMaintenance(const selvy::UserDefaults& defaults, const fs::path& supportRoot, QThreadPool& pool)
{
    const int64_t budget = preview::CacheMaintenance::budgetMegabytes(defaults.object("ks12.previewCacheBudgetMB"));
    selvy::startHandedOver(
        pool, [budget, folders = preview::PreviewCache::cacheFolders(supportRoot)] {
            for (const std::string& line : preview::CacheMaintenance::run(folders, budget)) std::cout << line << "\n" << std::flush;
        },
        -1);
}

namespace {

/// The pipe a termination signal writes into, read by the event loop; -1 before it is made.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // Only what a signal handler may do: one write.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // The handler is taken back as it runs: a second signal ends the app at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void finishQuit(ConverterModel& model, const selvy::ThreadExecutor& executor, QueuedDefaults& defaults)
{
    // The model first: its build posts to the executor and its song must end before the
    // executor's work can. Its background pool's preloads and renders use the caches main
    // owns: joined here, they end before the caches do.
    model.stopAllWork();
    // Nothing of ours runs on Qt's shared pool; only Qt's painter splits large fills over it,
    // waiting for each, and the application object joins its idle threads as it goes.
    selvy::waitForDoneHandedOver(executor);
    // Nothing changed in the last moments is lost: the settings queue is written out last.
    defaults.waitForSaves();
}

}  // namespace kestrova
