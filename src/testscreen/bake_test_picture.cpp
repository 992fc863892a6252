// Build tool: draws the test picture and writes its pixels raw (Format_RGB32, rows without
// padding) for the program to carry, so showing it costs no drawing and no fonts at start.
#include "testscreen/test_picture.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // the lettering needs the font system
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.rgb32\n", argv[0]);
        return 2;
    }
    const QImage picture = TestPicture::draw().convertToFormat(QImage::Format_RGB32);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto row = reinterpret_cast<const char *>(picture.constScanLine(y));
        if (out.write(row, qint64(picture.width()) * 4) != qint64(picture.width()) * 4)
            return 1;
    }
    return out.flush() ? 0 : 1;
}
