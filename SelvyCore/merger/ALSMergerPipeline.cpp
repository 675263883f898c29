#include "merger/ALSMergerPipeline.h"

#include "foundation/FileNames.h"
#include "foundation/Limits.h"
#include "liveset/ControlLanes.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerCleanup.h"
#include "merger/ALSMergerClipAudio.h"
#include "merger/ALSMergerColors.h"
#include "merger/ALSMergerControlLanes.h"
#include "merger/ALSMergerEdits.h"
#include "merger/ALSMergerGroups.h"
#include "merger/ALSMergerIdPasses.h"
#include "merger/ALSMergerIds.h"
#include "merger/ALSMergerProbes.h"
#include "merger/ALSMergerReaders.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSampleRefs.h"
#include "merger/ALSMergerSelection.h"
#include "merger/ALSMergerSends.h"
#include "merger/ALSMergerTemplateMap.h"
#include "merger/ALSMergerTimeline.h"
#include "merger/ALSMergerTrackList.h"
#include "merger/ALSMergerTranspose.h"
#include "merger/MergeError.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvy::ALSMerger {

namespace fs = std::filesystem;

namespace {

constexpr double kSlack = 0.000001;
constexpr double kInitialTime = -63072000;
constexpr const char* kOff = "0.0003162277571";

/// A song's set: read once to survey it before the merge changes anything, then again when its
/// turn comes, so that one song's document at most is held beside the merged one.
struct LoadedSong {
    const SongSpec* spec = nullptr;
    size_t index = 0;
    std::optional<ALSDocument> document;
};

ALSDocument loadSet(const fs::path& file, const char* what)
{
    try {
        return ALSDocument::load(file);
    } catch (const std::exception& error) {
        throw SongSetError(file, std::string(what) + " cannot be read (" + error.what() + ")");
    }
}

/// Refuses a set whose track list holds two tracks of one Id: which of them a group, a
/// routing or a linked group means cannot be told, and Live refuses such a list.
void refuseRepeatedTrackIds(pugi::xml_node root, const fs::path& file)
{
    std::set<std::string, std::less<>> ids;
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (const pugi::xml_attribute id = track.attribute("Id"); id && !ids.insert(id.value()).second)
            throw SongSetError(file, "two of its tracks share the Id " + std::string(id.value()));
}

/// The largest Id of a set about to be merged, after renumbering its Ids 1…n (pointers
/// following) when one lies past what Live writes: the offsets the merge adds to a song's Ids
/// must never wrap round into negative numbers.
int64_t mergeableMaxId(pugi::xml_node root)
{
    const int64_t largest = maxReferencedId(root);
    if (largest <= Limits::maxSongElementId) return largest;
    compactIds(root);
    return maxReferencedId(root);
}

std::string number(double value) { return music::xmlNumber(value); }

double beatsPerBar(const std::string& meterText)
{
    const int64_t code = music::parseInteger(meterText).value_or(201);
    const int64_t numerator = code % 99 + 1;
    const int64_t power = code / 99;
    const double denominator = std::pow(2.0, static_cast<double>(power));
    return denominator > 0 ? static_cast<double>(numerator) * 4.0 / denominator : 4.0;
}

/// Inserts `node` (already in this document) before `before`, or last when there is none.
pugi::xml_node placeBefore(pugi::xml_node parent, pugi::xml_node node, pugi::xml_node before)
{
    return before ? parent.insert_move_before(node, before) : parent.append_move(node);
}

std::vector<pugi::xml_node> locatorList(pugi::xml_node locators) { return XMLElement::childrenNamed(locators, "Locator"); }

std::optional<double> childValueNumber(pugi::xml_node element, const char* child)
{
    const pugi::xml_node found = element.child(child);
    if (!found) return std::nullopt;
    return music::parseNumber(found.attribute("Value").value());
}

std::string childValueText(pugi::xml_node element, const char* child) { return element.child(child).attribute("Value").value(); }

pugi::xml_node appendEvent(pugi::xml_node events, const char* name, IdSource& ids, double time, const std::string& value)
{
    pugi::xml_node event = events.append_child(name);
    event.append_attribute("Id") = ids.next().c_str();
    event.append_attribute("Time") = number(time).c_str();
    event.append_attribute("Value") = value.c_str();
    return event;
}

bool sameValue(pugi::xml_node a, pugi::xml_node b)
{
    const pugi::xml_attribute va = a.attribute("Value");
    const pugi::xml_attribute vb = b.attribute("Value");
    if (!va && !vb) return true;
    return va && vb && std::string_view(va.value()) == vb.value();
}

/// Sorts the list's events by time and keeps, of each run at one time, the first and (when it
/// differs) the last: a jump at a join survives, repeats collapse.
void tidyEvents(pugi::xml_node events, const char* name)
{
    if (!events) return;
    const std::vector<pugi::xml_node> list = XMLElement::childrenNamed(events, name);
    const auto sorted = sortedByTime(list);
    std::vector<pugi::xml_node> kept;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        const double time = timeOf(sorted[i].second);
        while (j + 1 < sorted.size() && timeOf(sorted[j + 1].second) == time) ++j;
        kept.push_back(sorted[i].second);
        if (j > i && !sameValue(sorted[i].second, sorted[j].second)) kept.push_back(sorted[j].second);
        i = j + 1;
    }
    pugi::xml_document holder;
    std::vector<pugi::xml_node> copies;
    for (pugi::xml_node event : kept) copies.push_back(holder.append_copy(event));
    for (pugi::xml_node event : list) events.remove_child(event);
    for (pugi::xml_node copy : copies) events.append_copy(copy);
}

std::string songTempoText(const SongTimeline& timeline, const std::string& previous)
{
    if (std::optional<std::string> initial = firstTempoText(timeline.tempoEvents)) return *initial;
    const auto changes = sortEventsByTime(eventsFromZero(timeline.tempoEvents));
    if (!changes.empty()) return changes.front().second;
    return previous;
}

bool isCountOff(pugi::xml_node locator)
{
    std::string name = childValueText(locator, "Name");
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    std::string lowered;
    for (char c : name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "count off";
}

void setLocatorName(pugi::xml_node locator, const std::string& name) { setChildValue(locator, "Name", name); }

void appendSongEnd(pugi::xml_node locators, IdSource& ids, double time)
{
    pugi::xml_node locator = locators.append_child("Locator");
    locator.append_attribute("Id") = ids.next().c_str();
    for (const auto& [child, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"LomId", "0"}, {"Time", number(time)}, {"Name", "SONG END"}, {"Annotation", ""}, {"IsSongStart", "false"}})
        locator.append_child(child).append_attribute("Value") = value.c_str();
}

/// The end of the song's audio: the latest end of its audio clips, or its start plus its length.
double songEndBeat(const std::vector<pugi::xml_node>& tracks, double tempo, double fallback)
{
    std::optional<double> latest;
    for (pugi::xml_node clip : audioClips(tracks))
        if (std::optional<double> end = clipEndBeat(clip, tempo)) latest = std::max(latest.value_or(*end), *end);
    return latest.value_or(fallback);
}

std::string sceneText()
{
    return R"(<Scene Id="0"><FollowAction><FollowTime Value="4" /><IsLinked Value="true" /><LoopIterations Value="1" />)"
           R"(<FollowActionA Value="4" /><FollowActionB Value="0" /><FollowChanceA Value="100" /><FollowChanceB Value="0" />)"
           R"(<JumpIndexA Value="1" /><JumpIndexB Value="1" /><FollowActionEnabled Value="false" /></FollowAction>)"
           R"(<Name Value="" /><Annotation Value="" /><Color Value="-1" /><Tempo Value="120" /><IsTempoEnabled Value="false" />)"
           R"(<TimeSignatureId Value="201" /><IsTimeSignatureEnabled Value="false" /><LomId Value="0" />)"
           R"(<ClipSlotsListWrapper LomId="0" /></Scene>)";
}

