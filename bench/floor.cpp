// The floor of the benchmarks: the least any Qt Widgets program can do. A frameless window
// fills the screen with one colour; a key press changes to the next colour, or, with
// --every MS, a precise timer does, through white, black, red, blue and green. With --text 1
// it also draws one line of text in the top-left corner, the least a program that shows any
// text must pay for (the font system). With --menu 1 a click opens a context menu of checkable
// entries laid out like farbwacht's, whose first entries choose white, black, red and blue:
// the least a program that changes colour through a pop-up menu does.
//   floor [--start RRGGBB] [--every MS] [--text 1] [--menu 1]
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <array>
#include <utility>

namespace {

constexpr std::array<QRgb, 5> kCycle{0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF, 0x00FF00};

class Floor : public QWidget
{
public:
    Floor(QRgb start, bool text)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , m_colour(start)
        , m_text(text)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void next()
    {
        // Key presses go between red and blue; the timer runs through the whole cycle.
        m_colour = m_timed ? kCycle[++m_step % kCycle.size()]
                           : (m_colour == 0xFF0000 ? 0x0000FF : 0xFF0000);
        update();
    }
    void addMenu()
    {
        m_menu = new QMenu(this);
        // Colours where farbwacht has its colour entries; the rest only take up room.
        const std::array<std::pair<const char *, QRgb>, 17> entries{{
            {"White", 0xFFFFFF}, {"Black", 0x000000}, {nullptr, 0}, {"Red", 0xFF0000},
            {"Blue", 0x0000FF}, {"Green", 0x00FF00}, {"Other", 0}, {nullptr, 0}, {"Change", 0},
            {nullptr, 0}, {"Picture", 0}, {nullptr, 0}, {"Position", 0}, {nullptr, 0},
            {"End", 0}, {nullptr, 0}, {"About", 0}}};
        for (const auto &[caption, colour] : entries) {
            if (!caption) {
                m_menu->addSeparator();
                continue;
            }
            QAction *entry = m_menu->addAction(QString::fromLatin1(caption));
            entry->setCheckable(true);
            connect(entry, &QAction::triggered, this, [this, colour = colour] {
                m_colour = colour;
                update();
            });
        }
    }
    void runEvery(int ms)
    {
        m_timed = true;
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &Floor::next);
        timer->start(ms);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor::fromRgb(m_colour));
        if (m_text) {
            QFont font(QStringLiteral("MS Sans Serif"), 12);
            font.setStyleHint(QFont::SansSerif);
            painter.setFont(font);
            painter.setPen(Qt::gray);
            painter.drawText(QRect(98, 0, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Höhe + Breit"));
        }
    }
    void keyPressEvent(QKeyEvent *) override { next(); }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_menu)
            m_menu->popup(QCursor::pos());
    }

private:
    QRgb m_colour;
    bool m_text;
    bool m_timed = false;
    QMenu *m_menu = nullptr;
    std::size_t m_step = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QRgb start = 0xFF0000;
    int every = 0;
    bool text = false;
    bool menu = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--start"))
            start = args[i + 1].toUInt(nullptr, 16);
        else if (args[i] == QLatin1String("--every"))
            every = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--text"))
            text = args[i + 1] == QLatin1String("1");
        else if (args[i] == QLatin1String("--menu"))
            menu = args[i + 1] == QLatin1String("1");
    }
    Floor floor(start, text);
    if (every > 0)
        floor.runEvery(every);
    if (menu)
        floor.addMenu();
    floor.setGeometry(QGuiApplication::primaryScreen()->geometry());
    floor.showFullScreen();
    return app.exec();
}
