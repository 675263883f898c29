#include "audio/detail/AudioBackends.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace selvy::detail {

namespace {

// A stem's length is all a build needs of an MPEG-4 file, and loading FFmpeg's hundred and
// fifty libraries to read one header costs more than the rest of a short build. This reader
// answers only for the plain files every encoder writes (one sound track, AAC-LC or Apple
// Lossless, at most one edit) and gives the very values FFmpeg would; anything else is left
// to FFmpeg.

constexpr uint64_t kMaxMovieBox = 64ull << 20;

// Segment × timescale needs up to 96 bits.
__extension__ typedef unsigned __int128 Wide;

uint32_t be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

/// A run of bytes inside the movie box; every read checks its bounds.
struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
    Span from(size_t offset) const { return offset <= size ? Span{data + offset, size - offset} : Span{}; }
};

struct Box {
    std::string_view type;
    Span body;
};

/// The boxes directly inside `span`; empty when one of them overruns it.
std::vector<Box> childBoxes(Span span)
{
    std::vector<Box> boxes;
    size_t offset = 0;
    while (offset + 8 <= span.size) {
        const uint8_t* header = span.data + offset;
        uint64_t size = be32(header);
        size_t headerSize = 8;
        if (size == 1) {
            if (offset + 16 > span.size) return {};
            size = be64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = span.size - offset;
        }
        if (size < headerSize || size > span.size - offset) return {};
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(header + 4), 4),
                         Span{header + headerSize, static_cast<size_t>(size) - headerSize}});
        offset += static_cast<size_t>(size);
    }
    return offset == span.size ? boxes : std::vector<Box>{};
}

/// The first box of `type` among `boxes`, by value: a box views the movie's bytes, not the list
/// it was found in, so it stays valid when a temporary list is gone.
std::optional<Box> child(const std::vector<Box>& boxes, std::string_view type)
{
    for (const Box& box : boxes)
        if (box.type == type) return box;
    return std::nullopt;
}

/// Timescale and duration of an "mvhd" or "mdhd" box.
std::optional<std::pair<uint32_t, uint64_t>> timing(Span body)
{
    if (body.size < 20) return std::nullopt;
    if (body.data[0] == 0) return std::pair{be32(body.data + 12), uint64_t{be32(body.data + 16)}};
    if (body.data[0] == 1 && body.size >= 32) return std::pair{be32(body.data + 20), be64(body.data + 24)};
    return std::nullopt;
}

/// An MPEG-4 descriptor's length, advancing `offset` past it.
std::optional<size_t> descriptorLength(Span span, size_t& offset)
{
    size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (offset >= span.size) return std::nullopt;
        const uint8_t byte = span.data[offset++];
        length = (length << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return length <= span.size - offset ? std::optional(length) : std::nullopt;
    }
    return std::nullopt;
}

