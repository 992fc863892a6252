#include "wayland/output_watch.h"
#include "wayland/picture_subsurface.h"

// Built without Qt's private QPA header, which Qt 6.4 gives its Wayland connection through:
// the window paints the picture itself, and the outputs are asked on a connection of the
// program's own.
bool PictureSubsurface::built()
{
    return false;
}

PictureSubsurface *PictureSubsurface::follow(StretchedPicture *)
{
    return nullptr;
}

OutputWatch *OutputWatch::onQtsConnection(QObject *)
{
    return nullptr;
}
