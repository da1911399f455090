#include "io/filelist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "io/uniquefd.h"

namespace platform {

namespace {

struct Fold {
    char32_t from;
    char32_t to;
};

constexpr Fold kFolds[] = {
#include "casefoldtable.inc"
};

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char16_t kHighSurrogate = 0xD800;
constexpr char16_t kLowSurrogate = 0xDC00;

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// The code point at `at`, advancing past it; an ill-formed sequence reads as
// U+FFFD and is skipped one byte at a time.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = DecodeUtf8(text, at);
        if (c < kFirstSupplementary) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            const char32_t offset = c - kFirstSupplementary;
            out.push_back(static_cast<char16_t>(kHighSurrogate + (offset >> 10)));
            out.push_back(static_cast<char16_t>(kLowSurrogate + (offset & 0x3FF)));
        }
    }
    return out;
}

// The folded value of the code unit at `i`: a low surrogate after a high one
// stands for the folded code point of the pair, any other unit for its own
// folding.
char32_t FoldedUnit(std::u16string_view text, std::size_t i) {
    const char32_t unit = text[i];
    if (IsLowSurrogate(unit) && i > 0 && IsHighSurrogate(text[i - 1])) {
        const char32_t c = kFirstSupplementary + ((char32_t(text[i - 1]) - kHighSurrogate) << 10) +
                           (unit - kLowSurrogate);
        return FoldCase(c);
    }
    return FoldCase(unit);
}

std::u16string Folded(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = FoldedUnit(text, i);
        if (IsLowSurrogate(text[i]) && c >= kFirstSupplementary)
            out.push_back(
                static_cast<char16_t>(kLowSurrogate + ((c - kFirstSupplementary) & 0x3FF)));
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

// Glob match of one pattern, both sides already case-folded.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starP = std::u16string_view::npos, starN = 0;  // the last "*" and what it covers
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// The visible names of `folder` (none starting with ".") whose entry `keep`
// accepts, in list order. Links are followed: a link counts as what it points
// to, and a dangling one is left out.
template <typename Keep>
std::vector<std::string> ListVisible(const std::string& folder, Keep keep);

}  // namespace

char32_t FoldCase(char32_t c) {
    const Fold* fold = std::lower_bound(std::begin(kFolds), std::end(kFolds), c,
                                        [](const Fold& f, char32_t key) { return f.from < key; });
    return fold != std::end(kFolds) && fold->from == c ? fold->to : c;
}

bool NameLess(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char32_t fa = FoldedUnit(a, i);
        const char32_t fb = FoldedUnit(b, i);
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool NameLess(std::string_view a, std::string_view b) {
    return NameLess(std::u16string_view(ToUtf16(a)), std::u16string_view(ToUtf16(b)));
}

bool MatchesMask(std::u16string_view name, std::u16string_view mask) {
    const std::u16string folded = Folded(name);
    std::size_t start = 0;
    while (start <= mask.size()) {
        std::size_t end = mask.find(u';', start);
        if (end == std::u16string_view::npos) end = mask.size();
        const std::u16string_view pattern = mask.substr(start, end - start);
        if (!pattern.empty()) {
            if (pattern == u"*.*") return true;
            if (MatchesPattern(folded, Folded(pattern))) return true;
        }
        start = end + 1;
    }
    return false;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    return MatchesMask(std::u16string_view(ToUtf16(name)), std::u16string_view(ToUtf16(mask)));
}

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    return std::equal(ending.begin(), ending.end(), tail.begin(), [](char want, char c) {
        return want == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    });
}

namespace {

template <typename Keep>
std::vector<std::string> ListVisible(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    UniqueFd descriptor(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) return names;
    const int fd = descriptor.Get();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) return names;
    descriptor.Release();  // the stream owns it now
    // Each name with its UTF-16 form, converted once for the sort.
    struct Listed {
        std::string name;
        std::u16string utf16;
    };
    std::vector<Listed> listed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') continue;
        struct stat status {};
        if (::fstatat(fd, entry->d_name, &status, 0) != 0 || !keep(name, status.st_mode)) continue;
        listed.push_back({std::string(name), ToUtf16(name)});
    }
    ::closedir(dir);
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return NameLess(a.utf16, b.utf16); });
    names.reserve(listed.size());
    for (Listed& entry : listed) names.push_back(std::move(entry.name));
    return names;
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask) {
    return ListVisible(folder, [mask](std::string_view name, mode_t mode) {
        return S_ISREG(mode) && MatchesMask(name, mask);
    });
}

std::vector<std::string> ListFolders(const std::string& folder) {
    return ListVisible(folder, [](std::string_view, mode_t mode) { return S_ISDIR(mode); });
}

}  // namespace platform
