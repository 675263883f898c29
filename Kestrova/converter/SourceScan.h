#pragma once

#include "sources/SourceScan.h"

#include <filesystem>

/// Finding songs in a folder of downloads, and the zipped downloads in it: the core's scan
/// (`selvy::sources`), under the names the model's callers use.
namespace kestrova {

using ScanResult = selvy::sources::ScanResult;
using DownloadZip = selvy::sources::DownloadZip;

using selvy::sources::audioFilesIn;
using selvy::sources::findDownloadZips;
using selvy::sources::printableText;
using selvy::sources::scanSourceFolder;
using selvy::sources::stemFolders;
using selvy::sources::unzipDownload;
using selvy::sources::zipFileSize;

/// The folder as written without a trailing separator or "." and ".." steps, so two spellings
/// of one folder compare equal. Asks no file system.
inline std::filesystem::path standardFolder(const std::filesystem::path& folder)
{
    std::filesystem::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace kestrova
