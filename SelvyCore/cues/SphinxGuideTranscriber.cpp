#include "cues/SphinxGuideTranscriber.h"

#include "cues/GuideCueMatcher.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideSpeechCues.h"
#include "cues/SpeakerAdaptation.h"
#include "foundation/Executor.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <jsgf.h>
#include <map>
#include <mutex>
#include <numeric>
#include <cstdlib>
#include <pocketsphinx.h>
#include <set>
#include <sstream>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>

namespace selvy {

namespace {

constexpr double rate = 16000;
// A phone of a heard word lasts at least its model's three states. The voice's transform is
// fitted only on ten seconds of aligned words or more (a fit on a handful of words follows
// their accidents: how loud the guide was recorded changed what it heard), and held near the
// model by a prior worth 300 frames: a first pass that misheard some words must not pull the
// model far (measured on voices the model was not trained on, prior 100 … 3000 frames: 300
// found the most sections, clean and at +10 dB).
constexpr size_t leastFramesPerPhone = 3;
constexpr size_t leastAdaptationFrames = 1000;
constexpr double adaptationPrior = 300.0;
// How far above the noise floor (in amplitude) a window of speech stands.
constexpr float noiseGate = 2.0f;
// The level, against the same floor, that a word's quiet edge has to keep.
constexpr float weakSoundGate = 1.5f;

// Count-ins are spoken too; as grammar words they absorb "one two three four" instead of
// forcing those words into cue names.
const std::vector<std::string>& countWords()
{
    static const std::vector<std::string> words = {"one", "two", "three", "four", "five", "six", "seven"};
    return words;
}

std::string numberWord(const std::string& digits)
{
    static const std::vector<std::string> words = {"zero",    "one",     "two",       "three",    "four",
                                                   "five",    "six",     "seven",     "eight",    "nine",
                                                   "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                   "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
                                                   "twenty"};
    if (digits.size() <= 2) {
        const int value = std::stoi(digits);
        if (value >= 0 && value < static_cast<int>(words.size())) return words[static_cast<size_t>(value)];
    }
    return digits;
}

// The phones of a dictionary line ("word PH PH …").
std::string phonesOf(const std::string& line)
{
    const size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : Text::trimWhitespace(line.substr(space + 1));
}

// Pronunciation lines ("word PH PH …", alternates "word(2) …") of the wanted words, from a
// dictionary file; words it does not hold are left out.
void collectPronunciations(const std::filesystem::path& file, const std::set<std::string>& wanted,
                           std::map<std::string, std::vector<std::string>>& out)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string head = line.substr(0, space);
        if (const size_t paren = head.find('('); paren != std::string::npos) head.resize(paren);
        if (!wanted.count(head)) continue;
        auto& lines = out[head];
        // Our own dictionary comes second: it fills words the model lacks and adds ways of
        // saying a word that the model hears in voices unlike its own. Alternates are
        // numbered afresh when the dictionary is written.
        const std::string phones = phonesOf(line);
        if (std::none_of(lines.begin(), lines.end(), [&](const auto& known) { return phonesOf(known) == phones; }))
            lines.push_back(head + " " + phones);
    }
}

constexpr const char* compoundJoint = "_";

// Dictionary lines of a cue's joined words: its words' pronunciations one after the other,
// every combination of their alternates up to a handful.
std::vector<std::string> compoundPronunciations(const std::string& joined, const std::vector<std::string>& words,
                                               const std::map<std::string, std::vector<std::string>>& pronunciations)
{
    constexpr size_t most = 8;
    std::vector<std::string> spoken = {""};
    for (const auto& word : words) {
        std::vector<std::string> longer;
        for (const auto& line : pronunciations.at(word)) {
            for (const auto& before : spoken) {
                if (longer.size() < most) longer.push_back(before.empty() ? phonesOf(line) : before + " " + phonesOf(line));
            }
        }
        spoken = std::move(longer);
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < spoken.size(); ++i)
        lines.push_back(joined + (i == 0 ? std::string() : "(" + std::to_string(i + 1) + ")") + " " + spoken[i]);
    return lines;
}

// The recognizer's joined cue words as the words that were said. The first keeps the cue's
// start; each later one starts after the phones of those before it, at a typical 70 ms a
// phone, never past the audio.
std::vector<SpokenToken> splitCompounds(const std::vector<SpokenToken>& heard,
                                        const std::map<std::string, std::vector<std::string>>& compounds,
                                        const std::map<std::string, std::vector<std::string>>& pronunciations,
                                        double audioSeconds)
{
    constexpr double secondsPerPhone = 0.07;
    std::vector<SpokenToken> words;
    for (const auto& token : heard) {
        const auto compound = compounds.find(token.text);
        if (compound == compounds.end()) {
            words.push_back(token);
            continue;
        }
        // The words of a cue were said together: each ends where the next begins.
        double at = token.start;
        const double end = token.end.value_or(audioSeconds);
        const size_t first = words.size();
        for (const auto& word : compound->second) {
            if (words.size() > first) words.back().end = std::min(at, audioSeconds);
            words.push_back({word, std::min(at, audioSeconds), std::min(std::max(at, end), audioSeconds)});
            const std::string phones = phonesOf(pronunciations.at(word).front());
            at += static_cast<double>(1 + std::count(phones.begin(), phones.end(), ' ')) * secondsPerPhone;
        }
    }
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return words;
}

struct ScopedDecoder {
    ps_decoder_t* decoder = nullptr;
    ~ScopedDecoder()
    {
        if (decoder) ps_free(decoder);
    }
};

struct ScopedGrammar {
    jsgf_t* grammar = nullptr;
    ~ScopedGrammar()
    {
        if (grammar) jsgf_grammar_free(grammar);
    }
};

struct ScopedFsg {
    fsg_model_t* fsg = nullptr;
    ~ScopedFsg()
    {
        if (fsg) fsg_model_free(fsg);
    }
};

// The grammar becomes the decoder's search "name". `ps_set_jsgf_string` would do the same but
// never frees the parsed grammar, so each decode leaked it; here the grammar and our reference
// to the finite-state grammar are ours to free (the decoder keeps its own reference).
bool setGrammar(ps_decoder_t* ps, const char* name, const std::string& text)
{
    const ScopedGrammar parsed{jsgf_parse_string(text.c_str(), nullptr)};
    if (!parsed.grammar) return false;
    jsgf_rule_t* rule = jsgf_get_public_rule(parsed.grammar);
    if (!rule) return false;
    const ScopedFsg built{
        jsgf_build_fsg(parsed.grammar, rule, ps_get_logmath(ps), cmd_ln_float32_r(ps_get_config(ps), "-lw"))};
    return built.fsg && ps_set_fsg(ps, name, built.fsg) >= 0;
}

