// The file list's names and order without the widget, against the order Qt's
// own string comparison gives (which the list control showed before it shared
// this module), and over a folder of every kind of entry.
#include "io/filelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::u16string_view Utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The order the list control had: case-insensitive, then by code units.
bool QtLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    if (folded != 0) return folded < 0;
    return a.compare(b, Qt::CaseSensitive) < 0;
}

// Characters whose folding is unusual: final and capital sigma, Turkish dotted
// and dotless i, Cherokee (folds to upper case), the Kelvin sign, long s,
// micro sign, sharp s, Deseret (outside the BMP), private use above the
// surrogates, digits and ASCII.
const std::vector<char32_t> kPool = {
    U'a',   U'A',   U'b',   U'B',   U'k',    U'K',    U's',   U'S',   U'0',
    U'1',   U'9',   U'.',   U'_',   U'-',    0x03C2,  0x03C3, 0x03A3, 0x0130,
    0x0131, U'i',   U'I',   0x13A0, 0xAB70,  0x13F8,  0x13F0, 0x212A, 0x017F,
    0x00B5, 0x03BC, 0x00DF, 0x1E9E, 0x10400, 0x10428, 0xE000, 0xFFFD, 0x00C5,
    0x212B, 0x00E5, 0x1F88, 0x1F80, 0x24B6,  0x24D0,  0xFF21, 0xFF41, 0x1E921,
};

QString RandomName(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 5);
    std::uniform_int_distribution<std::size_t> pick(0, kPool.size() - 1);
    QString name;
    for (int i = length(random); i > 0; --i) {
        const char32_t c = kPool[pick(random)];
        name += QString::fromUcs4(&c, 1);
    }
    return name;
}

TEST(NameLess, OrdersAsQtsCaseInsensitiveComparison) {
    std::mt19937 random(12);
    for (int i = 0; i < 200000; ++i) {
        const QString a = RandomName(random);
        const QString b = RandomName(random);
        ASSERT_EQ(platform::NameLess(Utf16(a), Utf16(b)), QtLess(a, b))
            << a.toStdString() << " / " << b.toStdString();
        ASSERT_EQ(platform::NameLess(a.toStdString(), b.toStdString()), QtLess(a, b))
            << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(NameLess, FrameFilesInFrameOrderAndFiveDigitsAmongFour) {
    const std::vector<std::string> sorted = {"F0001.BMP",  "f0002.bmp", "f1000.bmp",
                                             "f10000.bmp", "f1001.bmp", "g0000.bmp"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(platform::NameLess(sorted[i], sorted[i + 1])) << sorted[i];
        EXPECT_FALSE(platform::NameLess(sorted[i + 1], sorted[i])) << sorted[i];
    }
    EXPECT_TRUE(platform::NameLess("A.bmp", "a.bmp"));  // same folding: by code units
}

TEST(MatchesMask, PatternsListsAndCase) {
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"f0000.bmp", "*.bmp", true},   {"F0000.BMP", "*.bmp", true},
        {"f0000.bmpx", "*.bmp", false}, {"bmp", "*.bmp", false},
        {"a.png", "*.bmp;*.png", true}, {"a.gif", "*.bmp;*.png", false},
        {"README", "*.*", true},        {"README", "*", true},
        {"a.bmp", "?.bmp", true},       {"ab.bmp", "?.bmp", false},
        {"f1.bmp", "f*1.b?p", true},    {"f12.bmp", "f*1.b?p", false},
        {"a.bmp", "", false},           {"a.bmp", ";;*.bmp;", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

TEST(EndsWithNoCase, AsciiLettersInEitherCase) {
    const struct {
        const char* name;
        const char* ending;
        bool ends;
    } cases[] = {
        {"clip.avi", ".avi", true},  {"CLIP.AVI", ".avi", true},
        {"a/b.AvI", ".avi", true},   {".avi", ".avi", true},
        {"avi", ".avi", false},      {"clip.avix", ".avi", false},
        {"clip_avi", ".avi", false}, {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::EndsWithNoCase(c.name, c.ending), c.ends)
            << c.name << " / " << c.ending;
}

TEST(ListFiles, PlainVisibleMatchingFilesInListOrder) {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / ("filelist." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.bmp");
    for (const char* name : {"f0001.bmp", "F0000.BMP", "f10000.bmp", "f1000.bmp", ".hidden.bmp",
                             "notes.txt", "f1001.Bmp"})
        std::ofstream(dir / name) << "x";
    fs::create_symlink("f0001.bmp", dir / "link.bmp");
    fs::create_symlink("missing.bmp", dir / "dangling.bmp");
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);

    EXPECT_EQ(platform::ListFiles(dir.string(), "*.bmp"),
              (std::vector<std::string>{"F0000.BMP", "f0001.bmp", "f1000.bmp", "f10000.bmp",
                                        "f1001.Bmp", "link.bmp"}));
    EXPECT_EQ(platform::ListFiles(dir.string(), "*.txt;*.BMP").size(), 7u);
    EXPECT_TRUE(platform::ListFiles((dir / "none").string(), "*.bmp").empty());
    fs::remove_all(dir);
}

TEST(ListFolders, VisibleFoldersAndLinksToThemInListOrder) {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / ("folderlist." + std::to_string(getpid()));
    fs::remove_all(dir);
    for (const char* name : {"beta", "Alpha", ".hidden", "gamma.bmp"})
        fs::create_directories(dir / name);
    std::ofstream(dir / "file") << "x";
    fs::create_directory_symlink("beta", dir / "link");
    fs::create_symlink("missing", dir / "dangling");
    // A name that is no UTF-8 (Latin-1 "café") is listed by its bytes.
    fs::create_directories(dir / "caf\xe9");

    EXPECT_EQ(platform::ListFolders(dir.string()),
              (std::vector<std::string>{"Alpha", "beta", "caf\xe9", "gamma.bmp", "link"}));
    EXPECT_TRUE(platform::ListFolders((dir / "none").string()).empty());
    fs::remove_all(dir);
}

}  // namespace
