#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Adapting the recogniser's acoustic model to one guide's voice, without knowing what was
/// said: the first pass's words are aligned to their phones, and one linear transform of the
/// Gaussian means per feature stream is fitted so that the model's phones sit where this
/// voice puts them (maximum likelihood linear regression, diagonal variances, each frame
/// counted for its phone's best Gaussian). The transform is written in the form the
/// recogniser's "-mllr" setting reads, for a second pass. Pure functions and plain values;
/// safe on any thread.
namespace selvy::cues::SpeakerAdaptation {

/// A phonetically tied model's codebooks: per base phone and feature stream, a set of
/// Gaussians with diagonal variances.
struct PhoneCodebooks {
    std::vector<std::string> phones;  ///< base phone names, in the model's order
    std::vector<size_t> widths;       ///< each stream's number of coefficients
    size_t densities = 0;             ///< Gaussians per phone and stream
    std::vector<float> means;         ///< [phone][stream][density][coefficient]
    std::vector<float> variances;     ///< same layout; floored above zero
    /// Per codebook ([phone][stream]), its Gaussians laid out for scoring all of them at once:
    /// per coefficient every density's mean, then per coefficient every density's inverse
    /// variance, then every density's log normaliser, each row padded to a multiple of eight
    /// densities. A model without them scores every frame as impossible, so it aligns nothing.
    std::vector<float> scoringTables;

    /// Fills `scoringTables` from `means` and `variances`.
    void prepareScoring();
    /// Where the codebook of `phone` in `stream` starts in `scoringTables`.
    size_t scoringOffset(size_t phone, size_t stream) const;

    /// The base phone's index, or none.
    std::optional<size_t> phoneIndex(std::string_view name) const;
    /// Where the Gaussian's coefficients start in `means` and `variances`.
    size_t offset(size_t phone, size_t stream, size_t density) const;
    /// Coefficients of one frame: the sum of the streams' widths.
    size_t frameWidth() const;
};

/// The codebooks of the model folder (its "mdef", "means" and "variances"), or none when a
/// file is missing, malformed or not a tied model of one codebook per base phone.
std::optional<PhoneCodebooks> loadCodebooks(const std::filesystem::path& modelFolder);

/// Static cepstra (frame-major, `width` each) with their first and second differences, as
/// the recogniser's "1s_c_d_dd" features: c, c[t+2] - c[t-2], and
/// (c[t+3] - c[t-1]) - (c[t+1] - c[t-3]); frames beyond either end repeat the end frame.
std::vector<float> withDifferences(const std::vector<float>& cepstra, size_t width);

/// The phone of each frame of `frames` (frame-major, `frameWidth` each) when it says the
/// phones in order: a left-to-right Viterbi over the phones, each held at least
/// `leastFrames` frames, a frame scored by the sum over streams of its best Gaussian in the
/// phone's codebook. Empty when the frames are too few for the phones.
std::vector<size_t> alignPhones(const PhoneCodebooks& model, const std::vector<size_t>& phones, const float* frames,
                                size_t count, size_t leastFrames);

/// One stream's transform of a mean: A · mean + b.
struct StreamTransform {
    size_t width = 0;
    std::vector<double> rotation;  ///< width × width, row-major
    std::vector<double> bias;      ///< width
};

/// Sums over frames from which each stream's transform is solved.
class MeanTransformEstimator {
public:
    explicit MeanTransformEstimator(std::vector<size_t> widths);

    /// One frame's coefficients of `stream`, counted for the Gaussian of `mean` and `variance`.
    void add(size_t stream, const float* observation, const float* mean, const float* variance);
    /// Counts every stream of an aligned frame for the best Gaussian of its phone.
    void addFrame(const PhoneCodebooks& model, size_t phone, const float* frame);

    size_t frames(size_t stream) const { return m_streams[stream].frames; }

    /// Each stream's transform; a stream with fewer than `leastFrames` frames, or whose
    /// equations are singular, keeps the identity. `prior` frames' worth of the identity are
    /// counted in every row, which keeps a fit on little speech near the model.
    std::vector<StreamTransform> solve(size_t leastFrames, double prior) const;

private:
    struct Stream {
        size_t width = 0;
        size_t frames = 0;
        std::vector<double> g;  ///< per row: (width+1)² sums of mean·meanᵀ / variance
        std::vector<double> k;  ///< per row: (width+1) sums of observation·mean / variance
        std::vector<double> weight;  ///< per row: sum of 1 / variance
    };
    std::vector<Stream> m_streams;
};

/// The identity for every stream of `widths`.
std::vector<StreamTransform> identity(const std::vector<size_t>& widths);

/// Writes one regression class of the transforms (variances unscaled) in the recogniser's
/// "-mllr" form; false when it cannot be written.
bool writeTransform(const std::vector<StreamTransform>& streams, const std::filesystem::path& file);

}  // namespace selvy::cues::SpeakerAdaptation
