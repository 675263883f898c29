#include "cuenames/GuideCueVocabulary.h"

#include "cuenames/GuideSectionNames.h"
#include "cuenames/KnownCueNames.h"
#include "foundation/Text.h"

#include <algorithm>

namespace selvy::GuideCueVocabulary {

const std::set<std::string, std::less<>>& known()
{
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> set(cuenames::knownCueNames().begin(), cuenames::knownCueNames().end());
        // A misspelling kept for old racks and the two count-ins, which no recording of a family
        // is expected to say.
        for (const char* left : {"EXHORTAION", "COUNTIN 4/4", "COUNTIN 6/8"}) set.erase(left);
        return set;
    }();
    return names;
}

const std::vector<std::string>& sections()
{
    static const std::vector<std::string> names = [] {
        const auto& vocabulary = known();
        std::vector<std::string> list;
        for (const std::string& section : GuideSectionNames::all()) {
            const std::string name = Text::upper(section);
            if (vocabulary.contains(name)) list.push_back(name);
            // Numbered forms are looked for even when the bare name is unknown.
            for (int n = 1; n <= 8; ++n)
                if (std::string numbered = name + " " + std::to_string(n); vocabulary.contains(numbered)) list.push_back(std::move(numbered));
        }
        if (vocabulary.contains("BIG ENDING")) list.emplace_back("BIG ENDING");
        return list;
    }();
    return names;
}

const std::vector<std::string>& counts()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const char* word : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"})
            if (known().contains(word)) list.emplace_back(word);
        return list;
    }();
    return names;
}

const std::vector<std::string>& performance()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        const auto listed = [](const std::vector<std::string>& in, const std::string& name) {
            return std::find(in.begin(), in.end(), name) != in.end();
        };
        // The set's order is byte order, which for these upper-case ASCII names is code point order.
        for (const std::string& name : known())
            if (!listed(sections(), name) && !listed(counts(), name)) list.push_back(name);
        return list;
    }();
    return names;
}

}  // namespace selvy::GuideCueVocabulary
