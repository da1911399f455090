// Writes the extractor's AppStream metainfo file from its own version
// resource, so that the package metadata and the program can never disagree:
//   metainfo <component id> <release date YYYY-MM-DD> <screenshot URL> <out.xml>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "extractor/resources.h"

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: metainfo <component id> <release date> <screenshot URL> <out.xml>\n");
        return 2;
    }
    namespace v = kelvado::version;
    const std::string id = argv[1];
    const char* const outPath = argv[4];
    std::ofstream out(outPath);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<component type=\"desktop-application\">\n"
        << "  <id>" << Escaped(id) << "</id>\n"
        << "  <metadata_license>CC0-1.0</metadata_license>\n"
        << "  <name>" << Escaped(v::kInternalName) << "</name>\n"
        << "  <summary>Extract video frames as numbered BMP files</summary>\n"
        << "  <description>\n"
        << "    <p>" << Escaped(v::kInternalName)
        << " opens an AVI file, lets you choose a range of frames of its first video stream "
           "and writes each frame of that range as an uncompressed BMP file named by a prefix "
           "and the frame number.</p>\n"
        << "  </description>\n"
        << "  <launchable type=\"desktop-id\">" << Escaped(id) << ".desktop</launchable>\n"
        << "  <provides>\n"
        << "    <binary>kelvado</binary>\n"
        << "  </provides>\n"
        << "  <releases>\n"
        << "    <release version=\"" << Escaped(v::kVersionDotted) << "\" date=\""
        << Escaped(argv[2]) << "\"/>\n"
        << "  </releases>\n"
        << "  <screenshots>\n"
        << "    <screenshot type=\"default\">\n"
        << "      <caption>The main dialog with a clip and a destination prefix</caption>\n"
        << "      <image>" << Escaped(argv[3]) << "</image>\n"
        << "    </screenshot>\n"
        << "  </screenshots>\n"
        << "  <content_rating type=\"oars-1.1\"/>\n";
    // The version resource's string table; empty entries carry nothing.
    const std::pair<const char*, const char*> strings[] = {
        {"CompanyName", v::kCompanyName},         {"FileDescription", v::kFileDescription},
        {"FileVersion", v::kFileVersionText},     {"InternalName", v::kInternalName},
        {"LegalTrademarks", v::kLegalTrademarks}, {"OriginalFilename", v::kOriginalFilename},
        {"ProductName", v::kProductName},         {"ProductVersion", v::kProductVersionText},
    };
    out << "  <custom>\n";
    for (const auto& [key, value] : strings) {
        if (*value == '\0') continue;
        out << "    <value key=\"" << key << "\">" << Escaped(value) << "</value>\n";
    }
    out << "  </custom>\n"
        << "</component>\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "metainfo: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
