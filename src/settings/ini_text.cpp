#include "settings/ini_text.h"

#include <QList>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kRootSection = "General"_L1;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(QByteArray bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// One line of the file: its bytes without the line end, and the line end itself
// ("\n", "\r\n", "\r", or nothing for a last line without one).
struct Line
{
    QByteArray body;
    QByteArray end;
};

QList<Line> splitLines(const QByteArray &text)
{
    QList<Line> lines;
    const char *const bytes = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        const qsizetype endLength = bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n' ? 2 : 1;
        lines.append({text.sliced(start, i - start), text.sliced(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < size)
        lines.append({text.sliced(start), {}});
    return lines;
}

QByteArray joined(const QList<Line> &lines)
{
    QByteArray text;
    for (const Line &line : lines)
        text += line.body + line.end;
    return text;
}

// The section a header line opens, or nothing for any other line.
std::optional<QString> sectionOf(const QByteArray &body)
{
    const QByteArray trimmed = trimmedBlanks(body);
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    const QString name = QString::fromUtf8(trimmedBlanks(trimmed.sliced(1, trimmed.size() - 2)));
    return name.isEmpty() ? QString(kRootSection) : name;
}

struct KeyLine
{
    QString key;
    QByteArray value; // as stored: escaped, blanks around it removed
};

std::optional<KeyLine> keyLineOf(const QByteArray &body)
{
    const QByteArray trimmed = trimmedBlanks(body);
    if (trimmed.startsWith(';') || trimmed.startsWith('#'))
        return std::nullopt;
    const qsizetype equals = body.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    const QByteArray key = trimmedBlanks(body.first(equals));
    if (key.isEmpty())
        return std::nullopt;
    return KeyLine{QString::fromUtf8(key), trimmedBlanks(body.sliced(equals + 1))};
}

// Only what would break the line, or be taken for the blanks around '=', is escaped.
QByteArray escaped(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const bool atEdge = i == 0 || i == value.size() - 1;
        if (c == u'\\')
            out += "\\\\"_L1;
        else if (c == u'\n')
            out += "\\n"_L1;
        else if (c == u'\r')
            out += "\\r"_L1;
        else if (c == u'\t' && atEdge)
            out += "\\t"_L1;
        else if (c == u' ' && atEdge)
            out += "\\s"_L1;
        else
            out += c;
    }
    return out.toUtf8();
}

QString unescaped(const QByteArray &stored)
{
    const QString text = QString::fromUtf8(stored);
    if (!stored.contains('\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        const char16_t meant = text[i] != u'\\' ? 0
            : next == u'\\' ? u'\\' : next == u'n' ? u'\n' : next == u'r' ? u'\r'
            : next == u't' ? u'\t' : next == u's' ? u' ' : 0;
        if (meant) {
            out += QChar(meant);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

namespace IniText {

QString address(const QString &section, const QString &key)
{
    return section + u'/' + key;
}

Values parse(const QByteArray &text)
{
    // A damaged file is read as far as it makes sense: lines that are neither a section
    // header nor "key=value" are passed over.
    Values values;
    QString section = kRootSection;
    for (const Line &line : splitLines(text)) {
        if (const auto opened = sectionOf(line.body))
            section = *opened;
        else if (const auto keyLine = keyLineOf(line.body))
            values[address(section, keyLine->key)] = unescaped(keyLine->value);
    }
    return values;
}

QByteArray withValue(const QByteArray &text, const QString &section, const QString &key,
                     const QString &value)
{
    QList<Line> lines = splitLines(text);
    const QByteArray newLine = lines.isEmpty() || lines.first().end.isEmpty()
        ? QByteArray("\n") : lines.first().end;
    const QByteArray keyLine = key.toUtf8() + '=' + escaped(value);

    qsizetype lastOfKey = -1;
    qsizetype lastInSection = -1; // the section's header or its last key line
    QString current = kRootSection;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto opened = sectionOf(lines[i].body)) {
            current = *opened;
            if (current == section)
                lastInSection = i;
        } else if (current == section) {
            if (const auto found = keyLineOf(lines[i].body)) {
                lastInSection = i;
                if (found->key == key)
                    lastOfKey = i;
            }
        }
    }

    if (!lines.isEmpty() && lines.last().end.isEmpty())
        lines.last().end = newLine;
    if (lastOfKey >= 0) {
        lines[lastOfKey].body = keyLine;
    } else if (lastInSection >= 0) {
        lines.insert(lastInSection + 1, Line{keyLine, newLine});
    } else {
        if (!lines.isEmpty() && !trimmedBlanks(lines.last().body).isEmpty())
            lines.append(Line{{}, newLine});
        lines.append(Line{'[' + section.toUtf8() + ']', newLine});
        lines.append(Line{keyLine, newLine});
    }
    return joined(lines);
}

} // namespace IniText
