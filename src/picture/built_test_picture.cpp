#include "picture/test_picture.h"

#include <QResource>

// The resource's object file lies in a static library: named here, so that it is linked in
// and registered. Outside the namespace, as the macro declares a function of the global one.
static bool registerBuiltPicture()
{
    Q_INIT_RESOURCE(test_picture);
    return true;
}

namespace TestPicture {

QImage built()
{
    [[maybe_unused]] static const bool registered = registerBuiltPicture(); // once
    // The pixels written by bake_test_picture at build time, a resource stored uncompressed:
    // the picture is shown straight from the program's pages, without a copy.
    const QResource resource(QStringLiteral(":/farbwacht/test_picture.rgb32"));
    const qsizetype rowBytes = qsizetype(kSize.width()) * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || resource.size() != rowBytes * kSize.height())
        return draw(); // a build that carries no picture still shows one
    const QImage pixels(resource.data(), kSize.width(), kSize.height(), rowBytes,
                        QImage::Format_RGB32);
    // QImage reads its rows as 32-bit words.
    return quintptr(resource.data()) % alignof(quint32) == 0 ? pixels : pixels.copy();
}

} // namespace TestPicture
