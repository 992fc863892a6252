#pragma once

#include <QSettings>

class QIODevice;

// An INI file format for QSettings in which a value is plain text: whatever stands after the
// first '=' of a line comes back unchanged. Qt's own INI format would turn a hand-edited
// "a, b" into a list, strip quotes and trim blanks, so a reader could not see what is stored.
namespace IniTextFormat {

// The format handle for QSettings; registered with Qt on first use.
QSettings::Format format();

bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace IniTextFormat
