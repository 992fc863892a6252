/* Reads the X screen's pixels straight from the server, one request for the region a check
 * needs: what a screenshot written as PNG and converted would tell, at a fraction of the
 * cost, so a check keeps up with a fast timed change and a busy machine.
 *   x_pixels [colours] X Y W H   the region's distinct colours, as sorted RRGGBB lines
 *   x_pixels sum X Y W H         a checksum of the region's pixels, to see it change
 *   x_pixels box X Y W H RRGGBB  where the region differs from that colour, as WxH+X+Y
 *                                counted from the region's corner ("0x0+0+0" if nowhere)
 *   x_pixels others X Y W H RRGGBB...  how many of the region's pixels are none of
 *                                those colours (up to 16)
 *   x_pixels save FILE           the whole screen as a binary PPM, to compare later
 *   x_pixels same X Y W H A B    whether two saved screens agree in the region; prints how
 *                                many pixels differ and exits 1 if any do
 *   x_pixels size                the screen's width and height
 *   x_pixels grabbed             exits 0 while a client holds the keyboard (as an open menu
 *                                does once it takes the keys), 1 while none does
 *   x_pixels menu [X Y]          exits 0 while a menu of the program is mapped (a window of
 *                                class farbwacht above the window manager), over that
 *                                point or touching it where one is given; 1 while none is
 * With "-f FILE.ppm" first, colours, sum, box and others read a saved screen (or a
 * compositor's shot) instead of the server.
 */
#include <xcb/xcb.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int width, height;
    uint32_t *pixels; /* 0xRRGGBB, row by row */
    void *block;      /* what to free: the pixels, or the server's reply they lie in */
} Image;

static int fail(const char *what)
{
    fprintf(stderr, "x_pixels: %s\n", what);
    return 1;
}

static xcb_connection_t *connect_screen(xcb_screen_t **screen)
{
    int screen_number = 0;
    xcb_connection_t *c = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(c))
        return NULL;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    *screen = it.data;
    return c;
}

/* The region as the server shows it now. 32 bits a pixel, blue in the lowest byte, as every
 * X server on a little-endian machine sends a depth of 24. */
static int read_screen(int x, int y, int w, int h, Image *out)
{
    xcb_screen_t *screen;
    xcb_connection_t *c = connect_screen(&screen);
    if (!c)
        return fail("no X server");
    if (w < 0)
        w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, (int16_t)x, (int16_t)y,
                         (uint16_t)w, (uint16_t)h, 0xffffffffu),
        NULL);
    if (!image || image->depth < 24) {
        fprintf(stderr, "x_pixels: no 24-bit image of %dx%d+%d+%d\n", w, h, x, y);
        xcb_disconnect(c);
        return 1;
    }
    /* The pixels stay in the reply, the unused byte masked off: a 4K screen is 33 MB. */
    uint32_t *data = (uint32_t *)xcb_get_image_data(image);
    for (size_t i = 0; i < (size_t)w * h; ++i)
        data[i] &= 0xffffffu;
    out->width = w;
    out->height = h;
    out->pixels = data;
    out->block = image;
    xcb_disconnect(c);
    return 0;
}

/* A region of a saved screen, as if read from the server: only its rows are read. */
static int read_ppm(const char *path, int x, int y, int w, int h, Image *out)
{
    int width, height;
    FILE *f = fopen(path, "rb");
    if (!f || fscanf(f, "P6 %d %d 255", &width, &height) != 2 || fgetc(f) != '\n') {
        if (f)
            fclose(f);
        fprintf(stderr, "x_pixels: %s is not a screen saved by x_pixels\n", path);
        return 1;
    }
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height) {
        fclose(f);
        return fail("the region lies outside the saved screen");
    }
    const long start = ftell(f);
    unsigned char *rgb = malloc((size_t)w * 3 + 1);
    out->width = w;
    out->height = h;
    out->pixels = out->block = malloc((size_t)w * h * sizeof *out->pixels + 1);
    for (int row = 0; row < h; ++row) {
        uint32_t *line = out->pixels + (size_t)row * w;
        const int found = fseek(f, start + ((long)(y + row) * width + x) * 3, SEEK_SET) == 0;
        const size_t got = found ? fread(rgb, 3, (size_t)w, f) : 0;
        for (size_t i = 0; i < (size_t)w; ++i)
            line[i] = i < got ? (uint32_t)rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]
                              : 0xff000000u; /* a short file differs everywhere it ends */
    }
    free(rgb);
    fclose(f);
    return 0;
}