// A word as the recognizer heard it: its dictionary entry ("verse_two(2)") and its first and
// last frame in its phrase.
struct HeardWord {
    std::string entry;
    size_t phrase = 0;
    int first = 0;
    int last = 0;
};

// What one decoder heard: the timed words, and the same words as heard.
struct PartWords {
    std::vector<SpokenToken> tokens;
    std::vector<HeardWord> heard;
};

// Shared between the caller and the workers, which may outlive the call after a timeout.
struct Job {
    std::mutex mutex;
    std::condition_variable finished;
    size_t running = 0;                                          // workers not yet finished
    std::vector<std::optional<PartWords>> parts;  // each worker's words
    std::atomic<bool> cancelled{false};
    CancelToken token;                               // the caller's
    std::chrono::steady_clock::time_point deadline;  // the timeout

    /// Whether the workers should stop: abandoned, cancelled or out of time. They check it
    /// between blocks, which is what bounds the wait when one runs on the caller's thread.
    bool shouldStop() const { return cancelled || token.cancelled() || std::chrono::steady_clock::now() > deadline; }

    std::shared_ptr<const std::vector<float>> samples;
    std::vector<GuideSlicer::Phrase> phrases;
    std::filesystem::path acousticModel;
    std::filesystem::path dictionary;  // written for this job; removed once every reader has read it
    std::filesystem::path featureParameters;  // likewise; the model's own when empty
    std::filesystem::path transform;          // likewise; the voice's mean transform, none when empty
    bool coarse = false;                      // scores the model on every third frame only
    std::atomic<size_t> readers{0};
    std::string grammar;
    double seconds = 0;  // the audio's length

    /// One reader of the dictionary is done with it; the last removes it.
    void dictionaryRead()
    {
        if (readers.fetch_sub(1) == 1) {
            std::error_code ec;
            std::filesystem::remove(dictionary, ec);
            if (!featureParameters.empty()) std::filesystem::remove(featureParameters, ec);
            if (!transform.empty()) std::filesystem::remove(transform, ec);
        }
    }

    /// A worker's words, or none when it failed or stopped.
    void finish(size_t part, std::optional<PartWords> words)
    {
        std::lock_guard lock(mutex);
        parts[part] = std::move(words);
        --running;
        finished.notify_all();
    }
};

// Where a word that the recognizer starts at `frame` of a phrase begins in the audio. The
// phrase's first frames are its padding before the speech: the grammar does not have to
// begin with silence, and a first word starting at frame 0 has really begun where the sound
// rose, `pad` later. A word never lies outside its phrase, nor the audio.
double wordStart(const GuideSlicer::Phrase& phrase, int frame, double audioSeconds)
{
    const double pad = GuideSlicer::Settings{}.pad;
    const double sound = phrase.start > 0 ? phrase.start + pad : 0.0;
    const double heard = phrase.start + std::max(0, frame) / GuideCueMatcher::frameRate;
    const double last = std::min(phrase.end, audioSeconds);
    return std::clamp(std::max(heard, std::min(sound, last)), std::max(0.0, phrase.start), std::max(0.0, last));
}

// The recognizer's log is one stream for the whole process: decoders that each opened and
// closed their own (its "-logfn") would close it under one another's feet. It is switched off
// once, before the first front end or decoder starts.
void silenceRecognizerLog()
{
    static const bool silenced = [] {
        err_set_logfp(nullptr);
        return true;
    }();
    (void)silenced;
}

// The recognizer's 16-bit samples of a phrase, with one step of noise added to a quarter of
// them. Guides are often gated to digital silence between cues, and the logarithm of a
// silent frame's energy is far below anything the model saw, which drags the words beside
// it (with the recognizer's own dither, 83 % of sections on clean generated guides were
// found instead of 79 %). The noise is the recognizer's own "-dither", drawn here from the
// phrase's position: its generator is shared by every decoder of the process, so decoders
// running at once would draw in an order the machine decides, and one guide would not give
// the same words everywhere.
void pcmOf(const std::vector<float>& samples, const GuideSlicer::Phrase& phrase, std::vector<int16_t>& pcm)
{
    const auto first = static_cast<size_t>(std::max(0.0, phrase.start) * rate);
    const auto end = std::min(samples.size(), static_cast<size_t>(phrase.end * rate));
    pcm.resize(end > first ? end - first : 0);
    uint32_t state = static_cast<uint32_t>(first) * 2654435761u + 1u;
    for (size_t i = first; i < end; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const long value = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f) + ((state & 3u) == 0 ? 1 : 0);
        pcm[i - first] = static_cast<int16_t>(std::min(value, 32767L));
    }
}

struct ScopedFrontEnd {
    fe_t* frontEnd = nullptr;
    ~ScopedFrontEnd()
    {
        if (frontEnd) fe_free(frontEnd);
    }
};

// The value of a setting in the model's feature parameters ("-name value" lines), or `fallback`.
std::string featureParameter(const std::filesystem::path& file, const std::string& name, const std::string& fallback)
{
    std::ifstream in(file);
    std::string key;
    std::string value;
    while (in >> key >> value) {
        if (key == name) return value;
    }
    return fallback;
}

