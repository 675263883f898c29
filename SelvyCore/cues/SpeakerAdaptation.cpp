/*
 * Fits a speech model's Gaussian means to one speaker by an affine transform per feature stream.
 * loadCodebooks reads the phones, means and variances and prepares the scoring tables; alignPhones
 * uses them to give each frame of a known phone sequence its phone.
 * MeanTransformEstimator::addFrame then adds each frame to running sums, solve turns the sums into
 * rotations and biases, and writeTransform stores them as text. Frames must hold the model's
 * streams one after another in the order of its widths, and phone indexes are positions in the
 * model's phone list, which also number the codebooks.
 */
#include "cues/SpeakerAdaptation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>

namespace selvy::cues::SpeakerAdaptation {

namespace {

// Opening at the end makes tellg the file's size. A negative `most` reads everything; otherwise at
// most that many bytes are read, so 65536 of a 200000-byte file. A short read gives nothing, not a
// partial string.
std::optional<std::string> fileBytes(const std::filesystem::path& file, std::streamoff most = -1)
{
    // Read in one piece: the model's files are megabytes, and a character-wise read of them
    // took longer than the rest of the fit.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    if (most >= 0) size = std::min(size, most);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

// Reads native or byte-swapped 32-bit words from a byte string, stopping at its end.
class WordReader {
public:
    // The reader only views the bytes, so the string must outlive it.
    WordReader(std::string_view bytes, size_t at) : m_bytes(bytes), m_at(at) {}
    void setSwapped(bool swapped) { m_swapped = swapped; }
    std::optional<uint32_t> word()
    {
        if (m_at + 4 > m_bytes.size()) return std::nullopt;
        uint32_t value = 0;
        std::memcpy(&value, m_bytes.data() + m_at, 4);
        m_at += 4;
        return m_swapped ? __builtin_bswap32(value) : value;
    }
    bool floats(std::vector<float>& out, size_t count)
    {
        // Checked before the resize, so a false count cannot cause a huge allocation and word()
        // below cannot come back empty. With 22 bytes and the position at 10, 12 bytes remain: 3
        // floats fit, 4 are refused. The min keeps the subtraction from wrapping after a skip past
        // the end.
        if (count > (m_bytes.size() - std::min(m_at, m_bytes.size())) / 4) return false;
        out.resize(count);
        for (size_t i = 0; i < count; ++i) out[i] = std::bit_cast<float>(*word());
        return true;
    }
    size_t at() const { return m_at; }
    void skip(size_t bytes) { m_at += bytes; }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
    bool m_swapped = false;
};

// A file in this machine's byte order reads as this value. One in the other order reads as
// 0x44332211, and its later words are swapped too.
constexpr uint32_t byteOrderMark = 0x11223344;

// The values lie by codebook, then stream, then Gaussian, then coefficient, which is the order
// PhoneCodebooks::offset counts in.
struct GaussianFile {
    size_t codebooks = 0;
    size_t densities = 0;
    std::vector<size_t> widths;
    std::vector<float> values;
};

// A Gaussian parameter file: text header up to "endhdr", the byte-order mark, the counts,
// each stream's width, the number of values, the values.
std::optional<GaussianFile> readGaussians(const std::filesystem::path& file)
{
    const auto bytes = fileBytes(file);
    if (!bytes) return std::nullopt;
    const size_t end = bytes->find("endhdr\n");
    if (end == std::string::npos) return std::nullopt;
    WordReader reader(*bytes, end + 7);
    const auto mark = reader.word();
    if (!mark) return std::nullopt;
    if (*mark != byteOrderMark) {
        if (__builtin_bswap32(*mark) != byteOrderMark) return std::nullopt;
        reader.setSwapped(true);
    }
    const auto codebooks = reader.word();
    const auto streams = reader.word();
    const auto densities = reader.word();
    if (!codebooks || !streams || !densities || *streams == 0 || *streams > 8 || *densities == 0 || *densities > 4096 ||
        *codebooks == 0 || *codebooks > 4096)
        return std::nullopt;
    // The limits checked above keep the product of the counts below within 64 bits. For example,
    // 40 codebooks of 128 Gaussians over widths 13, 13 and 13 must announce 40 * 128 * 39 = 199680
    // values; another count rejects the file.
    GaussianFile out;
    out.codebooks = *codebooks;
    out.densities = *densities;
    for (uint32_t s = 0; s < *streams; ++s) {
        const auto width = reader.word();
        if (!width || *width == 0 || *width > 256) return std::nullopt;
        out.widths.push_back(*width);
    }
    const auto count = reader.word();
    const size_t frameWidth = std::accumulate(out.widths.begin(), out.widths.end(), size_t{0});
    if (!count || *count != out.codebooks * out.densities * frameWidth) return std::nullopt;
    if (!reader.floats(out.values, *count)) return std::nullopt;
    return out;
}

// The base phones of a model definition, binary ("BMDF") or text (the lines whose left
// and right context are "-").
std::optional<std::vector<std::string>> readBasePhones(const std::filesystem::path& file)
{
    // A binary definition names its base phones right after its header; the megabytes of
    // triphones after them are not needed.
    constexpr std::streamoff binaryHead = 64 * 1024;
    auto bytes = fileBytes(file, binaryHead);
    if (!bytes) return std::nullopt;
    // A text definition has its base phones on lines that may lie anywhere, so it is read again in
    // full.
    if (!bytes->starts_with("BMDF")) bytes = fileBytes(file);
    if (!bytes) return std::nullopt;
    std::vector<std::string> phones;
    if (bytes->starts_with("BMDF")) {
        WordReader reader(*bytes, 4);
        const auto version = reader.word();
        const auto description = reader.word();
        if (!version || !description || *description > bytes->size()) return std::nullopt;
        reader.skip(*description);
        const auto basePhones = reader.word();
        if (!basePhones || *basePhones == 0 || *basePhones > 1024) return std::nullopt;
        reader.skip(9 * 4);  // phone, state, senone, matrix, sequence, context and tree counts, silence
        size_t at = reader.at();
        for (uint32_t i = 0; i < *basePhones; ++i) {
            // Names lie back to back, each ended by a zero byte. An empty name, or one cut off by
            // the end of the bytes read, rejects the definition. The order is kept because it
            // numbers the codebooks.
            const size_t zero = bytes->find('\0', at);
            if (zero == std::string::npos || zero == at) return std::nullopt;
            phones.push_back(bytes->substr(at, zero - at));
            at = zero + 1;
        }
        return phones;
    }
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string base;
        std::string left;
        std::string right;
        if (!(fields >> base >> left >> right) || base.starts_with('#')) continue;
        if (left == "-" && right == "-") phones.push_back(base);
    }
    if (phones.empty()) return std::nullopt;
    return phones;
}

// Solves the symmetric positive system in place (Cholesky); false when it is not.
bool solveSymmetric(std::vector<double>& a, std::vector<double>& b, size_t n)
{
    // Factors a into L times its transpose, writing L over the lower triangle, then solves forward
    // and backward in b. For a = [4 2; 2 3] and b = [8 7], L is [2 0; 1 1.414], the forward pass
    // gives [4 2.121] and the backward pass [1.25 1.5]. Both inputs are overwritten, so callers
    // pass copies.
    for (size_t j = 0; j < n; ++j) {
        double diagonal = a[j * n + j];
        for (size_t k = 0; k < j; ++k) diagonal -= a[j * n + k] * a[j * n + k];
        // Written as a negated comparison so that NaN fails as well as a pivot that is zero, tiny
        // or negative.
        if (!(diagonal > 1e-12)) return false;
        const double root = std::sqrt(diagonal);
        a[j * n + j] = root;
        for (size_t i = j + 1; i < n; ++i) {
            double value = a[i * n + j];
            for (size_t k = 0; k < j; ++k) value -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = value / root;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        double value = b[i];
        for (size_t k = 0; k < i; ++k) value -= a[i * n + k] * b[k];
        b[i] = value / a[i * n + i];
    }
    // The transpose is read from the lower triangle, hence a[k * n + i]. The decrement inside the
    // condition lets an unsigned index count down through 0.
    for (size_t i = n; i-- > 0;) {
        double value = b[i];
        for (size_t k = i + 1; k < n; ++k) value -= a[k * n + i] * b[k];
        b[i] = value / a[i * n + i];
    }
    return std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), [](double v) { return std::isfinite(v); });
}

double varianceLogSum(const float* variance, size_t width)
{
    double sum = 0;
    for (size_t i = 0; i < width; ++i) sum += std::log(static_cast<double>(variance[i]));
    return sum;
}

// Gaussians scored side by side; a codebook's columns are padded to a whole number of lanes.
constexpr size_t scoringLane = 8;
// Rounds up to a multiple of the lane: 10 Gaussians take 16 columns, 16 stay 16.
size_t scoringColumns(size_t densities) { return (densities + scoringLane - 1) / scoringLane * scoringLane; }

// The best Gaussian of the phone's codebook in the stream for the coefficients `x`, by its
// log density up to the constant shared by all.
size_t bestDensity(const PhoneCodebooks& model, size_t phone, size_t stream, const float* x, double& score)
{
    const size_t width = model.widths[stream];
    const size_t columns = scoringColumns(model.densities);
    score = -std::numeric_limits<double>::infinity();
    // Without prepared tables the score stays at minus infinity, which makes alignPhones return an
    // empty path.
    if (model.scoringTables.empty()) return 0;
    // Every Gaussian of the codebook at once, a lane at a time: each coefficient's means and
    // inverse variances lie side by side, so the sums run without branches. The columns past
    // the last Gaussian can never be best (see `prepareScoring`).
    const float* table = &model.scoringTables[model.scoringOffset(phone, stream)];
    const float* constants = table + 2 * width * columns;
    size_t best = 0;
    float bestValue = -std::numeric_limits<float>::infinity();
    for (size_t d = 0; d < columns; d += scoringLane) {
        float sums[scoringLane] = {};
        for (size_t i = 0; i < width; ++i) {
            const float value = x[i];
            const float* mean = table + i * columns + d;
            const float* inverse = table + (width + i) * columns + d;
            for (size_t k = 0; k < scoringLane; ++k) {
                const float diff = value - mean[k];
                sums[k] += diff * diff * inverse[k];
            }
        }
        for (size_t k = 0; k < scoringLane; ++k) {
            const float value = constants[d + k] - 0.5f * sums[k];
            // Strictly greater, so the lowest index wins a tie and a padding column, at minus
            // infinity, cannot replace the starting value.
            if (value > bestValue) {
                bestValue = value;
                best = d + k;
            }
        }
    }
    score = bestValue;
    return best;
}

}  // namespace

