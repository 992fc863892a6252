#include "autochange/auto_change_dialog.h"

#include "autochange/pick_lists.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"
#include "fonts/classic_font.h"
#include "fonts/fitted_font.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>

using namespace Qt::Literals::StringLiterals;

namespace {

// The dialog icon's artwork is XPM, which is C: built in, it needs no image decoder plugin.
#include "hourglass.xpm"

constexpr QSize kClientSize{312, 172};

// A drop-down shows this many entries around the current one, and scrolls for the rest.
constexpr int kVisibleEntries = 10;

// Fusion and other styles open a list as a menu as tall as all its entries (100 of them, the
// whole screen) and ignore the count of visible entries; this style keeps the count.
class ScrollingListStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont dialogFont(bool bold = false)
{
    return classicFont(8.25, bold);
}

QLabel *wrappingLabel(const QString &text, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    return label;
}

QPushButton *plainButton(const QString &text, QWidget *parent)
{
    // Neither button answers Return: no default, and none becomes default on focus.
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Fills a list with its entries, selecting none.
void fill(QComboBox *list, const PickList &entries)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (int value = entries.first; value <= entries.last; value += entries.step)
        list->addItem(QString::number(value));
    list->setCurrentIndex(-1);
}

} // namespace

Form_AutoZeit::Form_AutoZeit(SettingsStore &store, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Label1(wrappingLabel(u"Mit drücken auf Start, werden die Farben Schwarz, Weis, Rot, Blau "
                           u"und Grün abwechselnd getauscht."_s,
                           Qt::AlignHCenter | Qt::AlignTop, this))
    , Combo_MS(new QComboBox(this))
    , Label2(wrappingLabel(u"Pausen zwischen den Farben im Millisekunden"_s,
                           Qt::AlignLeft | Qt::AlignTop, this))
    , cmd_Start(plainButton(u"Start"_s, this))
    , cmd_Ende(plainButton(u"Abbruch"_s, this))
    , Label3(wrappingLabel(u"Abbruch des wechsel in Sekunden"_s, Qt::AlignLeft | Qt::AlignTop,
                           this))
    , Combo_Brek(new QComboBox(this))
    , m_store(store)
{
    setWindowTitle(u"Automatisches Umschalten"_s);
    setWindowIcon(QPixmap(hourglass));
    setFixedSize(kClientSize);
    setFont(dialogFont());

    const struct
    {
        QWidget *control;
        const char *name;
        QRect place;
    } layout[] = {
        {Label1, "Label1", {10, 4, 297, 29}},       {Combo_MS, "Combo_MS", {18, 52, 55, 21}},
        {Label2, "Label2", {78, 50, 129, 27}},      {cmd_Start, "cmd_Start", {218, 140, 83, 27}},
        {cmd_Ende, "cmd_Ende", {132, 140, 83, 27}}, {Label3, "Label3", {82, 88, 103, 27}},
        {Combo_Brek, "Combo_Brek", {18, 92, 55, 21}},
    };
    for (const auto &item : layout) {
        item.control->setObjectName(QString::fromLatin1(item.name));
        item.control->setGeometry(item.place);
    }
    auto *listStyle = new ScrollingListStyle;
    listStyle->setParent(this);
    for (QComboBox *list : {Combo_MS, Combo_Brek}) {
        list->setStyle(listStyle);
        list->setMaxVisibleItems(kVisibleEntries);
    }
    Label1->setFont(dialogFont(true));
    for (QLabel *label : {Label1, Label2, Label3})
        label->setFont(fontFittingBox(label->font(), label->text(), label->size()));

    // Keyboard focus goes through the controls that take it in this order.
    setTabOrder(Combo_MS, cmd_Start);
    setTabOrder(cmd_Start, cmd_Ende);
    setTabOrder(cmd_Ende, Combo_Brek);
    Combo_MS->setFocus();

    connectHandlers();
}

void Form_AutoZeit::connectHandlers()
{
    // A selection made by code counts like one made by the user: both store the text.
    connect(Combo_MS, &QComboBox::currentIndexChanged, this, &Form_AutoZeit::Combo_MS_Click);
    connect(Combo_Brek, &QComboBox::currentIndexChanged, this, &Form_AutoZeit::Combo_Brek_Click);
    connect(cmd_Start, &QPushButton::clicked, this, &Form_AutoZeit::cmd_Start_Click);
    connect(cmd_Ende, &QPushButton::clicked, this, &Form_AutoZeit::cmd_Ende_Click);
}

void Form_AutoZeit::Form_Load()
{
    fill(Combo_MS, kPauses);
    fill(Combo_Brek, kDurations);
    preselect(Combo_MS, StoredSettings::MSTime);
    preselect(Combo_Brek, StoredSettings::Combo_Brek);
}

void Form_AutoZeit::preselect(QComboBox *list, const StoredSetting &setting)
{
    // A stored text that matches no entry leaves the list without a selection. The selection
    // is stored as the list's own would be, but as a repeat of what was read: a default given
    // because the disk answered too late must not replace the stored value.
    const QString stored = StoredSettings::read(m_store, setting);
    const int index = list->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(index);
    }
    StoredSettings::save(m_store, setting, list->currentText(), SettingsStore::Sync::Replay);
}

void Form_AutoZeit::Combo_MS_Click()
{
    if (Combo_MS->currentIndex() >= 0)
        StoredSettings::save(m_store, StoredSettings::MSTime, Combo_MS->currentText());
}

void Form_AutoZeit::Combo_Brek_Click()
{
    if (Combo_Brek->currentIndex() >= 0)
        StoredSettings::save(m_store, StoredSettings::Combo_Brek, Combo_Brek->currentText());
}

void Form_AutoZeit::cmd_Start_Click()
{
    StoredSettings::save(m_store, StoredSettings::Go, u"True"_s);
    accept();
}

void Form_AutoZeit::cmd_Ende_Click()
{
    reject();
}

void Form_AutoZeit::keyPressEvent(QKeyEvent *event)
{
    // Escape closes nothing here; only the buttons and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_auto_change_dialog.cpp"
