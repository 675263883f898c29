/*
 * Keeps the installed click families, their folder tree and the family and pitch chosen for each
 * pad, and signals when they change. A refresh reads the click folder on a worker and hands the
 * result to takeFamilies on the main thread, which can also be called with families read
 * elsewhere. Changes to a pad's family or pitch also emit assigned, after the value is in place.
 */
#include "cuelibrary/ClickSoundsService.h"

#include "foundation/Text.h"
#include "cuelibrary/TemplatePads.h"
#include "common/OffMainThread.h"
#include "common/StoredValues.h"
#include "packs/GuidePack.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

ClickSoundsService::ClickSoundsService(TemplatePads& pads, LibraryLookup lookup, QObject* parent)
    : QObject(parent), m_pads(pads), m_lookup(lookup)
{
}

void ClickSoundsService::setClickPadFamilies(std::map<std::string, std::string> families)
{
    // The changed signal depends on what assign reports, while assigned goes out either way. Its
    // flag is true for families and false for pitches.
    if (stored::assign(m_clickPadFamilies, std::move(families))) emit clickPadFamiliesChanged(m_clickPadFamilies);
    emit assigned(true);
}

void ClickSoundsService::setClickPitches(std::map<std::string, int64_t> pitches)
{
    if (stored::assign(m_clickPitches, std::move(pitches))) emit clickPitchesChanged(m_clickPitches);
    emit assigned(false);
}

void ClickSoundsService::refreshClickFamilies(QThreadPool& queue, bool prune, std::function<void()> done)
{
    struct Read {
        std::vector<std::string> families;
        selvy::GuidePack::ClickNode tree;
    };
    // The worker gets its own copy of the lookup and returns plain values, so it touches no member
    // of the service while the main thread uses them.
    runOffMainThread(
        this, queue,
        [lookup = m_lookup] {
            const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(lookup.find());
            return Read{selvy::GuidePack::clickFamilies(clickFolder), selvy::GuidePack::clickTree(clickFolder)};
        },
        [this, prune, done = std::move(done)](Read read) {
            takeFamilies(std::move(read.families), std::move(read.tree), prune);
            if (done) done();
        });
}

void ClickSoundsService::clearFamilies()
{
    if (stored::assign(m_clickFamilies, {})) emit clickFamiliesChanged(m_clickFamilies);
}

void ClickSoundsService::takeFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune)
{
    if (stored::assign(m_clickFamilies, std::move(families))) emit clickFamiliesChanged(m_clickFamilies);
    m_clickTree = std::move(tree);
    emit clickTreeChanged(m_clickTree);
    // Pruning comes before the default is handed out, so a pad whose family is gone can get
    // Classic in the same call. With only "Classic" installed, a pad on "Wood" loses it here and
    // gets "Classic" below, while one on "my:Tap" stays.
    if (prune) {
        std::map<std::string, std::string> kept;
        for (const auto& [pad, family] : m_clickPadFamilies)
            if (family.rfind("my:", 0) == 0 || std::find(m_clickFamilies.begin(), m_clickFamilies.end(), family) != m_clickFamilies.end())
                kept[pad] = family;
        setClickPadFamilies(std::move(kept));
    }
    const auto classic = std::find_if(m_clickFamilies.begin(), m_clickFamilies.end(),
                                      [](const std::string& family) { return selvy::Text::caseInsensitiveCompare(family, "Classic") == 0; });
    if (classic == m_clickFamilies.end()) return;
    // A copy, because slots run by the emits below could replace the family list the iterator
    // points into. It keeps the installed spelling, whatever its case.
    const std::string family = *classic;
    for (const std::string& pad : m_pads.templateClickPads()) {
        const std::string key = selvy::Text::upper(pad);
        // Keys are upper-cased pad names, and a pad that already has a family keeps it.
        if (m_clickPadFamilies.count(key)) continue;
        m_clickPadFamilies[key] = family;
        emit clickPadFamiliesChanged(m_clickPadFamilies);
        emit assigned(true);
    }
}

}  // namespace kestrova
