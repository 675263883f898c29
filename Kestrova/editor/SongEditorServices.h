#pragma once

#include "foundation/Environment.h"
#include "cuelibrary/SoundLibraryReads.h"

class QThreadPool;

namespace kestrova {

class ClickSoundsService;
class ConvertRunService;
class DraftService;
class EditsService;
class JobListService;
class LaneDefaultsService;
class OscService;
class PlacesService;
class SettingsService;
class SongChoicesService;
class SoundLibraryService;
class TemplatePads;

/// The services the Song Editor and its tabs read and edit: the job list they edit through, the
/// drafts and write-backs, the build, the settings and sound choices a song falls back on, and
/// the pools their work runs on. Each must outlive the editor. Main thread.
struct SongEditorServices {
    JobListService& jobs;
    DraftService& drafts;
    EditsService& edits;
    ConvertRunService& convertRun;
    SettingsService& settings;
    PlacesService& places;
    OscService& osc;
    SoundLibraryService& soundLibrary;
    ClickSoundsService& clickSounds;
    TemplatePads& templatePads;
    SongChoicesService& songChoices;
    LaneDefaultsService& laneDefaults;
    /// The job list's serial file queue.
    QThreadPool& fileWork;
    /// The pool of the song reads, detections and write-back reads; the app joins it as it quits.
    QThreadPool& workers;
    /// The windows' renders and reads; the app joins it as it quits.
    QThreadPool& backgroundWork;
    /// How a worker finds the User Library.
    LibraryLookup libraryLookup;
    /// The environment songs are read and built in, its User Library still empty: a worker
    /// fills it with `libraryLookup.find()`.
    selvy::Environment workerEnvironment;
};

}  // namespace kestrova
