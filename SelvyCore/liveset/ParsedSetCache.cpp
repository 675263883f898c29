#include "liveset/ParsedSetCache.h"

namespace selvy {

ALSDocument ParsedSetCache::copyOf(const std::filesystem::path& file)
{
    std::shared_ptr<const ALSDocument> set;
    {
        // Held while loading, so two builds that start together do not both parse the template.
        const std::lock_guard lock(m_mutex);
        std::shared_ptr<const ALSDocument>& entry = m_sets[file];
        if (!entry) {
            try {
                entry = std::make_shared<const ALSDocument>(ALSDocument::load(file));
            } catch (...) {
                m_sets.erase(file);
                throw;
            }
        }
        set = entry;
    }
    return set->copy();
}

}  // namespace selvy
