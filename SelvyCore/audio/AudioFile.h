#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace selvy {

/// An audio file could not be opened or decoded. `what()` names the file and the reason.
class AudioFileError : public std::runtime_error {
public:
    AudioFileError(const std::filesystem::path& path, const std::string& reason)
        : std::runtime_error("Could not read the audio file \"" + path.string() + "\": " + reason), m_path(path), m_reason(reason) {}
    const std::filesystem::path& path() const { return m_path; }
    /// Why, without the file's name.
    const std::string& reason() const { return m_reason; }

private:
    std::filesystem::path m_path;
    std::string m_reason;
};

/// An audio file opened for reading, decoded to 32-bit float samples at its own rate and
/// channel count. WAV, AIFF, FLAC, Ogg, MP3 and CAF (PCM) are read through libsndfile; what
/// it cannot open (M4A, AAC, ALAC and other containers) through FFmpeg. One reader per
/// thread; separate readers may run at once.
class AudioFile {
public:
    /// What a file's header says about its audio, without decoding any.
    struct Declared {
        double seconds = 0;     ///< declared playing time; may be 0 or not finite when unknown
        double sampleRate = 0;  ///< 0 when the container gives no audio stream description
        bool operator==(const Declared&) const = default;
    };

    /// Opens the file and its first audio stream. Throws `AudioFileError` when the file is
    /// missing, unreadable, or holds no audio either library can decode.
    static AudioFile open(const std::filesystem::path& file);

    /// The header's duration and rate of the first audio stream; absent when the file cannot
    /// be opened or declares no audio stream. Never throws, decodes nothing.
    static std::optional<Declared> declared(const std::filesystem::path& file);

    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    ~AudioFile();

    /// Frames per second; above 0.
    double sampleRate() const;
    /// Samples per frame; at least 1.
    int channels() const;
    /// The length in frames the file declares (for compressed formats, the container's
    /// duration at the sample rate); 0 when unknown.
    int64_t frames() const;

    /// Decodes up to `count` frames from the current position into `interleaved`, which must
    /// hold `count` × `channels()` floats. Returns the frames written; 0 at the end. Throws
    /// `AudioFileError` when the data cannot be decoded; frames delivered before stay valid.
    int64_t read(float* interleaved, int64_t count);

    /// Moves the read position of a file just opened to `frame`: a jump where the format
    /// allows one, else the frames before it are decoded and dropped. False when the file ends
    /// before `frame`. Throws `AudioFileError` like `read`.
    bool skipTo(int64_t frame);

    /// The reader behind one open file.
    struct Backend {
        virtual ~Backend() = default;
        virtual double sampleRate() const = 0;
        virtual int channels() const = 0;
        virtual int64_t frames() const = 0;
        virtual int64_t read(float* interleaved, int64_t count) = 0;
        /// Jumps to `frame` from the start; false when the reader cannot jump there.
        virtual bool seek(int64_t /*frame*/) { return false; }
    };

private:
    explicit AudioFile(std::unique_ptr<Backend> backend);
    std::unique_ptr<Backend> m_backend;
};

}  // namespace selvy
