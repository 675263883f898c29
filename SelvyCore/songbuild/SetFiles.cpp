/*
 * Lists the folder once, then goes over the names twice: first for an entry that already bears the
 * plain file name, then for a lone set of the same session.
 */
#include "songbuild/SetFiles.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "library/SessionName.h"

#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace selvy::songbuild {

fs::path songSetURL(const fs::path& folder, std::string_view name, const fs::path& userLibrary)
{
    const std::string fileName = std::string(name) + ".als";
    const fs::path answer = folder / fileName;

    std::vector<std::string> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path().filename().string());
    }
    // A listing that broke off may have missed a set, which would make the count below wrong.
    if (error) return answer;

    const std::string wanted = Text::lower(fileName);
    for (const std::string& entry : entries) {
        // With "song.als" on disk, asking for "Song" gives "Song.als": the caller's spelling is
        // kept.
        if (Text::lower(entry) == wanted) return answer;
    }

    const std::string wantedSession = Text::lower(name);
    fs::path only;
    int count = 0;
    for (const std::string& entry : entries) {
        if (entry.starts_with('.')) continue;
        const fs::path candidate = folder / entry;
        if (FileNames::lowerExtension(candidate) != "als") continue;
        if (Text::lower(SessionName::shortForSet(candidate, userLibrary)) != wantedSession) continue;
        // A second match leaves no single set to reuse, so the plain name is returned.
        if (++count == 1) only = candidate;
    }
    return count == 1 ? only : answer;
}

}  // namespace selvy::songbuild