std::optional<size_t> PhoneCodebooks::phoneIndex(std::string_view name) const
{
    const auto found = std::find(phones.begin(), phones.end(), name);
    if (found == phones.end()) return std::nullopt;
    return static_cast<size_t>(found - phones.begin());
}

// Builds one block per phone and stream: `width` rows of means, `width` rows of inverse variances
// and a row of normalisers, each with one column per Gaussian plus padding. Width 13 and 10
// Gaussians take (2 * 13 + 1) * 16 = 432 floats. These are copies, so a change to the means or
// variances needs another call. The variances must be above zero, as they are divided by and their
// logarithm is taken.
void PhoneCodebooks::prepareScoring()
{
    const size_t columns = scoringColumns(densities);
    scoringTables.clear();
    for (size_t p = 0; p < phones.size(); ++p) {
        for (size_t s = 0; s < widths.size(); ++s) {
            const size_t width = widths[s];
            const size_t at = scoringTables.size();
            // The padding columns: a mean of 0 weighed by nothing, under a normaliser no
            // Gaussian can lose to.
            scoringTables.resize(at + (2 * width + 1) * columns, 0.0f);
            // Taken after the resize, which may move the whole table.
            float* table = &scoringTables[at];
            std::fill(table + 2 * width * columns, table + (2 * width + 1) * columns, -std::numeric_limits<float>::infinity());
            for (size_t d = 0; d < densities; ++d) {
                const float* mean = &means[offset(p, s, d)];
                const float* variance = &variances[offset(p, s, d)];
                for (size_t i = 0; i < width; ++i) {
                    table[i * columns + d] = mean[i];
                    table[(width + i) * columns + d] = 1.0f / variance[i];
                }
                table[2 * width * columns + d] = static_cast<float>(-0.5 * varianceLogSum(variance, width));
            }
        }
    }
}

