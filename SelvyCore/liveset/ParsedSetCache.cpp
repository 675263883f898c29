#include "liveset/ParsedSetCache.h"

#include "liveset/detail/Gzip.h"

namespace selvy {

ALSDocument ParsedSetCache::copyOf(const std::filesystem::path& file)
{
    std::shared_ptr<const std::string> text;
    {
        // Held while reading, so two builds that start together do not both read the template.
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_texts.find(file); found != m_texts.end()) {
            text = found->second;
        } else {
            // The first reader parses the set as any load does, so a broken file throws here
            // and is not kept; its text serves every later copy. The file is read once.
            std::string compressed;
            ALSDocument first = ALSDocument::load(file, compressed);
            m_texts.emplace(file, std::make_shared<const std::string>(detail::inflate(compressed, file.string())));
            return first;
        }
    }
    return ALSDocument::parse(*text, file.string());
}

}  // namespace selvy
