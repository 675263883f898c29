/*
 * Fits the send holders of tracks to the returns of the merged set, the holder at position i
 * standing for return i. `setUpTrackSends` chooses the way for one track: by index map, by the
 * return plan, by adding or cutting at the end, or by output key. New holders are copies of the
 * track's own last one, so a track without a holder has no model and gets none. The counter
 * `nextId` supplies the Ids of the automation and modulation targets and moves on by two for each
 * renewed send; callers must carry the same counter from track to track to keep those Ids apart.
 */
#include "merger/ALSMergerSends.h"

#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerRouting.h"
#include "music/SetNumbers.h"

#include <string>
#include <string_view>
#include <vector>

namespace selvy::ALSMerger {

namespace {

// Searches depth first, so the answer is the first match in document order; a null node when there
// is none.
pugi::xml_node firstDescendantNamed(pugi::xml_node element, std::string_view name)
{
    return element.find_node([name](pugi::xml_node node) { return XMLElement::isNamed(node, name); });
}

// A null element is ignored, so callers can pass a target that may be missing without testing it
// first.
void setId(pugi::xml_node element, int64_t id)
{
    if (element) XMLElement::setAttributeValue(element, "Id", std::to_string(id));
}

pugi::xml_node sendList(pugi::xml_node track) { return XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"); }

/// The level text of a holder's send; the off level when it has none.
std::string levelOf(pugi::xml_node holder)
{
    // Reading through missing children gives a null attribute, so a holder lacking any step of the
    // path reads as off.
    const pugi::xml_attribute value = holder.child("Send").child("Manual").attribute("Value");
    return value ? value.value() : std::string(kSendOffLevel);
}

/// Gives a holder's send fresh target Ids (two values of the counter) and, when `level` is
/// given, that level.
void renewSend(pugi::xml_node holder, int64_t& nextId, std::optional<std::string_view> level)
{
    pugi::xml_node send = holder.child("Send");
    // A holder without a send uses up no Ids.
    if (!send) return;
    setId(send.child("AutomationTarget"), nextId);
    setId(send.child("ModulationTarget"), nextId + 1);
    // Moves by two even when one of the targets is missing. From 500 the targets get 500 and 501,
    // and the next send starts at 502.
    nextId += 2;
    if (!level) return;
    pugi::xml_node manual = send.child("Manual");
    if (!manual) manual = send.append_child("Manual");
    XMLElement::setAttributeValue(manual, "Value", *level);
}

/// Replaces the track's holders by `count` copies of its last one, the copy at j taking
/// `levelAt(j)`. A track without sends, or without a holder, stays as it is.
template <typename LevelAt>
void rebuildSends(pugi::xml_node track, int64_t count, int64_t& nextId, LevelAt levelAt)
{
    pugi::xml_node sends = sendList(track);
    const std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sends, "TrackSendHolder");
    if (holders.empty()) return;
    pugi::xml_document holder;
    // The model is copied into a document of its own because the loop below destroys the old
    // holders, the last one included.
    const pugi::xml_node model = holder.append_copy(holders.back());
    for (pugi::xml_node old : holders) sends.remove_child(old);
    // A count of 0 leaves the list empty, and later calls then find no model to grow it from.
    for (int64_t j = 0; j < count; ++j) {
        pugi::xml_node copy = sends.append_copy(model);
        setId(copy, j);
        // The view may point into the temporary string `levelAt` returns, which lives until this
        // call is over.
        renewSend(copy, nextId, std::string_view(levelAt(j)));
    }
}

/// The whole text read as a number; 0 when it is not one.
double levelValue(const std::string& text) { return music::parseNumber(text).value_or(0); }

}  // namespace

// Keeps the holders already there with their levels and Ids and changes only the end of the list.
// Two holders and a count of 4 add copies with the Ids 2 and 3, and `nextId` rises by 4.
void addSend(pugi::xml_node track, int64_t count, int64_t& nextId)
{
    pugi::xml_node sends = XMLElement::firstChildNamed(firstDescendantNamed(track, "Mixer"), "Sends");
    std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sends, "TrackSendHolder");
    if (holders.empty()) return;