/// The children of `tracks` that are no return tracks.
std::vector<pugi::xml_node> nonReturnTracks(pugi::xml_node tracks)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child : XMLElement::childElements(tracks))
        if (std::string_view(child.name()) != "ReturnTrack") out.push_back(child);
    return out;
}

/// Runs `edit` with a plain running Id taken from the counter, and moves the counter past
/// every Id it handed out.
template <class Edit>
void withRunningId(IdSource& ids, Edit&& edit)
{
    int64_t next = ids.last() + 1;
    edit(next);
    ids.reserveThrough(next - 1);
}

/// Puts the arrangement clips of a clip list in order of their start, equal starts in list order.
void sortClipsByStart(pugi::xml_node events)
{
    std::vector<pugi::xml_node> clips = clipElements(XMLElement::childElements(events));
    std::stable_sort(clips.begin(), clips.end(), [](pugi::xml_node a, pugi::xml_node b) {
        return clipStartBeat(a).value_or(0) < clipStartBeat(b).value_or(0);
    });
    for (pugi::xml_node clip : clips) events.append_move(clip);
}

class Merge {
public:
    Merge(const MergeRequest& request, const MergeHooks& hooks) : m_request(request), m_hooks(hooks), m_options(request.options) {}

    MergeReport run()
    {
        if (m_request.songs.empty()) throw MergeError::empty();
        refuseUnsafeOutput();
        m_templateGiven = m_request.templateSet.has_value();
        m_templateInUse = m_templateGiven && templateHasGroupTracks(m_request.templateSet).value_or(false);
        if (m_templateInUse) {
            m_options.promote.clear();
            m_options.trackColors.clear();
            m_options.noShiftTag.clear();
            m_options.preserveColors = true;
            m_options.matchTrackOrder = false;
            m_options.trackOrder.clear();
            m_options.collapseToOneGroup = false;
            m_options.controlOrder.clear();
            m_options.consolidation.reset();
        }
        m_plan = m_templateInUse ? nullptr : (m_request.returnPlan ? &*m_request.returnPlan : nullptr);
        m_pitchDevice = m_options.useAUPitch && !m_templateInUse && !m_options.consolidation;
        if (!m_options.templateSharesTracks) m_claims.emplace();

        loadEverything();
        prepareBase();
        for (LoadedSong& song : m_songs) {
            if (&song == &m_songs.front() && !m_templateGiven) continue;
            song.document.emplace(loadSet(song.spec->url, "The song set"));
            if (!song.document->root()) throw SongSetError(song.spec->url, "the file holds no Live set");
            refuseRepeatedTrackIds(song.document->root(), song.spec->url);
            placeSong(song);
            song.document.reset();
        }
        finish();
        m_base->write(m_request.output);
        return report();
    }

private:
    /// The output may be neither one of the sets read nor a link: writing through a link, or
    /// over an input, would replace a song's set with no copy left of it.
    void refuseUnsafeOutput() const
    {
        if (m_request.songs.size() > Limits::maxSetlistItems) throw MergeSizeError(m_request.songs.size());
        for (size_t i = 0; i < m_request.songs.size(); ++i)
            if (const std::optional<std::string> problem = m_request.songs[i].transition.problem())
                throw TransitionError("Song " + std::to_string(i + 1) + " (\"" + m_request.songs[i].mergedName() +
                                      "\") cannot join the song before it: " + *problem + ". Choose another transition.");
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(m_request.output, error))) throw OutputError(m_request.output, OutputError::Reason::link);
        for (const SongSpec& song : m_request.songs)
            if (FileNames::sameFile(song.url, m_request.output)) throw OutputError(song.url, OutputError::Reason::input);
        if (m_request.templateSet && FileNames::sameFile(*m_request.templateSet, m_request.output))
            throw OutputError(*m_request.templateSet, OutputError::Reason::input);
    }

    // Reading: the base, and a survey of every other song, each parsed before anything changes
    // and let go again; a song is read once more when it is placed.
    void loadEverything()
    {
        m_songs.reserve(m_request.songs.size());
        for (size_t i = 0; i < m_request.songs.size(); ++i) m_songs.push_back({&m_request.songs[i], i, std::nullopt});
        if (m_templateGiven) {
            m_base.emplace(loadSet(*m_request.templateSet, "The set template"));
            m_baseFile = *m_request.templateSet;
        } else {
            // The first song is the base: its document is edited in place and written as the result.
            m_base.emplace(loadSet(m_request.songs.front().url, "The song set"));
            m_baseFile = m_request.songs.front().url;
        }
        if (!m_base->root()) throw SongSetError(m_baseFile, "the file holds no Live set");
        refuseRepeatedTrackIds(m_base->root(), m_baseFile);
        for (const LoadedSong& song : m_songs) {
            if (song.index == 0 && !m_templateGiven) continue;
            const ALSDocument document = loadSet(song.spec->url, "The song set");
            if (!document.root()) throw SongSetError(song.spec->url, "the file holds no Live set");
            refuseRepeatedTrackIds(document.root(), song.spec->url);
            for (const ReturnInfo& info : returnInfos(document.root())) m_songReturnTargets.push_back(info.outputTarget);
        }
    }

    [[noreturn]] void unfit(const std::string& reason) const { throw SongSetError(m_baseFile, reason); }

    void prepareBase()
    {
        // Structure.
        m_root = m_base->root();
        if (!m_root) unfit("the file holds no Live set");
        m_liveSet = m_root.child("LiveSet");
        m_tracks = m_liveSet.child("Tracks");
        m_locators = m_liveSet.child("Locators").child("Locators");
        const TempoAndMeterEvents events = tempoAndMeterEvents(m_root);
        m_tempo = events.tempo;
        m_meter = events.meter;
        if (!m_liveSet || !m_tracks || !m_locators) unfit("it has no track list or no locator list");
        if (!m_tempo || !m_meter) unfit("its main track has no tempo or time-signature automation");
        m_envelopes = mainTrackEnvelopes(m_root);

        const SongSpec& first = m_request.songs.front();
        if (m_templateGiven) clearTemplate();
        else if (first.isClickLoop)
            for (pugi::xml_node child : XMLElement::childElements(m_tracks))
                if (isGroupedTrack(child)) m_clickLoopBaseTracks.push_back(child);

        surveyReturns();
        m_ids.emplace(kMergeIdCounterStart);
        m_ids->reserveThrough(mergeableMaxId(m_root));
        prepareScenes();

        SongTimeline timeline;
        if (!m_templateGiven) {
            rebaseSampleRefs(m_root, first.url);
            timeline = songTimeline(m_root);
            transposeSet(m_root, static_cast<int>(first.semitones), timeline.tempoEvents, m_pitchDevice, &*m_ids, noShiftNames(0));
            if (timeline.end > 0) dropClipsPastEnd(trackLists(m_root).block, timeline.end);
            nameBaseLocators(first, timeline);
            m_cursor = timeline.end;
            m_previousTempo = eventValueAt(sortEventsByTime(eventsFromZero(timeline.tempoEvents)), m_cursor)
                                  .value_or(firstTempoText(timeline.tempoEvents).value_or("120"));
            m_previousMeter = timeline.lastMeterCode;
            m_placed.push_back({first.mergedName(), first.url, 0, timeline.end, first.semitones});
        } else {
            if (m_hooks.relinkTempoSample) m_hooks.relinkTempoSample(m_root);
            timeline = songTimeline(m_root);
            m_cursor = 0;
            m_previousTempo = firstTempoText(timeline.tempoEvents).value_or("120");
            m_previousMeter = timeline.lastMeterCode;
        }
        indexBaseTracks();
        if (!m_templateGiven && trackLists(m_root).loose.empty()) m_regions.push_back({0, timeline.end, first.mergedName()});
        m_nextId = maxId(m_root) + 1;

        if (m_plan) {
            if (pugi::xml_node ret = m_tracks.child("ReturnTrack")) m_returnTemplate = m_returnHolder.append_copy(ret);
            const std::vector<pugi::xml_node> baseTracks = nonReturnTracks(m_tracks);
            if (!m_templateGiven) {
                if (m_baseReturnCount >= 2) sendGroupedTracksToFirstReturn(baseTracks, m_baseReturnCount);
                for (pugi::xml_node track : baseTracks) setSends(track, 0, {});
            } else {
                const ReturnPlan empty;
                SendContext context = planContext(0);
                context.plan = &empty;
                for (pugi::xml_node track : baseTracks) withRunningId(*m_ids, [&](int64_t& next) { setUpTrackSends(track, context, next); });
            }
        }
        if (m_options.matchTrackOrder) m_baseOrder = layoutSlots(m_tracks);
        applyTrackRenames(XMLElement::childElements(m_tracks), m_options.trackRenames);
        indexBaseTracks();

        if (!m_templateGiven && (m_options.consolidation || !m_options.promote.empty())) {
            std::vector<pugi::xml_node> grouped;
            for (pugi::xml_node track : trackLists(m_root).block)
                if (std::string_view(track.name()) != "GroupTrack") grouped.push_back(track);
            if (m_options.consolidation)
                for (pugi::xml_node track : grouped)
                    if (absorbSharedTrack(track, *m_options.consolidation, 1, m_sharedHosts, m_sharedPool, m_clipHolders))
                        m_tracks.remove_child(track);
            if (!m_options.promote.empty()) {
                std::vector<pugi::xml_node> promoted;
                for (pugi::xml_node track : grouped)
                    if (track.parent() == m_tracks) takePromotedTrack(track, m_options.promote, 1, promoted);
                for (auto it = promoted.rbegin(); it != promoted.rend(); ++it) m_tracks.prepend_move(*it);
            }
        }
    }

    void clearTemplate()
    {
        for (pugi::xml_node child : XMLElement::childElements(m_tracks))
            for (pugi::xml_node automation : XMLElement::descendantsNamed(child, "ArrangerAutomation"))
                for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "AudioClip")) clip.parent().remove_child(clip);
        for (pugi::xml_node child : XMLElement::childElements(m_tracks))
            for (pugi::xml_node automation : XMLElement::descendantsNamed(child, "ArrangerAutomation"))
                for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "MidiClip")) clip.parent().remove_child(clip);
        for (pugi::xml_node locator : locatorList(m_locators)) m_locators.remove_child(locator);
        for (auto [list, name] : {std::pair{m_tempo, "FloatEvent"}, std::pair{m_meter, "EnumEvent"}})
            for (pugi::xml_node event : XMLElement::childrenNamed(list, name))
                if (music::parseNumber(event.attribute("Time").value()) != kInitialTime) list.remove_child(event);
    }

    void surveyReturns()
    {
        const std::vector<pugi::xml_node> baseReturns = XMLElement::childrenNamed(m_tracks, "ReturnTrack");
        m_firstReturn = baseReturns.empty() ? pugi::xml_node() : baseReturns.front();
        m_baseReturnCount = static_cast<int64_t>(baseReturns.size());
        for (pugi::xml_node ret : baseReturns) {
            m_baseReturnNames.push_back(trackMatchName(ret));
            m_returnTargets.push_back(outputTarget(ret));
        }
        const size_t baseTargets = m_returnTargets.size();
        for (const std::string& target : m_songReturnTargets)
            if (std::find(m_returnTargets.begin(), m_returnTargets.end(), target) == m_returnTargets.end()) m_returnTargets.push_back(target);
        if (!m_templateInUse && m_returnTargets.size() > baseTargets)
            m_extraTargets.assign(m_returnTargets.begin() + static_cast<std::ptrdiff_t>(baseTargets), m_returnTargets.end());
        else
            m_returnTargets.resize(baseTargets);
        m_hadExtraTargets = !m_extraTargets.empty();
        m_mode = m_templateInUse ? ReturnMode::templateReturns
                 : m_plan        ? ReturnMode::plan
                 : m_hadExtraTargets ? ReturnMode::newTargets
                                     : ReturnMode::plain;
    }

    void prepareScenes()
    {
        pugi::xml_node scenes = m_liveSet.child("Scenes");
        const std::vector<pugi::xml_node> existing = XMLElement::childrenNamed(scenes, "Scene");
        if (!existing.empty()) {
            m_sceneCount = static_cast<int64_t>(existing.size());
            return;
        }
        std::map<int64_t, int64_t> counts;
        for (pugi::xml_node list : XMLElement::descendantsNamed(m_tracks, "ClipSlotList")) {
            const int64_t slots = static_cast<int64_t>(XMLElement::childrenNamed(list, "ClipSlot").size());
            if (slots >= 1) ++counts[slots];
        }
        m_sceneCount = mostCommonCount(counts).value_or(1);
        if (!scenes) scenes = XMLElement::addChildNamed(m_liveSet, "Scenes");
        const std::unique_ptr<pugi::xml_document> scene = parseFragment(sceneText(), "the built-in scene");
        for (int64_t i = 0; i < m_sceneCount; ++i) {
            pugi::xml_node added = scenes.append_copy(scene->document_element());
            added.attribute("Id").set_value(m_ids->next().c_str());
        }
        for (pugi::xml_node child : XMLElement::childElements(m_tracks))
            if (std::string_view name = child.name(); name == "AudioTrack" || name == "MidiTrack") fitSlots(child);
    }

    void fitSlots(pugi::xml_node track) { fitClipSlots(track, m_sceneCount, m_request.version == LiveVersion::live12); }

    std::set<std::string> noShiftNames(size_t songIndex) const
    {
        std::set<std::string> names;
        // A grouped template takes the return plan as absent, its no-shift list with it.
        if (!m_plan) return names;
        if (const auto found = m_plan->noShiftTracks.find(static_cast<int64_t>(songIndex)); found != m_plan->noShiftTracks.end())
            names.insert(found->second.begin(), found->second.end());
        return names;
    }

    void nameBaseLocators(const SongSpec& first, const SongTimeline& timeline)
    {
        const std::vector<pugi::xml_node> locators = locatorList(m_locators);
        for (pugi::xml_node locator : locators) {
            const std::string name = childValueText(locator, "Name");
            if (name.find("{INFO}") != std::string::npos) setLocatorName(locator, fillInfoPlaceholder(name, first.key));
        }
        const pugi::xml_node earliest = earliestLocator(locators);
        if (!earliest || !isCountOff(earliest)) return;
        const std::string title = keyedSongName(first.mergedName(), first.key).value_or(first.mergedName());
        m_titleNames.insert(title);
        setLocatorName(earliest, title);
        if (std::none_of(locators.begin(), locators.end(), [](pugi::xml_node l) { return isSongEndLocator(l); })) {
            const double tempo = music::parseNumber(firstTempoText(timeline.tempoEvents).value_or("120")).value_or(120);
            appendSongEnd(m_locators, *m_ids, songEndBeat(nonReturnTracks(m_tracks), tempo, timeline.end));
        }
    }

    void indexBaseTracks()
    {
        m_trackIndex.clear();
        std::vector<pugi::xml_node> loose;
        if (m_templateGiven) {
            for (pugi::xml_node child : XMLElement::childElements(m_tracks))
                if (isTopLevelTrack(child)) loose.push_back(child);
        } else {
            loose = trackLists(m_root).loose;
        }
        for (pugi::xml_node track : loose)
            if (std::optional<std::string> name = renameSongNameTrack(track))
                m_trackIndex.emplace(trackNameKey(*name, track, m_templateGiven), track);
    }

    SendContext planContext(size_t songIndex)
    {
        SendContext context;
        context.plan = m_plan;
        context.songIndex = static_cast<int64_t>(songIndex);
        context.directTracks = &m_directTracks;
        return context;
    }

    /// The per-track send rule of the mode in force.
    void setSends(pugi::xml_node track, size_t songIndex, const std::vector<std::string>& songTargets,
                  const std::map<int64_t, int64_t>& templateMap = {})
    {
        SendContext context;
        switch (m_mode) {
        case ReturnMode::templateReturns:
            context.templateMode = true;
            context.returnIndexMap = templateMap;
            context.mergedReturnCount = m_baseReturnCount;
            break;
        case ReturnMode::plan: context = planContext(songIndex); break;
        case ReturnMode::newTargets:
            context.consolidateByOutput = true;
            context.songReturnTargets = songTargets;
            context.consolidatedKeys = m_returnTargets;
            break;
        case ReturnMode::plain: context.returnCount = m_baseReturnCount; break;
        }
        withRunningId(*m_ids, [&](int64_t& next) { setUpTrackSends(track, context, next); });
    }

    // One song.
    void placeSong(LoadedSong& song)
    {
        const SongSpec& spec = *song.spec;
        const pugi::xml_node songRoot = song.document->root();
        if (!songRoot.child("LiveSet").child("Tracks")) throw SongSetError(spec.url, "it has no track list");
        for (pugi::xml_node groove : XMLElement::childrenNamed(songRoot.child("LiveSet").child("GroovePool").child("Grooves"), "Groove"))
            if (pugi::xml_attribute id = groove.attribute("Id"); id && !m_grooves.contains(id.value())) {
                m_grooves.emplace(id.value(), m_grooveHolder.append_copy(groove));
            }
        rebaseSampleRefs(songRoot, spec.url);
        const SongTimeline timeline = songTimeline(songRoot);
        const double songStart = placeInTime(song);
        placeTracks(song, timeline, songStart);
        joinTempoAndMeter(song, timeline, songStart);
        copyLocators(song, songStart);
        m_nextId = m_songOffset + m_songMaxId + 1;
        m_ids->reserveThrough(m_nextId);
        m_cursor = songStart + timeline.end;
        m_previousSongStart = songStart;
        m_placed.push_back({spec.mergedName(), spec.url, songStart, m_cursor, spec.semitones});
    }

    double placeInTime(const LoadedSong& song)
    {
        const SongSpec& spec = *song.spec;
        const double bar = beatsPerBar(m_previousMeter);
        const bool firstOnTemplate = song.index == 0 && m_templateGiven;
        double songStart = m_cursor;
        if (!firstOnTemplate) {
            const SongTransition& join = spec.transition;
            // A join reaching back to the start of the song before would start both songs
            // together (or this one first) and delete that song's title, sections and lanes: no
            // merge makes it. Past that bound a negative gap moves the song back as far as asked.
            if (join.kind() == SongTransition::Kind::gap) {
                songStart = m_cursor + bar * static_cast<double>(join.bars());
                if (join.bars() < 0 && songStart <= m_previousSongStart + kSlack) refuseEarlyStart(spec, join, bar);
            } else if (join.kind() == SongTransition::Kind::overlap) {
                const double bars = join.bars() < 1 ? 0.0 : static_cast<double>(join.bars());
                if (bars > 0 && m_cursor - bar * bars <= m_previousSongStart + kSlack) refuseEarlyStart(spec, join, bar);
                songStart = std::max(m_cursor - bar * bars, 0.0);
            }
        } else {
            songStart = 0;
        }
        if (song.index > 0) m_songStarts.push_back(songStart);
        if (songStart < m_cursor - kSlack) {
            m_overlapStarts.push_back(songStart);
            if (spec.transition.isOverlap() && (spec.transition.crossfade() || (m_options.templateSharesTracks && m_templateInUse)))
                m_crossfades.push_back({songStart, m_cursor - songStart});
        }
        if (songStart >= m_cursor - kSlack) {
            cutEventsAt(m_tempo, "FloatEvent", true, m_cursor);
            cutEventsAt(m_meter, "EnumEvent", false, m_cursor);
        }
        dropEventsAfter(m_tempo, "FloatEvent", songStart);
        dropEventsAfter(m_meter, "EnumEvent", songStart);
        if (m_cursor > songStart) {
            trimControlTracksAt(m_tracks, songStart);
            for (pugi::xml_node locator : locatorList(m_locators))
                if (std::optional<double> time = childValueNumber(locator, "Time"); time && *time >= songStart - kSlack)
                    m_locators.remove_child(locator);
        }
        return songStart;
    }

    [[noreturn]] void refuseEarlyStart(const SongSpec& spec, const SongTransition& join, double bar) const
    {
        const PlacedSong& before = m_placed.back();
        const std::string lasts = " bars: that song lasts " + music::xmlNumber((m_cursor - m_previousSongStart) / bar) + " bars, and ";
        if (join.isOverlap())
            throw TransitionError("\"" + spec.mergedName() + "\" cannot overlap \"" + before.name + "\" by " + std::to_string(join.bars()) +
                                  lasts + "both would start together. Choose an overlap shorter than the song before.");
        throw TransitionError("\"" + spec.mergedName() + "\" cannot move back over \"" + before.name + "\" by " + std::to_string(-join.bars()) +
                              lasts + "it would start with that song or before it. Choose a gap that moves it back less than the song before lasts.");
    }

    void placeTracks(LoadedSong& song, const SongTimeline& timeline, double songStart)
    {
        const SongSpec& spec = *song.spec;
        const pugi::xml_node songRoot = song.document->root();
        // Ids: a whole million above everything used so far, and above the counter's Ids when
        // the song's range would reach them.
        m_songMaxId = mergeableMaxId(songRoot);
        m_songOffset = (m_nextId / 1'000'000 + 1) * 1'000'000;
        if (m_songOffset + m_songMaxId >= kMergeIdCounterStart)
            m_songOffset = (std::max(m_nextId, m_ids->last()) / 1'000'000 + 1) * 1'000'000;
        m_ids->reserveThrough(m_songOffset + m_songMaxId);
        m_nextId = m_songOffset;

        const TrackLists lists = trackLists(songRoot);
        std::map<int64_t, int64_t> templateReturns;
        if (m_templateInUse) {
            int64_t k = 0;
            for (pugi::xml_node ret : XMLElement::childrenNamed(songRoot.child("LiveSet").child("Tracks"), "ReturnTrack")) {
                const auto at = std::find(m_baseReturnNames.begin(), m_baseReturnNames.end(), trackMatchName(ret));
                if (at != m_baseReturnNames.end()) templateReturns[k] = at - m_baseReturnNames.begin();
                ++k;
            }
        }
        std::vector<std::string> songTargets;
        for (const ReturnInfo& info : returnInfos(songRoot)) songTargets.push_back(info.outputTarget);
        if (lists.loose.empty()) m_regions.push_back({songStart, timeline.end, spec.mergedName()});

        // Work on copies held inside the merged document, so they move rather than copy again.
        pugi::xml_node holder = m_liveSet.append_child("MergeHolder");
        placeLooseTracks(song, lists.loose, holder, songStart, templateReturns);

        std::vector<pugi::xml_node> placed;
        for (pugi::xml_node track : lists.block) {
            pugi::xml_node copy = holder.append_copy(track);
            offsetSongIds(copy, m_songOffset);
            shiftArrangementClips(copy, songStart);
            fitSlots(copy);
            placed.push_back(copy);
        }
        transposeSong(placed, static_cast<int>(spec.semitones), timeline.tempoEvents, m_pitchDevice, &*m_ids, noShiftNames(song.index));
        dropClipsPastEnd(placed, songStart + timeline.end);
        if (!m_templateInUse) mergeLinkedTrackGroups(songRoot, m_liveSet, m_songOffset);
        if (!m_options.preserveColors) colorTracksByName(placed, m_colors);
        applyTrackRenames(placed, m_options.trackRenames);
        const int64_t songNumber = static_cast<int64_t>(song.index) + 1;
        if (m_options.consolidation)
            std::erase_if(placed, [&](pugi::xml_node track) {
                if (!absorbSharedTrack(track, *m_options.consolidation, songNumber, m_sharedHosts, m_sharedPool, m_clipHolders)) return false;
                holder.remove_child(track);
                return true;
            });
        std::vector<pugi::xml_node> promoted;
        if (!m_options.promote.empty())
            std::erase_if(placed, [&](pugi::xml_node track) { return takePromotedTrack(track, m_options.promote, songNumber, promoted); });

        if (m_plan && songReturnCount(songRoot) >= 2) sendGroupedTracksToFirstReturn(placed, songReturnCount(songRoot));
        for (pugi::xml_node track : placed) setSends(track, song.index, songTargets, templateReturns);

        if (!spec.isClickLoop) {
            if (m_templateInUse && !placed.empty() && std::string_view(placed.front().name()) == "GroupTrack") {
                const std::map<std::string, TemplateTarget> none;
                mapSongOntoTemplate(placed, m_tracks, m_options.templateMap, spec.templateMap ? *spec.templateMap : none,
                                    static_cast<int64_t>(song.index), true, m_claims ? &*m_claims : nullptr, {});
            } else {
                if (placed.empty() || std::string_view(placed.front().name()) != "GroupTrack") {
                    const pugi::xml_node group = makeGroup(spec.mergedName(), holder);
                    setSends(group, song.index, songTargets, templateReturns);
                    const std::string groupId = group.attribute("Id").value();
                    for (pugi::xml_node track : placed) routeIntoGroup(track, groupId);
                    placed.insert(placed.begin(), group);
                }
                for (pugi::xml_node track : placed) placeBefore(m_tracks, track, m_firstReturn);
            }
        }
        for (auto it = promoted.rbegin(); it != promoted.rend(); ++it) m_tracks.prepend_move(*it);
        if (m_mode == ReturnMode::newTargets) copyNewReturns(songRoot, holder, songTargets);
        const double tempo = music::parseNumber(firstTempoText(timeline.tempoEvents).value_or("120")).value_or(120);
        m_songAudioEnd = songEndBeat(placed, tempo, songStart + timeline.end);
        m_liveSet.remove_child(holder);
    }

    static int64_t songReturnCount(pugi::xml_node songRoot)
    {
        return static_cast<int64_t>(XMLElement::childrenNamed(songRoot.child("LiveSet").child("Tracks"), "ReturnTrack").size());
    }

    pugi::xml_node makeGroup(const std::string& name, pugi::xml_node holder)
    {
        pugi::xml_document scratch;
        // The group's own Ids come from the counter's range, never from a fixed one that songs
        // with large Ids could reach.
        const std::string id = m_ids->next();
        const pugi::xml_node made = makeGroupTrack(scratch, name, m_sceneCount, m_request.version, id, m_ids->last());
        m_ids->reserveThrough(maxId(made));
        return holder.append_copy(made);
    }

    void placeLooseTracks(const LoadedSong& song, const std::vector<pugi::xml_node>& loose, pugi::xml_node holder, double songStart,
                          const std::map<int64_t, int64_t>& templateReturns)
    {
        const SongSpec& spec = *song.spec;
        std::vector<pugi::xml_node> copies;
        for (pugi::xml_node track : loose) copies.push_back(holder.append_copy(track));
        applyTrackRenames(copies, m_options.trackRenames);
        for (pugi::xml_node track : copies) {
            offsetSongIds(track, m_songOffset);
            const std::optional<std::string> name = renameSongNameTrack(track);
            const std::string key = name ? trackNameKey(*name, track, m_templateGiven) : std::string();
            const auto existing = name ? m_trackIndex.find(key) : m_trackIndex.end();
            if (existing != m_trackIndex.end()) {
                const pugi::xml_node from = XMLElement::arrangerEvents(track);
                const pugi::xml_node to = XMLElement::arrangerEvents(existing->second);
                if (from && to) {
                    const std::vector<pugi::xml_node> clips = clipElements(XMLElement::childElements(from));
                    if (m_cursor > songStart && !isControlTrackName(*name) && !clips.empty()) {
                        double earliest = clipStartBeat(clips.front()).value_or(0);
                        for (pugi::xml_node clip : clips) earliest = std::min(earliest, clipStartBeat(clip).value_or(earliest));
                        trimClipsAt(existing->second, songStart + earliest);
                    }
                    pugi::xml_node target = to;
                    for (pugi::xml_node clip : clips) shiftTimedElement(target.append_copy(clip), songStart);
                    m_lastLoose = existing->second;
                }
                holder.remove_child(track);
                continue;
            }
            if (spec.isClickLoop && name && name->find("+LYRICS") != std::string::npos) {
                const pugi::xml_node events = XMLElement::arrangerEvents(track);
                const std::vector<pugi::xml_node> merged = nonReturnTracks(m_tracks);
                if (!events || !events.first_child() || containsTrackNamed(merged, track)) {
                    if (std::optional<pugi::xml_node> same = findNamesake(merged, track))
                        if (pugi::xml_node to = XMLElement::arrangerEvents(*same))
                            for (pugi::xml_node clip : clipElements(XMLElement::childElements(events)))
                                shiftTimedElement(to.append_copy(clip), songStart);
                    holder.remove_child(track);
                    continue;
                }
            }
            shiftArrangementClips(track, songStart);
            fitSlots(track);
            const bool afterLast = m_templateGiven && m_lastLoose && m_lastLoose.parent() == m_tracks;
            if (afterLast) m_tracks.insert_move_after(track, m_lastLoose);
            else placeBefore(m_tracks, track, m_firstReturn);
            if (name) m_trackIndex.emplace(key, track);
            if (m_templateInUse) withRunningId(*m_ids, [&](int64_t& next) { remapSendsByIndex(track, templateReturns, m_baseReturnCount, next); });
            else setSends(track, song.index, {}, templateReturns);
            m_lastLoose = track;
        }
    }

    void copyNewReturns(pugi::xml_node songRoot, pugi::xml_node holder, const std::vector<std::string>& songTargets)
    {
        for (pugi::xml_node ret : XMLElement::childrenNamed(songRoot.child("LiveSet").child("Tracks"), "ReturnTrack")) {
            const std::string target = outputTarget(ret);
            const auto extra = std::find(m_extraTargets.begin(), m_extraTargets.end(), target);
            if (extra == m_extraTargets.end()) continue;
            pugi::xml_node copy = holder.append_copy(ret);
            offsetSongIds(copy, m_songOffset);
            for (pugi::xml_node lomId : XMLElement::descendantsNamed(copy, "LomId")) XMLElement::setAttributeValue(lomId, "Value", "0");
            if (const auto name = m_request.returnNames.find(target); name != m_request.returnNames.end()) {
                for (const char* path : {"Name/EffectiveName", "Name/UserName"})
                    if (pugi::xml_node element = XMLElement::elementAtPath(copy, path)) XMLElement::setAttributeValue(element, "Value", name->second);
            }
            withRunningId(*m_ids, [&](int64_t& next) { remapSendsByKey(copy, songTargets, m_returnTargets, next); });
            placeBefore(m_tracks, copy, m_firstReturn);
            if (!m_firstReturn) m_firstReturn = copy;
            m_extraTargets.erase(extra);
        }
    }

    void joinTempoAndMeter(const LoadedSong& song, const SongTimeline& timeline, double songStart)
    {
        const bool firstOnTemplate = song.index == 0 && m_templateGiven;
        const std::string tempo = songTempoText(timeline, m_previousTempo);
        std::vector<EventRecord> before;
        int64_t position = 0;
        for (pugi::xml_node event : XMLElement::childrenNamed(m_tempo, "FloatEvent"))
            if (std::optional<EventRecord> record = eventAtOrBefore(position++, event, m_previousTempo, songStart)) before.push_back(*record);
        const std::string tempoBefore = latestEvent(before) ? latestEvent(before)->value : m_previousTempo;
        if (firstOnTemplate) {
            setInitialEvent(m_tempo, "FloatEvent", tempo);
            pugi::xml_node manual = XMLElement::elementAtPath(m_liveSet, "MainTrack/DeviceChain/Mixer/Tempo/Manual");
            if (!manual) manual = XMLElement::elementAtPath(m_liveSet, "MasterTrack/DeviceChain/Mixer/Tempo/Manual");
            if (manual) XMLElement::setAttributeValue(manual, "Value", tempo);
        } else {
            appendEvent(m_tempo, "FloatEvent", *m_ids, songStart, tempoBefore);
            appendEvent(m_tempo, "FloatEvent", *m_ids, songStart, tempo);
        }
        const auto changes = sortEventsByTime(eventsFromZero(timeline.tempoEvents));
        for (const auto& [beat, value] : changes) appendEvent(m_tempo, "FloatEvent", *m_ids, songStart + beat, value);
        m_previousTempo = eventValueAt(changes, timeline.end).value_or(tempo);

        for (const auto& [beat, value] : timeline.meterEvents) {
            if (beat == kInitialTime && firstOnTemplate) setInitialEvent(m_meter, "EnumEvent", value);
            else appendEvent(m_meter, "EnumEvent", *m_ids, beat == kInitialTime ? songStart : songStart + beat, value);
        }
        m_previousMeter = timeline.lastMeterCode;
    }

    void copyLocators(const LoadedSong& song, double songStart)
    {
        const SongSpec& spec = *song.spec;
        const pugi::xml_node songLocators = song.document->root().child("LiveSet").child("Locators").child("Locators");
        if (!songLocators) return;
        std::vector<LocatorRecord> records;
        std::vector<pugi::xml_node> copies;
        int64_t position = 0;
        for (pugi::xml_node locator : locatorList(songLocators)) {
            pugi::xml_node copy = m_locators.append_copy(locator);
            copy.attribute("Id").set_value(m_ids->next().c_str());
            double beat = 0;
            if (std::optional<double> time = childValueNumber(copy, "Time")) {
                beat = songStart + *time;
                setChildValue(copy, "Time", number(beat));
            }
            copies.push_back(copy);
            records.push_back({copy, beat, position++, childValueText(copy, "Name")});
        }
        transposeLocatorKeys(copies, static_cast<int>(spec.semitones));
        for (pugi::xml_node copy : copies) setLocatorName(copy, fillInfoPlaceholder(childValueText(copy, "Name"), spec.key));
        const std::optional<LocatorRecord> earliest = earliestRecord(records);
        if (!earliest || !isCountOff(earliest->locator)) return;
        const std::string title = keyedSongName(spec.mergedName(), spec.key).value_or(spec.mergedName());
        m_titleNames.insert(title);
        setLocatorName(earliest->locator, title);
        // A song that marks its own end keeps that one mark: a second would end it twice.
        if (std::none_of(copies.begin(), copies.end(), [](pugi::xml_node copy) { return isSongEndLocator(copy); }))
            appendSongEnd(m_locators, *m_ids, m_songAudioEnd);
    }

    // After the last song.
    void finish()
    {
        for (const Region& region : m_regions) addSongTitleClip(m_tracks, region.name, *m_ids, region.start, region.length);
        for (pugi::xml_node child : XMLElement::childElements(m_tracks)) fitSlots(child);
        tidyEvents(m_tempo, "FloatEvent");
        tidyEvents(m_meter, "EnumEvent");
        finishReturns();
        assignMissingIds(m_root, idBearingNames(), *m_ids, idlessSiblingNames());
        for (const auto& [key, clips] : m_sharedPool)
            if (const auto host = m_sharedHosts.find(key); host != m_sharedHosts.end())
                if (pugi::xml_node events = XMLElement::arrangerEvents(host->second)) {
                    for (pugi::xml_node clip : clips) events.append_copy(clip);
                    // A later song's host gets the earlier songs' clips after its own: Live
                    // reads a track's clips in time order.
                    sortClipsByStart(events);
                }
        if (m_options.collapseToOneGroup) collapseToOneGroup();
        if (!m_options.trackColors.empty())
            for (pugi::xml_node track : XMLElement::childElements(m_tracks))
                if (std::string_view tag = track.name(); tag == "AudioTrack" || tag == "MidiTrack")
                    if (const auto color = m_options.trackColors.find(effectiveName(track).value_or("\x01"));
                        color != m_options.trackColors.end()) {
                        const std::string text = std::to_string(color->second);
                        setColor(track, text);
                        for (pugi::xml_node clip : clipElements(XMLElement::descendantsNamed(track, "AudioClip"))) setColor(clip, text);
                        for (pugi::xml_node clip : clipElements(XMLElement::descendantsNamed(track, "MidiClip"))) setColor(clip, text);
                    }
        if (!m_options.noShiftTag.empty()) applyNoShiftTags();
        if (m_options.matchTrackOrder && !m_options.collapseToOneGroup) restoreTopLevelLayout(m_tracks, m_baseOrder);
        if (!m_options.trackOrder.empty()) applyTrackOrder(m_tracks, m_options.trackOrder);

        ALSMerger::dedupeTargetIds(m_root, *m_ids);
        stripReturnLetters(m_tracks);
        compactIds(m_root);
        setChildValue(m_liveSet, "NextPointeeId", std::to_string(maxId(m_root) + 1));
        repointEnvelopes(m_envelopes);
        if (!m_templateInUse) regroupTracks(m_tracks);
        if (!m_options.controlOrder.empty()) applyControlOrder(m_tracks, m_options.controlOrder);
        if (!m_templateInUse && !m_hadExtraTargets && !m_request.returnPlan) applyOutputRouting(m_tracks, m_options.routing);
        // Returns of their own outputs keep them, but the click and the guide must still reach
        // the outputs asked for: left as built they would play on the main output.
        else if (m_mode == ReturnMode::newTargets) applyClickAndGuideRouting(m_tracks, m_options.routing);
        markTempoLeader();

        rekeyClickNotes(m_tracks, m_meter);
        const std::vector<TempoMap::Point> tempoMap = tempoMapFromEvents(XMLElement::childrenNamed(m_tempo, "FloatEvent"));
        cutClickGuideAudio(m_tracks, m_overlapStarts, tempoMap);
        AudioLengths lengths;
        rewarpAudioClips(m_tracks, tempoMap, m_songStarts, lengths);
        applyCrossfades(m_tracks, m_crossfades, tempoMap, lengths);

        resetDanglingLinkedGroupIds(m_root);
        for (pugi::xml_node track : m_clickLoopBaseTracks)
            if (track.parent() == m_tracks) m_tracks.remove_child(track);
        removeEmptyGroupTracks(m_tracks);
        if (m_request.version == LiveVersion::live12)
            for (pugi::xml_node routing : XMLElement::descendantsNamed(m_root, "AudioOutputRouting"))
                if (childValueText(routing, "Target") == "AudioOut/Master") {
                    setChildValue(routing, "Target", "AudioOut/Main");
                    if (childValueText(routing, "UpperDisplayString") == "Master") setChildValue(routing, "UpperDisplayString", "Main");
                }
        trimWarpToAudioEnd(m_tracks, lengths);
        if (m_hooks.rebuildSectionsClips) m_hooks.rebuildSectionsClips(m_root);
        mergeGroovePool(m_root, m_grooves);
        clearClickGrooves(m_root);
        trimOverlappingClips(m_tracks);
        if (!m_options.keepLocatorNames && m_hooks.nameLocatorsFromSections) {
            // The sections pass takes a locator without a brace for a section; a song's title
            // without a key is one, and would be named after the count-in clip below it.
            std::vector<std::pair<pugi::xml_node, std::string>> titles;
            for (pugi::xml_node locator : locatorList(m_locators))
                if (std::string name = childValueText(locator, "Name"); m_titleNames.contains(name)) titles.emplace_back(locator, std::move(name));
            m_hooks.nameLocatorsFromSections(m_root);
            for (const auto& [locator, name] : titles) setLocatorName(locator, name);
        }
        if (m_hooks.relinkTempoSample) m_hooks.relinkTempoSample(m_root);
        if (m_hooks.writeTitles) m_hooks.writeTitles(m_root);
        if (m_hooks.conformVersion) m_hooks.conformVersion(*m_base, m_request.version);
        // Lanes the passes above add (the sections lane) bring sends of their own.
        numberSendHolders(m_tracks);
        int64_t counter = maxId(m_root) + 1;
        dedupeIds(m_root, counter);
        setChildValue(m_liveSet, "NextPointeeId", std::to_string(std::max(counter, maxId(m_root) + 1)));
        m_base->stamp(m_request.version);
    }

    void finishReturns()
    {
        switch (m_mode) {
        case ReturnMode::plan:
            if (m_returnTemplate) {
                writeReturns(m_tracks, m_plan->finals, m_returnTemplate, *m_ids);
                addSendPre(m_liveSet, static_cast<int64_t>(m_plan->finals.size()));
                applyPlannedOutputRouting(m_tracks, m_options.routing.click, m_options.routing.guide, m_directTracks);
                return;
            }
            break;
        case ReturnMode::newTargets: {
            const std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(m_tracks, "ReturnTrack");
            for (pugi::xml_node ret : returns)
                if (const auto name = m_request.returnNames.find(outputTarget(ret)); name != m_request.returnNames.end())
                    for (const char* path : {"Name/EffectiveName", "Name/UserName"})
                        if (pugi::xml_node element = XMLElement::elementAtPath(ret, path)) XMLElement::setAttributeValue(element, "Value", name->second);
            // The returns stand in the order of their outputs; a second return on one output
            // goes with the second request for it, one no output asks for goes.
            const std::map<std::string, std::vector<pugi::xml_node>> byTarget = groupByOutputTarget(returns);
            std::map<std::string, int64_t> requests;
            std::set<pugi::xml_node> kept;
            for (const std::string& target : m_returnTargets)
                if (std::optional<pugi::xml_node> ret = nthCandidate(target, requests, byTarget)) {
                    m_tracks.append_move(*ret);
                    kept.insert(*ret);
                }
            for (pugi::xml_node ret : returns)
                if (!kept.contains(ret)) m_tracks.remove_child(ret);
            const int64_t count = static_cast<int64_t>(kept.size());
            withRunningId(*m_ids, [&](int64_t& next) { fitSendCount(m_tracks, count, next); });
            addSendPre(m_liveSet, count);
            return;
        }
        default: break;
        }
        const int64_t count = static_cast<int64_t>(XMLElement::childrenNamed(m_tracks, "ReturnTrack").size());
        m_ids->reserveThrough(matchSendsToReturns(m_tracks, m_ids->last() + 1) - 1);
        addSendPre(m_liveSet, count);
    }

    void collapseToOneGroup()
    {
        const std::vector<pugi::xml_node> groups = groupTrackElements(XMLElement::childElements(m_tracks));
        if (groups.empty()) return;
        pugi::xml_node first = groups.front();
        const std::string firstId = first.attribute("Id").value();
        const std::vector<std::string> otherIds = idTexts({groups.begin() + 1, groups.end()});
        const std::set<std::string> others(otherIds.begin(), otherIds.end());
        for (pugi::xml_node track : XMLElement::childElements(m_tracks))
            if (isGroupedTrack(track) && others.contains(trackGroupId(track))) routeIntoGroup(track, firstId);
        for (size_t i = 1; i < groups.size(); ++i) m_tracks.remove_child(groups[i]);
        for (const char* child : {"EffectiveName", "UserName"}) {
            pugi::xml_node name = first.child("Name");
            if (!name) name = first.append_child("Name");
            setChildValue(name, child, "TRACKS");
        }
        std::vector<pugi::xml_node> lifted;
        std::map<std::string, pugi::xml_node> seen;
        for (pugi::xml_node track : XMLElement::childElements(m_tracks)) {
            if (!isGroupedTrack(track) || trackGroupId(track) != firstId || !isClickOrGuideName(effectiveName(track).value_or(""))) continue;
            setChildValue(track, "TrackGroupId", "-1");
            if (outputTarget(track) == "AudioOut/GroupTrack") setOutputTarget(track, "AudioOut/Main");
            const std::string key = effectiveName(track).value_or("");
            if (const auto host = seen.find(key); host != seen.end()) {
                if (pugi::xml_node to = XMLElement::arrangerEvents(host->second))
                    for (pugi::xml_node clip : clipElements(XMLElement::childElements(XMLElement::arrangerEvents(track)))) to.append_copy(clip);
                m_tracks.remove_child(track);
                continue;
            }
            seen.emplace(key, track);
            lifted.push_back(track);
        }
        for (pugi::xml_node track : lifted) m_tracks.insert_move_before(track, first);
        for (pugi::xml_node id : XMLElement::descendantsNamed(m_tracks, "LinkedTrackGroupId")) XMLElement::setAttributeValue(id, "Value", "-1");
        for (pugi::xml_node lists : XMLElement::descendantsNamed(m_liveSet, "LinkedTrackGroups"))
            for (pugi::xml_node group : XMLElement::childrenNamed(lists, "LinkedTrackGroup")) lists.remove_child(group);
    }

    void applyNoShiftTags()
    {
        for (pugi::xml_node track : XMLElement::childElements(m_tracks)) {
            const std::string_view tag = track.name();
            if ((tag != "AudioTrack" && tag != "MidiTrack") || !track.child("Name")) continue;
            const std::string current = effectiveName(track).value_or("");
            const std::string base = noShiftBaseName(track);
            const auto wanted = m_options.noShiftTag.find(base);
            if (wanted == m_options.noShiftTag.end()) continue;
            const std::string name = wanted->second ? base + " [noshift]" : base;
            if (name == current) continue;
            setChildValue(track.child("Name"), "EffectiveName", name);
            setChildValue(track.child("Name"), "UserName", name);
        }
    }

    void markTempoLeader()
    {
        // One leader at most: Live follows a single tempo track, the tempo lane when the set has
        // one (a stem may carry "Tempo" in its name too), else the first one named so.
        const pugi::xml_node lane = liveset::controlLane(m_tracks, liveset::ControlLane::tempo);
        bool found = false;
        for (pugi::xml_node track : XMLElement::childElements(m_tracks)) {
            const std::string name = effectiveName(track).value_or("");
            std::string upperName;
            for (char c : name) upperName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const bool named = lane ? track == lane : isTopLevelTrack(track) && upperName.find("TEMPO") != std::string::npos;
            const bool leader = !found && named;
            found = found || leader;
            for (const char* flag : {"IsSongTempoLeader", "IsSongTempoMaster"})
                for (pugi::xml_node element : XMLElement::descendantsNamed(track, flag))
                    XMLElement::setAttributeValue(element, "Value", leader ? "true" : "false");
        }
    }

    MergeReport report() const
    {
        MergeReport out;
        out.output = m_request.output;
        out.version = m_request.version;
        out.returnMode = m_mode;
        out.songs = m_placed;
        for (pugi::xml_node child : XMLElement::childElements(m_tracks)) {
            if (std::string_view(child.name()) == "ReturnTrack") out.returns.push_back(effectiveName(child).value_or(""));
            else ++out.trackCount;
        }
        out.locatorCount = static_cast<int64_t>(locatorList(m_locators).size());
        return out;
    }

    struct Region {
        double start = 0;
        double length = 0;
        std::string name;
    };

    const MergeRequest& m_request;
    const MergeHooks& m_hooks;
    MergeOptions m_options;
    bool m_templateGiven = false;
    bool m_templateInUse = false;
    bool m_pitchDevice = false;
    const ReturnPlan* m_plan = nullptr;
    std::optional<TrackClaims> m_claims;
    std::vector<LoadedSong> m_songs;
    /// The output targets of the returns of every song but the base, song after song.
    std::vector<std::string> m_songReturnTargets;
    std::optional<ALSDocument> m_base;
    fs::path m_baseFile;

    pugi::xml_node m_root, m_liveSet, m_tracks, m_locators, m_tempo, m_meter;
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> m_envelopes;
    std::optional<IdSource> m_ids;
    int64_t m_nextId = 0;
    int64_t m_songOffset = 0;
    int64_t m_songMaxId = 0;
    int64_t m_sceneCount = 1;
    double m_cursor = 0;
    double m_previousSongStart = 0;
    std::string m_previousTempo = "120";
    std::string m_previousMeter = "201";

    ReturnMode m_mode = ReturnMode::plain;
    pugi::xml_node m_firstReturn;
    int64_t m_baseReturnCount = 0;
    std::vector<std::string> m_baseReturnNames;
    std::vector<std::string> m_returnTargets;
    std::vector<std::string> m_extraTargets;
    bool m_hadExtraTargets = false;
    pugi::xml_document m_returnHolder;
    pugi::xml_node m_returnTemplate;
    std::vector<std::pair<pugi::xml_node, ReturnPlan::Direct>> m_directTracks;

    std::map<std::string, pugi::xml_node> m_trackIndex;
    pugi::xml_node m_lastLoose;
    double m_songAudioEnd = 0;
    std::vector<LayoutSlot> m_baseOrder;
    std::vector<pugi::xml_node> m_clickLoopBaseTracks;
    std::vector<Region> m_regions;
    /// The names the merge gave the songs' title locators.
    std::set<std::string> m_titleNames;
    std::vector<double> m_songStarts;
    std::vector<double> m_overlapStarts;
    std::vector<std::pair<double, double>> m_crossfades;
    std::map<std::string, pugi::xml_node> m_sharedHosts;
    std::map<std::string, std::vector<pugi::xml_node>> m_sharedPool;
    std::vector<std::shared_ptr<pugi::xml_document>> m_clipHolders;
    pugi::xml_document m_grooveHolder;
    GrooveTable m_grooves;
    ColorMemory m_colors;
    std::vector<PlacedSong> m_placed;
};

}  // namespace

