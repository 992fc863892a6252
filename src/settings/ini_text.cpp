#include "settings/ini_text.h"

#include <QByteArrayView>

#include <algorithm>
#include <optional>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kRootSection = "General"_L1;
constexpr QByteArrayView kRootSectionBytes = "General";

// FNV-1a: an address's bytes are hashed in pieces, the section's once for all its keys.
constexpr quint64 kHashStart = 14695981039346656037ull;

quint64 hashed(QByteArrayView bytes, quint64 hash)
{
    for (const char c : bytes)
        hash = (hash ^ quint8(c)) * 1099511628211ull;
    return hash;
}

// The hash of "Section/" that an address's key is hashed on from.
quint64 sectionHashOf(QByteArrayView section)
{
    return hashed("/", hashed(section, kHashStart));
}

// Editors on other systems start a UTF-8 file with a byte-order mark; it stays where it is.
constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// One line of the file as positions in its text: the body, then the line end ("\n", "\r\n",
// "\r", or nothing for a last line without one).
struct Line
{
    qsizetype begin;
    qsizetype bodyEnd;
    qsizetype end;
};

// How many '\n' and '\r' the text holds: no more lines than one more than that.
std::size_t lineBreaks(QByteArrayView text)
{
    std::size_t breaks = 0;
    // Plain pointers, here and below: an unoptimised or sanitized build makes each
    // QByteArrayView index a call, and a damaged file may be megabytes long.
    for (const char c : text)
        breaks += c == '\n' || c == '\r';
    return breaks;
}

// Calls visit(line, body) for each line after the byte-order mark, in one pass.
template <typename Visit>
void forEachLine(QByteArrayView text, Visit visit)
{
    const char *const data = text.data();
    const qsizetype size = text.size();
    qsizetype start = text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype end = c == '\r' && i + 1 < size && data[i + 1] == '\n' ? i + 2 : i + 1;
        visit(Line{start, i, end}, text.sliced(start, i - start));
        start = end;
        i = end - 1;
    }
    if (start < size)
        visit(Line{start, size, size}, text.sliced(start));
}

// The name of the section a header line opens ("" for "[]", which is the root section), or
// nothing for any other line.
std::optional<QByteArrayView> sectionOf(QByteArrayView body)
{
    const QByteArrayView trimmed = trimmedBlanks(body);
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return trimmedBlanks(trimmed.sliced(1, trimmed.size() - 2));
}

struct KeyLine
{
    QByteArrayView key;
    QByteArrayView value; // as stored: escaped, blanks around it removed
};

std::optional<KeyLine> keyLineOf(QByteArrayView body)
{
    const QByteArrayView trimmed = trimmedBlanks(body);
    if (trimmed.startsWith(';') || trimmed.startsWith('#'))
        return std::nullopt;
    const qsizetype equals = body.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    const QByteArrayView key = trimmedBlanks(body.first(equals));
    if (key.isEmpty())
        return std::nullopt;
    return KeyLine{key, trimmedBlanks(body.sliced(equals + 1))};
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

QString unescaped(QByteArrayView stored)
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
    values.m_text = text;
    const QByteArrayView bytes(values.m_text);
    values.m_keys.reserve(lineBreaks(bytes) + 1);
    const auto at = [&](QByteArrayView part) { return qint32(part.data() - bytes.data()); };
    std::optional<QByteArrayView> section; // nothing: the root section
    quint64 sectionHash = sectionHashOf(kRootSectionBytes);
    forEachLine(bytes, [&](const Line &, QByteArrayView body) {
        if (const auto opened = sectionOf(body)) {
            section = opened->isEmpty() ? std::nullopt : opened;
            sectionHash = sectionHashOf(section.value_or(kRootSectionBytes));
        } else if (const auto keyLine = keyLineOf(body)) {
            values.m_keys.push_back({hashed(keyLine->key, sectionHash),
                                     section ? at(*section) : -1,
                                     section ? qint32(section->size()) : 0, at(keyLine->key),
                                     qint32(keyLine->key.size()), at(keyLine->value),
                                     qint32(keyLine->value.size())});
        }
    });
    // By hash, and among keys of one hash in the file's order: the last of an address wins.
    std::sort(values.m_keys.begin(), values.m_keys.end(),
              [](const Values::Key &a, const Values::Key &b) {
                  return std::pair(a.hash, a.key) < std::pair(b.hash, b.key);
              });
    return values;
}

