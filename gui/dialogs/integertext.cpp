#include "gui/dialogs/integertext.h"

#include <algorithm>
#include <limits>

namespace platform::dialogs {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int32_t> ParseIntegerField(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kIntegerFieldChars));
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) return std::nullopt;

    const char first = text[i];
    const bool negative = first == '-';
    if (first == '+' || first == '-') ++i;

    // One past the largest magnitude: enough to saturate either way, and 31
    // digits cannot overflow it since it is never exceeded.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    while (i < text.size() && IsDigit(text[i])) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kCap);
        ++i;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    if (magnitude == 0 && first != '0') return std::nullopt;

    if (negative) return static_cast<std::int32_t>(-magnitude);  // -kCap is the 32-bit minimum
    return static_cast<std::int32_t>(std::min(magnitude, kCap - 1));
}

}  // namespace platform::dialogs