// Runs the recognizer's front end, with the model's settings, over each of `phrases` (indices
// into `all`) and hands `visit` the phrase's index and its cepstra (frame-major, `width`
// each); false when the front end cannot run.
template <typename Visit>
bool eachPhraseCepstra(const std::vector<float>& samples, const std::vector<GuideSlicer::Phrase>& all,
                       const std::vector<size_t>& phrases, const std::filesystem::path& featureFile, Visit&& visit)
{
    silenceRecognizerLog();
    auto setting = [&](const char* name, const char* fallback) { return featureParameter(featureFile, name, fallback); };
    const std::string lowerf = setting("-lowerf", "133.33334");
    const std::string upperf = setting("-upperf", "6855.4976");
    const std::string nfilt = setting("-nfilt", "40");
    const std::string transform = setting("-transform", "legacy");
    const std::string lifter = setting("-lifter", "0");
    cmd_ln_t* config = cmd_ln_init(nullptr, fe_get_args(), FALSE, "-samprate", "16000", "-lowerf", lowerf.c_str(), "-upperf",
                                   upperf.c_str(), "-nfilt", nfilt.c_str(), "-transform", transform.c_str(), "-lifter",
                                   lifter.c_str(), "-remove_silence", "no", nullptr);
    if (!config) return false;
    // The front end takes a reference of its own to the configuration (and drops it when freed,
    // also when it fails to start), so ours is let go at once, as after `ps_init`.
    const ScopedFrontEnd scoped{fe_init_auto_r(config)};
    cmd_ln_free_r(config);
    if (!scoped.frontEnd) return false;
    const int size = fe_get_output_size(scoped.frontEnd);
    if (size <= 0) return false;
    const auto width = static_cast<size_t>(size);
    std::vector<int16_t> pcm;
    std::vector<float> cepstra;
    for (const size_t index : phrases) {
        pcmOf(samples, all[index], pcm);
        cepstra.clear();
        if (!pcm.empty()) {
            mfcc_t** frames = nullptr;
            int32 count = 0;
            if (fe_start_utt(scoped.frontEnd) < 0 || fe_process_utt(scoped.frontEnd, pcm.data(), pcm.size(), &frames, &count) < 0)
                return false;
            cepstra.resize(static_cast<size_t>(std::max(0, count)) * width);
            for (int32 f = 0; f < count; ++f) {
                for (size_t c = 0; c < width; ++c) cepstra[static_cast<size_t>(f) * width + c] = static_cast<float>(frames[f][c]);
            }
            if (frames) fe_free_2d(frames);
        }
        visit(index, cepstra, width);
    }
    return true;
}

// The mean cepstrum of the guide's phrases, as the recognizer's front end computes it; empty
// when it cannot be had. The decoder normalises each frame by a running mean that starts from
// the model's own and takes seconds of speech to move; starting from the guide's own mean fits
// its voice, level and channel from the first word on (measured on voices the model was not
// trained on: 74 % of sections instead of 70 % on clean guides, and fewer false cues in noise).
std::vector<double> cepstralMean(const std::vector<float>& samples, const std::vector<GuideSlicer::Phrase>& phrases,
                                 const std::filesystem::path& featureFile)
{
    std::vector<double> sum;
    double frames = 0;
    std::vector<size_t> every(phrases.size());
    std::iota(every.begin(), every.end(), size_t{0});
    const bool ran = eachPhraseCepstra(samples, phrases, every, featureFile,
                                       [&](size_t, const std::vector<float>& cepstra, size_t width) {
                                           sum.resize(width, 0.0);
                                           for (size_t i = 0; i < cepstra.size(); ++i) sum[i % width] += cepstra[i];
                                           frames += static_cast<double>(cepstra.size() / width);
                                       });
    // Under a second of speech says little about the voice: the model's mean is as good.
    if (!ran || frames < GuideCueMatcher::frameRate) return {};
    for (double& value : sum) value /= frames;
    return sum;
}

// A mean cepstrum in the form of the model's "-cmninit" ("41.00,-5.29,…").
std::string meanText(const std::vector<double>& mean)
{
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    for (size_t c = 0; c < mean.size(); ++c) out << (c ? "," : "") << mean[c];
    return out.str();
}

// Closes a file written for the recognizer; one that did not write whole is removed, so the
// recognizer never reads half of it and nothing is left behind. False then.
bool closeTemporaryFile(std::ofstream& out, const std::filesystem::path& file)
{
    out.close();
    if (out) return true;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return false;
}

// The model's feature parameters with the guide's mean cepstrum as the starting mean, written
// to `destination`; false when nothing was written (the model's own then serve).
bool writeFeatureParameters(const std::filesystem::path& modelFile, const std::string& mean,
                            const std::filesystem::path& destination)
{
    std::ifstream in(modelFile);
    if (!in || mean.empty()) return false;
    std::ofstream out(destination);
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        if (line.starts_with("-cmninit ")) {
            line = "-cmninit " + mean;
            replaced = true;
        }
        out << line << '\n';
    }
    if (!replaced) out << "-cmninit " << mean << '\n';
    return closeTemporaryFile(out, destination);
}

// The dictionary is read once per decoder, while it starts: the last reader removes it, also
// when its decoder never starts.
struct DictionaryReader {
    Job& job;
    bool released = false;
    void release()
    {
        if (!released) job.dictionaryRead();
        released = true;
    }
    ~DictionaryReader() { release(); }
};

