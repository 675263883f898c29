#pragma once

#include "audio/AudioFile.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace selvy::detail {

/// A libsndfile reader, or null when libsndfile cannot open the file.
std::unique_ptr<AudioFile::Backend> openWithSndfile(const std::filesystem::path& file);
/// The header of a file libsndfile can open; absent otherwise.
std::optional<AudioFile::Declared> declaredBySndfile(const std::filesystem::path& file);

/// The duration and rate of a plain MPEG-4 audio file (one sound track, AAC-LC or Apple
/// Lossless, at most one edit), equal to what FFmpeg declares, read without FFmpeg; absent
/// for any other file, which FFmpeg then answers.
std::optional<AudioFile::Declared> declaredByMpeg4Header(const std::filesystem::path& file);
/// An FFmpeg reader of the file's best audio stream. Throws `AudioFileError` with FFmpeg's
/// reason when the file cannot be opened or has no decodable audio stream.
std::unique_ptr<AudioFile::Backend> openWithFFmpeg(const std::filesystem::path& file);
/// The container's duration and the first audio stream's rate; absent when FFmpeg cannot
/// open the file or it holds no audio stream.
std::optional<AudioFile::Declared> declaredByFFmpeg(const std::filesystem::path& file);

}  // namespace selvy::detail
