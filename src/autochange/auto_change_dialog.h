#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class SettingsStore;
struct StoredSetting;

// The small modal dialog that sets the pace and the duration of the automatic colour change.
// Every pick is stored at once; the button pressed is reported through the store ("Go"),
// never by a return value. It is made anew for each opening.
class Form_AutoZeit : public QDialog
{
    Q_OBJECT

public:
    explicit Form_AutoZeit(SettingsStore &store, QWidget *parent = nullptr);

public slots:
    void Form_Load();
    void Combo_MS_Click();
    void Combo_Brek_Click();
    void cmd_Start_Click();
    void cmd_Ende_Click();

public:
    QLabel *const Label1;
    QComboBox *const Combo_MS;
    QLabel *const Label2;
    QPushButton *const cmd_Start;
    QPushButton *const cmd_Ende;
    QLabel *const Label3;
    QComboBox *const Combo_Brek;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void connectHandlers();
    void preselect(QComboBox *list, const StoredSetting &setting);

    SettingsStore &m_store;
};
