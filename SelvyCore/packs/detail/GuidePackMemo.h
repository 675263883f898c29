#pragma once

#include "packs/GuidePackIndex.h"

#include <map>
#include <mutex>
#include <string>

namespace selvy {

/// The spelling maps of one index, shared by all its copies. `inverse` is read and written
/// only while `lock` is held; no map is built under the lock.
struct GuidePackIndex::Memo {
    std::mutex lock;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> inverse;
};

}  // namespace selvy