    const pugi::xml_node model = holders.back();
    while (static_cast<int64_t>(holders.size()) < count) {
        // Placed after the newest holder, not after the model, so that document order and
        // `holders` stay the same.
        const pugi::xml_node copy = sends.insert_copy_after(model, holders.back());
        // A holder's Id is its position, as Live numbers them; a new send starts off, or the
        // stem would also play at the copied level through a return it never used.
        setId(copy, static_cast<int64_t>(holders.size()));
        if (const pugi::xml_node send = XMLElement::firstChildNamed(copy, "Send")) {
            setId(XMLElement::firstChildNamed(send, "AutomationTarget"), nextId);
            setId(XMLElement::firstChildNamed(send, "ModulationTarget"), nextId + 1);
            nextId += 2;
            setChildValue(send, "Manual", kSendOffLevel);
        }
        holders.push_back(copy);
    }
    // Runs only when the track came with more holders than `count`; the sends of the last returns
    // go first.
    while (static_cast<int64_t>(holders.size()) > count) {
        sends.remove_child(holders.back());
        holders.pop_back();
    }
}

// Keeps one entry per return. Entries that stay keep their values, since both cutting and adding
// happen at the end.
void addSendPre(pugi::xml_node liveSet, int64_t count)
{
    pugi::xml_node list = XMLElement::firstChildNamed(liveSet, "SendsPre");
    if (!list) list = XMLElement::addChildNamed(liveSet, "SendsPre");
    std::vector<pugi::xml_node> entries = XMLElement::childrenNamed(list, "SendPreBool");
    while (static_cast<int64_t>(entries.size()) > count) {
        list.remove_child(entries.back());
        entries.pop_back();
    }
    while (static_cast<int64_t>(entries.size()) < count) {
        pugi::xml_node entry = XMLElement::addChildNamed(list, "SendPreBool");
        // Live writes the Id before the Value; the Id itself is set below.
        entry.append_attribute("Id");
        XMLElement::setAttributeValue(entry, "Value", "false");
        entries.push_back(entry);
    }
    // All entries are numbered again, old ones too, so that each Id equals its position.
    for (size_t i = 0; i < entries.size(); ++i) setId(entries[i], static_cast<int64_t>(i));
}

// Does for every child of `tracks` that has a send list what `addSend` does for one track, but
// numbers the old holders again as well.
void fitSendCount(pugi::xml_node tracks, int64_t count, int64_t& nextId)
{
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        pugi::xml_node sends = sendList(track);
        if (!sends) continue;
        std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sends, "TrackSendHolder");
        while (static_cast<int64_t>(holders.size()) > count) {
            sends.remove_child(holders.back());
            holders.pop_back();
        }
        // Without this test `back` would be called on an empty list, as after a cut to 0.
        if (!holders.empty()) {
            const pugi::xml_node model = holders.back();
            while (static_cast<int64_t>(holders.size()) < count) {
                pugi::xml_node copy = sends.insert_copy_after(model, holders.back());
                // The copy still carries the model's target Ids and level; without this call two
                // sends would share their Ids.
                renewSend(copy, nextId, kSendOffLevel);
                holders.push_back(copy);
            }
        }
        for (size_t i = 0; i < holders.size(); ++i) setId(holders[i], static_cast<int64_t>(i));
    }
}

// Changes the holders' own Ids only; target Ids and levels stay as they are.
void numberSendHolders(pugi::xml_node tracks)
{
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        int64_t position = 0;
        for (pugi::xml_node holder : XMLElement::childrenNamed(sendList(track), "TrackSendHolder")) setId(holder, position++);
    }
}

// Lets each level follow its return's key to a new position. Old keys A, B at levels 0.5 and 1
// with new keys B, C, A give 1, off, 0.5.
void remapSendsByKey(pugi::xml_node track, const std::vector<std::string>& oldKeys, const std::vector<std::string>& newKeys,
                     int64_t& nextId)
{
    const std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sendList(track), "TrackSendHolder");
    std::map<std::string, std::string> levels;
    // Levels are copied out as text before `rebuildSends` removes the holders. Pairing stops at
    // the shorter list, so holders beyond the keys are dropped.
    for (size_t i = 0; i < oldKeys.size() && i < holders.size(); ++i) levels[oldKeys[i]] = levelOf(holders[i]);
    rebuildSends(track, static_cast<int64_t>(newKeys.size()), nextId, [&](int64_t j) {
        const auto level = levels.find(newKeys[static_cast<size_t>(j)]);
        return level != levels.end() ? level->second : std::string(kSendOffLevel);
    });
}

