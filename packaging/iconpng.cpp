// Turns a program's XPM icon into a PNG of the icon theme's size:
//   iconpng <icon.xpm> <size> <out.png>
// An image of another size is scaled without smoothing, so the 16-colour
// pixels stay sharp.
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconpng <icon.xpm> <size> <out.png>\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    QImage image;
    if (size <= 0 || !image.load(QString::fromLocal8Bit(argv[1]), "XPM")) {
        std::fprintf(stderr, "iconpng: cannot read %s\n", argv[1]);
        return 1;
    }
    if (image.width() != size || image.height() != size) {
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (!image.convertToFormat(QImage::Format_ARGB32)
             .save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "iconpng: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
