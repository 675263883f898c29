#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {
struct ConvertJob;
}  // namespace kestrova

namespace kestrova::cli {

/// A command line that does not fit any command; main prints it with the usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The usage text of every command.
std::string usage();

/// `kestrova set info|roundtrip|check|conform ...`; returns the exit code.
int setCommand(const std::vector<std::string>& args);

/// The set tools under `kestrova set`: `titles SET [--write]` (the title locators, rewritten with
/// the title settings after a backup), `lanes SET...` (control lanes, card first, and their
/// review), `regions SET`, `splice SET --section NAME --duplicate|--delete` (the plan; nothing
/// is written) and `click-lender --bars N --time n/d --bpm B --out OUT [--live 11|12]`. Prints
/// JSON; returns 1 when a set cannot be read or a section is not found.
int setToolCommand(const std::string& sub, const std::vector<std::string>& args);

/// `kestrova set check SET --live 11|12`: prints the broken version rules as JSON; returns 1
/// when one of them is fatal, 0 otherwise.
int setCheckCommand(const std::vector<std::string>& args);

/// `kestrova set conform IN OUT --live 11|12`: conforms IN (transplanting a Live 12 main
/// track for Live 11), writes OUT and prints the summary lines as JSON; returns 0, or 1 when
/// the master track could not be transplanted (OUT is then not written).
int setConformCommand(const std::vector<std::string>& args);

/// `kestrova merge SONG.als... --out SET.als [--template T.als] [--live 11|12] [--gap BARS |
/// --overlap BARS [--crossfade]] [--transpose N,...] [--preview] [--user-library DIR]`: merges
/// the built songs in order into one set and prints the merge report as JSON; with `--preview`
/// prints the template's track list as the songs would fill it, writing nothing. Returns 1 when
/// a song or the template cannot be merged (the output is then untouched), 2 for a usage error.
int mergeCommand(const std::vector<std::string>& args);

/// `kestrova link HOST:PORT ping|scene|sections START END [--timeout S]`: sends the request to
/// the companion script inside Live and prints the reply text (ping) or the reply's JSON (scene,
/// sections). HOST must be a dotted-decimal IPv4 address. Returns 1 when no reply comes within
/// the time-out (2 seconds unless given) or the reply cannot be read, 2 for a usage error.
int linkCommand(const std::vector<std::string>& args);

/// `kestrova setlist rows SET.als`: prints the set-list rows read back from a built set as a JSON
/// array (songs and click loops with their sections, AbleSet marks, transitions and layout).
/// Returns 1 when the set cannot be read.
int setlistRowsCommand(const std::vector<std::string>& args);

/// `kestrova setlist build SETLIST.json --library DIR --out SET.als [--work DIR] [--template T.als]
/// [--live 11|12] [--user-library DIR]`: builds the set list into one set and prints the build's
/// report as JSON. SETLIST.json is {"items": [...]}, each item {"song": PATH} (a song folder or set
/// of the library, read from DIR when relative, or a MultiTracks download, converted first) with an
/// optional "arrangement" saved on the song's card, "transpose" and "titleOverride"; or {"clickLoop":
/// {"name", "bars", "bpm", "time": "6/8", "countIn", "key"}}. The steps go to stderr. Returns 1 when an
/// item cannot be read (naming it) or the build fails, 2 for a usage error.
int setlistBuildCommand(const std::vector<std::string>& args);

/// `kestrova arrange plan|render|section|list SONG.als ...`: plans an arrangement of a built
/// song and prints the plan as JSON (`plan`, writing nothing), renders it into a new set
/// (`render --out OUT.als`), renders one section or click loop into a set of its own
/// (`section NAME --out OUT.als`), or lists the song's map and saved arrangements (`list`).
/// `--sections` lists map section names and click loops (`loop:BARS[xN/D][@BPM][:count-in]`)
/// separated by commas; `--named` takes a saved arrangement instead. The song's own set is never
/// written. Returns 1 when the song cannot be planned or rendered, 2 for a usage error.
int arrangeCommand(const std::vector<std::string>& args);

/// `kestrova library scan DIR [--user-library DIR]`: prints the songs found in DIR as a JSON
/// array, one object per song; returns 1 when DIR is not a folder.
/// `kestrova library list DIR [--refresh-cards]`: the finished songs as the Song Library lists
/// them with their card facts and the unconverted count; writes only with --refresh-cards.
/// `kestrova library show SET`: the song's detail data; returns 1, naming the file, when the
/// set cannot be read.
int libraryCommand(const std::vector<std::string>& args);

/// The library's batches, run by "kestrova-full" (progress on stderr, a JSON line per song and
/// a summary line on stdout; 1 when a song failed, 130 after Ctrl-C, which stops after the
/// song in hand): `kestrova library guide DIR --to cues|drum-rack [--song SET]... [--all]
/// [--count-in-sections] [--no-loop-guide] [--no-jump-guide] [--generate]` switches the songs'
/// guide lanes; `library consistency DIR` prints the songs out of step with the current sounds
/// (reads only); `library make-consistent DIR [--song SET]...` re-matches them and rebuilds
/// outdated cards; `library restore DIR [--song SET]...` puts sets back from their backups.
/// `library learn DIR` teaches the chosen guide voice every unconfirmed cue the songs' guides
/// speak clearly (a line per song with what it taught) and rebuilds the cards of the songs it
/// learned from. `library rename SET --title T [--artist A] [--key K] [--bpm N] [--time n/d]
/// [--dry-run]` renames one song (folder, set, stems, backup, card, sample links) after a
/// backup, the fields not given kept; `--dry-run` prints the plan and writes nothing. A rename
/// returns 1, naming the song, when it is refused (another Live's song, a name already taken,
/// no song folder) or fails.
int libraryBatchCommand(const std::vector<std::string>& args);
/// True for the subcommands `libraryBatchCommand` runs.
inline bool isLibraryBatch(const std::string& sub)
{
    return sub == "guide" || sub == "consistency" || sub == "make-consistent" || sub == "restore" || sub == "learn" ||
           sub == "rename";
}

/// `kestrova cues detect GUIDE [--user-library DIR] [--family F] [--bpm N] [--engine audio|speech]`:
/// prints the cues heard in the guide stem as a JSON array of {name, seconds, score,
/// duration} (and beat with --bpm); returns 1 when the stem cannot be read, the family is not
/// installed or speech recognition gives no transcript.
int cuesCommand(const std::vector<std::string>& args);

/// `kestrova click tempo-map CLICK [--subdivision quarter|eighth]`: prints the click stem's
/// tempo points as a JSON array of {beat, bpm}; returns 1 when the stem cannot be read.
int clickCommand(const std::vector<std::string>& args);

/// `kestrova preview render SONG_FOLDER [--out FILE]`: finds the song's stem mix in the preview
/// cache or renders it there, copies it to FILE when given, and prints the mix's path (or FILE).
/// `kestrova preview cache [--prune]`: with `--prune`, first removes leftover partial renders and
/// evicts over the stored budget as a launch of the app does, printing its lines; then prints the
/// cache report as JSON. Returns 1 when the song has no stems or they cannot be mixed.
int previewCommand(const std::vector<std::string>& args);

/// `kestrova click render --bpm B --time n/d --bars N --out FILE.wav [--family F] [--user-library DIR]`:
/// renders N bars of click at B bpm in n/d with the click family F (else the first installed one)
/// into a mono 32-bit float WAV at 44,100 Hz and prints FILE. Returns 1 when no click sound is
/// installed or the file cannot be written, 2 for a usage error.
int clickRenderCommand(const std::vector<std::string>& args);

/// `kestrova click import CLICK --job JOB.json [--subdivision quarter|eighth] [--bar1-hit N]
/// [--nudge SECONDS] [--normalize [BPM]]`: reads the click recording into hits and writes a
/// stem-folder song's draft as the Sections tab's click import does: bar 1 on hit N (counted from
/// 1; without it, the bar 1 applied before when CLICK is the song's own imported click, else the
/// first hit), slid by the nudge; tempo points that follow the click, or with `--normalize` one
/// steady tempo (BPM, else the click's) with warp markers. Only the click file, the audio start,
/// the tempo points, the warp markers and the tempo change; the draft is replaced in one step.
/// Prints {"hits", "bpm", "audioStartSec", "tempoPoints", "warpMarkers"}. Returns 1, with the
/// draft untouched, when the draft or recording cannot be used or fewer than two hits lie from
/// bar 1 on; 2 for a usage error, a hit past the last or a tempo outside 20 to 400 BPM.
int clickImportCommand(const std::vector<std::string>& args);

/// `kestrova build SOURCE --library DIR [--title T] [--artist A] [--key K] [--bpm N]
/// [--time n/d] [--user-library DIR] [--ableset DIR] [--lyrics FILE] [--speech]`: builds the
/// MultiTracks download SOURCE (its folder or its set), or else the folder of stems SOURCE,
/// into the song library DIR and prints the song folder and the set as JSON. `--ableset` names
/// the AbleSet folder whose pieces go beside the set (when the sound library names none),
/// `--lyrics` a lyrics chart that becomes the "Lyrics +LYRICS" lane, and `--speech` has a
/// download's guide stem transcribed too. Returns 1 when SOURCE is neither or the build
/// fails, 2 for a usage error, an unreadable lyrics file or an AbleSet folder that is none.
int buildCommand(const std::vector<std::string>& args);

/// `kestrova convert SOURCE... --library DIR [--user-library DIR] [--unzip | --unzip-trash |
/// --no-unzip] [--artist A] [--dry-run]`: adds each source folder as the app does, answers the
/// offer to unzip downloads from the flag (not now without one), prints the status lines to
/// stderr, converts every ready song unless `--dry-run`, and prints one JSON object per song.
/// Returns 1 when any song failed, 2 for a usage error.
int convertCommand(const std::vector<std::string>& args);

/// True for the `library` subcommands that change one finished song (`trash`, `voice`).
inline bool isLibrarySongCommand(const std::vector<std::string>& args)
{
    return !args.empty() && (args[0] == "trash" || args[0] == "voice");
}

/// `kestrova library trash SET --library DIR`: moves the song folder that holds SET, a direct
/// child of DIR, to the Trash; prints one JSON object. Returns 1 when nothing was moved.
/// `kestrova library voice SET (--family F | --default) [--user-library DIR]`: stores the song's
/// own guide voice (or removes it), re-spells its cue names from the old voice into the new one
/// after a backup and installs the voice's recordings for the Cues plug-in; prints one JSON
/// object. Returns 1, naming the song, when it was skipped or failed.
int librarySongCommand(const std::vector<std::string>& args);

/// `kestrova apply JOB.json [--set SET] [--user-library DIR]`: writes the edits of the job's
/// draft into its built song (the draft's set, or SET) as the app's "Apply changes" does and
/// prints what was written as JSON. A download's own set is never rewritten. Returns 1 when the
/// draft cannot be read or the apply stopped, 2 for a usage error.
int applyCommand(const std::vector<std::string>& args);

/// `kestrova routing places` prints the app's places with their returns (name, output code,
/// label) and routing rules, and the active place, as JSON. `kestrova routing apply SONG.als
/// [--place NAME] [--dry-run]` puts a place's returns and routing (the active place's without
/// `--place`) on the built song's stem tracks, behind its ".als.bak" backup, rebuilds its card
/// and prints {set, place, returns, routing, setWritten, backupMade, ...}; `--dry-run` writes
/// nothing. The places are read from the app's settings, never written. Returns 1 for an
/// unknown place (listing the places) or a set that cannot be read, 2 for a usage error.
int routingCommand(const std::vector<std::string>& args);

/// `kestrova library job SET [--user-library DIR]`: the job the Song Editor opens for a finished
/// song, read from its set and card, printed as the draft `kestrova apply` takes. Returns 1,
/// naming the file, when the set cannot be read; 2 for a usage error.
int libraryJobCommand(const std::vector<std::string>& args);

/// The job draft in `file`; none, with a sentence on stderr naming the file (and the field the
/// decoder refused), when it cannot be read. For the commands that take a draft.
std::optional<ConvertJob> readJobDraft(const std::filesystem::path& file);

/// `kestrova lyrics timing JOB.json [--lane NAME]`: prints as JSON {"lane", "rows"} the rows the
/// lyric timing sheet shows for the job's lane NAME (its first lane without `--lane`), each
/// {"section", "text", "blank", "beat", "bar", "pickup"} with `beat` and `bar` null when unmarked;
/// a download's own set gives the tempo and meter. A missing stems folder or an unreadable set is
/// said on stderr. Writes nothing. Returns 1 when the draft cannot be read or has no such lane.
int lyricsTimingCommand(const std::vector<std::string>& args);


/// `kestrova lyrics import JOB.json CHART [--lane NAME]... [--keep-song-info] [--keep-notes]
/// [--user-library DIR] [--write]`: does with the chart what the Lyrics tab does: a song map
/// fills the section notes, any other chart fills the named lanes (a lane of the song, or
/// Lyrics, Chords, Numbers), else the lanes the tab would tick. Prints the changed draft, or
/// with `--write` replaces JOB.json atomically and prints what was filled. Returns 1 when the
/// draft or the chart cannot be used (the draft is then untouched), 2 for a usage error.
int lyricsCommand(const std::vector<std::string>& args);

/// `kestrova card SET [--write] [--user-library DIR]`: prints the song card rebuilt from SET
/// as JSON; with `--write`, also writes it where the set's card belongs. Returns 1 when the
/// set cannot be read or the card cannot be written.
int cardCommand(const std::vector<std::string>& args);

/// `kestrova packs SUBCOMMAND ... [--user-library DIR]`, each printing JSON:
/// `install [--force]` installs the stock guide voices and clicks (as a first start of the app
/// does; 1 when the stock guides are still missing afterwards); `list` the installed families;
/// `import SOURCE` a folder or zip as families (1 when it held none); `import-rack PRESET
/// [--family PATH] [--search DIR]... [--drop CUE]... [--cue PAD=NAME]... [--dry-run]` a guide
/// Drum Rack as a family, printing the report (1 naming the cues that could not be written);
/// `family FAMILY [--compare OTHER]` the family lined up against the vocabulary and the other
/// family's cues; `answer FAMILY CUE [RECORDING]` stores which recording says a cue (none
/// removes the answer); `new-family NAME`; `add-recording FAMILY CUE FILE`. Returns 1 when a
/// family is not installed or a name, file or archive is refused (the message names it).
int packsCommand(const std::vector<std::string>& args);

/// `kestrova initials [list | set ARTIST INITIALS | remove ARTIST] [--user-library DIR]`: the
/// initials the user set for artists whose rule-made ones read wrong, in the User Library's
/// "artist-initials.json". Each prints the stored artist → initials object afterwards (`list`,
/// the default, only prints it); `set` replaces any spelling of the same artist, `remove` takes
/// the artist back to the rule (the file goes with the last one). Returns 1 when the file
/// cannot be written.
int initialsCommand(const std::vector<std::string>& args);

/// `kestrova chart read FILE [--diagnostics]`: prints the chart read from the PDF or text file
/// as JSON (format, title, artist, key, bpm, timeSig, arrangement, sections with their lines and
/// cues, notes, warnings, body); `--diagnostics` adds the reports on how it reads. Returns 1
/// when the file is no readable chart.
int chartCommand(const std::vector<std::string>& args);

}  // namespace kestrova::cli