static int by_value(const void *a, const void *b)
{
    const uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x < y ? -1 : x > y;
}

/* A region shows a few colours in long runs: they are gathered in one pass; only a region of
 * many colours (a photograph, say) is sorted whole. */
static void print_colours(Image *image)
{
    enum { kFew = 256 };
    uint32_t few[kFew];
    size_t distinct = 0;
    const size_t count = (size_t)image->width * image->height;
    for (size_t i = 0; i < count && distinct <= kFew; ++i) {
        const uint32_t colour = image->pixels[i];
        if (i > 0 && colour == image->pixels[i - 1])
            continue;
        size_t seen = 0;
        while (seen < distinct && few[seen] != colour)
            ++seen;
        if (seen == distinct && distinct++ < kFew)
            few[seen] = colour;
    }
    uint32_t *colours = few;
    if (distinct > kFew) {
        colours = image->pixels;
        qsort(colours, count, sizeof *colours, by_value);
        distinct = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i == 0 || colours[i] != colours[i - 1])
                colours[distinct++] = colours[i];
        }
    } else {
        qsort(colours, distinct, sizeof *colours, by_value);
    }
    for (size_t i = 0; i < distinct; ++i)
        printf("%06X\n", colours[i]);
}

static void print_sum(const Image *image)
{
    uint64_t hash = 14695981039346656037u; /* FNV-1a over the pixels */
    for (size_t i = 0; i < (size_t)image->width * image->height; ++i)
        hash = (hash ^ image->pixels[i]) * 1099511628211u;
    printf("%016llx\n", (unsigned long long)hash);
}

static void print_box(const Image *image, uint32_t background)
{
    int left = image->width, top = image->height, right = -1, bottom = -1;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if (image->pixels[(size_t)y * image->width + x] == background)
                continue;
            left = x < left ? x : left;
            right = x > right ? x : right;
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
    }
    if (right < 0)
        printf("0x0+0+0\n");
    else
        printf("%dx%d+%d+%d\n", right - left + 1, bottom - top + 1, left, top);
}

static void print_others(const Image *image, char **names, int count)
{
    uint32_t colours[16];
    count = count < 16 ? count : 16;
    for (int c = 0; c < count; ++c)
        colours[c] = (uint32_t)strtoul(names[c], NULL, 16);
    size_t others = 0;
    for (size_t i = 0; i < (size_t)image->width * image->height; ++i) {
        int listed = 0;
        for (int c = 0; c < count && !listed; ++c)
            listed = image->pixels[i] == colours[c];
        others += !listed;
    }
    printf("%zu\n", others);
}

static int save(const char *path)
{
    Image image;
    if (read_screen(0, 0, -1, -1, &image))
        return 1;
    unsigned char *rgb = malloc((size_t)image.width * 3);
    FILE *f = fopen(path, "wb");
    int written = f && fprintf(f, "P6\n%d %d\n255\n", image.width, image.height) > 0;
    for (int row = 0; written && row < image.height; ++row) {
        const uint32_t *line = image.pixels + (size_t)row * image.width;
        for (int i = 0; i < image.width; ++i) {
            rgb[3 * i] = (unsigned char)(line[i] >> 16);
            rgb[3 * i + 1] = (unsigned char)(line[i] >> 8);
            rgb[3 * i + 2] = (unsigned char)line[i];
        }
        written = fwrite(rgb, 3, (size_t)image.width, f) == (size_t)image.width;
    }
    written = f && fclose(f) == 0 && written;
    free(rgb);
    free(image.block);
    return written ? 0 : fail("the saved screen could not be written");
}

static int same(int x, int y, int w, int h, const char *a_path, const char *b_path)
{
    Image a = {0}, b = {0};
    const int unreadable = read_ppm(a_path, x, y, w, h, &a) || read_ppm(b_path, x, y, w, h, &b);
    size_t differing = 0;
    for (size_t i = 0; !unreadable && i < (size_t)w * h; ++i)
        differing += a.pixels[i] != b.pixels[i];
    free(a.block);
    free(b.block);
    if (unreadable)
        return 2;
    printf("%zu\n", differing);
    return differing != 0;
}

/* Whether another client holds the keyboard: a grab of our own is refused then, and given
 * back at once otherwise. */
static int keyboard_grabbed(void)
{
    xcb_screen_t *screen;
    xcb_connection_t *c = connect_screen(&screen);
    if (!c)
        return fail("no X server");
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        NULL);
    const int grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    free(reply);
    xcb_disconnect(c); /* sends the ungrab */
    return grabbed ? 0 : 1;
}

