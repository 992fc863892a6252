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
