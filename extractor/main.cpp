// kelvado: the frame extractor.
#include <QGuiApplication>

#include "extractor/extractapp.h"
#include "gui/dialogs/winapp.h"
#include "gui/widgets/desktopstart.h"
#include "io/filesizesignal.h"

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();
    platform::widgets::PrepareDesktopStart("kelvado");
#ifdef C64ANIM_DESKTOP_ID
    // The desktop entry the program is installed with: docks and task
    // switchers tie its window to that entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(C64ANIM_DESKTOP_ID));
#endif
    return platform::dialogs::RunApplication(kelvado::theApp, argc, argv);
}