std::optional<PartWords> decode(Job& job, size_t firstPhrase, size_t endPhrase)
{
    DictionaryReader reader{job};
    silenceRecognizerLog();
    if (job.shouldStop()) return std::nullopt;  // a run after a cancel does not start its decoder
    // A low word insertion penalty keeps the grammar from filling a phrase's tail with extra
    // short words (measured on spoken guides: 86 % of cues found instead of 78 %). The
    // recognizer's own voice activity detection stays off: it drops the frames it deems
    // silent, and the frame numbers of the words then no longer count the phrase's audio
    // (on noisy guides words landed seconds late, past the end of the file).
    const std::filesystem::path featureParameters =
        job.featureParameters.empty() ? job.acousticModel / "feat.params" : job.featureParameters;
    // The model scores a frame by summing, per phone state, its best few Gaussians of the
    // phone's codebook. The recognizer's default of four is a close sum for the voices the
    // model was trained on; a voice it was not is heard between its Gaussians, and the full
    // pass sums ten (measured on generated guides in voices the model was not tuned on: 86 %
    // of sections found on clean guides instead of 79 %, and a few more on the held-out
    // voices too). The coarse pass pays for part of the time: it scores the model on every
    // third frame only (the frames between reuse the scores before them), since its words
    // only serve to fit the voice's transform, and fit it as well. It keeps the default sum:
    // summing the best Gaussian alone, the fit went wrong for some voices.
    const char* transformSetting = job.transform.empty() ? nullptr : "-mllr";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", job.acousticModel.c_str(), "-dict", job.dictionary.c_str(),
                                   "-featparams", featureParameters.c_str(), "-samprate", "16000", "-wip", "1e-6",
                                   "-remove_silence", "no", "-topn", job.coarse ? "4" : "10", "-ds", job.coarse ? "3" : "1",
                                   transformSetting, transformSetting ? job.transform.c_str() : nullptr, nullptr);
    if (!config) return std::nullopt;
    ScopedDecoder scoped{ps_init(config)};
    cmd_ln_free_r(config);
    reader.release();
    if (!scoped.decoder) return std::nullopt;
    ps_decoder_t* ps = scoped.decoder;
    if (!setGrammar(ps, "cues", job.grammar) || ps_set_search(ps, "cues") < 0) return std::nullopt;

    PartWords words;
    std::vector<SpokenToken>& tokens = words.tokens;
    std::vector<int16_t> pcm;
    for (size_t index = firstPhrase; index < endPhrase; ++index) {
        const GuideSlicer::Phrase& phrase = job.phrases[index];
        if (job.shouldStop()) return std::nullopt;
        pcmOf(*job.samples, phrase, pcm);
        if (pcm.empty()) continue;
        // A fresh stream per phrase: segment frames then count from the phrase's start.
        if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0) return std::nullopt;
        constexpr size_t block = 8000;
        for (size_t offset = 0; offset < pcm.size(); offset += block) {
            if (job.shouldStop()) return std::nullopt;
            const size_t count = std::min(block, pcm.size() - offset);
            if (ps_process_raw(ps, pcm.data() + offset, count, FALSE, FALSE) < 0) return std::nullopt;
        }
        if (ps_end_utt(ps) < 0) return std::nullopt;
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
            std::string word = ps_seg_word(seg);
            if (word.empty() || word[0] == '<' || word[0] == '[' || word == "(NULL)") continue;
            int startFrame = 0;
            int endFrame = 0;
            ps_seg_frames(seg, &startFrame, &endFrame);
            words.heard.push_back({word, index, startFrame, endFrame});
            if (const size_t paren = word.find('('); paren != std::string::npos) word.resize(paren);
            const double start = wordStart(phrase, startFrame, job.seconds);
            const double stop = std::clamp(phrase.start + (endFrame + 1) / GuideCueMatcher::frameRate, start,
                                          std::max(start, std::min(phrase.end, job.seconds)));
            tokens.push_back({word, start, stop});
        }
    }
    // Kept in the order heard, beside `heard`; the caller sorts the words of every part.
    return words;
}

std::vector<GuideSlicer::Phrase> phrasesOf(const std::vector<float>& samples)
{
    // The slicer's peak rule alone takes a noisy guide for one long phrase: the noise is
    // louder than 6 % of the loudest word. A window also has to stand above the guide's
    // noise floor (its quietest tenth) in the speech band, so noise between the cues is not
    // decoded, and forced into cue words.
    const GuideSlicer::Settings settings;
    const auto window = static_cast<size_t>(settings.windowSeconds * rate);
    std::vector<float> envelope;
    std::vector<float> energy;
    float previous = 0;
    float filtered = 0;
    constexpr float highPass = 0.89f;  // one pole at about 300 Hz: rumble and hum are not speech
    for (size_t i = 0; i < samples.size(); i += window) {
        float peak = 0;
        double sum = 0;
        const size_t end = std::min(samples.size(), i + window);
        for (size_t j = i; j < end; ++j) {
            peak = std::max(peak, std::fabs(samples[j]));
            filtered = highPass * (filtered + samples[j] - previous);
            previous = samples[j];
            sum += static_cast<double>(filtered) * filtered;
        }
        envelope.push_back(peak);
        energy.push_back(static_cast<float>(sum / static_cast<double>(end - i)));
    }
    if (!energy.empty()) {
        std::vector<float> sorted = energy;
        const auto tenth = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10);
        std::nth_element(sorted.begin(), tenth, sorted.end());
        const float floor = *tenth * noiseGate * noiseGate;
        const std::vector<float> peaks = envelope;
        for (size_t i = 0; i < envelope.size(); ++i) {
            if (!(energy[i] > floor)) envelope[i] = 0;
        }
        // The gate cuts a word's quiet edges: a first "k", "f" or "v", a last "s", which in
        // noise sit barely above it. A word that loses its first sound is heard as another
        // ("chorus" without its "k" as "four"), and its start is late. Measured on generated
        // guides at +10 dB, sections found within 50 ms rose from 70 % to 91 % with the
        // widening. Widening every phrase by a fixed margin instead lost cues: the
        // recognizer's mean of each phrase then counts the silence too.
        constexpr double widening = 0.1;
        SphinxGuideTranscriber::widenIntoQuietEdges(envelope, peaks, energy, *tenth * weakSoundGate, settings.relThreshold,
                                                    static_cast<size_t>(std::lround(widening / settings.windowSeconds)));
    }
    return GuideSlicer::phrasesFromEnvelope(envelope, static_cast<double>(window) / rate,
                                            static_cast<double>(samples.size()) / rate, settings);
}

// Where the phrases are cut into runs, each decoded by a decoder of its own (at once when
// there is an executor): a run per eight seconds of speech, at most sixteen. A decoder
// adapts to the voice as it goes, so the words depend on where runs begin; the cut depends
// only on the audio, never on the machine, and a guide gives the same words everywhere.
// Boundaries of [first, end) runs, ascending, the last the number of phrases.
std::vector<size_t> phraseRuns(const std::vector<GuideSlicer::Phrase>& phrases)
{
    constexpr double secondsPerRun = 8;
    constexpr double mostRuns = 16;
    double speech = 0;
    for (const auto& phrase : phrases) speech += phrase.duration();
    const auto runs = static_cast<size_t>(std::clamp(std::floor(speech / secondsPerRun), 1.0, mostRuns));
    std::vector<size_t> bounds = {0};
    double sum = 0;
    for (size_t i = 0; i + 1 < phrases.size() && bounds.size() < runs; ++i) {
        sum += phrases[i].duration();
        if (sum >= speech * static_cast<double>(bounds.size()) / static_cast<double>(runs)) bounds.push_back(i + 1);
    }
    bounds.push_back(phrases.size());
    return bounds;
}

// A file of its own in the temporary folder, with the extension `extension`.
std::filesystem::path temporaryFile(const std::string& extension)
{
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / ("kestrova-cues-" + Uuid::random().text() + "." + extension);
}

// The pronunciations as the recognizer's dictionary; false when it cannot be written (then
// nothing is left behind).
bool writeDictionary(const std::map<std::string, std::vector<std::string>>& pronunciations, const std::filesystem::path& file)
{
    std::ofstream out(file);
    for (const auto& [word, lines] : pronunciations) {
        for (size_t i = 0; i < lines.size(); ++i)
            out << word << (i == 0 ? std::string() : "(" + std::to_string(i + 1) + ")") << ' ' << phonesOf(lines[i]) << '\n';
    }
    return closeTemporaryFile(out, file);
}

