// Times one read (parse) and one edit of a 1 MiB hand-kept settings file, with LF and with
// CR-only line ends; prints "NAME parse_ms edit_ms" lines, medians of 21 runs each.
#include "settings/ini_text.h"
#include "settings/settings_file.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray handKept(const QByteArray &lineEnd)
{
    QByteArray text = "[Status]" + lineEnd + "Index=3" + lineEnd + "[Kept]" + lineEnd;
    for (int i = 0; text.size() < SettingsFile::kPersonsShare - 32; ++i)
        text += "k" + QByteArray::number(i) + "=v" + lineEnd;
    return text;
}

template <typename Work>
double medianMs(Work work)
{
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

} // namespace

int main()
{
    for (const auto &[name, lineEnd] : {std::pair("LF", "\n"_ba), std::pair("CR", "\r"_ba)}) {
        const QByteArray text = handKept(lineEnd);
        std::size_t keys = 0;
        const double parse = medianMs([&] { keys = IniText::parse(text).size(); });
        qsizetype size = 0;
        const double edit = medianMs([&] {
            size = IniText::withValue(text, u"Status"_s, u"Index"_s, u"4"_s).size();
        });
        std::printf("%s %.2f %.2f %zu %lld\n", name, parse, edit, keys, qlonglong(size));
    }
    return 0;
}
