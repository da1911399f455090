// kelvado: the frame extractor.
#include "extractor/extractapp.h"
#include "platform/dialogs/winapp.h"

int main(int argc, char** argv) {
    return platform::dialogs::RunApplication(kelvado::theApp, argc, argv);
}
