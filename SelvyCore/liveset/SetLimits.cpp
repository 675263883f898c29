#include "liveset/SetLimits.h"

namespace selvy::SetLimits {

std::string boundedName(std::string_view name)
{
    if (name.size() <= kMaxNameBytes) return std::string(name);
    size_t end = kMaxNameBytes;
    // Step back over continuation bytes so a character is kept whole or left out whole.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

}  // namespace selvy::SetLimits