// Must follow the block order of prepareScoring. With widths 13 and 13 and 16 columns, phone 2,
// stream 1 begins at (2 * 54 + 27) * 16 = 2160.
size_t PhoneCodebooks::scoringOffset(size_t phone, size_t stream) const
{
    size_t perPhone = 0;
    size_t before = 0;
    for (size_t s = 0; s < widths.size(); ++s) {
        if (s < stream) before += 2 * widths[s] + 1;
        perPhone += 2 * widths[s] + 1;
    }
    return (phone * perPhone + before) * scoringColumns(densities);
}

size_t PhoneCodebooks::frameWidth() const { return std::accumulate(widths.begin(), widths.end(), size_t{0}); }

// Index of a Gaussian's first coefficient in both means and variances. With widths 13 and 26 and
// 10 Gaussians, phone 1, stream 1, density 3 begins at 390 + 130 + 78 = 598.
size_t PhoneCodebooks::offset(size_t phone, size_t stream, size_t density) const
{
    size_t before = 0;
    for (size_t s = 0; s < stream; ++s) before += widths[s];
    return (phone * frameWidth() * densities) + (before * densities) + (density * widths[stream]);
}

std::optional<PhoneCodebooks> loadCodebooks(const std::filesystem::path& modelFolder)
{
    auto phones = readBasePhones(modelFolder / "mdef");
    auto means = readGaussians(modelFolder / "means");
    auto variances = readGaussians(modelFolder / "variances");
    if (!phones || !means || !variances) return std::nullopt;
    // One codebook per base phone, means and variances alike.
    if (means->codebooks != phones->size() || variances->codebooks != means->codebooks ||
        variances->densities != means->densities || variances->widths != means->widths)
        return std::nullopt;
    PhoneCodebooks model;
    model.phones = std::move(*phones);
    model.widths = std::move(means->widths);
    model.densities = means->densities;
    model.means = std::move(means->values);
    model.variances = std::move(variances->values);
    constexpr float leastVariance = 1e-5f;
    for (float& v : model.variances) {
        // The negated test also replaces NaN. This must come before prepareScoring, which stores
        // inverses and logarithms of these values.
        if (!(v > leastVariance)) v = leastVariance;
    }
    model.prepareScoring();
    return model;
}

