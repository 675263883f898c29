/*
 * Carries a song card's named arrangement into planning and rendering, and edits the titles, names
 * and lyric text that go with it. planNamed and renderNamed unpack the record for makePlan, and
 * renderNamed then hands the document and the plan to writeRendered. The text helpers work on
 * their arguments alone and share no state with the planning side.
 */
#include "arrange/NamedArrangements.h"

#include "arrange/Planner.h"
#include "arrange/Renderer.h"
#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"

#include <string>

namespace selvy::arrange {

namespace {

std::string trimBlanks(std::string_view text) { return Text::trimHorizontal(text); }

}  // namespace

Plan planNamed(const songcard::NamedArrangement& arrangement, const std::filesystem::path& songSet,
               const Environment& environment)
{
    return makePlan(songSet, arrangement.name, arrangement.sections, arrangement.viaAbleSet, environment);
}

Plan renderNamed(const songcard::NamedArrangement& arrangement, const std::filesystem::path& songSet,
                 const std::filesystem::path& outputSet, const Environment& environment)
{
    // Checked before the set is loaded, so an output that is the song's own set stops the call
    // before planning or writing begins.
    if (FileNames::sameFile(songSet, outputSet)) throw RenderTargetError(songSet);
    // One read of the song's set serves both the plan and the render.
    ALSDocument document = ALSDocument::load(songSet);
    // Planning comes before the document goes to writeRendered, so the plan describes the set as
    // loaded, and a throw here leaves before the write.
    Plan plan = makePlan(document.root(), songSet, arrangement.name, arrangement.sections, arrangement.viaAbleSet, environment);
    writeRendered(document, songSet, outputSet, plan);
    return plan;
}

// Reads only the size of the map: for three sections the entries point at indices 0, 1 and 2.
songcard::NamedArrangement defaultArrangement(const std::vector<songcard::MapSection>& map, const std::string& name)
{
    songcard::NamedArrangement arrangement;
    arrangement.name = name;
    arrangement.sections.reserve(map.size());
    for (size_t i = 0; i < map.size(); ++i)
        arrangement.sections.push_back(liveset::ArrangedSection::make(static_cast<int64_t>(i), 0, 0, false, "", 0));
    arrangement.viaAbleSet = false;
    return arrangement;
}

std::string clickLoopTitleSuffixWithKey(std::string_view key, std::string_view earlierTitle)
{
    std::vector<std::string> parts{"Click loop"};
    if (const std::string trimmed = trimBlanks(key); !trimmed.empty()) parts.push_back("Key: " + trimmed);
    const size_t open = earlierTitle.find('{');
    const size_t close = earlierTitle.rfind('}');
    // The span runs from the first "{" to the last "}". Requiring open < close keeps close - open
    // - 1 from wrapping for a title such as "}{".
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view inside = earlierTitle.substr(open + 1, close - open - 1);
        // Only Tempo and Time parts pass, so the old key falls away: key "C" with "{Click loop /
        // Key: A / Tempo: 120}" gives "{Click loop / Key: C / Tempo: 120}".
        while (true) {
            const size_t cut = inside.find(" / ");
            const std::string piece = trimBlanks(inside.substr(0, cut));
            if (piece.rfind("Tempo:", 0) == 0 || piece.rfind("Time:", 0) == 0) parts.push_back(piece);
            // Must come before remove_prefix, since npos + 3 would wrap round to 2 and the loop
            // would read on in the last piece.
            if (cut == std::string_view::npos) break;
            inside.remove_prefix(cut + 3);
        }
    }
    std::string result = "{";
    for (size_t i = 0; i < parts.size(); ++i) result += (i ? " / " : "") + parts[i];
    return result + "}";
}

std::string stripPickupMarkers(std::string_view lyric)
{
    std::string kept;
    kept.reserve(lyric.size());
    for (size_t i = 0; i < lyric.size(); ++i) {
        // A marker is three characters: two are skipped here and the third by the loop's own step.
        // An unfinished "[<" at the end of the text fails the length test and is kept.
        if (lyric[i] == '[' && i + 2 < lyric.size() && (lyric[i + 1] == '<' || lyric[i + 1] == '>') && lyric[i + 2] == ']') {
            i += 2;
            continue;
        }
        kept += lyric[i];
    }
    return trimBlanks(kept);
}

namespace AbleSetName {

std::string withLoopCount(std::string_view name, int64_t count)
{
    // The loop count that parse finds is dropped in favour of count; only skip and jump are
    // carried over.
    const SectionFlags flags = parse(name);
    return withFlags(name, count, flags.skip, flags.jump);
}

std::string insertLoopTag(std::string_view name, int64_t count)
{
    if (count < 1) return std::string(name);
    // A count of 1 adds no number. "Verse {x}" with count 2 becomes "Verse +LOOP:2 {x}", with the
    // blanks around the brace brought down to one.
    const std::string tag = count == 1 ? "+" + std::string(loopWord) : "+" + std::string(loopWord) + ":" + std::to_string(count);
    const size_t brace = name.find('{');
    if (brace == std::string_view::npos) return std::string(name) + " " + tag;
    const std::string head = trimBlanks(name.substr(0, brace));
    const std::string tail = trimBlanks(name.substr(brace));
    return tail.empty() ? head + " " + tag : head + " " + tag + " " + tail;
}

}  // namespace AbleSetName

}  // namespace selvy::arrange
