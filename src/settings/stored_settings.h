#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <QStringList>

#include <array>

// Every value the program keeps in its settings store, each declared once: its file (the
// application name), section, key, and the text a reader gets while it is absent; and how
// its text is read as a truth value, a pace or a duration. The colour's reading is with the
// colour value.
struct StoredSetting
{
    const char *application;
    const char *section;
    const char *key;
    const char *fallback; // nullptr: the reader gives it (the chooser's colour is the screen's)
};

namespace StoredSettings {

inline constexpr StoredSetting Index{"Farbwacht", "Status", "Index", "0"};
inline constexpr StoredSetting Bildpunktanzeige{"Farbwacht", "Status", "Bildpunktanzeige", "True"};
inline constexpr StoredSetting Color{"Farbwacht", "Color", "Color", nullptr};
inline constexpr StoredSetting Go{"Duded", "Setup", "Go", "False"};
inline constexpr StoredSetting MSTime{"Duded", "Setup", "MSTime", "500"};
inline constexpr StoredSetting Combo_Brek{"Duded", "Setup", "Combo_Brek", "10"};

inline constexpr std::array kAll{Index, Bildpunktanzeige, Color, Go, MSTime, Combo_Brek};

// The files, each once, in the list's order: the start reads them before the window shows.
QStringList applications();

QString fallback(const StoredSetting &setting);

// The stored text, or the list's fallback (or the one given, where the list has none).
QString read(SettingsStore &store, const StoredSetting &setting,
             const QString &readersFallback = QString());
// A truth value: the stored "True" or "False" in any letter case; any other text counts as
// the list's fallback.
bool readTruth(SettingsStore &store, const StoredSetting &setting);
void save(SettingsStore &store, const StoredSetting &setting, const QString &value,
          SettingsStore::Sync sync = SettingsStore::Sync::Now);

// The timed change's pace in milliseconds and duration in seconds, as the change uses them.
int readPause(SettingsStore &store);
double readDuration(SettingsStore &store);

// The readings of a stored text. Numbers are taken as written, a hand-edited one as well as
// a list entry; only what would break the change counts as absent.
// "True" or "False" in any letter case; any other text gives the fallback.
bool truthValue(const QString &text, bool fallback);
// The pace: a whole number of milliseconds above zero that the timer can hold; otherwise the
// list's default. Zero or less would make the timer spin.
int pauseMilliseconds(const QString &stored);
// The duration: any finite number of seconds; otherwise the list's default. Zero or less
// gives one tick.
double durationSeconds(const QString &stored);

} // namespace StoredSettings
