// The Song Library made over the converter model's services.
#include "shell/ConverterModel.h"
#include "songlibrary/SongLibraryModel.h"

#include "preview/ClickLane.h"

namespace kestrova {

SongLibraryModel& ConverterModel::songLibrary()
{
    if (m_songLibrary) return *m_songLibrary;
    SongLibraryModel::Services services;
    services.defaults = &m_defaults;
    services.settings = &m_settings;
    services.jobs = &m_jobList;
    services.edits = &m_edits;
    services.songChoices = &m_songChoices;
    services.soundLibrary = &m_soundLibrary;
    services.templatePads = &m_templatePads;
    services.environment = [this] { return workerEnvironment(); };
    services.findUserLibrary = [lookup = libraryLookup()] { return lookup.find(); };
    // The pads come from the template and the samples from the families chosen now; finding the
    // files is left to the worker.
    services.clickSamplesReader = [this] {
        return [pads = m_templatePads.clickPadsReader(), families = m_clickSounds.clickPadFamilies(), lookup = libraryLookup()] {
            return preview::ClickLane::selectedClickSamples(pads(), families, lookup.find());
        };
    };
    services.watch = m_services.watchSoundLibrary;
    m_songLibrary = std::make_unique<SongLibraryModel>(std::move(services));
    // Every held click check compared its song with the sounds chosen before: drop them, and
    // read the shown song's again.
    SongLibraryModel* library = m_songLibrary.get();
    QObject::connect(&m_clickSounds, &ClickSoundsService::clickPadFamiliesChanged, library, [library] {
        LibrarySelection& selection = library->selection();
        for (const LibrarySong& song : library->songs()) selection.forgetInspection(song.als);
        if (const auto& selected = selection.selectedSet(); selected && library->song(*selected)) selection.refreshInspection(*selected);
    });
    return *m_songLibrary;
}

}  // namespace kestrova
