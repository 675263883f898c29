#include "preview/Mixdown.h"

#include <cmath>
#include <system_error>

namespace kestrova::preview {

namespace fs = std::filesystem;

std::optional<int64_t> previewFrames(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    const double frames = std::trunc(seconds * previewRate);
    if (frames > static_cast<double>(maxPreviewFrames)) return std::nullopt;
    return static_cast<int64_t>(frames);
}

std::optional<MonoBuffer> silentMonoBuffer(double seconds)
{
    const std::optional<int64_t> frames = previewFrames(seconds);
    if (!frames) return std::nullopt;
    MonoBuffer buffer;
    try {
        buffer.samples.assign(static_cast<size_t>(*frames), 0.0f);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return buffer;
}

TemporaryRenderFile::~TemporaryRenderFile()
{
    std::error_code ignored;
    fs::remove(m_path, ignored);
}

}  // namespace kestrova::preview
