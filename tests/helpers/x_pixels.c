/* Reads a region of the X screen straight from the server, one request, and prints its
 * distinct colours as sorted RRGGBB lines: what a screenshot written as PNG and converted
 * would tell, at a fraction of the cost, so a sampler keeps up with a fast timed change.
 *   x_pixels X Y W H
 */
#include <xcb/xcb.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int by_value(const void *a, const void *b)
{
    const uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: x_pixels X Y W H\n");
        return 2;
    }
    const int16_t x = (int16_t)atoi(argv[1]), y = (int16_t)atoi(argv[2]);
    const uint16_t w = (uint16_t)atoi(argv[3]), h = (uint16_t)atoi(argv[4]);
    int screen_number = 0;
    xcb_connection_t *c = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "x_pixels: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, it.data->root, x, y, w, h, 0xffffffffu),
        NULL);
    if (!image || image->depth < 24) {
        fprintf(stderr, "x_pixels: no 24-bit image of %dx%d+%d+%d\n", w, h, x, y);
        return 1;
    }
    /* 32 bits a pixel, blue in the lowest byte, as every X server on a little-endian
     * machine sends a depth of 24. */
    const uint32_t *pixels = (const uint32_t *)xcb_get_image_data(image);
    const size_t count = (size_t)w * h;
    uint32_t *colours = malloc(count * sizeof *colours);
    for (size_t i = 0; i < count; ++i)
        colours[i] = pixels[i] & 0xffffffu;
    qsort(colours, count, sizeof *colours, by_value);
    for (size_t i = 0; i < count; ++i) {
        if (i == 0 || colours[i] != colours[i - 1])
            printf("%06X\n", colours[i]);
    }
    free(colours);
    free(image);
    xcb_disconnect(c);
    return 0;
}
