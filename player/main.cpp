// c64anim-player, the animation player: plays a C64 animation file as the C64
// screen shows it, and exports it as GIF, MP4, WebM or PNG.
//   c64anim-player [FILE.ani]
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>

#include "player/icons/c64anim-player.xpm"
#include "player/playerwindow.h"

int main(int argc, char** argv) {
#ifdef C64ANIM_DESKTOP_ID
    // The desktop entry the program is installed with: docks and task
    // switchers tie its window to that entry's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(C64ANIM_DESKTOP_ID));
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName("c64anim-player");
    QApplication::setApplicationDisplayName(player::kPlayerTitle);
    QApplication::setApplicationVersion(C64ANIM_VERSION);
    QApplication::setWindowIcon(QIcon(QPixmap(c64anim_player_xpm)));

    QCommandLineParser parser;
    parser.setApplicationDescription(player::kPlayerTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("file", "The animation file (.ani) to open.", "[file]");
    parser.process(application);

    player::PlayerWindow window;
    window.show();
    // The file as its bytes: the last argument (Qt has taken its own options
    // out, and the parser has answered --help and --version).
    if (!parser.positionalArguments().isEmpty()) window.Open(argv[argc - 1]);
    return QApplication::exec();
}