// `map` leads from old return positions to new ones, and where several meet, the highest level
// wins. Levels 0.2, 0.7, 0.5 with 0 to 1, 1 to 1, 2 to 0 and a count of 3 give 0.5, 0.7, off.
void remapSendsByIndex(pugi::xml_node track, const std::map<int64_t, int64_t>& map, int64_t count, int64_t& nextId)
{
    const std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sendList(track), "TrackSendHolder");
    std::map<int64_t, std::string> levels;
    for (size_t i = 0; i < holders.size(); ++i) {
        const auto target = map.find(static_cast<int64_t>(i));
        // A return with no new position loses its send level.
        if (target == map.end()) continue;
        const std::string level = levelOf(holders[i]);
        const auto stored = levels.find(target->second);
        // Levels are compared as numbers but stored as their original text; on a tie the earlier
        // one stays.
        if (stored == levels.end())
            levels.emplace(target->second, level);
        else if (levelValue(level) > levelValue(stored->second))
            stored->second = level;
    }
    // Only positions below `count` are asked for, so a level mapped beyond them has no effect.
    rebuildSends(track, count, nextId, [&](int64_t j) {
        const auto level = levels.find(j);
        return level != levels.end() ? level->second : std::string(kSendOffLevel);
    });
}

void routeThroughReturn(pugi::xml_node track, int64_t returnIndex, int64_t count, int64_t& nextId)
{
    routeToSendsOnly(track);
    // An index outside the range, such as the -1 `setUpTrackSends` passes, matches no position and
    // leaves every send off.
    rebuildSends(track, count, nextId, [returnIndex](int64_t j) { return j == returnIndex ? std::string("1") : std::string(kSendOffLevel); });
}

// Sets levels only; holders and Ids stay. Without an index, or with one past the last holder, all
// sends go off.
void setSoleSend(pugi::xml_node track, std::optional<int64_t> returnIndex)
{
    const std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sendList(track), "TrackSendHolder");
    for (size_t i = 0; i < holders.size(); ++i) {
        pugi::xml_node manual = holders[i].child("Send").child("Manual");
        // A send without a `Manual` element is passed over, where `renewSend` would add one.
        if (!manual) continue;
        const bool sole = returnIndex && *returnIndex == static_cast<int64_t>(i);
        XMLElement::setAttributeValue(manual, "Value", sole ? std::string_view("1") : kSendOffLevel);
    }
}

// The first mode that applies decides: template, then plan, then plain adding or matching by key.
// Each ends with a return, so the sends of a track are rebuilt once.
void setUpTrackSends(pugi::xml_node track, const SendContext& context, int64_t& nextId)
{
    if (context.templateMode) {
        remapSendsByIndex(track, context.returnIndexMap, context.mergedReturnCount, nextId);
        return;
    }
    if (const ReturnPlan* plan = context.plan) {
        const int64_t finals = static_cast<int64_t>(plan->finals.size());
        const std::string name = effectiveName(track).value_or("");
        // Within a plan a track's override comes before its direct choice, and both before the
        // song's index map. Both are looked up by song and effective name, an unnamed track as "".
        if (const auto overrides = plan->trackOverrides.find(context.songIndex); overrides != plan->trackOverrides.end())
            if (const auto target = overrides->second.find(name); target != overrides->second.end()) {
                routeThroughReturn(track, target->second, finals, nextId);
                return;
            }
        if (const auto direct = plan->trackDirect.find(context.songIndex); direct != plan->trackDirect.end())
            if (const auto choice = direct->second.find(name); choice != direct->second.end()) {
                // Silent for now: sends only, with every send off. The track and its choice go on
                // the caller's list, from which its real output can be set later.
                routeThroughReturn(track, -1, finals, nextId);
                if (context.directTracks) context.directTracks->emplace_back(track, choice->second);
                return;
            }
        const auto map = plan->map.find(context.songIndex);
        // A song without a map gets an empty one: the track has a send for every final return, all
        // of them off.
        remapSendsByIndex(track, map != plan->map.end() ? map->second : std::map<int64_t, int64_t>{}, finals, nextId);
        return;
    }
    if (!context.consolidateByOutput) {
        addSend(track, context.returnCount, nextId);
        return;
    }
    remapSendsByKey(track, context.songReturnTargets, context.consolidatedKeys, nextId);
}

bool hasActiveSend(pugi::xml_node track)
{
    // Compared as text: a send is off when it holds exactly `kSendOffLevel`, which is what the
    // functions above write, or has no level at all.
    for (pugi::xml_node holder : XMLElement::childrenNamed(sendList(track), "TrackSendHolder"))
        if (levelOf(holder) != kSendOffLevel) return true;
    return false;
}

}  // namespace selvy::ALSMerger