// The phones of a pronunciation line as the model's base phones; empty when one is unknown.
std::vector<size_t> linePhones(const std::string& line, const cues::SpeakerAdaptation::PhoneCodebooks& model)
{
    std::vector<size_t> phones;
    std::istringstream in(phonesOf(line));
    std::string phone;
    while (in >> phone) {
        const auto index = model.phoneIndex(phone);
        if (!index) return {};
        phones.push_back(*index);
    }
    return phones;
}

// The phones of a heard dictionary entry ("verse_two(2)": the second pronunciation), as the
// model's base phones; empty when one is unknown.
std::vector<size_t> entryPhones(const std::string& entry, const std::map<std::string, std::vector<std::string>>& pronunciations,
                                const cues::SpeakerAdaptation::PhoneCodebooks& model)
{
    std::string word = entry;
    size_t alternate = 0;
    if (const size_t paren = word.find('('); paren != std::string::npos) {
        alternate = static_cast<size_t>(std::max(1, std::atoi(word.c_str() + paren + 1))) - 1;
        word.resize(paren);
    }
    const auto found = pronunciations.find(word);
    if (found == pronunciations.end() || alternate >= found->second.size()) return {};
    return linePhones(found->second[alternate], model);
}

// The model's features of each phrase of `indices` (frame-major, the model's width each):
// the guide's cepstra less their mean, with their differences. Visits each phrase in turn;
// false when the features cannot be computed.
template <typename Visit>
bool eachPhraseFeatures(const std::vector<float>& samples, const std::vector<GuideSlicer::Phrase>& phrases,
                        const std::vector<size_t>& indices, const std::vector<double>& mean,
                        const std::filesystem::path& featureFile, size_t frameWidth, Visit&& visit)
{
    return eachPhraseCepstra(samples, phrases, indices, featureFile, [&](size_t index, std::vector<float>& cepstra, size_t width) {
        if (width * 3 != frameWidth || cepstra.empty()) return;
        if (mean.size() == width) {
            for (size_t i = 0; i < cepstra.size(); ++i) cepstra[i] -= static_cast<float>(mean[i % width]);
        }
        const auto frames = cues::SpeakerAdaptation::withDifferences(cepstra, width);
        visit(index, frames, frames.size() / frameWidth);
    });
}

// Fits the voice's transform of the model's means to the frames of the heard words, each
// aligned to its own phones, and writes it to `file`; false when too little was heard or
// the file cannot be written.
bool fitVoiceTransform(const cues::SpeakerAdaptation::PhoneCodebooks& model, const std::vector<float>& samples,
                       const std::vector<GuideSlicer::Phrase>& phrases, const std::vector<double>& mean,
                       const std::filesystem::path& featureFile, const std::vector<HeardWord>& heard,
                       const std::map<std::string, std::vector<std::string>>& pronunciations, const std::filesystem::path& file)
{
    namespace adaptation = cues::SpeakerAdaptation;
    if (heard.empty()) return false;
    std::map<size_t, std::vector<const HeardWord*>> byPhrase;
    for (const auto& word : heard) byPhrase[word.phrase].push_back(&word);
    std::vector<size_t> indices;
    for (const auto& entry : byPhrase) indices.push_back(entry.first);
    adaptation::MeanTransformEstimator estimator(model.widths);
    const size_t frameWidth = model.frameWidth();
    const bool ran = eachPhraseFeatures(samples, phrases, indices, mean, featureFile, frameWidth,
                                        [&](size_t index, const std::vector<float>& frames, size_t count) {
        for (const HeardWord* word : byPhrase[index]) {
            const auto phones = entryPhones(word->entry, pronunciations, model);
            const auto first = static_cast<size_t>(std::max(0, word->first));
            const auto end = std::min(count, static_cast<size_t>(std::max(0, word->last + 1)));
            if (phones.empty() || end <= first) continue;
            const float* start = &frames[first * frameWidth];
            const auto path = adaptation::alignPhones(model, phones, start, end - first, leastFramesPerPhone);
            for (size_t f = 0; f < path.size(); ++f) estimator.addFrame(model, path[f], start + f * frameWidth);
        }
    });
    if (!ran) return false;
    return adaptation::writeTransform(estimator.solve(leastAdaptationFrames, adaptationPrior), file);
}

