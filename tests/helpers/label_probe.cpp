// Draws one of the test window's labels exactly as the window does, on a full-screen window
// of its own on the screen under the pointer, so a screenshot of the window can be compared
// with it pixel by pixel:
//   label_probe position " Bildpunkt 1002 x 502 "     the position label, on white
//   label_probe resolution "Bildschirm Auflösung ..."  the resolution label, on black
// It prints "shown" once its frame is on the screen.
//   label_probe gratings    prints the test picture's size and its gratings' rectangle,
//                           "W H X Y W H", for the tests to find them on the screen
//   label_probe picture W H OUT.ppm   writes the test picture as the window shows it on a
//                           screen of W x H pixels, for the tests to compare a shot with
#include "fonts/fitted_font.h"
#include "testscreen/embossed_label.h"
#include "testscreen/first_frame.h"
#include "picture/stretched_picture.h"
#include "picture/test_picture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "gratings") == 0) {
        const QRect g = TestPicture::kGratings;
        std::printf("%d %d %d %d %d %d\n", TestPicture::kSize.width(), TestPicture::kSize.height(),
                    g.x(), g.y(), g.width(), g.height());
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "picture") == 0) {
        QImage stretched(std::atoi(argv[2]), std::atoi(argv[3]), QImage::Format_RGB32);
        if (stretched.isNull())
            return 2;
        StretchedPicture::stretch(TestPicture::built(), stretched);
        return stretched.save(QString::fromLocal8Bit(argv[4]), "PPM") ? 0 : 1;
    }
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const bool position = std::strcmp(argv[1], "position") == 0;
    const QString text = QString::fromUtf8(argv[2]);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, position ? Qt::white : Qt::black);
    window.setPalette(palette);
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    window.setGeometry((screen ? screen : QGuiApplication::primaryScreen())->geometry());

    auto *label = new EmbossedLabel(QString(), position ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignHCenter | Qt::AlignTop,
                                    &window);
    label->setFont(EmbossedLabel::classicFont());
    if (position) {
        label->setGeometry(98, 0, 0, 20);
        label->setBackColor(Qt::white);
        label->setTextFittingWidth(text);
    } else {
        label->setWordWrap(true);
        label->setGeometry(window.width() / 2 - 160, 0, 320, 20);
        label->setFont(fontFittingBox(EmbossedLabel::classicFont(), text, label->size()));
        label->setText(text);
    }
    new FirstFrame(&window, label, [] {
        // The frame is sent; one round trip to the X server makes sure it has been drawn
        // before a test reads the screen.
        if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t *connection = x11->connection();
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                                nullptr));
        }
        std::puts("shown");
        std::fflush(stdout);
    });
    window.showFullScreen();
    return app.exec();
}
