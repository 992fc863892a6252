#include "testscreen/test_window.h"

#include "autochange/auto_change_dialog.h"
#include "fonts/fitted_font.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "testscreen/about_text.h"
#include "testscreen/colour_table.h"
#include "testscreen/embossed_label.h"
#include "picture/stretched_picture.h"
#include "testscreen/first_frame.h"
#include "testscreen/timed_change.h"
#include "placement/minimised_window.h"
#include "placement/screen_placement.h"
#include "platform/window_system.h"
#include "picture/test_picture.h"
#include "wayland/picture_subsurface.h"

#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program icon's artwork is XPM, which is C: built in, it needs no image decoder plugin.
#include "farbwacht.xpm"

// How long the icon stays after a change.
constexpr int kIconMilliseconds = 1000;
constexpr int kHoeheWidth = 320;
constexpr int kLabelHeight = 20;

} // namespace

// The entries after the colours, in menu order; separators have no member.
const std::array<Farbwacht::MenuEntry, 10> Farbwacht::kFurtherEntries{{
    {"strich2_", "-", nullptr, false},
    {"AUTO_Wechsel", "Auto wechsel", &Farbwacht::AUTO_Wechsel, true},
    {"strich2", "-", nullptr, false},
    {"Testbild", "Testbild", &Farbwacht::Testbild, true},
    {"strich3", "-", nullptr, false},
    {"Bildpunktanzeige", "Bildpunktanzeige", &Farbwacht::Bildpunktanzeige, true},
    {"strich4", "-", nullptr, false},
    {"Ende", "Ende", &Farbwacht::Ende, false},
    {"strich1", "-", nullptr, false},
    {"CopyrightInfo", "Copyright", &Farbwacht::CopyrightInfo, false},
}};

