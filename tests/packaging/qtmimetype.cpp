// The MIME type Qt's database (the one KDE's programs ask) gives each file:
//   qtmimetype <file>...   prints "<file>: <type>" a line
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        std::printf("%s: %s\n", argv[i], qPrintable(database.mimeTypeForFile(path).name()));
    }
    return 0;
}
