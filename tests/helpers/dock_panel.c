/* A desktop panel for the window-manager tests: a dock window along the bottom of the screen
 * that reserves its strip through _NET_WM_STRUT, set before the window is mapped as real
 * panels do. Runs until it is killed.
 *   dock_panel HEIGHT
 */
#include <xcb/xcb.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char **argv)
{
    const uint16_t height = (uint16_t)(argc > 1 ? atoi(argv[1]) : 30);
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {0x3465a4}; /* a panel blue */
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0,
                      (int16_t)(screen->height_in_pixels - height), screen->width_in_pixels,
                      height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);
    const uint32_t strut[4] = {0, 0, 0, height}; /* left, right, top, bottom */
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL,
                        32, 4, strut);
    const char *name = "farbwacht-panel";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        (uint32_t)strlen(name), name);
    xcb_map_window(c, w);
    xcb_flush(c);
    for (;;)
        pause();
}