/* Whether a top-level window is a mapped menu of the program, one the window manager does not
 * manage, whose rectangle holds (x, y) with its edges (a menu that does not fit beside the
 * point opens on its other side); any point where x is negative. */
static int is_menu_over(xcb_connection_t *c, xcb_window_t window, int x, int y)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), NULL);
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    xcb_get_property_reply_t *class_name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), NULL);
    int menu = attributes && geometry && class_name && attributes->override_redirect
               && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (menu) { /* the instance's name, a zero, the class's name */
        const char *text = xcb_get_property_value(class_name);
        const int length = xcb_get_property_value_length(class_name);
        const int first = (int)strnlen(text, (size_t)length);
        const char *name = text + first + 1;
        const int rest = length - first - 1;
        const int name_length = rest > 0 && name[rest - 1] == '\0' ? rest - 1 : rest;
        menu = name_length == 9 && memcmp(name, "farbwacht", 9) == 0;
    }
    if (menu && x >= 0)
        menu = geometry->x <= x && x <= geometry->x + geometry->width && geometry->y <= y
               && y <= geometry->y + geometry->height;
    free(attributes);
    free(geometry);
    free(class_name);
    return menu;
}

static int menu_shown(int x, int y)
{
    xcb_screen_t *screen;
    xcb_connection_t *c = connect_screen(&screen);
    if (!c)
        return fail("no X server");
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), NULL);
    int shown = 0;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i)
            shown = is_menu_over(c, children[i], x, y);
    }
    free(tree);
    xcb_disconnect(c);
    return shown ? 0 : 1;
}

int main(int argc, char **argv)
{
    const char *source = NULL;
    if (argc > 2 && strcmp(argv[1], "-f") == 0) {
        source = argv[2];
        argc -= 2;
        argv += 2;
    }
    const char *mode = argc == 5 ? "colours" : argc > 1 ? argv[1] : "";
    char **args = argc == 5 ? argv + 1 : argv + 2;
    const int count = argc == 5 ? 4 : argc - 2;

    if (strcmp(mode, "size") == 0 && count == 0) {
        xcb_screen_t *screen;
        xcb_connection_t *c = connect_screen(&screen);
        if (!c)
            return fail("no X server");
        printf("%d %d\n", screen->width_in_pixels, screen->height_in_pixels);
        xcb_disconnect(c);
        return 0;
    }
    if (strcmp(mode, "grabbed") == 0 && count == 0)
        return keyboard_grabbed();
    if (strcmp(mode, "menu") == 0 && (count == 0 || count == 2))
        return count ? menu_shown(atoi(args[0]), atoi(args[1])) : menu_shown(-1, -1);
    if (strcmp(mode, "save") == 0 && count == 1)
        return save(args[0]);
    if (strcmp(mode, "same") == 0 && count == 6)
        return same(atoi(args[0]), atoi(args[1]), atoi(args[2]), atoi(args[3]), args[4], args[5]);

    const int region = (strcmp(mode, "colours") == 0 || strcmp(mode, "sum") == 0) ? count == 4
                       : strcmp(mode, "box") == 0                                   ? count == 5
                       : strcmp(mode, "others") == 0                                ? count >= 5
                                                                                    : 0;
    if (!region) {
        fprintf(stderr, "usage: x_pixels [-f FILE.ppm] [colours|sum] X Y W H\n"
                        "       x_pixels [-f FILE.ppm] box X Y W H RRGGBB\n"
                        "       x_pixels [-f FILE.ppm] others X Y W H RRGGBB...\n"
                        "       x_pixels save FILE | same X Y W H A B | size\n"
                        "       x_pixels grabbed | menu [X Y]\n");
        return 2;
    }
    const int x = atoi(args[0]), y = atoi(args[1]), w = atoi(args[2]), h = atoi(args[3]);
    Image image = {0};
    if (source ? read_ppm(source, x, y, w, h, &image) : read_screen(x, y, w, h, &image)) {
        free(image.block);
        return 1;
    }
    if (mode[0] == 'c')
        print_colours(&image);
    else if (mode[0] == 'o')
        print_others(&image, args + 4, count - 4);
    else if (mode[0] == 's')
        print_sum(&image);
    else
        print_box(&image, (uint32_t)strtoul(args[4], NULL, 16));
    free(image.block);
    return 0;
}
