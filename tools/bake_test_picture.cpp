// Draws the built-in test picture and writes it out:
//   bake_test_picture OUTPUT.rgb32   raw pixels (Format_RGB32, rows without padding), which the
//                                    build links into the program, so showing the picture
//                                    costs no drawing and no fonts at start
//   bake_test_picture OUTPUT.png     a PNG, to look at it or compare it after a change
#include "picture/test_picture.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool writeRaw(const QImage &picture, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 rowBytes = qint64(picture.width()) * 4;
    for (int y = 0; y < picture.height(); ++y) {
        if (out.write(reinterpret_cast<const char *>(picture.constScanLine(y)), rowBytes)
            != rowBytes)
            return false;
    }
    return out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // the lettering needs the font system
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.rgb32|OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QImage picture = TestPicture::draw().convertToFormat(QImage::Format_RGB32);
    const bool written = path.endsWith(QLatin1String(".png"))
        ? picture.save(path, "PNG") : writeRaw(picture, path);
    return written ? 0 : 1;
}
