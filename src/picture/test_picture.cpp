/*
 * Paints a 1024 x 768 monitor test picture into a QImage, one helper per element, all through the
 * one QPainter that draw() hands on. The grid goes first because it fills the whole picture;
 * corners, checker columns and circle follow, and the centre panel covers whatever lies under it.
 * draw() cuts that panel into bands from the top down and gives each to a helper that fills its
 * area. Antialiasing is off except where a helper turns it on, and that helper turns it off again.
 */
#include "picture/test_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <array>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace TestPicture {
namespace {

const QColor kGray = QColor::fromRgb(kGridGray);

// Layout of the centre panel, from the top down.
static_assert(kColourBars.topLeft() == kPanel.topLeft() && kColourBars.width() == kPanel.width());
constexpr int kTitleHeight = 80;

QFont pictureFont(int pixelSize, bool bold = false)
{
    QFont font(u"DejaVu Sans"_s);
    font.setStyleHint(QFont::SansSerif);
    // Set in pixels, not points, so that the letters keep their size whatever resolution the
    // picture reports.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Splits `length` pixels into `count` whole-pixel pieces; returns the start of piece i.
int piece(int length, int count, int i)
{
    // Multiplying before dividing keeps the rounding from adding up: 590 pixels in 11 pieces start
    // at 0, 53, 107 and so on, and i = count gives exactly 590, so neighbours meet without a gap.
    return length * i / count;
}

void drawGrid(QPainter &p)
{
    p.fillRect(QRect(QPoint(0, 0), kSize), Qt::black);
    for (int i = 0; i <= kGridColumns; ++i)
        p.fillRect(kGridLeft + i * kGridStep, 0, 1, kSize.height(), kGray);
    for (int j = 0; j <= kGridRows; ++j)
        p.fillRect(0, kGridTop + j * kGridStep, kSize.width(), 1, kGray);
}

void drawCorners(QPainter &p)
{
    // The arrow is drawn for the top-left corner and mirrored into the others.
    const QPolygon arrow{{4, 4}, {30, 4}, {21, 13}, {50, 42}, {42, 50}, {13, 21}, {4, 30}};
    // Mirrored about the last pixel, not the size: x = 4 becomes 1023 - 4 = 1019.
    const int right = kSize.width() - 1;
    const int bottom = kSize.height() - 1;
    for (const auto &[mirrorX, mirrorY] : {std::pair{false, false}, std::pair{true, false},
                                          std::pair{false, true}, std::pair{true, true}}) {
        const int x = mirrorX ? kSize.width() - kCornerSquare : 0;
        const int y = mirrorY ? kSize.height() - kCornerSquare : 0;
        p.fillRect(x, y, kCornerSquare, kCornerSquare, kGray);
        QPolygon placed;
        for (const QPoint &pt : arrow)
            placed << QPoint(mirrorX ? right - pt.x() : pt.x(), mirrorY ? bottom - pt.y() : pt.y());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(placed);
    }
}

void drawCheckerColumns(QPainter &p)
{
    constexpr int kTile = 5;
    // The third column from either side, 2 and 19; the circle, from x = 152 to 872, just fits
    // between them.
    for (const int column : {2, kGridColumns - 3}) {
        for (int row = 1; row < kGridRows - 1; ++row) {
            // The inside of one grid cell, so the grid lines stay.
            const QRect cell(kGridLeft + column * kGridStep + 1, kGridTop + row * kGridStep + 1,
                             kGridStep - 1, kGridStep - 1);
            p.fillRect(cell, Qt::black);
            for (int y = 0; y < cell.height(); y += kTile) {
                // Every other row of tiles starts one tile further in. The cell's 44 pixels are no
                // multiple of 5, so the intersection cuts the last tile to 4; uncut, it would
                // paint over the grid line.
                for (int x = (y / kTile % 2) * kTile; x < cell.width(); x += 2 * kTile)
                    p.fillRect(QRect(cell.left() + x, cell.top() + y, kTile, kTile) & cell,
                               Qt::white);
            }
        }
    }
}

void drawCircle(QPainter &p)
{
    const int radius = (kGridRows * kGridStep) / 2; // touches the top and bottom grid lines
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kGray, 4));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so a radius of 358 plus half its width of 4 puts the
    // outer edge at 360, on the grid lines y = 24 and y = 744.
    p.drawEllipse(QPointF(kSize.width() / 2.0, kSize.height() / 2.0), radius - 2, radius - 2);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void drawColourBars(QPainter &p, QRect area)
{
    const std::array<QColor, kFadingBars> fading{Qt::red, Qt::yellow, Qt::green, Qt::blue};
    const std::array<QColor, kSolidBars> solid{Qt::red,  Qt::yellow,  Qt::green,  Qt::cyan,
                                      Qt::blue, Qt::magenta, QColor(128, 0, 0)};
    constexpr int kBars = int(fading.size() + solid.size());
    for (int i = 0; i < kBars; ++i) {
        const int x = area.left() + piece(area.width(), kBars, i);
        const QRect bar(x, area.top(), area.left() + piece(area.width(), kBars, i + 1) - x,
                        area.height());
        if (i < int(fading.size())) {
            QLinearGradient fade(bar.topLeft(), bar.bottomLeft());
            fade.setColorAt(0, fading[std::size_t(i)]);
            fade.setColorAt(1, Qt::white);
            p.fillRect(bar, fade);
        } else {
            p.fillRect(bar, solid[std::size_t(i) - fading.size()]);
        }
    }
}

void drawStarbursts(QPainter &p, QRect area)
{
    constexpr int kSquares = 6;
    constexpr int kSpokes = 48;
    p.setPen(QPen(Qt::white, 1));
    for (int i = 0; i < kSquares; ++i) {
        const int x = area.left() + piece(area.width(), kSquares, i);
        const QRect square(x, area.top(), area.left() + piece(area.width(), kSquares, i + 1) - x,
                           area.height());
        // Dividing by kSquares - 1 lets the last square reach 192; the steps are 0, 38, 76, 115,
        // 153, 192.
        const int level = 192 * i / (kSquares - 1); // black up to light gray
        p.fillRect(square, QColor(level, level, level));
        // QRect::center() would round to a whole pixel: 48 from the left of a 98-pixel square
        // instead of 49.
        const QPointF centre = QRectF(square).center();
        const double radius = std::min(square.width(), square.height()) / 2.0 - 4;
        for (int s = 0; s < kSpokes; ++s) {
            const double angle = 2 * std::numbers::pi * s / kSpokes;
            p.drawLine(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
        }
    }
}

void drawTitle(QPainter &p, QRect area)
{
    QLinearGradient band(area.topLeft(), area.topRight());
    band.setColorAt(0, Qt::black);
    band.setColorAt(1, Qt::white);
    p.fillRect(area, band);

    // Runs against the band: white on black at the left, black on white at the right, the same
    // gray halfway.
    QLinearGradient letters(area.topLeft(), area.topRight());
    letters.setColorAt(0, Qt::white);
    letters.setColorAt(1, Qt::black);
    const QFont font = pictureFont(64, true);
    const QFontMetrics metrics(font);
    const QString title = u"TESTBILD"_s;
    QPainterPath path;
    const int textWidth = metrics.horizontalAdvance(title);
    // addText() takes the baseline, not the top. With a cap height of 46, for example, it lies 63
    // rows down the 80, which leaves 17 free above and below the capitals.
    path.addText(area.left() + (area.width() - textWidth) / 2,
                 area.top() + (area.height() + metrics.capHeight()) / 2, font, title);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, letters);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void drawGratings(QPainter &p, QRect area)
{
    p.fillRect(area, Qt::white);
    const int middle = area.left() + area.width() / 2;
    for (int x = area.left(); x < middle; ++x) {
        // Counted from the area's left edge, not the picture's: x = 217 is white and 218 black.
        if ((x - area.left()) % 2 == 1)
            p.fillRect(x, area.top(), 1, area.height(), Qt::black);
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if ((y - area.top()) % 2 == 1)
            p.fillRect(middle, y, area.right() - middle + 1, 1, Qt::black);
    }
}

void drawLettering(QPainter &p, QRect area)
{
    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    const std::array<QString, 3> lines{u"1 2 3 4 5 6 7 8 9 0"_s, u"ABCDEFGHIJKLMN"_s,
                                       u"OPQRSTUVWXYZ"_s};
    p.setFont(pictureFont(40));
    const int lineHeight = 52;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        p.drawText(QRect(area.left(), area.top() + 8 + int(i) * lineHeight, area.width(),
                         lineHeight),
                   Qt::AlignCenter, lines[i]);
    }
    // The three lines end 8 + 3 * 52 = 164 rows down an area of 222, which leaves room for this
    // small one at the bottom.
    p.setFont(pictureFont(13));
    p.drawText(area.adjusted(0, 0, 0, -6), Qt::AlignHCenter | Qt::AlignBottom,
               u"Farbwacht \u2013 freies Testbild zur Monitoreinstellung"_s);
}

} // namespace