// Each output frame holds the input coefficients, their difference over two frames either side,
// and the difference of that difference between the next and the previous frame. For width 1 and
// the values 0, 1, 4, 9, 16, 25, 36, frame 3 becomes 9, 25 - 1 = 24 and (36 - 4) - (16 - 0) = 16.
// Values left over after the last whole frame are dropped.
std::vector<float> withDifferences(const std::vector<float>& cepstra, size_t width)
{
    if (width == 0) return {};
    const size_t count = cepstra.size() / width;
    std::vector<float> out(count * width * 3);
    const auto at = [&](ptrdiff_t t, size_t i) {
        // Frames before the first or after the last repeat the edge frame; the index is signed
        // because t - 3 can fall below 0.
        const auto clamped = static_cast<size_t>(std::clamp<ptrdiff_t>(t, 0, static_cast<ptrdiff_t>(count) - 1));
        return cepstra[clamped * width + i];
    };
    for (size_t f = 0; f < count; ++f) {
        const auto t = static_cast<ptrdiff_t>(f);
        float* row = &out[f * width * 3];
        for (size_t i = 0; i < width; ++i) {
            row[i] = at(t, i);
            row[width + i] = at(t + 2, i) - at(t - 2, i);
            row[2 * width + i] = (at(t + 3, i) - at(t - 1, i)) - (at(t + 1, i) - at(t - 3, i));
        }
    }
    return out;
}

