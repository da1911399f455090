#pragma once
// The text of a dialog's integer field, as the data exchange reads it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::dialogs {

// Only this many leading characters of a field are read.
inline constexpr std::size_t kIntegerFieldChars = 31;

// Reads a decimal integer field: blanks or tabs, an optional + or -, decimal
// digits, blanks or tabs, within the first kIntegerFieldChars characters.
// A value of 0 counts only when the first non-blank character is the digit 0,
// so an empty field or a sign followed by zeros is refused. Values beyond the
// signed 32-bit range saturate. Returns nullopt for a refused text.
std::optional<std::int32_t> ParseIntegerField(std::string_view text);

}  // namespace platform::dialogs
