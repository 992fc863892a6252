#pragma once

#include "testscreen/colour_value.h"

#include <array>
#include <cstddef>

// The colour part of the context menu, in menu order. The same table builds the menu
// entries, decides what a choice paints and what "Index" stores for it: a colour is added
// with one row anywhere, under a stored number of its own.
struct ColourEntry
{
    enum class Paint { Fixed, Keep, Chooser };

    const char *caption; // UTF-8
    Paint paint;         // Keep: the menu's separator, which keeps the colour
    ColourValue colour;  // used when paint is Fixed
    int stored;          // what "Index" holds for this entry; settings files keep it, so it
                         // never moves

    constexpr bool isSeparator() const { return paint == Paint::Keep; }
};

inline constexpr std::array<ColourEntry, 7> kColourEntries{{
    {"Farbe Weis", ColourEntry::Paint::Fixed, 0xFFFFFF, 0},
    {"Farbe Schwarz", ColourEntry::Paint::Fixed, 0x000000, 1},
    {"-", ColourEntry::Paint::Keep, 0, 2},
    {"Grundfarbe Rot", ColourEntry::Paint::Fixed, 0x0000FF, 3},
    {"Grundfarbe Blau", ColourEntry::Paint::Fixed, 0xFF0000, 4},
    {"Grundfarbe Grün", ColourEntry::Paint::Fixed, 0x00FF00, 5},
    {"andere Farbe", ColourEntry::Paint::Chooser, 0, 6},
}};

// The stored "Index" of the test picture, the choice after the colours.
inline constexpr int kTestPictureChoice = 7;

constexpr bool storedNumbersDiffer()
{
    for (std::size_t i = 0; i < kColourEntries.size(); ++i) {
        if (kColourEntries[i].stored == kTestPictureChoice || kColourEntries[i].stored < 0)
            return false;
        for (std::size_t j = i + 1; j < kColourEntries.size(); ++j) {
            if (kColourEntries[i].stored == kColourEntries[j].stored)
                return false;
        }
    }
    return true;
}
static_assert(storedNumbersDiffer(), "two choices would share a stored number");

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