// A cue followed by counts on the beats ("tag, two, three, four") sounds like the numbered
// cue followed by the rest of the counts ("tag two, three, four"), and the grammar, which
// charges a count far more than a cue's number, hears the numbered cue. Only the timing
// tells them apart: a count falls a beat after the cue, as far from it as the next count
// is from it, with a pause before it; the number of a cue follows its name at once.
// Where a heard numbered cue's name is a cue of its own and the count after its number
// comes next, the number is aligned to its phones with an optional pause before it; it is
// a count when that pause is real and the number sits on the beat between the cue and the
// next count. `parts` keep their words and tokens side by side.
void separateCountsFromCues(std::vector<PartWords>& parts, const cues::SpeakerAdaptation::PhoneCodebooks& model,
                            const std::vector<float>& samples, const std::vector<GuideSlicer::Phrase>& phrases,
                            const std::vector<double>& mean, const std::filesystem::path& featureFile,
                            const std::map<std::string, std::vector<std::string>>& pronunciations,
                            const std::map<std::string, std::vector<std::string>>& compounds, const std::set<std::string>& cues)
{
    namespace adaptation = cues::SpeakerAdaptation;
    constexpr double longestBar = 3.0;      // seconds from a cue to the count after its number
    constexpr double beatTolerance = 0.2;   // of the beat
    constexpr double pauseShare = 0.6;      // how far from silence toward the name a pause may lie
    const auto pause = model.phoneIndex("SIL");
    if (!pause) return;
    auto firstWord = [&](const std::string& text) {
        const auto compound = compounds.find(text);
        return compound == compounds.end() ? text : compound->second.front();
    };
    struct Candidate {
        size_t part = 0;
        size_t word = 0;
        std::string name;    // the cue without its number
        std::string number;  // the number's word
    };
    std::vector<Candidate> candidates;
    for (size_t p = 0; p < parts.size(); ++p) {
        const auto& tokens = parts[p].tokens;
        for (size_t i = 0; i + 1 < tokens.size() && i < parts[p].heard.size(); ++i) {
            const auto compound = compounds.find(tokens[i].text);
            if (compound == compounds.end() || compound->second.size() < 2) continue;
            const auto& words = compound->second;
            const auto count = std::find(countWords().begin(), countWords().end(), words.back());
            if (count == countWords().end()) continue;
            const std::string name = Text::join(std::vector<std::string>(words.begin(), words.end() - 1), compoundJoint);
            if (!cues.count(name)) continue;
            // The count after the number; or the number again, where the recognizer heard the
            // counts from it on and left the number's place to the cue.
            const std::string next = firstWord(tokens[i + 1].text);
            const bool following = next == *count || (count + 1 != countWords().end() && next == *(count + 1));
            if (!following || tokens[i + 1].start - tokens[i].start > longestBar) continue;
            candidates.push_back({p, i, name, words.back()});
        }
    }
    if (candidates.empty()) return;
    // Each candidate's cue and the word after it, by the phrase they were heard in.
    std::map<size_t, std::vector<std::pair<size_t, bool>>> byPhrase;  // candidate, whether the word after
    for (size_t c = 0; c < candidates.size(); ++c) {
        const auto& heard = parts[candidates[c].part].heard;
        byPhrase[heard[candidates[c].word].phrase].emplace_back(c, false);
        byPhrase[heard[candidates[c].word + 1].phrase].emplace_back(c, true);
    }
    std::vector<size_t> indices;
    for (const auto& entry : byPhrase) indices.push_back(entry.first);
    // Where each candidate's number begins (none when no pause comes before it), and where
    // the word after it begins: the first frame after the pause its alignment allows before
    // it. The recognizer's own word starts are no measure here, as it gives a pause to
    // either word around it.
    std::vector<std::optional<std::pair<double, double>>> numberStarts(candidates.size());  // pause, number
    std::vector<std::optional<double>> nextStarts(candidates.size());
    const size_t frameWidth = model.frameWidth();
    eachPhraseFeatures(samples, phrases, indices, mean, featureFile, frameWidth,
                       [&](size_t index, const std::vector<float>& frames, size_t count) {
        for (const auto& [c, after] : byPhrase[index]) {
            const Candidate& candidate = candidates[c];
            const HeardWord& heard = parts[candidate.part].heard[candidate.word + (after ? 1 : 0)];
            std::vector<size_t> phones = entryPhones(heard.entry, pronunciations, model);
            if (phones.empty()) continue;
            if (after) {
                phones.insert(phones.begin(), *pause);
            } else {
                // The number's phones end the cue's: its pronunciation that does, the longest.
                size_t numberPhones = 0;
                for (const auto& line : pronunciations.at(candidate.number)) {
                    const std::vector<size_t> own = linePhones(line, model);
                    if (!own.empty() && own.size() < phones.size() && own.size() > numberPhones &&
                        std::equal(own.begin(), own.end(), phones.end() - static_cast<std::ptrdiff_t>(own.size())))
                        numberPhones = own.size();
                }
                if (numberPhones == 0) continue;
                phones.insert(phones.end() - static_cast<std::ptrdiff_t>(numberPhones), *pause);
            }
            const auto first = static_cast<size_t>(std::max(0, heard.first));
            const auto end = std::min(count, static_cast<size_t>(std::max(0, heard.last + 1)));
            if (end <= first) continue;
            const auto path = adaptation::alignPhones(model, phones, &frames[first * frameWidth], end - first, leastFramesPerPhone);
            const auto lastPause = std::find(path.rbegin(), path.rend(), *pause);
            if (lastPause == path.rend()) continue;
            const auto resumed = first + static_cast<size_t>(path.rend() - lastPause);  // the first frame after the pause
            const double start = phrases[index].start + static_cast<double>(resumed) / GuideCueMatcher::frameRate;
            if (after) {
                nextStarts[c] = start;
            } else {
                // Only a pause the cue's words would be parted by: a longer one than joins them.
                const auto pausedFrames = static_cast<size_t>(std::count(path.begin(), path.end(), *pause));
                const double paused = static_cast<double>(pausedFrames) / GuideCueMatcher::frameRate;
                if (paused <= GuideSpeechCues::joinPauseSeconds) continue;
                // The aligner may also give the pause a word that was said: the cue's own number
                // before a count of the same word ("bridge two, two, three"). A pause is only
                // taken where it is quiet: its level (the mean first cepstral coefficient, which
                // follows the log energy) lies nearer the phrase's quietest frame than the
                // name's level does, by the share `pauseShare`. Measured on generated guides,
                // real pauses lay at 0.17 to 0.48 of the way, spoken ones at 0.84 and more.
                const size_t named = resumed - first - pausedFrames;
                if (named == 0) continue;
                double pauseLevel = 0;
                double nameLevel = 0;
                double floorLevel = std::numeric_limits<double>::infinity();
                for (size_t f = 0; f < count; ++f) floorLevel = std::min(floorLevel, static_cast<double>(frames[f * frameWidth]));
                for (size_t f = first; f < first + named; ++f) nameLevel += frames[f * frameWidth];
                for (size_t f = first + named; f < resumed; ++f) pauseLevel += frames[f * frameWidth];
                pauseLevel /= static_cast<double>(pausedFrames);
                nameLevel /= static_cast<double>(named);
                if (!(nameLevel > floorLevel) || pauseLevel - floorLevel > pauseShare * (nameLevel - floorLevel)) continue;
                numberStarts[c] = std::make_pair(start - paused, start);
            }
        }
    });
    struct Count {
        const Candidate* candidate = nullptr;
        double pause = 0;   // where the cue's name ends
        double number = 0;  // where the count begins
    };
    std::vector<Count> counts;
    for (size_t c = 0; c < candidates.size(); ++c) {
        if (!numberStarts[c] || !nextStarts[c]) continue;
        const auto [pauseStart, numberStart] = *numberStarts[c];
        const double toNumber = numberStart - parts[candidates[c].part].tokens[candidates[c].word].start;
        const double toNext = *nextStarts[c] - numberStart;
        if (toNext > 0 && std::fabs(toNumber - toNext) <= beatTolerance * toNext) counts.push_back({&candidates[c], pauseStart, numberStart});
    }
    // From the last, so the places of the earlier ones stay.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return std::tie(a.candidate->part, a.candidate->word) > std::tie(b.candidate->part, b.candidate->word);
    });
    for (const auto& [candidate, pauseStart, numberStart] : counts) {
        auto& tokens = parts[candidate->part].tokens;
        auto& heard = parts[candidate->part].heard;
        SpokenToken& cue = tokens[candidate->word];
        const SpokenToken number{candidate->number, numberStart, cue.end};
        cue.text = candidate->name;
        cue.end = pauseStart;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(candidate->word) + 1, number);
        const HeardWord same = heard[candidate->word];  // the count was heard within the cue's word
        heard.insert(heard.begin() + static_cast<std::ptrdiff_t>(candidate->word) + 1, same);
    }
}

}  // namespace

