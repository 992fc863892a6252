// Writes the built-in test picture to a PNG file, to look at it or compare it after a change:
//   build/tests/render_test_picture test-picture.png
#include "testscreen/test_picture.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // fonts need a GUI application
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    return TestPicture::draw().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
