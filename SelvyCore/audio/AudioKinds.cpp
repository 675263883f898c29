/*
 * Answers which audio extensions serve which use from one constant table. A use is passed as a
 * pointer to one of the `bool` members of `AudioKind`, so the same lookup serves each column and a
 * new column needs no new function. One lookup takes a path's extension, the other tests the end
 * of a plain name.
 */
#include "audio/AudioKinds.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"

#include <array>

namespace selvy::audio {

namespace {

// clang-format off
constexpr std::array<AudioKind, 9> kKinds = {{
    //                 decoded pack   family stem   loose  guide  cue    card   set
    {"wav",  true,   true,  true,  true,  true,  true,  true,  true,  true},
    {"aif",  true,   true,  true,  true,  true,  true,  true,  true,  true},
    {"aiff", true,   true,  true,  true,  true,  true,  true,  true,  true},
    {"m4a",  true,   false, true,  true,  true,  true,  true,  true,  true},
    {"mp3",  true,   false, true,  true,  true,  true,  false, true,  true},
    {"flac", true,   false, true,  false, true,  true,  false, true,  true},
    {"caf",  true,   false, false, false, true,  true,  false, false, false},
    {"ogg",  true,   false, true,  false, true,  false, false, false, true},
    {"aac",  true,   false, false, false, false, false, false, true,  true},
}};
// clang-format on

}  // namespace

std::span<const AudioKind> audioKinds() { return kKinds; }

bool hasKind(const std::filesystem::path& file, bool AudioKind::*use)
{
    const std::string extension = FileNames::lowerExtension(file);
    for (const AudioKind& kind : kKinds) {
        // The first match settles it, which relies on each extension having a single row.
        if (kind.extension == extension) return kind.*use;
    }
    return false;
}

bool nameEndsWithKind(std::string_view name, bool AudioKind::*use)
{
    const std::string lower = Text::lower(name);
    for (const AudioKind& kind : kKinds) {
        // Skipping names no longer than the extension leaves room for the dot and keeps the
        // unsigned subtraction below from wrapping.
        if (!(kind.*use) || lower.size() <= kind.extension.size()) continue;
        const size_t dot = lower.size() - kind.extension.size() - 1;
        // For "mix.aiff", "aif" finds "a" at index 4 and fails, while "aiff" finds the dot at
        // index 3 and matches.
        if (lower[dot] == '.' && std::string_view(lower).substr(dot + 1) == kind.extension) return true;
    }
    return false;
}

}  // namespace selvy::audio
