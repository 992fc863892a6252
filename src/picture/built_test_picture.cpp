#include "picture/test_picture.h"

#include <cstdint>

// The pixels written by bake_test_picture at build time, linked in read-only: the picture
// is shown straight from the program's pages, without a copy.
asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl farbwacht_built_picture\n"
    ".hidden farbwacht_built_picture\n"
    "farbwacht_built_picture:\n"
    ".incbin \"" FARBWACHT_BUILT_PICTURE "\"\n"
    ".globl farbwacht_built_picture_end\n"
    ".hidden farbwacht_built_picture_end\n"
    "farbwacht_built_picture_end:\n"
    ".popsection\n");

extern "C" const uchar farbwacht_built_picture[];
extern "C" const uchar farbwacht_built_picture_end[];

namespace TestPicture {

QImage built()
{
    const auto bytes = reinterpret_cast<std::uintptr_t>(farbwacht_built_picture_end)
        - reinterpret_cast<std::uintptr_t>(farbwacht_built_picture);
    const qsizetype rowBytes = qsizetype(kSize.width()) * 4;
    if (bytes != std::uintptr_t(rowBytes * kSize.height()))
        return draw(); // a build that carries no picture still shows one
    return QImage(farbwacht_built_picture, kSize.width(), kSize.height(), rowBytes,
                  QImage::Format_RGB32);
}

} // namespace TestPicture