OutputError::OutputError(const fs::path& file, Reason reason)
    : std::runtime_error(reason == Reason::input
                             ? "The merged set would be written over \"" + file.string() +
                                   "\", one of the sets it is made of. Choose another output file."
                             : "The output \"" + file.string() +
                                   "\" is a link: the merged set would be written over the file it leads to. Choose another output file.")
{
}

MergeSizeError::MergeSizeError(size_t songs)
    : std::runtime_error("A set takes at most " + std::to_string(Limits::maxSetlistItems) + " songs and click loops; this one has " +
                         std::to_string(songs) + ". Split it into two sets.")
{
}

SongSetError::SongSetError(const fs::path& file, const std::string& reason)
    : std::runtime_error("\"" + file.string() + "\" cannot be merged: " + reason + ". Rebuild the song or leave it out of the set.")
{
}

std::string_view rawValue(ReturnMode mode)
{
    switch (mode) {
    case ReturnMode::templateReturns: return "template";
    case ReturnMode::plan: return "plan";
    case ReturnMode::newTargets: return "newTargets";
    case ReturnMode::plain: return "plain";
    }
    return "plain";
}

MergeReport merge(const MergeRequest& request, const MergeHooks& hooks) { return Merge(request, hooks).run(); }

std::optional<TemplatePreview> templatePreview(const fs::path& templateSet, const std::vector<SongSpec>& songs,
                                               const std::map<std::string, TemplateTarget>& templateMap, bool sharesTracks)
{
    std::optional<TrackClaims> claims;
    if (!sharesTracks) claims.emplace();
    std::optional<ALSDocument> base;
    try {
        base.emplace(ALSDocument::load(templateSet));
    } catch (const std::exception&) {
        // A template that cannot be read gives no preview; the caller says so.
        return std::nullopt;
    }
    const pugi::xml_node tracks = base->liveSet().child("Tracks");
    if (!tracks) return std::nullopt;
    std::set<std::string> templateKeys;
    for (const auto& [element, key, depth] : templateEntries(tracks)) templateKeys.insert(key);
    mergeableMaxId(base->root());
    int64_t offset = maxId(base->root()) + 1'000'000;
    TemplatePreview preview;
    const std::map<std::string, TemplateTarget> none;
    for (size_t i = 0; i < songs.size(); ++i) {
        std::optional<ALSDocument> song;
        std::vector<pugi::xml_node> block;
        try {
            song.emplace(ALSDocument::load(songs[i].url));
            offset = std::max(offset, maxId(base->root()) + 1'000'000);
            mergeableMaxId(song->root());
            block = trackLists(song->root()).block;
        } catch (const std::exception&) {
            // An unreadable song is left out of the preview; the merge itself reports it.
            continue;
        }
        pugi::xml_node holder = base->liveSet().append_child("PreviewHolder");
        std::vector<pugi::xml_node> copies;
        for (pugi::xml_node track : block) {
            pugi::xml_node copy = holder.append_copy(track);
            offsetSongIds(copy, offset);
            copies.push_back(copy);
        }
        if (copies.empty() || std::string_view(copies.front().name()) != "GroupTrack") {
            const std::string groupId = std::to_string(offset + 999'999);
            pugi::xml_document scratch;
            try {
                pugi::xml_node group = holder.prepend_copy(makeGroupTrack(scratch, songs[i].mergedName(), 0, LiveVersion::live12, groupId, 0));
                offsetSongIds(group, offset + 500'000);
                XMLElement::setAttributeValue(group, "Id", groupId);
                for (pugi::xml_node copy : copies) routeIntoGroup(copy, groupId);
                copies.insert(copies.begin(), group);
            } catch (const std::exception&) {
                // Without a group the song's tracks are still previewed.
            }
        }
        offset += 1'000'000;
        mapSongOntoTemplate(copies, tracks, templateMap, songs[i].templateMap ? *songs[i].templateMap : none, static_cast<int64_t>(i), false,
                            claims ? &*claims : nullptr, [&preview](const Placement& placement) { preview.placements.push_back(placement); });
        base->liveSet().remove_child(holder);
    }
    for (const auto& [element, key, depth] : templateEntries(tracks)) {
        const std::optional<int64_t> color = music::parseInteger(element.child("Color").attribute("Value").value());
        preview.rows.push_back({key, depth, effectiveName(element).value_or(""), element.name(), templateKeys.contains(key), color.value_or(-1)});
    }
    return preview;
}

nlohmann::json toJSON(const TemplatePreview& preview)
{
    auto readable = [](std::string text) {
        std::replace(text.begin(), text.end(), kKeySeparator, '/');
        return text;
    };
    nlohmann::json rows = nlohmann::json::array();
    for (const TemplatePreview::Row& row : preview.rows)
        rows.push_back({{"id", readable(row.id)}, {"depth", row.depth}, {"name", row.name}, {"kind", row.kind}, {"fromTemplate", row.fromTemplate},
                        {"color", row.color}});
    nlohmann::json placements = nlohmann::json::array();
    for (const Placement& p : preview.placements) {
        nlohmann::json entry{{"song", p.song}, {"source", readable(p.source)}, {"name", p.name}, {"kind", p.kind}, {"added", p.added},
                             {"mapped", p.mapped}, {"perSong", p.perSong}, {"refused", p.refused}};
        entry["target"] = p.target ? nlohmann::json(readable(*p.target)) : nlohmann::json();
        entry["wanted"] = p.wanted ? nlohmann::json(readable(*p.wanted)) : nlohmann::json();
        placements.push_back(entry);
    }
    return {{"rows", rows}, {"placements", placements}};
}

nlohmann::json toJSON(const MergeReport& report)
{
    nlohmann::json songs = nlohmann::json::array();
    for (const PlacedSong& song : report.songs)
        songs.push_back({{"name", song.name}, {"file", song.file.string()}, {"start", song.start}, {"end", song.end}, {"semitones", song.semitones}});
    return {{"output", report.output.string()},
            {"live", std::string(shortLabel(report.version))},
            {"returnMode", std::string(rawValue(report.returnMode))},
            {"returns", report.returns},
            {"tracks", report.trackCount},
            {"locators", report.locatorCount},
            {"songs", songs}};
}

}  // namespace selvy::ALSMerger