Farbwacht::Farbwacht(SettingsStore &store, WindowSystem *windowSystem, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ImageTestBild(new StretchedPicture(this))
    , Bild(new QLabel(this))
    , Mausposition(new EmbossedLabel(u"Höhe + Breit"_s, Qt::AlignLeft | Qt::AlignVCenter, this))
    , Höhe(new EmbossedLabel(u"Höhe + Breit"_s, Qt::AlignHCenter | Qt::AlignTop, this))
    , Timer(new QTimer(this))
    , Menu(new QMenu(this))
    , m_store(store)
    , m_windowSystem(windowSystem ? windowSystem : WindowSystem::forQt({}, this))
    , m_placement(new ScreenPlacement(this, *m_windowSystem))
    , m_firstFrame(new FirstFrame(this, ImageTestBild, [this] {
        // A frame handed over is not yet drawn: once the display has carried out what was
        // sent, the frame is on the screen, and the work after it no longer competes with the
        // display server for a small machine's cores.
        m_windowSystem->waitForDisplay();
        afterFirstFrame();
    }))
    , m_timedChange(new TimedChange(store, this))
{
    m_windowSystem->setParent(this);
    new MinimisedWindow(this, *m_windowSystem); // the window owns it; it watches the window's state
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    const QPixmap icon(farbwacht);
    setWindowIcon(icon);

    ImageTestBild->setObjectName(u"ImageTestBild"_s);
    ImageTestBild->setGeometry(0, 0, width(), height());
    ImageTestBild->hide();

    // The icon takes its own mouse input, so a click on it opens no menu.
    Bild->setObjectName(u"Bild"_s);
    Bild->setPixmap(icon);
    Bild->setGeometry(16, 12, 32, 32);
    Bild->setAttribute(Qt::WA_NoMousePropagation);

    Mausposition->setObjectName(u"Mausposition"_s);
    Mausposition->setFont(EmbossedLabel::classicFont());
    // Its width follows its text once the first frame is on the screen: measuring text
    // starts the font system, which would hold back the first frame by some 10 ms.
    Mausposition->setGeometry(98, 0, 0, kLabelHeight);

    Höhe->setObjectName(u"Höhe"_s);
    Höhe->setFont(EmbossedLabel::classicFont());
    Höhe->setWordWrap(true);
    Höhe->setGeometry(0, 0, kHoeheWidth, kLabelHeight);
    Höhe->hide();

    Timer->setObjectName(u"Timer"_s);
    Timer->setInterval(kIconMilliseconds);
    Timer->start();

    buildMenu();
    connectHandlers();
}

Farbwacht::~Farbwacht() = default;

void Farbwacht::showFullScreenAtPointer()
{
    // The picture's surface lies below the window's, which must let it through; the
    // window's buffer gets its alpha channel only when it is made, that is before it shows.
    if (m_windowSystem->picturesBelow())
        setAttribute(Qt::WA_TranslucentBackground);
    m_placement->coverScreenAtPointer();
    m_pictureSurface = m_windowSystem->followPicture(ImageTestBild);
    if (m_pictureSurface)
        Form_Resize();
}

QAction *Farbwacht::newEntry(const char *caption, bool separator)
{
    // A separator with a text would show it as a section title.
    auto *entry = new QAction(separator ? QString() : QString::fromUtf8(caption), Menu);
    entry->setSeparator(separator);
    return entry;
}

void Farbwacht::buildMenu()
{
    Menu->setObjectName(u"Menu"_s);
    for (std::size_t i = 0; i < kColourEntries.size(); ++i) {
        auto *entry = newEntry(kColourEntries[i].caption, kColourEntries[i].isSeparator());
        entry->setObjectName(u"ColorIndex"_s);
        entry->setCheckable(true);
        Menu->addAction(entry);
        ColorIndex[i] = entry;
    }
    ColorIndex[0]->setChecked(true);

    for (const MenuEntry &item : kFurtherEntries) {
        auto *entry = newEntry(item.caption, item.member == nullptr);
        entry->setObjectName(QString::fromUtf8(item.name));
        entry->setCheckable(item.checkable);
        Menu->addAction(entry);
        if (item.member)
            this->*item.member = entry;
    }
}

template <typename Handler>
void Farbwacht::onChosen(QAction *entry, Handler handler)
{
    // A checkable QAction flips its own mark before `triggered` arrives. The marks belong to
    // the handlers, which read and set them, so the flip is undone before the handler runs.
    connect(entry, &QAction::triggered, this, [this, entry, handler](bool flippedTo) {
        if (entry->isCheckable())
            entry->setChecked(!flippedTo);
        std::invoke(handler, this);
    });
}

void Farbwacht::connectHandlers()
{
    connect(Timer, &QTimer::timeout, this, &Farbwacht::Timer_Timer);
    connect(m_timedChange, &TimedChange::ticked, this, &Farbwacht::Timer_Auto_Timer);
    connect(&m_store, &SettingsStore::readLate, this, &Farbwacht::storeReadLate);
    connect(m_placement, &ScreenPlacement::screenPixelsChanged, this, &Farbwacht::Form_Resize);

    for (std::size_t i = 0; i < ColorIndex.size(); ++i) {
        const auto index = qint16(i);
        onChosen(ColorIndex[i], [index](Farbwacht *window) { window->ColorIndex_Click(index); });
    }
    onChosen(AUTO_Wechsel, &Farbwacht::AUTO_Wechsel_Click);
    onChosen(Testbild, &Farbwacht::Testbild_Click);
    onChosen(Bildpunktanzeige, &Farbwacht::Bildpunktanzeige_Click);
    onChosen(Ende, &Farbwacht::Ende_Click);
    onChosen(CopyrightInfo, &Farbwacht::CopyrightInfo_Click);
}

void Farbwacht::Form_Load()
{
    replayStoredChoice();
    ImageTestBild->move(0, 0);
    restoreDisplaySetting();
}

void Farbwacht::replayStoredChoice()
{
    const QString last = StoredSettings::read(m_store, StoredSettings::Index);
    for (std::size_t i = 0; i < ColorIndex.size(); ++i) {
        if (last == QString::number(kColourEntries[i].stored))
            selectColour(qint16(i), SettingsStore::Sync::Replay);
    }
    if (last == QString::number(kTestPictureChoice))
        selectTestPicture(SettingsStore::Sync::Replay);
}

void Farbwacht::restoreDisplaySetting()
{
    Bildpunktanzeige->setChecked(
        StoredSettings::readTruth(m_store, StoredSettings::Bildpunktanzeige));
}

void Farbwacht::storeReadLate(const QString &application)
{
    // The start showed defaults for a file the disk gave too late; the stored choice is on
    // the screen as soon as it is there.
    if (application != QLatin1StringView(StoredSettings::Index.application))
        return;
    if (!m_choiceMade)
        replayStoredChoice();
    if (!m_displayChosen)
        restoreDisplaySetting();
}

void Farbwacht::Form_Resize()
{
    const int w = width();
    const int h = height();
    // The resolution in the screen's own pixels; the layout stays in scaled units.
    const ScreenPlacement::Pixels pixels = m_placement->pixels(size());
    ImageTestBild->resize(w, h);
    ImageTestBild->setDevicePixels(pixels.buffer);
    if (m_pictureSurface)
        m_pictureSurface->setDevicePixels(pixels.told, pixels.coming);
    const QString resolution = u"Bildschirm Auflösung %1 Duded x %2 Duded"_s
                                   .arg(pixels.device.width())
                                   .arg(pixels.device.height());
    Höhe->setText(resolution);
    if (!Höhe->isHidden())
        fitResolutionLabel();
    // Centred over the 320 pixels of the label; a half-pixel edge rounds down.
    Höhe->move(w / 2 - kHoeheWidth / 2, 0);
}

void Farbwacht::Form_Click()
{
    Menu->popup(QCursor::pos());
}

void Farbwacht::Form_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)
{
    if (Bildpunktanzeige->isChecked()) {
        Mausposition->show();
        Mausposition->setTextFittingWidth(u" Bildpunkt %1 x %2 "_s.arg(x + 1).arg(y + 1));
        Mausposition->setBackColor(m_backColor);
    } else {
        Mausposition->hide();
    }
}

