#pragma once

#include "settings/settings_store.h"
#include "testscreen/colour_table.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class EmbossedLabel;
class FirstFrame;
class PictureSubsurface;
class WindowSystem;
class QAction;
class QColorDialog;
class QLabel;
class QMenu;
class QTimer;
class ScreenPlacement;
class StretchedPicture;
class TimedChange;

// The test window: the whole screen as one test surface, worked through a context menu that
// a click anywhere opens. It owns its overlays, the icon's timer and the timed change.
class Farbwacht : public QWidget
{
    Q_OBJECT

public:
    // `windowSystem`: the windowing system beyond Qt, which the window then owns; where none is
    // given, the one for the platform Qt runs on, with nothing learnt before Qt started.
    explicit Farbwacht(SettingsStore &store, WindowSystem *windowSystem = nullptr,
                       QWidget *parent = nullptr);
    ~Farbwacht() override;

    QColor BackColor() const { return m_backColor; }
    const TimedChange &timedChange() const { return *m_timedChange; }

    // The context menu's entries after the colours (kColourEntries), in menu order;
    // separators have no member and the caption "-".
    struct MenuEntry
    {
        const char *name;
        const char *caption; // UTF-8
        QAction *Farbwacht::*member;
        bool checkable;
    };
    static const std::array<MenuEntry, 10> kFurtherEntries;

    // Covers the whole screen under the pointer, desktop panels included, to its last pixel
    // whatever the display scaling, and follows that screen from then on. Where the platform
    // has one, a surface of the test picture's own in the output's pixels stands ready, and
    // shows it wherever the compositor would otherwise scale it.
    void showFullScreenAtPointer();

public slots:
    void Form_Load();
    void Form_Resize();
    void Form_Click();
    void Form_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, int x, int y);
    void ColorIndex_Click(qint16 index);
    void AUTO_Wechsel_Click();
    void Testbild_Click();
    void Bildpunktanzeige_Click();
    void Ende_Click();
    void CopyrightInfo_Click();
    void Timer_Timer();
    void Timer_Auto_Timer(int colour, bool last); // a tick of the timed change

protected:
    // Seams for what blocks or waits; tests replace them.
    // The colour picked in the colour chooser, or nothing when it was cancelled.
    virtual std::optional<QColor> chooseColour(const QColor &initial);
    // Opens the change dialog and waits until it has closed; it answers through the store.
    virtual void runChangeDialog();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    QAction *newEntry(const char *caption, bool separator);
    void connectHandlers();
    template <typename Handler>
    void onChosen(QAction *entry, Handler handler);

    void setBackColor(const QColor &colour);
    bool takeColourFromChooser();
    void showIcon();
    void showNow();
    // The resolution label's font, shrunk until its text fits the label's box.
    void fitResolutionLabel();
    void showResolutionLabel();
    // What can wait until the colour is on the screen.
    void afterFirstFrame();
    // A colour entry or the test picture chosen, by the user or by the code, stored with
    // `sync`: a tick of the timed change that the next tick replaces needs no wait for the
    // disk, and the stored choice replayed at start repeats what was read.
    void selectColour(qint16 index, SettingsStore::Sync sync);
    void selectTestPicture(SettingsStore::Sync sync);
    void storeChoice(int stored, SettingsStore::Sync sync); // the number "Index" keeps
    void markChoice(QAction *chosen); // the menu's mark for what the screen shows
    // The load step's two halves; a file that comes in late gives each of them again, unless
    // the user has made that choice in the meantime.
    void replayStoredChoice();
    void restoreDisplaySetting();
    void storeReadLate(const QString &application);

    // Overlays, from the back to the front. Every control's object name is its member's name,
    // by which tests find it.
    StretchedPicture *const ImageTestBild;
    QLabel *const Bild;
    EmbossedLabel *const Mausposition;
    EmbossedLabel *const Höhe;

    QTimer *const Timer; // hides the icon one second after a change

    // The context menu and its entries. ColorIndex[2] is a separator that still keeps a mark.
    QMenu *const Menu;
    std::array<QAction *, kColourEntries.size()> ColorIndex{};
    QAction *AUTO_Wechsel = nullptr;
    QAction *Testbild = nullptr;
    QAction *Bildpunktanzeige = nullptr;
    QAction *Ende = nullptr;
    QAction *CopyrightInfo = nullptr;

    QColorDialog *CommonDialog = nullptr; // made on first use

    SettingsStore &m_store;
    WindowSystem *const m_windowSystem;
    ScreenPlacement *const m_placement;
    FirstFrame *const m_firstFrame;
    TimedChange *const m_timedChange;
    PictureSubsurface *m_pictureSurface = nullptr; // where the route is taken and works
    QColor m_backColor = Qt::white;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
    // The last move as the native window had it, before Qt rounded it for the widget.
    std::optional<QPointF> m_windowPointer;
    bool m_choiceMade = false;    // a colour or the test picture chosen since the start
    bool m_displayChosen = false; // the position display switched since the start
};
