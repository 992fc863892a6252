#pragma once

#include "testscreen/colour_value.h"

#include <array>
#include <cstddef>

// The colour part of the context menu, by index. The same table builds the menu entries and
// decides what a choice paints.
struct ColourEntry
{
    enum class Paint { Fixed, Keep, Chooser };

    const char *caption; // UTF-8
    Paint paint;
    ColourValue colour; // used when paint is Fixed
};

inline constexpr std::array<ColourEntry, 7> kColourEntries{{
    {"Farbe Weis", ColourEntry::Paint::Fixed, 0xFFFFFF},
    {"Farbe Schwarz", ColourEntry::Paint::Fixed, 0x000000},
    {"-", ColourEntry::Paint::Keep, 0},  // the separator of the menu
    {"Grundfarbe Rot", ColourEntry::Paint::Fixed, 0x0000FF},
    {"Grundfarbe Blau", ColourEntry::Paint::Fixed, 0xFF0000},
    {"Grundfarbe Grün", ColourEntry::Paint::Fixed, 0x00FF00},
    {"andere Farbe", ColourEntry::Paint::Chooser, 0},
}};

inline constexpr std::size_t kSeparatorIndex = 2;

// The stored "Index" of the test picture, the choice after the colours. Settings files hold
// it, so it stays 7 whatever the table holds; a colour added to the table must not take it.
inline constexpr int kTestPictureChoice = 7;
static_assert(kTestPictureChoice >= int(kColourEntries.size()),
              "a colour entry would take the test picture's stored number");

// The timed change shows the fixed colours alone, in menu order and round again: the entry
// it shows at index, or the next fixed one after it.
constexpr int fixedColourFrom(int index)
{
    for (std::size_t step = 0; step < kColourEntries.size(); ++step) {
        const std::size_t i = (std::size_t(index) + step) % kColourEntries.size();
        if (kColourEntries[i].paint == ColourEntry::Paint::Fixed)
            return int(i);
    }
    return 0;
}
