/*
 * Reads the pad lists of the template's click and guide racks and keeps each one after its first
 * read. A caller can read at once on its own thread or leave it to a pool worker; the worker gets
 * copies of what it needs, and its result enters the cache on the main thread. The first list
 * stored stays, whichever way it came, and later results are dropped.
 */
#include "cuelibrary/TemplatePads.h"

#include "importer/MultiTracksImporter.h"
#include "liveset/ParsedSetCache.h"
#include "common/OffMainThread.h"
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"

#include <QThreadPool>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

fs::path padsTemplateFile(const fs::path& chosen) { return chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen; }

std::vector<std::string> readTemplateClickPads(selvy::ParsedSetCache& templates, const fs::path& chosen)
{
    try {
        return selvy::racks::clickPads(templates.copyOf(padsTemplateFile(chosen)).root());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

TemplatePads::TemplatePads(fs::path chosenTemplate, std::shared_ptr<selvy::ParsedSetCache> templates, QThreadPool& workers, QObject* parent)
    : QObject(parent), m_chosen(std::move(chosenTemplate)), m_templates(std::move(templates)), m_workers(workers)
{
}

const std::vector<std::string>& TemplatePads::templateClickPads()
{
    if (!m_clickPadsCache) m_clickPadsCache = readTemplateClickPads(*m_templates, m_chosen);
    return *m_clickPadsCache;
}

std::function<std::vector<std::string>()> TemplatePads::clickPadsReader() const
{
    // The choice is made now, not when the reader runs: a reader made before the cache is filled
    // reads the template even if pads arrive meanwhile. It holds copies and does not touch this
    // object.
    if (m_clickPadsCache) return [pads = *m_clickPadsCache] { return pads; };
    return [templates = m_templates, chosen = m_chosen] { return readTemplateClickPads(*templates, chosen); };
}

void TemplatePads::offerClickPads(std::vector<std::string> pads)
{
    if (!m_clickPadsCache) m_clickPadsCache = std::move(pads);
}

void TemplatePads::loadClickPads(std::function<void()> done)
{
    if (m_clickPadsCache) {
        if (done) done();
        return;
    }
    // The callback is queued before the check below, so a caller that comes during a read is
    // answered by that read.
    if (done) m_clickPadsWaiting.push_back(std::move(done));
    if (m_clickPadsReading) return;
    m_clickPadsReading = true;
    // The template is a compressed set of several megabytes, and finding it asks the file system
    // too: a worker reads it so the window never waits for the disk.
    runOffMainThread(
        this, m_workers, [templates = m_templates, chosen = m_chosen] { return readTemplateClickPads(*templates, chosen); },
        [this](std::vector<std::string> pads) {
            m_clickPadsReading = false;
            // A Convert run that read the template meanwhile filled the cache first; its list stays.
            if (!m_clickPadsCache) {
                m_clickPadsCache = std::move(pads);
                emit clickPadsCacheChanged(m_clickPadsCache);
            }
            std::vector<std::function<void()>> waiting;
            // The list is emptied before the calls run; a callback that asks again finds the cache
            // filled and is answered at once.
            waiting.swap(m_clickPadsWaiting);
            for (const auto& call : waiting) call();
        });
}

std::vector<TemplatePads::GuidePadInfo> TemplatePads::guidePads()
{
    if (!m_guidePadsCache) {
        std::vector<GuidePadInfo> pads;
        for (const auto& pad : selvy::racks::guidePads(padsTemplateFile(m_chosen))) pads.push_back({pad.name, pad.note, pad.sample});
        // Stored only once complete, so an exception midway leaves the cache empty and the next
        // call reads again.
        m_guidePadsCache = std::move(pads);
    }
    return *m_guidePadsCache;
}

void TemplatePads::loadGuidePads(std::function<void(const std::vector<GuidePadInfo>&)> done)
{
    if (m_guidePadsCache) {
        if (done) done(*m_guidePadsCache);
        return;
    }
    // No flag marks a running read here: calls made before the cache is filled each start one, and
    // their callbacks all get the first list stored.
    runOffMainThread(
        this, m_workers,
        [chosen = m_chosen] {
            std::vector<GuidePadInfo> pads;
            for (const auto& pad : selvy::racks::guidePads(padsTemplateFile(chosen))) pads.push_back({pad.name, pad.note, pad.sample});
            return pads;
        },
        [this, done = std::move(done)](std::vector<GuidePadInfo> pads) {
            // A caller on this thread may have read them meanwhile; the first list stays.
            if (!m_guidePadsCache) m_guidePadsCache = std::move(pads);
            if (done) done(*m_guidePadsCache);
        });
}

}  // namespace kestrova