/// The rate of a plain AAC-LC stream from its "esds" box. A longer configuration may signal
/// spectral band replication, whose output rate only the decoder knows.
std::optional<double> aacRate(Span esds)
{
    static constexpr std::array<int, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                   22050, 16000, 12000, 11025, 8000,  7350};
    size_t offset = 4;  // version and flags
    if (offset >= esds.size || esds.data[offset++] != 0x03) return std::nullopt;
    if (!descriptorLength(esds, offset) || offset + 3 > esds.size) return std::nullopt;
    const uint8_t flags = esds.data[offset + 2];
    offset += 3;
    if (flags & 0x80) offset += 2;
    if (flags & 0x40) {
        if (offset >= esds.size) return std::nullopt;
        offset += 1 + esds.data[offset];
    }
    if (flags & 0x20) offset += 2;
    if (offset >= esds.size || esds.data[offset++] != 0x04) return std::nullopt;
    if (!descriptorLength(esds, offset) || offset + 13 > esds.size) return std::nullopt;
    if (esds.data[offset] != 0x40) return std::nullopt;  // MPEG-4 audio
    offset += 13;
    if (offset >= esds.size || esds.data[offset++] != 0x05) return std::nullopt;
    const auto length = descriptorLength(esds, offset);
    if (!length) return std::nullopt;
    const uint8_t* config = esds.data + offset;
    const size_t bits = *length * 8;
    size_t at = 0;
    auto read = [&](size_t count) -> std::optional<uint32_t> {
        if (count > bits - std::min(at, bits)) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i, ++at) value = (value << 1) | ((config[at / 8] >> (7 - at % 8)) & 1u);
        return value;
    };
    const auto objectType = read(5);
    const auto index = read(4);
    if (objectType != 2u || !index) return std::nullopt;  // AAC-LC
    std::optional<uint32_t> rate;
    if (*index == 15)
        rate = read(24);
    else if (*index < kRates.size())
        rate = static_cast<uint32_t>(kRates[*index]);
    // Channels, then the frame length and core coder flags and the extension flag.
    const auto channels = read(4);
    const auto frameLength = read(1);
    const auto coreCoder = read(1);
    const auto extension = read(1);
    if (!rate || *rate == 0 || !channels || !frameLength || coreCoder != 0u || !extension) return std::nullopt;
    // Encoders may add the explicit statement that there is no band replication; any other
    // trailing data is a configuration this reader does not know.
    if (bits - at >= 16) {
        if (read(11) != 0x2b7u || read(5) != 5u || read(1) != 0u) return std::nullopt;
    }
    while (at < bits)
        if (read(1) != 0u) return std::nullopt;
    return static_cast<double>(*rate);
}

/// The rate of the track's one sound description, for AAC-LC and Apple Lossless.
std::optional<double> soundRate(Span stsd)
{
    if (stsd.size < 8 || be32(stsd.data + 4) != 1) return std::nullopt;
    const std::vector<Box> entries = childBoxes(stsd.from(8));
    if (entries.size() != 1) return std::nullopt;
    const Box& entry = entries.front();
    // Reserved bytes, reference index, then the sound description's version: only the plain
    // first version has its boxes right after the 28 bytes of fields.
    if (entry.body.size < 28 || be16(entry.body.data + 8) != 0) return std::nullopt;
    const std::vector<Box> inner = childBoxes(entry.body.from(28));
    if (entry.type == "mp4a") {
        const std::optional<Box> esds = child(inner, "esds");
        return esds ? aacRate(esds->body) : std::nullopt;
    }
    if (entry.type == "alac") {
        const std::optional<Box> config = child(inner, "alac");
        if (!config || config->body.size < 28) return std::nullopt;
        const uint32_t rate = be32(config->body.data + 24);
        return rate > 0 ? std::optional<double>(rate) : std::nullopt;
    }
    return std::nullopt;
}

/// The track's playing time in its own timescale: the media's duration, cut to its one edit
/// when it has one (rounded to the nearest unit, as FFmpeg rescales it).
std::optional<uint64_t> trackDuration(const std::vector<Box>& trak, uint32_t movieScale, uint32_t mediaScale, uint64_t mediaDuration)
{
    const std::optional<Box> edts = child(trak, "edts");
    if (!edts) return mediaDuration;
    const std::vector<Box> edits = childBoxes(edts->body);
    const std::optional<Box> elst = child(edits, "elst");
    if (!elst || edits.size() != 1 || elst->body.size < 8 || be32(elst->body.data + 4) != 1) return std::nullopt;
    const Span body = elst->body;
    uint64_t segment = 0;
    int64_t mediaTime = 0;
    uint32_t rate = 0;
    if (body.data[0] == 0 && body.size >= 20) {
        segment = be32(body.data + 8);
        mediaTime = static_cast<int32_t>(be32(body.data + 12));
        rate = be32(body.data + 16);
    } else if (body.data[0] == 1 && body.size >= 28) {
        segment = be64(body.data + 8);
        mediaTime = static_cast<int64_t>(be64(body.data + 16));
        rate = be32(body.data + 24);
    } else {
        return std::nullopt;
    }
    if (mediaTime < 0 || rate != 0x10000 || segment == 0 || movieScale == 0) return std::nullopt;
    const Wide scaled = (static_cast<Wide>(segment) * mediaScale + movieScale / 2) / movieScale;
    return scaled < mediaDuration ? static_cast<uint64_t>(scaled) : mediaDuration;
}

