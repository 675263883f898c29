/*
 * Opens the arrangement sheet of a song's set in two hops. A background job lists the stems, then
 * a queued call on the application object builds the card store, model, player and sheet on the
 * main thread. Parent and shell travel through both hops as guarded pointers, so a sheet is built
 * only while both still exist. The file chooser feeds its picked path into the same route, with
 * the default song and no callback.
 */
#include "shell/views/SongArrangeOpening.h"

#include "arrange/AbleSetArrangement.h"
#include "arrangement/ArrangementCardStore.h"
#include "arrangement/ArrangementSheetModel.h"
#include "arrangement/views/SongArrangeSheet.h"
#include "cards/StemFiles.h"
#include "common/OffMainThread.h"
#include "foundation/HandedOver.h"
#include "preview/MixCache.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"
#include "shell/views/AppShell.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

namespace kestrova {

void openSongArrangeSheet(AppShell& shell, const std::filesystem::path& set, QWidget* parent, ArrangeSheetSong song,
                          std::function<void(SongArrangeSheet*)> opened)
{
    QPointer<QWidget> owner(parent);
    QPointer<AppShell> app(&shell);
    const selvy::UserDefaults* defaults = &shell.defaults();
    // With an empty title, a set at "songs/Intro.als" is shown as "Intro": stem() drops the folder
    // and the last extension.
    const QString title = QString::fromStdString(song.title.empty() ? set.stem().string() : song.title);
    // The stems' names come from the set and its folders: read on a worker like every file.
    selvy::startHandedOver(shell.backgroundWork(), [owner, app, set, defaults, title, find = std::move(song.stems), opened = std::move(opened)] {
        std::vector<std::filesystem::path> stems = find ? find() : selvy::cards::stemSampleFiles(set, *defaults);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            selvy::HandedOver([owner, app, set, title, stems = std::move(stems), opened] {
                // Either may be destroyed while the worker reads the stems. Giving up here also
                // skips `opened`, so a caller cannot count on being called back.
                if (!owner || !app) return;
                AppShell& running = *app;
                const selvy::Environment base = running.services().workerEnvironment;
                const LibraryLookup lookup = running.services().libraryLookup;
                // The user library is looked up when this function is called. It captures copies,
                // so it stays usable after the enclosing call has returned.
                auto store = songCardStore([base, lookup] {
                    selvy::Environment environment = base;
                    environment.userLibrary = lookup.find();
                    return environment;
                });
                const bool ableSet = selvy::arrange::AddOns::ableSetEnabled(running.defaults());
                auto model = std::make_unique<ArrangementSheetModel>(set, std::move(store), ableSet, running.backgroundWork());
                preview::PlayerServices playerServices = preview::playerServices(running.mixCache(), running.sharedPeaks());
                playerServices.runInBackground = startsOn(running.backgroundWork());
                auto player = std::make_unique<preview::StemMixPlayer>(std::make_unique<preview::SinkOutput>(), std::move(playerServices));
                auto* sheet = new SongArrangeSheet(std::move(model), std::move(player), title, stems, running.defaults(), owner);
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->setWindowModality(Qt::WindowModal);
                sheet->open();
                // open() does not wait for the sheet to close, so this runs with the sheet
                // showing. Closing deletes the sheet, so a receiver that keeps the pointer must
                // allow for that.
                if (opened) opened(sheet);
            }),
            Qt::QueuedConnection);
    });
}

void chooseSongToArrange(AppShell& shell, QWidget* parent)
{
    const QString file = QFileDialog::getOpenFileName(parent, "Choose a built song's Live set", QString(), "Live sets (*.als)");
    if (file.isEmpty()) return;
    openSongArrangeSheet(shell, file.toStdString(), parent);
}

}  // namespace kestrova
