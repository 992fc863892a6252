#pragma once

#include "settings/settings_store.h"
#include "testscreen/embossed_label.h"
#include "picture/stretched_picture.h"
#include "testscreen/test_window.h"
#include "testscreen/timed_change.h"
#include "store_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGreen(0, 255, 0);
inline const QColor kYellow(255, 255, 0);

// Closes whatever modal window is still open after a while, so a test that fails to reach
// a dialog's button fails instead of hanging.
inline void closeStrayModalLater()
{
    QTimer::singleShot(5000, qApp, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}

// A control of the window, found by its object name as the house style has tests do.
template <typename Control>
Control *control(const QObject *window, const char *name)
{
    auto *found = window->findChild<Control *>(QString::fromUtf8(name));
    if (!found)
        qFatal("the window has no control named %s", name);
    return found;
}

inline std::array<QAction *, kColourEntries.size()> colourEntries(const QObject *window)
{
    const QList<QAction *> found = control<QMenu>(window, "Menu")->findChildren<QAction *>(
        QStringLiteral("ColorIndex"), Qt::FindDirectChildrenOnly);
    if (found.size() != qsizetype(kColourEntries.size()))
        qFatal("the menu has %d colour entries", int(found.size()));
    std::array<QAction *, kColourEntries.size()> entries{};
    std::copy(found.cbegin(), found.cend(), entries.begin());
    return entries;
}

// Runs `answer` on the next modal window once it is open. A step that opens no modal window
// of that kind fails the test here, instead of letting it pass on what it never checked.
template <typename Dialog>
void answerNextModal(std::function<void(Dialog *)> answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTest::qFail("no modal window of the expected kind opened", __FILE__, __LINE__);
            return;
        }
        answer(dialog);
    });
    closeStrayModalLater();
}

// The test window with its seams replaced, and its controls at hand under their names. The colour chooser answers with `chooserAnswer`
// (nothing means Cancel) and records the colour it was opened with. The change dialog runs
// `dialogAnswer` in its place, or is the real one when that is empty. The steady clock reads
// `clock`.
class TestWindow : public Farbwacht
{
public:
    explicit TestWindow(SettingsStore &store)
        : Farbwacht(store)
    {
        findChild<TimedChange *>()->setClock([this] { return clock; });
    }

    StretchedPicture *const ImageTestBild = control<StretchedPicture>(this, "ImageTestBild");
    QLabel *const Bild = control<QLabel>(this, "Bild");
    EmbossedLabel *const Mausposition = control<EmbossedLabel>(this, "Mausposition");
    EmbossedLabel *const Höhe = control<EmbossedLabel>(this, "Höhe");
    QTimer *const Timer = control<QTimer>(this, "Timer");
    QTimer *const Timer_Auto = control<QTimer>(this, "Timer_Auto");

    QMenu *const Menu = control<QMenu>(this, "Menu");
    const std::array<QAction *, kColourEntries.size()> ColorIndex = colourEntries(this);
    QAction *const AUTO_Wechsel = control<QAction>(this, "AUTO_Wechsel");
    QAction *const Testbild = control<QAction>(this, "Testbild");
    QAction *const Bildpunktanzeige = control<QAction>(this, "Bildpunktanzeige");
    QAction *const Ende = control<QAction>(this, "Ende");
    QAction *const CopyrightInfo = control<QAction>(this, "CopyrightInfo");

    std::optional<QColor> chooserAnswer;
    QList<QColor> chooserOpenedWith;
    std::function<void()> whileChoosing; // runs while the chooser is "open"
    bool realChooser = false;

    std::function<void()> dialogAnswer;
    int dialogsOpened = 0;
    // The timed change's clock, in ms; changeTick() fires its timer once.
    qint64 clock = 0;
    void changeTick() { QVERIFY(QMetaObject::invokeMethod(Timer_Auto, "timeout")); }

protected:
    void runChangeDialog() override
    {
        ++dialogsOpened;
        if (dialogAnswer)
            dialogAnswer();
        else
            Farbwacht::runChangeDialog();
    }

    std::optional<QColor> chooseColour(const QColor &initial) override
    {
        if (realChooser)
            return Farbwacht::chooseColour(initial);
        chooserOpenedWith << initial;
        if (whileChoosing)
            whileChoosing();
        return chooserAnswer;
    }
};

// A window over a store in its own temporary folder.
struct WindowFixture : StoreFixture
{
    using StoreFixture::StoreFixture;

    TestWindow window{store};

    // The names of the checked menu entries, colours as "ColorIndex(i)".
    QStringList marks() const
    {
        QStringList checked;
        for (std::size_t i = 0; i < window.ColorIndex.size(); ++i) {
            if (window.ColorIndex[i]->isChecked())
                checked << QStringLiteral("ColorIndex(%1)").arg(i);
        }
        for (QAction *entry : {window.AUTO_Wechsel, window.Testbild, window.Bildpunktanzeige}) {
            if (entry->isChecked())
                checked << entry->objectName();
        }
        return checked;
    }
};