SphinxGuideTranscriber::SphinxGuideTranscriber(std::string locale) : SphinxGuideTranscriber(std::move(locale), Options{}) {}

SphinxGuideTranscriber::SphinxGuideTranscriber(std::string locale, Options options)
    : m_locale(std::move(locale)), m_options(std::move(options))
{
}

bool SphinxGuideTranscriber::startsWithTransform(const std::filesystem::path& transform) const
{
    silenceRecognizerLog();
    const auto model = m_options.modelFolder / "en-us";
    const auto dictionary = m_options.modelFolder / "cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-dict", dictionary.c_str(), "-mllr",
                                   transform.c_str(), nullptr);
    if (!config) return false;
    const ScopedDecoder scoped{ps_init(config)};
    cmd_ln_free_r(config);
    return scoped.decoder != nullptr;
}

void SphinxGuideTranscriber::widenIntoQuietEdges(std::vector<float>& envelope, const std::vector<float>& peaks,
                                                 const std::vector<float>& energy, float weakFloor, float relativeThreshold,
                                                 size_t mostWindows)
{
    if (envelope.empty() || peaks.size() != envelope.size() || energy.size() != envelope.size()) return;
    constexpr float weakPeak = 0.02f;
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    const float threshold = relativeThreshold * loudest;
    // Just above the threshold, so a widened window counts as sound.
    const float audible = std::nextafter(threshold, std::numeric_limits<float>::max());
    std::vector<char> sound(envelope.size());
    for (size_t i = 0; i < envelope.size(); ++i) sound[i] = envelope[i] > threshold;
    auto weak = [&](size_t j) { return !sound[j] && energy[j] > weakFloor && peaks[j] > weakPeak * loudest; };
    for (size_t i = 0; i < envelope.size(); ++i) {
        if (!sound[i]) continue;
        if (i > 0 && !sound[i - 1]) {
            for (size_t k = 1; k <= mostWindows && k <= i && weak(i - k); ++k) envelope[i - k] = std::max(peaks[i - k], audible);
        }
        if (i + 1 < envelope.size() && !sound[i + 1]) {
            for (size_t k = 1; k <= mostWindows && i + k < envelope.size() && weak(i + k); ++k)
                envelope[i + k] = std::max(peaks[i + k], audible);
        }
    }
}

std::vector<std::string> SphinxGuideTranscriber::spokenWords(const std::string& cueName)
{
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        const bool digits = std::all_of(current.begin(), current.end(), [](unsigned char c) { return std::isdigit(c); });
        words.push_back(digits ? numberWord(current) : current);
        current.clear();
    };
    for (const char c : Text::lower(cueName)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            current.push_back(c);
        } else {
            flush();
        }
    }
    flush();
    return words;
}

std::string SphinxGuideTranscriber::grammar(const std::vector<std::vector<std::string>>& phrases,
                                            const std::vector<double>& weights)
{
    std::ostringstream out;
    out << "#JSGF V1.0;\ngrammar cues;\npublic <utterance> = <cue>+;\n<cue> = ";
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0) out << " | ";
        if (i < weights.size()) out << '/' << weights[i] << "/ ";
        out << Text::join(phrases[i], " ");
    }
    out << ";\n";
    return out.str();
}

std::optional<std::vector<SpokenToken>> SphinxGuideTranscriber::transcribe(const std::filesystem::path& audio,
                                                                           const std::vector<std::string>& contextualStrings)
{
    return transcribeCancellable(audio, contextualStrings, Progress{});
}

