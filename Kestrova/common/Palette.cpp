/*
 * Turns colour text into numbers and matches those numbers against a fixed table. Text goes
 * through parseHex, rgbFromHex splits the value it gives into channels, and nearestSwatch compares
 * the channels of the wanted colour with those of the palette entries. The table is the only
 * lasting state and is not changed once built, so the functions need no order of calls.
 */
#include "common/Palette.h"

namespace kestrova::Palette {

const std::vector<std::string>& hexes()
{
    // Built on the first call, which the language guards against concurrent callers. An entry's
    // position is the index nearestSwatch returns, so moving or inserting one changes what indices
    // held elsewhere refer to.
    static const std::vector<std::string> table{
        "FD95A7", "FDA43A", "CB9834", "F7F384", "C0F932", "32FD42", "39FDAA", "65FEE8", "8DC6FD", "5682E1",
        "93A9FC", "D670E2", "E3569F", "FFFFFF", "FC393D", "F46C20", "98714E", "FEEE4A", "8BFD70", "44C121",
        "1EBEAF", "31E9FD", "22A5EB", "127EBE", "8870E1", "B579C4", "FD42D2", "D0D0D0", "E0685D", "FDA378",
        "D2AC75", "EDFEB2", "D2E39C", "BACF79", "9CC38F", "D5FDE2", "CEF1F8", "B9C2E2", "CDBCE3", "AE9AE3",
        "E5DCE1", "A9A9A9", "C5928C", "B68259", "98836B", "BFB96E", "A6BC25", "7EAF52", "8AC2BA", "9CB3C3",
        "86A5C1", "8494CA", "A596B4", "BEA0BD", "BB7296", "7B7B7B", "AD3436", "A75135", "714F42", "DAC229",
        "85952B", "559E38", "1B9B8E", "266383", "1B3393", "3154A0", "624EAB", "A24EAB", "CA326E", "3C3C3C"};
    return table;
}

std::optional<uint32_t> parseHex(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Blanks go before the mark, so " #FD95A7" is read, while "# FD95A7" and "##FD95A7" still have
    // seven characters here and fail the length test.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        // Six digits fill 24 bits at most, so this cannot overflow.
        value = value * 16 + digit;
    }
    return value;
}

std::optional<std::array<double, 3>> rgbFromHex(std::string_view text)
{
    const std::optional<uint32_t> value = parseHex(text);
    if (!value) return std::nullopt;
    // FD95A7 gives 253, 149 and 167.
    return std::array<double, 3>{static_cast<double>((*value >> 16) & 0xFF), static_cast<double>((*value >> 8) & 0xFF),
                                 static_cast<double>(*value & 0xFF)};
}

int64_t nearestSwatch(std::string_view hex, const std::vector<std::string>& palette)
{
    const auto wanted = rgbFromHex(hex);
    if (!wanted) return 0;
    int64_t best = 0;
    std::optional<double> bestDistance;
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto entry = rgbFromHex(palette[i]);
        // A skipped entry still counts in i, so the result stays a position in the palette as
        // given.
        if (!entry) continue;
        // Whole channel values: the sum of their squares is exact in a double.
        double distance = 0;
        for (size_t k = 0; k < 3; ++k) distance += ((*wanted)[k] - (*entry)[k]) * ((*wanted)[k] - (*entry)[k]);
        // The strict comparison keeps the earlier entry on a tie. For "000000" the winner is
        // 3C3C3C, index 69, at 3 × 60² = 10800.
        if (!bestDistance || distance < *bestDistance) {
            bestDistance = distance;
            best = static_cast<int64_t>(i);
        }
    }
    return best;
}

}  // namespace kestrova::Palette
