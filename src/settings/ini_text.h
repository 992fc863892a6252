#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The text of one INI file, read and changed as bytes. A value is plain text: what stands
// after the first '=' of a line, without the blanks around it. Changing a key rewrites that
// key's line alone, so a file a person edited keeps its comments, its odd lines, its line
// ends and every byte that is not valid UTF-8. A file may be a mebibyte kept by hand: reading
// and editing it take one pass each, and reading makes no allocation per key.
namespace IniText {

// The keys of a file, addressed as "Section/Key". Keys outside any section live in
// "General", as in Qt's INI files; for a key given twice the last one counts.
class Values
{
public:
    std::optional<QString> find(const QString &address) const;
    std::size_t size() const { return m_keys.size(); }
    void swap(Values &other) noexcept
    {
        m_text.swap(other.m_text);
        m_keys.swap(other.m_keys);
    }

private:
    friend Values parse(const QByteArray &text);

    // One key line, as places in the text; a section of -1 is the root section.
    struct Key
    {
        quint64 hash; // of the address's UTF-8 bytes
        qint32 section;
        qint32 sectionSize;
        qint32 key;
        qint32 keySize;
        qint32 value;
        qint32 valueSize;
    };
    QByteArray m_text;
    std::vector<Key> m_keys; // by hash, then in the file's order
};

Values parse(const QByteArray &text);

// The text with Section/Key set to value: the key's last line rewritten, or a new line at the
// end of the section's last block, or a new section at the end of the file.
QByteArray withValue(const QByteArray &text, const QString &section, const QString &key,
                     const QString &value);

QString address(const QString &section, const QString &key);

} // namespace IniText