std::optional<QString> Values::find(const QString &address) const
{
    const QByteArray wanted = address.toUtf8();
    const quint64 hash = hashed(wanted, kHashStart);
    auto [first, last] = std::equal_range(
        m_keys.cbegin(), m_keys.cend(), hash, [](const auto &a, const auto &b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, quint64>)
                return a < b.hash;
            else
                return a.hash < b;
        });
    const QByteArrayView text(m_text);
    for (auto key = last; key != first;) {
        --key;
        const QByteArrayView section = key->section < 0
            ? kRootSectionBytes : text.sliced(key->section, key->sectionSize);
        const QByteArrayView name = text.sliced(key->key, key->keySize);
        if (wanted.size() == section.size() + 1 + name.size() && wanted.startsWith(section)
            && wanted[section.size()] == '/' && wanted.endsWith(name))
            return unescaped(text.sliced(key->value, key->valueSize));
    }
    return std::nullopt;
}

QByteArray withValue(const QByteArray &text, const QString &section, const QString &key,
                     const QString &value)
{
    const QByteArray sectionBytes = section.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    const bool rootSection = section == kRootSection;

    std::optional<Line> first;
    std::optional<Line> last;
    std::optional<Line> lastOfKey;
    std::optional<Line> lastInSection; // the section's header or its last key line
    bool inSection = rootSection;      // lines before any header belong to the root section
    forEachLine(text, [&](const Line &line, QByteArrayView body) {
        if (!first)
            first = line;
        last = line;
        if (const auto opened = sectionOf(body)) {
            inSection = *opened == sectionBytes || (rootSection && opened->isEmpty());
            if (inSection)
                lastInSection = line;
        } else if (inSection) {
            if (const auto found = keyLineOf(body)) {
                lastInSection = line;
                if (found->key == keyBytes)
                    lastOfKey = line;
            }
        }
    });

    // New lines take the file's own line end.
    const QByteArrayView newLine = first && first->end > first->bodyEnd
        ? QByteArrayView(text).sliced(first->bodyEnd, first->end - first->bodyEnd)
        : QByteArrayView("\n");
    const QByteArray keyLine = keyBytes + '=' + escaped(value);

    // A last line without a line end gets one.
    QByteArray base = text;
    if (last && last->end == last->bodyEnd)
        base += newLine;
    const auto endOf = [&](const Line &line) {
        return line.end == line.bodyEnd && line.end == text.size() ? base.size() : line.end;
    };

    QByteArray out;
    out.reserve(base.size() + keyLine.size() + sectionBytes.size() + 8);
    if (lastOfKey) {
        out.append(QByteArrayView(base).first(lastOfKey->begin));
        out.append(keyLine);
        out.append(QByteArrayView(base).sliced(lastOfKey->bodyEnd));
    } else if (lastInSection) {
        const qsizetype at = endOf(*lastInSection);
        out.append(QByteArrayView(base).first(at));
        out.append(keyLine);
        out.append(newLine);
        out.append(QByteArrayView(base).sliced(at));
    } else {
        out.append(base);
        const QByteArrayView lastBody = last
            ? QByteArrayView(text).sliced(last->begin, last->bodyEnd - last->begin)
            : QByteArrayView();
        if (last && !trimmedBlanks(lastBody).isEmpty())
            out.append(newLine);
        out.append('[' + sectionBytes + ']');
        out.append(newLine);
        out.append(keyLine);
        out.append(newLine);
    }
    return out;
}

} // namespace IniText