void Farbwacht::ColorIndex_Click(qint16 index)
{
    selectColour(index, SettingsStore::Sync::Now);
}

void Farbwacht::selectColour(qint16 index, SettingsStore::Sync sync)
{
    if (index < 0 || std::size_t(index) >= ColorIndex.size())
        return;

    const ColourEntry &entry = kColourEntries[std::size_t(index)];
    switch (entry.paint) {
    case ColourEntry::Paint::Fixed:
        setBackColor(toQColor(entry.colour));
        break;
    case ColourEntry::Paint::Keep:
        break;
    case ColourEntry::Paint::Chooser:
        if (!takeColourFromChooser())
            return;
        break;
    }

    ImageTestBild->hide();
    Höhe->hide();
    markChoice(ColorIndex[std::size_t(index)]);
    showIcon();
    Mausposition->setBackColor(m_backColor);
    showNow();
    storeChoice(entry.stored, sync);
}

void Farbwacht::markChoice(QAction *chosen)
{
    // One mark among the colour entries (the separator's included) and "Testbild": the
    // choice on the screen. "Auto wechsel" and "Bildpunktanzeige" keep theirs beside it.
    // Not an exclusive QActionGroup: a group moves the mark before `triggered`, and a
    // cancelled colour chooser must leave the old mark where it was.
    for (QAction *element : ColorIndex)
        element->setChecked(element == chosen);
    Testbild->setChecked(Testbild == chosen);
}

void Farbwacht::storeChoice(int stored, SettingsStore::Sync sync)
{
    if (sync != SettingsStore::Sync::Replay)
        m_choiceMade = true;
    StoredSettings::save(m_store, StoredSettings::Index, QString::number(stored), sync);
}

bool Farbwacht::takeColourFromChooser()
{
    // A stored colour the program never writes counts as absent, so OK repairs it.
    const ColourValue current = toColourValue(m_backColor);
    const QString stored =
        StoredSettings::read(m_store, StoredSettings::Color, QString::number(current));
    const ColourValue initial = parseColourValue(stored).value_or(current);

    const std::optional<QColor> chosen = chooseColour(toQColor(initial));
    if (!chosen)
        return false;

    const ColourValue value = toColourValue(*chosen);
    StoredSettings::save(m_store, StoredSettings::Color, QString::number(value));
    setBackColor(toQColor(value));
    return true;
}

