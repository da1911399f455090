// The animation file the converter's core gives for a user's session, from the
// state the converter starts in: the first file clicked (its preview), the
// horizontal scroll bar stepped from 0 to its position one arrow click at a
// time, then the vertical one, then a conversion run over the files in the
// order given.
//   expected_ani <out.ani> <column position> <row position> <clicked file> <file>...
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "converter/converter.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: expected_ani <out.ani> <column position> <row position> "
                     "<clicked> <file>...\n");
        return 2;
    }
    try {
        tessaro::Converter converter;
        converter.SourceBitmap.LoadFromFile(argv[4]);
        converter.ConvertFrame();
        const int column = std::atoi(argv[2]);
        const int row = std::atoi(argv[3]);
        for (int p = 1; p <= column; ++p) converter.ChangeWidth(p);
        for (int p = 1; p <= row; ++p) converter.ChangeHeight(p);
        converter.AnimFile.Rewrite(argv[1]);
        for (int i = 5; i < argc; ++i) {
            converter.SourceBitmap.LoadFromFile(argv[i]);
            converter.ConvertFrame();
            converter.WriteFrame();
        }
        converter.AnimFile.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "expected_ani: %s\n", e.what());
        return 1;
    }
    return 0;
}
