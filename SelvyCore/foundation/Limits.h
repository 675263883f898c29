#pragma once

#include <cstddef>
#include <cstdint>

/// The bounds the core holds outside input to: what a file, an archive or a number typed by
/// the user may be before the core refuses it with a sentence saying which bound was hit.
/// Each bound is stated here once; the code that enforces it names it from here.
namespace selvy::Limits {

// ---------------------------------------------------------------------------------------
// Live sets read from outside (a real set stays far inside every one: the largest seen inflate
// to tens of MB, hold under a million elements, nest under 40 deep, carry under ten attributes)
// ---------------------------------------------------------------------------------------

/// Bytes of XML a set may inflate to.
inline constexpr size_t maxSetInflatedBytes = size_t{512} << 20;
/// Bytes a set file may have on disk: it inflates to at most `maxSetInflatedBytes`, and gzip
/// adds far less than one byte in a thousand to data it cannot compress. A larger file is no set
/// and is refused before it is read.
inline constexpr uint64_t maxSetFileBytes = uint64_t{maxSetInflatedBytes} + (uint64_t{maxSetInflatedBytes} >> 10);
/// Elements a set may hold.
inline constexpr size_t maxSetElements = 8'000'000;
/// Attributes one element of a set may carry.
inline constexpr size_t maxSetAttributesPerElement = 256;
/// How deep a set's elements may nest (the root is depth 1), so that removing, copying and
/// walking a subtree is safe whatever the walk, recursive ones included.
inline constexpr size_t maxSetDepth = 256;
/// Bytes of a name (track, clip, locator, creator) read from a set; longer names are cut at a
/// character boundary where they are read.
inline constexpr size_t maxSetNameBytes = 1024;
/// The latest beat a song card places: a time beyond it is no arrangement position.
inline constexpr double maxCardBeat = 1.0e9;  // bounds a number as read from a file, before any rounding

// ---------------------------------------------------------------------------------------
// Song builds: tempo, meter and stems
// ---------------------------------------------------------------------------------------

/// The tempo range Live plays; a song's tempo and every tempo point of a download lie in it.
inline constexpr double minTempoBPM = 20;
inline constexpr double maxTempoBPM = 999;

/// The farthest beat from the song's start a tempo or meter point of a download may lie at
/// (Live keeps its first point at beat -63,072,000; 10^9 beats are centuries at any tempo).
inline constexpr double maxEventBeat = 1e9;  // bounds a number as read from a file, before any rounding

/// The meters Live writes: 1 to 99 beats over a power of two from 1 to 16.
inline constexpr int64_t maxMeterNumerator = 99;
inline constexpr int64_t maxMeterDenominator = 16;

/// The largest stem file a build copies: past any song (a WAV file cannot pass 4 GiB).
inline constexpr uint64_t maxStemBytes = uint64_t{4} << 30;

/// The farthest beat from a song's start (either way) at which a song's edits may place a
/// section, cue, lane entry, tempo, meter or warp point: ten million beats last days at any
/// tempo Live plays, and a count-in before the song is a few bars.
inline constexpr double maxSongEditBeat = 1e7;  // bounds a number as read from a file, before any rounding

/// The longest count-in a song's edits may ask for, in bars (the editor offers 1, 2 and 4).
inline constexpr int64_t maxCountInBars = 16;

/// Entries one list of a song's edits may hold (sections, cues, lane entries, tempo, meter and
/// warp points, stems, the entries of each map, the points of one envelope): a song has tens of
/// sections and a few hundred lyric lines or cues, and a click recording's tempo map rarely
/// changes more than once a bar. Each entry becomes clips, locators or points of the set.
inline constexpr size_t maxSongEditListEntries = 10'000;
/// Bytes a job draft may have: far past any song's edits within the bound above.
inline constexpr uint64_t maxJobDraftBytes = uint64_t{64} << 20;

/// The longest click or guide recording the Sections tab reads whole (its tempo import, cue
/// detection and crop): an hour is far past any song, and longer files are refused before any
/// audio is decoded.
inline constexpr double maxSongRecordingSeconds = 3600;
/// The most channels such a recording may have: a click or guide is mono or stereo.
inline constexpr int maxSongRecordingChannels = 2;

// ---------------------------------------------------------------------------------------
// Merges and set lists
// ---------------------------------------------------------------------------------------

/// The largest element Id a song or template set brings into a merge as it is: Live writes
/// its Ids as signed 32-bit numbers. A set holding a larger one has its Ids renumbered 1…n
/// first (pointers following), so the offsets a merge adds to them never wrap round.
inline constexpr int64_t maxSongElementId = 2'147'483'647;
/// The largest Id a merge hands out before it brings every Id of the set down to 1…n; far
/// above any merge of `maxSetlistItems` songs of `maxSongElementId` Ids each.
inline constexpr int64_t maxMergeElementId = int64_t{1} << 62;
/// Bars one click loop may hold: far more than any pause between songs.
inline constexpr int64_t maxClickLoopBars = 999;
/// Bars a gap or an overlap between two songs of a merge may span: far more than any pause or
/// crossfade. At the longest bar Live writes (99/1, 396 beats), the gaps of a whole set of
/// `maxSetlistItems` songs stay far inside `maxEventBeat`.
inline constexpr int64_t maxTransitionBars = 999;
/// Return tracks a merged set may have: Live letters its returns A to L and makes no more. A
/// return plan's final returns are each a track, and every track sends to each of them.
inline constexpr size_t maxReturnTracks = 12;
/// Songs and click loops one merge or set list may hold: a long gig twice over. Each adds
/// its tracks to the one merged set held in memory.
inline constexpr size_t maxSetlistItems = 200;

// ---------------------------------------------------------------------------------------
// The Trash
// ---------------------------------------------------------------------------------------

/// Names a move to the Trash tries for one item ("Song", "Song.2", … "Song.N") before it gives
/// up: a Trash holding that many items of one name is far past any that is ever emptied.
inline constexpr int maxTrashNameAttempts = 1'000;

// ---------------------------------------------------------------------------------------
// Guide and click packs
// ---------------------------------------------------------------------------------------

/// Most entries (files, folders and links) a pack archive may hold.
inline constexpr uint64_t maxPackEntries = 50'000;

/// Most bytes a pack may unpack to, every link counted as the file it leads to.
inline constexpr uint64_t maxPackBytes = uint64_t{8} << 30;

// ---------------------------------------------------------------------------------------
// Chord charts read from PDF and text files (a real chart is a few pages, a few hundred KB)
// ---------------------------------------------------------------------------------------

/// Bytes a chart file (PDF or text) may have.
inline constexpr uint64_t maxChartFileBytes = uint64_t{64} << 20;
/// Pages a chart PDF may have.
inline constexpr size_t maxChartPages = 200;
/// Bytes a page's content may inflate to.
inline constexpr size_t maxChartPageContentBytes = size_t{8} << 20;
/// Bytes a font's character map may inflate to.
inline constexpr size_t maxChartCharacterMapBytes = size_t{4} << 20;
/// Codes one font's character map may assign (beyond them the map is cut).
inline constexpr size_t maxChartCharacterMapCodes = 131'072;
/// Pieces of text one page may show, and drawn shapes it may paint, that are read (a dense
/// page sets a few thousand letters one by one; the rest of a larger page is not read).
inline constexpr size_t maxChartPageRuns = 20'000;
inline constexpr size_t maxChartPageMarks = 1'000;
/// Content streams one page may list (a page lists a few; one stream listed over and over is
/// drawn again each time), operators it may draw, those of a form object counted each time the
/// form is drawn (a dense chart page draws some ten thousand), and how deep form objects may draw
/// one another (a chart nests them two or three deep): past any of them the page is refused
/// before it is read.
inline constexpr size_t maxChartPageStreams = 1'000;
inline constexpr uint64_t maxChartPageOperators = 200'000;
inline constexpr size_t maxChartFormDepth = 8;
/// Bytes a chart given as text may have (a long text chart is a few KB).
inline constexpr uint64_t maxChartTextBytes = uint64_t{1} << 20;
/// Matches of one phrase a search of a chart PDF collects (a word a chart prints on every line
/// is found a few hundred times; the pane follows the caret to one of the first of them).
inline constexpr size_t maxChartSearchMatches = 4'096;
/// Pixels across a chart page is drawn at for the review pane (a wide screen's pane is 1,500),
/// and the height one page may have at that width (a page far taller than wide is no chart).
inline constexpr int maxChartRenderWidth = 3'000;
inline constexpr int maxChartRenderHeight = 12'000;

// ---------------------------------------------------------------------------------------
// Replies of the companion script inside Live (a scene of a large set is a few hundred KB)
// ---------------------------------------------------------------------------------------

/// Parts a chunked reply may announce, and bytes all its parts may carry together.
inline constexpr int64_t maxLinkReplyParts = 4096;
inline constexpr size_t maxLinkReplyBytes = size_t{16} << 20;
/// How deep the JSON of a reply may nest (a scene nests four deep).
inline constexpr size_t maxLinkReplyNesting = 64;

}  // namespace selvy::Limits
