// Prints what the tests and the benchmark need to know of the program's own tables, so that
// a script names an entry or a colour and never counts or copies them:
//   program_tables menu      the context menu's captions in menu order, one a line, "-" for
//                            a separator
//   program_tables colours   the fixed colours in menu order, which the timed change runs
//                            through: "RRGGBB STORED CAPTION" a line, STORED being what
//                            "Index" keeps for it
#include "testscreen/colour_table.h"
#include "testscreen/test_window.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "menu") == 0) {
        for (const ColourEntry &entry : kColourEntries)
            std::puts(entry.caption);
        for (const auto &entry : Farbwacht::kFurtherEntries)
            std::puts(entry.caption);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "colours") == 0) {
        for (const ColourEntry &entry : kColourEntries) {
            if (entry.paint != ColourEntry::Paint::Fixed)
                continue;
            // ColourValue is 0x00BBGGRR; the screen's readers print RRGGBB.
            const unsigned value = entry.colour;
            std::printf("%02X%02X%02X %d %s\n", value & 0xFF, (value >> 8) & 0xFF,
                        (value >> 16) & 0xFF, entry.stored, entry.caption);
        }
        return 0;
    }
    std::fputs("usage: program_tables menu | colours\n", stderr);
    return 2;
}