std::optional<std::vector<SpokenToken>> SphinxGuideTranscriber::transcribeCancellable(const std::filesystem::path& audio,
                                                                                      const std::vector<std::string>& contextualStrings,
                                                                                      const Progress& progress)
{
    progress.check();
    // Only the English model is installed.
    const std::string language = Text::lower(m_locale.substr(0, m_locale.find_first_of("_-")));
    if (language != "en") return std::nullopt;
    const auto acousticModel = m_options.modelFolder / "en-us";
    const auto modelDictionary = m_options.modelFolder / "cmudict-en-us.dict";
    std::error_code ec;
    if (!std::filesystem::is_directory(acousticModel, ec) || !std::filesystem::is_regular_file(modelDictionary, ec))
        return std::nullopt;

    auto samples = GuideCueMatcher::loadMono16k(audio);
    if (!samples) return std::nullopt;

    std::vector<std::vector<std::string>> candidates;
    std::set<std::string> wanted(countWords().begin(), countWords().end());
    for (const auto& text : contextualStrings) {
        auto words = spokenWords(text);
        if (words.empty()) continue;
        wanted.insert(words.begin(), words.end());
        candidates.push_back(std::move(words));
    }
    // Counts come in runs ("two three four"), and each word the recognizer inserts costs it
    // dearly: a run of counts as separate words loses to one cue that sounds alike ("three
    // four" to "pre chorus"). Every ascending run is offered as one word too.
    for (size_t first = 0; first < countWords().size(); ++first) {
        for (size_t last = first; last < countWords().size(); ++last)
            candidates.emplace_back(countWords().begin() + static_cast<std::ptrdiff_t>(first),
                                    countWords().begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }

    std::map<std::string, std::vector<std::string>> pronunciations;
    collectPronunciations(modelDictionary, wanted, pronunciations);
    if (const auto own = Resources::url("CueWords", "dict")) collectPronunciations(*own, wanted, pronunciations);

    // A phrase with a word nobody can pronounce cannot be in the grammar. Every cue is one
    // grammar word, its words joined: the recognizer charges each word it inserts, so a cue
    // of two words spelled as two would lose to a shorter cue inside it ("drums" for "drums
    // in", "bass" + the count "two" for "verse two").
    std::vector<std::vector<std::string>> phrases;
    std::set<std::string> seen;
    std::map<std::string, std::vector<std::string>> compounds;  // joined word → its words
    std::vector<double> weights;
    std::set<std::string> cueNames;  // the grammar's cues, joined, counts aside
    // Counts are in the grammar to soak up count-ins and the counts on the beats, but as
    // likely as a cue they also swallow cues that the model hears poorly ("bridge" taken for
    // "three", "chorus three" for "one two three"); far less likely, they win only where the
    // audio plainly says them (measured on generated guides in noise at +10 dB: 74 % of
    // sections found instead of 70 %).
    constexpr double countWeight = 1e-10;
    for (auto& words : candidates) {
        const bool sayable = std::all_of(words.begin(), words.end(), [&](const auto& w) { return pronunciations.count(w) > 0; });
        if (!sayable) continue;
        const std::string joined = Text::join(words, compoundJoint);
        if (!seen.insert(joined).second) continue;
        if (words.size() > 1) {
            pronunciations[joined] = compoundPronunciations(joined, words, pronunciations);
            compounds[joined] = words;
        }
        phrases.push_back({joined});
        const bool counts = std::all_of(words.begin(), words.end(), [](const auto& w) {
            return std::find(countWords().begin(), countWords().end(), w) != countWords().end();
        });
        weights.push_back(counts ? countWeight : 1.0);
        if (!counts) cueNames.insert(joined);
    }

    const auto phrasesHeard = phrasesOf(*samples);
    if (phrasesHeard.empty()) return std::vector<SpokenToken>{};
    const double seconds = static_cast<double>(samples->size()) / rate;
    const auto guide = std::make_shared<const std::vector<float>>(std::move(*samples));
    const auto modelFeatures = acousticModel / "feat.params";
    const std::vector<double> mean = cepstralMean(*guide, phrasesHeard, modelFeatures);
    const std::string spokenGrammar = grammar(phrases, weights);
    const double timeout = m_options.timeoutSeconds.value_or(30.0 + seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(std::max(0.0, timeout)));
    const InlineExecutor onThisThread;
    const Executor& executor = m_options.executor ? *m_options.executor : onThisThread;

    // One pass of the recognizer over every phrase, with the voice's transform when there is
    // one: its words in spoken order, or none when it failed or the time ran out.
    auto pass = [&](const std::filesystem::path& transform, bool coarse) -> std::optional<std::vector<PartWords>> {
        auto job = std::make_shared<Job>();
        job->phrases = phrasesHeard;
        job->samples = guide;
        job->seconds = seconds;
        job->acousticModel = acousticModel;
        job->transform = transform;
        job->coarse = coarse;
        const auto guideFeatures = temporaryFile("params");
        if (writeFeatureParameters(modelFeatures, mean.empty() ? std::string() : meanText(mean), guideFeatures))
            job->featureParameters = guideFeatures;
        job->grammar = spokenGrammar;
        job->dictionary = temporaryFile("dict");
        if (!writeDictionary(pronunciations, job->dictionary)) {
            std::error_code removeError;
            if (!job->featureParameters.empty()) std::filesystem::remove(job->featureParameters, removeError);
            if (!transform.empty()) std::filesystem::remove(transform, removeError);
            return std::nullopt;
        }
        job->token = progress.cancel;
        job->deadline = deadline;
        const auto runs = phraseRuns(job->phrases);
        const size_t parts = runs.size() - 1;
        job->parts.resize(parts);
        job->running = parts;
        job->readers = parts;
        for (size_t part = 0; part < parts; ++part) {
            try {
                executor.post([job, part, from = runs[part], to = runs[part + 1]] {
                    std::optional<PartWords> result;
                    try {
                        result = decode(*job, from, to);
                    } catch (const std::exception&) {
                        result.reset();
                    }
                    job->finish(part, std::move(result));
                });
            } catch (const std::system_error&) {
                // The parts already started stop at their next block; this one never reads the
                // dictionary.
                job->cancelled = true;
                job->dictionaryRead();
                job->finish(part, std::nullopt);
            }
        }
        std::unique_lock lock(job->mutex);
        bool done = job->running == 0;
        bool cancelled = false;
        // Waits in short slices so that a cancel is seen soon, not only at the timeout.
        while (!done && !cancelled && std::chrono::steady_clock::now() < deadline) {
            const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                                             std::chrono::milliseconds(50));
            done = job->finished.wait_for(lock, slice, [&] { return job->running == 0; });
            cancelled = progress.cancel.cancelled();
        }
        if (!done) {
            // The workers own their share of the job and stop at their next block.
            job->cancelled = true;
            if (cancelled) throw Cancelled();
            return std::nullopt;
        }
        lock.unlock();
        progress.check();
        std::vector<PartWords> words;
        for (auto& part : job->parts) {
            if (!part) return std::nullopt;
            words.push_back(std::move(*part));
        }
        return words;
    };
    auto timedWords = [&](const std::vector<PartWords>& parts) {
        std::vector<SpokenToken> heard;
        for (const auto& part : parts) heard.insert(heard.end(), part.tokens.begin(), part.tokens.end());
        std::stable_sort(heard.begin(), heard.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
        return splitCompounds(heard, compounds, pronunciations, seconds);
    };

    auto first = pass({}, true);
    if (!first) return std::nullopt;
    // The second pass hears the words again through the model moved toward this voice, fitted
    // on what the first, coarse, pass heard.
    std::vector<HeardWord> heard;
    for (const auto& part : *first) heard.insert(heard.end(), part.heard.begin(), part.heard.end());
    const auto transform = temporaryFile("mllr");
    const auto model = cues::SpeakerAdaptation::loadCodebooks(acousticModel);
    const bool fitted =
        model && fitVoiceTransform(*model, *guide, phrasesHeard, mean, modelFeatures, heard, pronunciations, transform);
    if (!fitted) std::filesystem::remove(transform, ec);
    // Without a transform the model hears the guide again at full detail.
    auto second = pass(fitted ? transform : std::filesystem::path(), false);
    // A second pass that fails or runs out of time leaves what the first one heard, which is
    // a whole hearing of the guide, only coarser.
    auto& hearing = second ? *second : *first;
    if (model)
        separateCountsFromCues(hearing, *model, *guide, phrasesHeard, mean, modelFeatures, pronunciations, compounds, cueNames);
    return timedWords(hearing);
}

}  // namespace selvy
