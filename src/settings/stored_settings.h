#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <QStringList>

#include <array>

// Every value the program keeps in its settings store, each declared once: its file (the
// application name), section, key, and the text a reader gets while it is absent. The
// conversions of the pace and the duration are in change_settings.h, typed reads of them
// here; the truth values' in SettingsStore::truthValue; the colour's with the colour value.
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

} // namespace StoredSettings