// The bands of the centre panel lie one below the other, as draw() takes them.
static_assert(kStarbursts.top() == kColourBars.bottom() + 1);
// QRect::bottom() is the last row inside, hence the + 1: 316 + 1 + 80 = 397.
static_assert(kGratings.top() == kStarbursts.bottom() + 1 + kTitleHeight);

QImage draw()
{
    // The pixels of a new QImage are undefined until drawGrid() has filled them all.
    QImage picture(kSize, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    drawGrid(p);
    drawCorners(p);
    drawCheckerColumns(p);
    drawCircle(p);

    QRect band = kPanel;
    const auto takeBand = [&band](int height) {
        const QRect taken(band.left(), band.top(), band.width(), height);
        // setTop() leaves the bottom edge where it is, so `band` shrinks to what remains: 460 rows
        // after the 130 of the colour bars. The order of the calls below therefore decides where
        // each band lies.
        band.setTop(band.top() + height);
        return taken;
    };
    drawColourBars(p, takeBand(kColourBars.height()));
    drawStarbursts(p, takeBand(kStarbursts.height()));
    drawTitle(p, takeBand(kTitleHeight));
    drawGratings(p, takeBand(kGratings.height()));
    // Takes all that is left: 590 - 130 - 98 - 80 - 60 = 222 rows, from y = 457 on.
    drawLettering(p, band);
    return picture;
}

} // namespace TestPicture
