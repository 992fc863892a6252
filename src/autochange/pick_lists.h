#pragma once

#include "settings/stored_settings.h"

// The change dialog's two lists: the decimal texts of first, first + step, ... up to last.
struct PickList
{
    int first;
    int last;
    int step;

    constexpr bool holds(int value) const
    {
        return value >= first && value <= last && (value - first) % step == 0;
    }
};

// The pause between two colours in milliseconds, and the change's duration in seconds.
inline constexpr PickList kPauses{10, 1000, 10};
inline constexpr PickList kDurations{10, 60, 1};

// A plain decimal text, as the settings list's defaults are written; -1 for anything else.
constexpr int decimalText(const char *text)
{
    if (text == nullptr || *text == '\0')
        return -1;
    int value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return -1;
        value = value * 10 + (*text - '0');
    }
    return value;
}

// A default that no list holds would leave a new user's list without a selection.
static_assert(kPauses.holds(decimalText(StoredSettings::MSTime.fallback)),
              "the default pause is not on the pause list");
static_assert(kDurations.holds(decimalText(StoredSettings::Combo_Brek.fallback)),
              "the default duration is not on the duration list");