/// The movie box of the file, read whole; empty when there is none within the bounds.
std::vector<uint8_t> movieBox(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const auto end = static_cast<uint64_t>(in.tellg());
    uint64_t offset = 0;
    bool first = true;
    while (offset + 8 <= end) {
        uint8_t header[16];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(header), 8)) return {};
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (first && type != "ftyp") return {};
        first = false;
        uint64_t size = be32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(header + 8), 8)) return {};
            size = be64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = end - offset;
        }
        if (size < headerSize || size > end - offset) return {};
        if (type == "moov") {
            if (size > kMaxMovieBox) return {};
            std::vector<uint8_t> box(static_cast<size_t>(size - headerSize));
            in.seekg(static_cast<std::streamoff>(offset + headerSize));
            if (!in.read(reinterpret_cast<char*>(box.data()), static_cast<std::streamsize>(box.size()))) return {};
            return box;
        }
        offset += size;
    }
    return {};
}

}  // namespace

std::optional<AudioFile::Declared> declaredByMpeg4Header(const std::filesystem::path& file)
{
    const std::vector<uint8_t> movie = movieBox(file);
    if (movie.empty()) return std::nullopt;
    const std::vector<Box> boxes = childBoxes(Span{movie.data(), movie.size()});
    const std::optional<Box> mvhd = child(boxes, "mvhd");
    // Fragmented files keep their length in the fragments.
    if (!mvhd || child(boxes, "mvex")) return std::nullopt;
    const auto movieTiming = timing(mvhd->body);
    if (!movieTiming) return std::nullopt;

    std::optional<AudioFile::Declared> found;
    for (const Box& box : boxes) {
        if (box.type != "trak") continue;
        const std::vector<Box> trak = childBoxes(box.body);
        const std::optional<Box> mdia = child(trak, "mdia");
        if (!mdia) return std::nullopt;
        const std::vector<Box> media = childBoxes(mdia->body);
        const std::optional<Box> hdlr = child(media, "hdlr");
        if (!hdlr || hdlr->body.size < 12) return std::nullopt;
        if (std::string_view(reinterpret_cast<const char*>(hdlr->body.data + 8), 4) != "soun") continue;
        // Which of several sound tracks is the best one is FFmpeg's call.
        if (found) return std::nullopt;
        const std::optional<Box> mdhd = child(media, "mdhd");
        const std::optional<Box> minf = child(media, "minf");
        if (!mdhd || !minf) return std::nullopt;
        const auto mediaTiming = timing(mdhd->body);
        if (!mediaTiming || mediaTiming->first == 0 || mediaTiming->second == 0) return std::nullopt;
        const std::optional<Box> stbl = child(childBoxes(minf->body), "stbl");
        if (!stbl) return std::nullopt;
        const std::optional<Box> stsd = child(childBoxes(stbl->body), "stsd");
        const auto rate = stsd ? soundRate(stsd->body) : std::nullopt;
        const auto duration = trackDuration(trak, movieTiming->first, mediaTiming->first, mediaTiming->second);
        if (!rate || !duration || *duration == 0) return std::nullopt;
        // Seconds as FFmpeg computes them (units times the unit's length), to the last bit.
        found = AudioFile::Declared{static_cast<double>(*duration) * (1.0 / mediaTiming->first), *rate};
    }
    return found;
}

}  // namespace selvy::detail