std::optional<QColor> Farbwacht::chooseColour(const QColor &initial)
{
    if (!CommonDialog) {
        // Qt's own chooser always shows its area for mixing custom colours; a desktop's
        // native one may open without it.
        CommonDialog = new QColorDialog(this);
        CommonDialog->setObjectName(u"CommonDialog"_s);
        CommonDialog->setOption(QColorDialog::DontUseNativeDialog);
    }
    CommonDialog->setCurrentColor(initial);
    // Qt centres a dialog over its parent, even one not yet shown, whose place is not yet the
    // screen's: at start the chooser goes to the middle of the screen the window will cover.
    if (!isVisible()) {
        CommonDialog->ensurePolished(); // its style and fonts, which set its size
        CommonDialog->adjustSize();
        const QRect screen = m_placement->screen()->availableGeometry();
        CommonDialog->move(screen.center() - CommonDialog->rect().center());
    }
    if (CommonDialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return CommonDialog->selectedColor();
}

void Farbwacht::AUTO_Wechsel_Click()
{
    StoredSettings::save(m_store, StoredSettings::Go, u"False"_s);
    if (AUTO_Wechsel->isChecked()) {
        AUTO_Wechsel->setChecked(false);
        m_timedChange->stop();
        return;
    }

    AUTO_Wechsel->setChecked(true);
    runChangeDialog();
    if (StoredSettings::readTruth(m_store, StoredSettings::Go))
        m_timedChange->start();
    else
        AUTO_Wechsel->setChecked(false);
}

void Farbwacht::runChangeDialog()
{
    Form_AutoZeit dialog(m_store, this);
    dialog.Form_Load();
    m_windowSystem->keepOutOfTaskbar(&dialog);
    dialog.exec();
}

void Farbwacht::Testbild_Click()
{
    selectTestPicture(SettingsStore::Sync::Now);
}

void Farbwacht::selectTestPicture(SettingsStore::Sync sync)
{
    // Before the first frame the label waits for it: its text starts the font system, and
    // the picture need not wait for that.
    if (m_firstFrame->painted())
        showResolutionLabel();
    markChoice(Testbild);
    if (!ImageTestBild->hasPicture())
        ImageTestBild->setPicture(TestPicture::built());
    ImageTestBild->show();
    setBackColor(Qt::black);
    showIcon();
    showNow();
    storeChoice(kTestPictureChoice, sync);
}

void Farbwacht::Bildpunktanzeige_Click()
{
    Bildpunktanzeige->setChecked(!Bildpunktanzeige->isChecked());
    m_displayChosen = true;
    StoredSettings::save(m_store, StoredSettings::Bildpunktanzeige,
                         Bildpunktanzeige->isChecked() ? u"True"_s : u"False"_s);
}

void Farbwacht::Ende_Click()
{
    close();
}

void Farbwacht::CopyrightInfo_Click()
{
    QMessageBox box(QMessageBox::Information, u"Copyright"_s,
                    aboutText(FARBWACHT_VERSION_MAJOR, FARBWACHT_VERSION_MINOR,
                              FARBWACHT_VERSION_PATCH),
                    QMessageBox::Ok, this);
    box.setObjectName(u"CopyrightBox"_s);
    box.exec();
}

void Farbwacht::Timer_Timer()
{
    Bild->hide();
    Timer->stop();
}

void Farbwacht::Timer_Auto_Timer(int colour, bool last)
{
    if (last)
        AUTO_Wechsel->setChecked(false);
    // The next tick overwrites this one's "Index" anyway: waiting for the disk at each tick
    // would cost the pace, so a tick's choice reaches the disk within a second, and the
    // colour the change ends on before this handler returns.
    selectColour(qint16(colour), last ? SettingsStore::Sync::Now : SettingsStore::Sync::Soon);
}

void Farbwacht::showIcon()
{
    Bild->show();
    FirstFrame::paintWithThisFrame(Bild); // the icon goes out in the same frame as the colour
    Timer->start(); // restarts the full second when it is already running
}

void Farbwacht::showNow()
{
    // The settings write waits for the disk; the screen need not wait for it.
    repaint();
}

void Farbwacht::setBackColor(const QColor &colour)
{
    m_backColor = colour;
    update();
}

void Farbwacht::fitResolutionLabel()
{
    Höhe->setFont(fontFittingBox(EmbossedLabel::classicFont(), Höhe->text(), Höhe->size()));
}

void Farbwacht::showResolutionLabel()
{
    fitResolutionLabel();
    Höhe->show();
}

void Farbwacht::afterFirstFrame()
{
    Mausposition->setTextFittingWidth(Mausposition->text());
    if (Testbild->isChecked() && !ImageTestBild->isHidden())
        showResolutionLabel();
}

void Farbwacht::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backColor);
}

void Farbwacht::resizeEvent(QResizeEvent *)
{
    Form_Resize();
}

void Farbwacht::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        m_pressedButton = event->button();
}

void Farbwacht::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release of the same button, both on the window.
    if (event->button() != m_pressedButton)
        return;
    m_pressedButton = Qt::NoButton;
    if (rect().contains(event->position().toPoint()))
        Form_Click();
}

void Farbwacht::mouseMoveEvent(QMouseEvent *event)
{
    // Positions are the screen's own pixels, whatever the display scaling. Asking the X server
    // costs a round trip per move, so it is asked only while the position is shown.
    // The native window's own position keeps its fraction, which names the screen pixel
    // where Qt's rounded one cannot; the window lies at the native window's origin.
    const bool fractional = m_windowPointer
        && (*m_windowPointer - event->position()).manhattanLength() < 1.5;
    const QPoint at = m_placement->pointerPixels(fractional ? *m_windowPointer
                                                            : event->position(),
                                                 Bildpunktanzeige->isChecked(), fractional);
    m_windowPointer.reset();
    Form_MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

bool Farbwacht::event(QEvent *event)
{
    // The native window exists from the first show on; its moves are watched from then.
    if (event->type() == QEvent::Show && windowHandle())
        windowHandle()->installEventFilter(this);
    return QWidget::event(event);
}

bool Farbwacht::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::MouseMove)
        m_windowPointer = static_cast<QMouseEvent *>(event)->position();
    return QWidget::eventFilter(watched, event);
}

#include "moc_test_window.cpp"
