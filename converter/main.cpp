// tessaro, the animation converter. The frame grabber's bitmaps exist before
// main runs (static initialisation of converter_core); then main ignores
// SIGXFSZ, so that a file-size limit gives a write error, prepares the start on
// a display, and makes the application object, its title, the main window and
// the message loop, in this order.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "converter/form1.h"
#include "converter/icons/tessaro.xpm"
#include "gui/forms/application.h"
#include "gui/widgets/desktopstart.h"
#include "io/filesizesignal.h"

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();
    platform::widgets::PrepareDesktopStart("tessaro");
#ifdef C64ANIM_DESKTOP_ID
    // The desktop entry the program is installed with: docks and task
    // switchers tie its window to that entry's name and icon, and its launcher
    // entry shows the progress of a run.
    QGuiApplication::setDesktopFileName(QStringLiteral(C64ANIM_DESKTOP_ID));
#endif
    platform::forms::Application application(argc, argv);
    application.Initialize();
    application.SetTitle("Anim converter V0.1");
    QApplication::setWindowIcon(QIcon(QPixmap(tessaro_xpm)));

    tessaro::TForm1 form;
    tessaro::Form1 = &form;
    form.show();
    return application.Run();
}
