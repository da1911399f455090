// The animation file the converter's core gives for a user's session: the
// first file clicked (its preview), the horizontal scroll bar stepped from 0
// to a position one arrow click at a time, then a conversion run over the
// files in list order.
//   expected_ani <out.ani> <column position> <clicked file> <file>...
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "converter/framewriter.h"
#include "converter/grabber.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: expected_ani <out.ani> <column position> <clicked> <file>...\n");
        return 2;
    }
    try {
        tessaro::SourceBitmap.LoadFromFile(argv[3]);
        tessaro::ConvertFrame();
        const int position = std::atoi(argv[2]);
        for (int p = 1; p <= position; ++p) tessaro::ChangeWidth(p);
        tessaro::AnimFile.Rewrite(argv[1]);
        for (int i = 4; i < argc; ++i) {
            tessaro::SourceBitmap.LoadFromFile(argv[i]);
            tessaro::ConvertFrame();
            tessaro::WriteFrame();
        }
        tessaro::AnimFile.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "expected_ani: %s\n", e.what());
        return 1;
    }
    return 0;
}
