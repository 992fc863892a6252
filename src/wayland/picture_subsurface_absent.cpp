#include "wayland/picture_subsurface.h"

// Built without Qt's private QPA header: the window paints the picture itself.
bool PictureSubsurface::built()
{
    return false;
}

PictureSubsurface *PictureSubsurface::follow(StretchedPicture *)
{
    return nullptr;
}
