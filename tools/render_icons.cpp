// Renders the program icon for the desktop from its 32 x 32 pixel artwork: PNG files at
// whole multiples of 32, every artwork pixel becoming a square block, and an SVG of one
// square per pixel, so every size shows the same design without blur.
//   render_icons ARTWORK.xpm OUTPUT_FOLDER
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

bool writeSvg(const QImage &art, const QString &path)
{
    QString svg = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                      "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                      .arg(art.width())
                      .arg(art.height());
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            const QRgb pixel = art.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"1\" height=\"1\" fill=\"%3\"/>\n")
                       .arg(x)
                       .arg(y)
                       .arg(QColor(pixel).name());
        }
    }
    svg += QStringLiteral("</svg>\n");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(svg.toUtf8()) > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARTWORK.xpm OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QImage art = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (art.isNull() || !out.mkpath(QStringLiteral(".")))
        return 1;
    for (const int size : {32, 64, 128, 256}) {
        const QImage scaled = art.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!scaled.save(out.filePath(QStringLiteral("farbwacht-%1.png").arg(size))))
            return 1;
    }
    return writeSvg(art, out.filePath(QStringLiteral("farbwacht.svg"))) ? 0 : 1;
}
