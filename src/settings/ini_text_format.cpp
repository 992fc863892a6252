#include "settings/ini_text_format.h"

#include <QIODevice>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keys outside any section live in [General], as in Qt's own INI files.
constexpr auto kRootSection = "General"_L1;

// Only what would break the line structure is escaped; everything else is stored verbatim.
QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += "\\\\"_L1;
        else if (c == u'\n')
            out += "\\n"_L1;
        else if (c == u'\r')
            out += "\\r"_L1;
        else
            out += c;
    }
    return out;
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'\\' && (next == u'\\' || next == u'n' || next == u'r')) {
            out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : QChar(u'\\');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

namespace IniTextFormat {

QSettings::Format format()
{
    // Qt keeps custom formats in a process-wide table, so the format is registered only once.
    static const QSettings::Format registered =
        QSettings::registerFormat(u"ini"_s, &IniTextFormat::read, &IniTextFormat::write);
    return registered;
}

bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    // Damaged files are read as far as they make sense: lines that are neither a section
    // header nor "key=value" are skipped, and for a repeated key the last one wins.
    const QString text = QString::fromUtf8(device.readAll());
    QString prefix;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QStringView section = trimmed.sliced(1, trimmed.size() - 2).trimmed();
            prefix = section.isEmpty() || section == kRootSection ? QString()
                                                                  : section.toString() + u'/';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.first(equals).trimmed();
        if (key.isEmpty())
            continue;
        map.insert(prefix + key.toString(), unescaped(line.sliced(equals + 1)));
    }
    return true;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    // The map is sorted, so the keys of one section follow each other.
    QString text;
    QString currentSection;
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString section = slash < 0 ? QString(kRootSection) : it.key().first(slash);
        const QString key = slash < 0 ? it.key() : it.key().sliced(slash + 1);
        if (first || section != currentSection) {
            if (!first)
                text += u'\n';
            text += u'[' + section + "]\n"_L1;
            currentSection = section;
            first = false;
        }
        text += key + u'=' + escaped(it.value().toString()) + u'\n';
    }
    const QByteArray bytes = text.toUtf8();
    return device.write(bytes) == bytes.size();
}

} // namespace IniTextFormat
