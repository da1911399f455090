// c64anim-player, the animation player: plays a C64 animation file as the C64
// screen shows it, and exports it as GIF, MP4, WebM or PNG.
//   c64anim-player [FILE.ani]
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <string>
#include <string_view>

#include "gui/widgets/desktopstart.h"
#include "player/icons/c64anim-player.xpm"
#include "player/playerwindow.h"

namespace {

// The program's names and its command line, for the window's application and
// for the one that only answers --help and --version.
void Describe(QCommandLineParser& parser) {
    QCoreApplication::setApplicationName("c64anim-player");
    QCoreApplication::setApplicationVersion(C64ANIM_VERSION);
    parser.setApplicationDescription(player::kPlayerTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("file", "The animation file (.ani) to open.", "[file]");
}

// Whether an argument asks for the help or the version text, which a terminal
// without a display can be given too.
bool AsksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        for (const std::string_view option :
             {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (argument == option) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    platform::widgets::PrepareDesktopStart("c64anim-player");
    if (AsksForText(argc, argv)) {
        // Answered without a window, so without a display; Qt's own options
        // (-platform ...) are no errors here.
        const QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        Describe(parser);
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet("version")) parser.showVersion();
        parser.showHelp();
    }
#ifdef C64ANIM_DESKTOP_ID
    // The desktop entry the program is installed with: docks and task
    // switchers tie its window to that entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(C64ANIM_DESKTOP_ID));
#endif
    QApplication application(argc, argv);
    QCommandLineParser parser;
    Describe(parser);
    QApplication::setApplicationDisplayName(player::kPlayerTitle);
    QApplication::setWindowIcon(QIcon(QPixmap(c64anim_player_xpm)));
    parser.process(application);

    player::PlayerWindow window;
    window.show();
    // The file as its bytes: the last argument (Qt has taken its own options
    // out). It opens once the event loop runs, when the window has its place
    // on the screen, so that a message about it is shown over the window.
    if (!parser.positionalArguments().isEmpty())
        QTimer::singleShot(0, &window,
                           [&window, path = std::string(argv[argc - 1])] { window.Open(path); });
    return QApplication::exec();
}
