// Writes the built-in cue fingerprints: the log-mel templates of the stock guide voice's
// performance cues, made by the cue matcher itself so that detection compares like with like.
// usage: selvy-cue-fingerprints FAMILY_FOLDER OUTPUT.json
#include "cues/GuideCueMatcher.h"
#include "cues/PerfCueFingerprints.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "packs/OwnRecordings.h"
#include "cuenames/CueVocabulary.h"

#include <charconv>
#include <iostream>
#include <map>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: selvy-cue-fingerprints FAMILY_FOLDER OUTPUT.json" << std::endl;
        return 2;
    }
    const std::filesystem::path family = argv[1];
    const std::filesystem::path output = argv[2];

    std::map<std::string, selvy::GuideCueMatcher::CueTemplate> templates;
    for (const auto& file : selvy::GuidePack::audioFiles(family / "MAIN")) {
        const size_t dash = file.name.find(" - ");
        const std::string cue = selvy::Text::upper(dash == std::string::npos ? file.name : file.name.substr(dash + 3));
        if (!selvy::cuenames::perfCueNames().count(cue)) continue;
        auto made = selvy::GuideCueMatcher::makeTemplate(cue, file.url);
        if (!made) {
            std::cerr << "no fingerprint for " << file.url << std::endl;
            return 1;
        }
        templates.emplace(cue, std::move(*made));
    }
    if (templates.empty()) {
        std::cerr << "no performance cue recordings in " << family << std::endl;
        return 1;
    }

    // Shortest round-trip text per value keeps the file small and reads back bit for bit.
    std::string json = "{\"version\":" + std::to_string(selvy::PerfCueFingerprints::currentVersion) + ",\"templates\":[";
    bool firstTemplate = true;
    for (const auto& [name, cueTemplate] : templates) {
        json += firstTemplate ? "\n" : ",\n";
        firstTemplate = false;
        json += "{\"name\":\"" + name + "\",\"mel\":[";
        for (size_t i = 0; i < cueTemplate.mel.size(); ++i) {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, cueTemplate.mel[i]);
            if (i > 0) json += ",";
            json.append(buffer, result.ptr);
        }
        json += "]}";
    }
    json += "\n]}\n";
    try {
        selvy::writeFileAtomically(output, json);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::cout << "fingerprinted " << templates.size() << " cues" << std::endl;
    return 0;
}
