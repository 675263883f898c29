#include "model/ConverterModel.h"
#include "model/detail/OffMainThread.h"

#include "importer/MultiTracksImporter.h"
#include "racks/ClickRack.h"

namespace kestrova {

void ConverterModel::loadClickPads(std::function<void()> done)
{
    if (m_clickPadsCache) {
        if (done) done();
        return;
    }
    if (done) m_clickPadsWaiting.push_back(std::move(done));
    if (m_clickPadsReading) return;
    m_clickPadsReading = true;
    // The template is a compressed set of several megabytes, and finding it asks the file system
    // too: a worker reads it so the window never waits for the disk.
    runOffMainThread(
        this, m_workers,
        [templates = m_templates, chosen = m_services.templateSet] {
            try {
                return selvy::racks::clickPads(
                    templates->copyOf(chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen).root());
            } catch (const std::exception&) {
                return std::vector<std::string>{};
            }
        },
        [this](std::vector<std::string> pads) {
            m_clickPadsReading = false;
            // A Convert run that read the template meanwhile filled the cache first; its list stays.
            if (!m_clickPadsCache) assign(m_clickPadsCache, std::optional(std::move(pads)), Property::clickPadsCache);
            std::vector<std::function<void()>> waiting;
            waiting.swap(m_clickPadsWaiting);
            for (const auto& call : waiting) call();
        });
}

}  // namespace kestrova
