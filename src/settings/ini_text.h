#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// The text of one INI file, read and changed as bytes. A value is plain text: what stands
// after the first '=' of a line, without the blanks around it. Changing a key rewrites that
// key's line alone, so a file a person edited keeps its comments, its odd lines, its line
// ends and every byte that is not valid UTF-8.
namespace IniText {

// "Section/Key" -> value. Keys outside any section live in "General", as in Qt's INI files;
// for a key given twice the last one counts.
using Values = std::map<QString, QString>;

Values parse(const QByteArray &text);

// The text with Section/Key set to value: the key's last line rewritten, or a new line at the
// end of the section's last block, or a new section at the end of the file.
QByteArray withValue(const QByteArray &text, const QString &section, const QString &key,
                     const QString &value);

QString address(const QString &section, const QString &key);

} // namespace IniText
