// Prints what the tests and the benchmark need to know of the program's own tables, so that
// a script names an entry or a colour and never counts or copies them:
//   program_tables keys CAPTION   the keys that walk the open context menu, nothing lit yet,
//                                 to the entry with that caption, one a line: a Down lights
//                                 the first entry, each further Down the next, separators
//                                 passed over; status 1 where the menu has no such entry
//   program_tables colours        the fixed colours in menu order, which the timed change
//                                 runs through: "RRGGBB STORED CAPTION" a line, STORED being
//                                 what "Index" keeps for it
//   program_tables choices        every number "Index" may keep, one a line: the colour
//                                 entries' (the separator's and the chooser's included)
//                                 and the test picture's
#include "testscreen/colour_table.h"
#include "testscreen/test_window.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "keys") == 0) {
        // The captions in menu order, as the menu is built from the two tables.
        std::vector<const char *> captions;
        for (const ColourEntry &entry : kColourEntries)
            captions.push_back(entry.caption);
        for (const auto &entry : Farbwacht::kFurtherEntries)
            captions.push_back(entry.caption);
        int downs = 0;
        for (const char *caption : captions) {
            if (std::strcmp(caption, "-") == 0)
                continue; // the keys pass over separators
            ++downs;
            if (std::strcmp(caption, argv[2]) == 0) {
                for (int i = 0; i < downs; ++i)
                    std::puts("Down");
                return 0;
            }
        }
        std::fprintf(stderr, "program_tables: the menu has no entry \"%s\"\n", argv[2]);
        return 1;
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
    if (argc == 2 && std::strcmp(argv[1], "choices") == 0) {
        for (const ColourEntry &entry : kColourEntries)
            std::printf("%d\n", entry.stored);
        std::printf("%d\n", kTestPictureChoice);
        return 0;
    }
    std::fputs("usage: program_tables keys CAPTION | colours | choices\n", stderr);
    return 2;
}