std::vector<size_t> alignPhones(const PhoneCodebooks& model, const std::vector<size_t>& phones, const float* frames,
                                size_t count, size_t leastFrames)
{
    leastFrames = std::max<size_t>(1, leastFrames);
    // Two phones of at least 3 frames need 6 frames; with fewer no path exists and the answer is
    // empty.
    if (phones.empty() || count < phones.size() * leastFrames) return {};
    const size_t width = model.frameWidth();
    // Each frame's score under each phone of the word, computed once per distinct phone.
    std::map<size_t, std::vector<double>> scores;
    for (const size_t phone : phones) {
        auto& column = scores[phone];
        if (!column.empty()) continue;
        column.resize(count);
        for (size_t f = 0; f < count; ++f) {
            double total = 0;
            size_t first = 0;
            for (size_t s = 0; s < model.widths.size(); ++s) {
                double score = 0;
                bestDensity(model, phone, s, frames + f * width + first, score);
                // Streams are scored independently, so their log densities add up to the frame's
                // score.
                total += score;
                first += model.widths[s];
            }
            column[f] = total;
        }
    }
    // States: each phone is `leastFrames` states in a row, the last of which may repeat.
    const size_t states = phones.size() * leastFrames;
    constexpr double never = -std::numeric_limits<double>::infinity();
    std::vector<double> previous(states, never);
    std::vector<double> current(states, never);
    std::vector<uint8_t> stayed(count * states, 0);  // whether the state was reached from itself
    // The path must begin in the first state of the first phone; the other states start at minus
    // infinity and open up one per frame.
    previous[0] = scores[phones[0]][0];
    for (size_t f = 1; f < count; ++f) {
        for (size_t s = 0; s < states; ++s) {
            const bool last = (s + 1) % leastFrames == 0;
            const double from = s > 0 ? previous[s - 1] : never;
            const double stay = last ? previous[s] : never;
            // On a tie the step from the previous state wins. Only a phone's last state may
            // repeat, which is what enforces the least length.
            const bool self = stay > from;
            const double best = self ? stay : from;
            current[s] = best == never ? never : best + scores[phones[s / leastFrames]][f];
            stayed[f * states + s] = self ? 1 : 0;
        }
        std::swap(previous, current);
    }
    if (previous[states - 1] == never) return {};
    std::vector<size_t> path(count);
    size_t s = states - 1;
    // Walks back from the last state of the last phone, moving one state down wherever the frame
    // was entered from the state before. With phones 5 and 9, one state each, and four frames
    // whose marks at the visited states are moved, stayed, moved, stayed, the path is 5, 5, 9, 9.
    for (size_t f = count; f-- > 0;) {
        path[f] = phones[s / leastFrames];
        if (f > 0 && !stayed[f * states + s]) --s;
    }
    return path;
}

// Each coefficient has its own system of width + 1 unknowns: a row of the rotation and its bias.
// For width 13 that is 13 * 14 * 14 = 2548 doubles in g and 13 * 14 = 182 in k.
MeanTransformEstimator::MeanTransformEstimator(std::vector<size_t> widths)
{
    for (const size_t width : widths) {
        Stream stream;
        stream.width = width;
        stream.g.assign(width * (width + 1) * (width + 1), 0.0);
        stream.k.assign(width * (width + 1), 0.0);
        stream.weight.assign(width, 0.0);
        m_streams.push_back(std::move(stream));
    }
}

// Adds one observation to the weighted least-squares sums that fit it as rotation times mean plus
// bias, with the inverse variance as weight. For width 1, observation 3, mean 2 and variance 0.5,
// the precision is 2 and the extended mean (2, 1), so g gains [8 4; 4 2], k gains [12 6] and
// weight gains 2.
void MeanTransformEstimator::add(size_t stream, const float* observation, const float* mean, const float* variance)
{
    Stream& sums = m_streams[stream];
    const size_t n = sums.width + 1;
    // The extended mean: the mean's coefficients, then 1 for the bias.
    std::vector<double> extended(n, 1.0);
    for (size_t j = 0; j < sums.width; ++j) extended[j] = mean[j];
    for (size_t i = 0; i < sums.width; ++i) {
        const double precision = 1.0 / variance[i];
        double* g = &sums.g[i * n * n];
        for (size_t a = 0; a < n; ++a) {
            for (size_t b = 0; b < n; ++b) g[a * n + b] += precision * extended[a] * extended[b];
        }
        double* k = &sums.k[i * n];
        for (size_t a = 0; a < n; ++a) k[a] += precision * observation[i] * extended[a];
        sums.weight[i] += precision;
    }
    ++sums.frames;
}

