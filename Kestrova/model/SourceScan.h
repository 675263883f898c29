#pragma once

#include "sources/SourceScan.h"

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

}  // namespace kestrova
