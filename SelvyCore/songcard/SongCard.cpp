/*
 * Compares song cards, stores their tags in normal form, hands their tracks and returns to the set
 * merger and builds the keys of cue confirmation scores. Equality runs through one tuple of
 * references, so fieldsOf decides what counts as a difference, and the leftovers stay out of it.
 * Nothing here touches a file or keeps state outside the card.
 */
#include "songcard/SongCard.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"

#include <cmath>
#include <tuple>

namespace selvy::songcard {

namespace {

auto fieldsOf(const SongCard& c)
{
    return std::tie(c.version, c.guide, c.click, c.voice, c.clickFamily, c.loopGuide, c.jumpGuide, c.sections, c.cues,
                    c.clickPads, c.updated, c.source, c.sourceSig, c.missingMedia, c.liveMajor, c.tracks, c.returns,
                    c.lyricLanes, c.mapLanes, c.mapMeter, c.isMultiTracks, c.returnsUsed, c.controlLanes, c.songMap,
                    c.arrangements, c.guidePads, c.locatorsNeedNaming, c.alsTimeSig, c.alsTempo, c.alsTempoChanges,
                    c.guideFamily, c.cueConfirmations, c.tempoMap, c.meterMap, c.storedTags, c.storedTagsInTitle,
                    c.storedColor);
}

// Counts the list above, not the members of the struct: a field added to SongCard has to be added
// to fieldsOf by hand.
static_assert(std::tuple_size_v<decltype(fieldsOf(std::declval<const SongCard&>()))> == 37);

}  // namespace

void SongCard::setTags(std::vector<std::string> tags)
{
    if (tags.empty())
        storedTags.reset();
    else
        storedTags = std::move(tags);
}

void SongCard::setTagsInTitle(bool inTitle)
{
    if (inTitle)
        storedTagsInTitle.reset();
    else
        storedTagsInTitle = false;
}

std::vector<ALSMerger::ReturnInfo> SongCard::returnInfos() const
{
    std::vector<ALSMerger::ReturnInfo> infos;
    // Keeps the order of the returns, since a track's returnIndex is a position in that list.
    for (const ReturnRec& entry : returns) infos.push_back({entry.name, entry.outputTarget, entry.output, entry.hasDevice});
    return infos;
}

std::vector<ALSMerger::SongTrack> SongCard::songTracks() const
{
    std::vector<ALSMerger::SongTrack> songs;
    for (const TrackRec& entry : tracks)
        songs.push_back({entry.rawName.empty() ? entry.name : entry.rawName, entry.returnIndex, entry.color, entry.kind});
    return songs;
}

bool SongCard::operator==(const SongCard& other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

std::string cueConfirmationKey(std::string_view cueName, double beat)
{
    // Adding 0.0 turns -0.0 into 0.0, so a cue just before the start keys like one at it.
    const double half = std::round(beat * 2.0) / 2.0 + 0.0;
    // Beat 12.3 doubles to 24.6, rounds to 25 and gives 12.5, so " Verse " there has the key
    // "12.5|VERSE".
    return NumberFormat::shortest(half) + "|" + Text::upper(Text::trimHorizontal(cueName));
}

}  // namespace selvy::songcard
