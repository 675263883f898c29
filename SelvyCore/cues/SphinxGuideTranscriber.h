#pragma once

#include "cues/GuideTranscriber.h"
#include "foundation/Executor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvy {

/// The built-in guide transcriber: PocketSphinx with the en-us acoustic model, listening
/// only for the cue vocabulary. The guide is cut into spoken phrases (`GuideSlicer`) and
/// each phrase is decoded against a grammar of the contextual strings (plus the count words
/// and runs of them, far less likely than cues, which soak up count-ins and counts), so the
/// words it answers are vocabulary words, each with its start and end. Cue words that the
/// model's dictionary lacks ("outro"), and other ways of saying a cue word that the model
/// hears in synthetic voices, come from the resource "CueWords.dict". The phrases are decoded
/// in runs of about eight seconds of speech, each by a decoder of its own, all at once on the
/// executor of the options; when that takes longer than the timeout the call answers absent
/// and the work is abandoned (it stops at its next block of audio). Without an executor the
/// runs go one after the other on the calling thread, which checks the timeout and the cancel
/// token itself, between blocks. The words are the same either way. The guide is heard
/// twice: the first, coarse, pass's words, aligned to their phones, fit a transform of the
/// model's means to this voice (`cues::SpeakerAdaptation`), and the second pass, with the
/// model so moved (or as it is, when no transform could be fitted), gives the words. Both
/// passes share the timeout.
class SphinxGuideTranscriber : public GuideTranscriber {
public:
    struct Options {
        /// Holds the acoustic model folder "en-us" and "cmudict-en-us.dict".
        std::filesystem::path modelFolder = "/usr/share/pocketsphinx/model/en-us";
        /// Seconds to wait for the recognizer; absent: 30 s plus the guide's length.
        std::optional<double> timeoutSeconds;
        /// Runs the recognizer (`Environment::background`); none: the calling thread.
        const Executor* executor = nullptr;
    };

    explicit SphinxGuideTranscriber(std::string locale);
    SphinxGuideTranscriber(std::string locale, Options options);

    const std::string& locale() const { return m_locale; }

    /// Absent when the locale is not English, the model or the file cannot be read, the
    /// recognizer fails or the timeout passes; otherwise the recognised words (lower case)
    /// with their times, possibly none.
    std::optional<std::vector<SpokenToken>> transcribe(const std::filesystem::path& audio,
                                                       const std::vector<std::string>& contextualStrings) override;
    /// `transcribe` that also stops, within a twentieth of a second, with `Cancelled` when
    /// the token asks it to; the worker is abandoned as on a timeout.
    std::optional<std::vector<SpokenToken>> transcribeCancellable(const std::filesystem::path& audio,
                                                                  const std::vector<std::string>& contextualStrings,
                                                                  const Progress& progress) override;

    /// Whether the recognizer starts with the options' model and a transform of its means in
    /// `transform` (written by `cues::SpeakerAdaptation::writeTransform`).
    bool startsWithTransform(const std::filesystem::path& transform) const;

    /// Widens each run of sound of a gated envelope (windows above `relativeThreshold` times
    /// the loudest of `peaks`) over the windows beside it that still hold some sound: `energy`
    /// above `weakFloor` and a peak above a fiftieth of the loudest, for at most
    /// `mostWindows` a side. A widened window is raised just above the threshold. The three
    /// vectors are per window.
    static void widenIntoQuietEdges(std::vector<float>& envelope, const std::vector<float>& peaks,
                                    const std::vector<float>& energy, float weakFloor, float relativeThreshold,
                                    size_t mostWindows);

    /// The words of a cue name as the grammar says them: lower case, split at anything that
    /// is not a letter or digit, digits 0 … 20 spelled out ("VERSE 2" gives "verse", "two").
    static std::vector<std::string> spokenWords(const std::string& cueName);

    /// The JSGF grammar over the phrases: any sequence of them. Each phrase has the weight
    /// of the same place in `weights`, when there is one.
    static std::string grammar(const std::vector<std::vector<std::string>>& phrases, const std::vector<double>& weights = {});

private:
    std::string m_locale;
    Options m_options;
};

}  // namespace selvy
