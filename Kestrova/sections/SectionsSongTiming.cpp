/*
 * Collects a downloaded song's tempo points and meter changes from one of two sources, tried in
 * turn. A song card that decodes and qualifies ends the search; otherwise the set is loaded and
 * its events are read. Both paths send meter codes through the same conversion. A source that
 * fails adds a sentence to the problem list, and the caller still gets a usable result.
 */
#include "sections/SectionsSongTiming.h"

#include "library/SongCardLocation.h"
#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <exception>

namespace kestrova::sections {

namespace {

/// The song as its messages name it: its title, else its set's name.
std::string songName(const ConvertJob& job)
{
    return job.meta.title.empty() ? job.alsURL.stem().string() : job.meta.title;
}

std::string quoted(const std::string& text)
{
    return "\u201c" + text + "\u201d";
}

}  // namespace

MeterStep meterOfLiveCode(double beat, int64_t code)
{
    // Holding the code to 0…692 keeps the remainder from going negative and the shift within 0…6.
    // Code 302 gives 302 % 99 + 1 = 6 over 1 << 3 = 8, so 6/8; code 201 gives 4/4.
    const int64_t held = std::clamp<int64_t>(code, 0, 99 * 6 + 98);
    return {beat, static_cast<int>(held % 99 + 1), 1 << static_cast<int>(held / 99)};
}

SongTiming readSongTiming(const ConvertJob& job, const selvy::Environment& environment)
{
    SongTiming timing;
    if (job.isManual || job.alsURL.empty()) return timing;
    const std::optional<std::filesystem::path> cardFile = selvy::library::existingSongCardURL(job.alsURL, environment);
    if (cardFile) {
        const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(job.alsURL, environment);
        // Only the tempo map is required: a card without meters is still taken and leaves the
        // meter list empty. A card that decodes but is too old or has no tempo map falls through
        // to the set without a message.
        if (card && card->version >= songTimingCardVersion && !card->tempoMap.empty()) {
            for (const selvy::songcard::TempoRec& tempo : card->tempoMap) timing.tempo.push_back({tempo.beat, tempo.bpm});
            for (const selvy::songcard::MeterPointRec& meter : card->meterMap) timing.meters.push_back(meterOfLiveCode(meter.beat, meter.encoded));
            return timing;
        }
        if (!card)
            timing.problems.push_back("The song card " + quoted(cardFile->filename().string()) + " of " + quoted(songName(job)) +
                                      " could not be read, so its tempo and meters come from its set. Update the song card from the Song Library.");
    }
    // One read of the set serves both lists.
    try {
        const selvy::ALSDocument set = selvy::ALSDocument::load(job.alsURL);
        for (const selvy::TempoMap::Point& point : selvy::liveset::tempoEvents(set.root())) timing.tempo.push_back({point.beat, point.bpm});
        for (const selvy::liveset::TimeSignatureEvent& event : selvy::liveset::timeSignatureEvents(set.root()))
            timing.meters.push_back(meterOfLiveCode(event.beat, event.code));
    } catch (const std::exception&) {
        // The read may fail after some events were already added; clearing both lists keeps half a
        // map from passing as the song's timing.
        timing.tempo.clear();
        timing.meters.clear();
        timing.problems.push_back("The set " + quoted(job.alsURL.filename().string()) + " of " + quoted(songName(job)) +
                                  " could not be read, so the timeline uses the song's own tempo and meter. Check that it opens in Live.");
    }
    return timing;
}

}  // namespace kestrova::sections