// Credits the frame wholly to the best Gaussian of the phone's codebook in each stream instead of
// sharing it out. The model's tables must be prepared and its widths must match the estimator's.
void MeanTransformEstimator::addFrame(const PhoneCodebooks& model, size_t phone, const float* frame)
{
    size_t first = 0;
    for (size_t s = 0; s < model.widths.size() && s < m_streams.size(); ++s) {
        double score = 0;
        const size_t density = bestDensity(model, phone, s, frame + first, score);
        const size_t at = model.offset(phone, s, density);
        add(s, frame + first, &model.means[at], &model.variances[at]);
        first += model.widths[s];
    }
}

std::vector<StreamTransform> identity(const std::vector<size_t>& widths)
{
    std::vector<StreamTransform> out;
    for (const size_t width : widths) {
        StreamTransform t;
        t.width = width;
        t.rotation.assign(width * width, 0.0);
        for (size_t i = 0; i < width; ++i) t.rotation[i * width + i] = 1.0;
        t.bias.assign(width, 0.0);
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<StreamTransform> MeanTransformEstimator::solve(size_t leastFrames, double prior) const
{
    std::vector<size_t> widths;
    for (const auto& stream : m_streams) widths.push_back(stream.width);
    auto out = identity(widths);
    for (size_t s = 0; s < m_streams.size(); ++s) {
        const Stream& sums = m_streams[s];
        // A stream with too few frames keeps the identity. The minimum of 1 also keeps the
        // division by the frame count below from dividing by zero.
        if (sums.frames < std::max<size_t>(1, leastFrames)) continue;
        const size_t n = sums.width + 1;
        // Rows are written to a copy, which replaces the identity only when all of them solved;
        // one failed row leaves the whole stream unchanged.
        StreamTransform fitted = out[s];
        bool solved = true;
        for (size_t i = 0; i < sums.width && solved; ++i) {
            // Row i of [A b]: G_i w_i = k_i.
            std::vector<double> g(sums.g.begin() + static_cast<ptrdiff_t>(i * n * n),
                                  sums.g.begin() + static_cast<ptrdiff_t>((i + 1) * n * n));
            std::vector<double> k(sums.k.begin() + static_cast<ptrdiff_t>(i * n), sums.k.begin() + static_cast<ptrdiff_t>((i + 1) * n));
            // The prior: `prior` frames of the row's average precision that pull it to the
            // identity's row.
            if (prior > 0) {
                // With a prior of 10 and a summed precision of 200 over 100 frames, 10 * 200 / 100
                // = 20 goes on the diagonal and on k[i]. That draws the row's own coefficient to 1
                // and the others, the bias included, to 0; the more frames, the weaker the pull.
                const double weight = prior * sums.weight[i] / static_cast<double>(sums.frames);
                for (size_t a = 0; a < n; ++a) g[a * n + a] += weight;
                k[i] += weight;
            }
            solved = solveSymmetric(g, k, n);
            for (size_t j = 0; j < sums.width; ++j) fitted.rotation[i * sums.width + j] = k[j];
            fitted.bias[i] = k[sums.width];
        }
        if (solved) out[s] = std::move(fitted);
    }
    return out;
}

// Writes the number 1, the stream count, then for each stream its width, the rotation by rows, the
// bias and a line of ones. An identity of width 2 gives the lines "2", "1 0", "0 1", "0 0" and "1
// 1".
bool writeTransform(const std::vector<StreamTransform>& streams, const std::filesystem::path& file)
{
    std::ofstream out(file);
    if (!out) return false;
    out.precision(9);
    out << 1 << '\n' << streams.size() << '\n';
    for (const auto& stream : streams) {
        out << stream.width << '\n';
        for (size_t i = 0; i < stream.width; ++i) {
            for (size_t j = 0; j < stream.width; ++j) out << (j ? " " : "") << stream.rotation[i * stream.width + j];
            out << '\n';
        }
        for (size_t i = 0; i < stream.width; ++i) out << (i ? " " : "") << stream.bias[i];
        out << '\n';
        for (size_t i = 0; i < stream.width; ++i) out << (i ? " " : "") << 1.0;
        out << '\n';
    }
    // Closing flushes the buffer first, so a write that fails at that point still turns the answer
    // false.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace selvy::cues::SpeakerAdaptation
