#pragma once

// The note windows: the register "票据登记簿" (frmPJsign), the note card
// (frmPJadd), the frame of the step dialogs and the settlement step
// (frmPJsettle).

#include "notes/notecard.h"
#include "notes/noteregister.h"
#include "notes/notesettle.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class SuperGrid;

class frmPJsign : public QWidget
{
    Q_OBJECT
public:
    explicit frmPJsign(QWidget *parent = nullptr);
    ~frmPJsign() override;

    // Fills the register with the side's notes of a kind ("" every kind).
    void FillNoteList(const QString &kind);
    void refresh();
    SuperGrid *grid() const { return SuperGrid1; }
    QStringList currentRow() const;
    // Selects the first row of a note.
    void selectNote(qint64 autoId);

    void addNote();
    void changeNote();
    void deleteNote();
    void settle();
    // The other steps: interest, transfer out, discount and the endorse
    // button (a return once the note is endorsed).
    void accrueInterest();
    void transferOut();
    void discount();
    void endorseOrReturn();
    // The register's query as the query conditions built it.
    void FillNoteList(const QString &sql, const QVariantList &params);

    QString cTypePj;

public slots:
    void PrnSet(int prntype);
    void TBReDraw();

private:
    void rowChanged();
    // Locks the note of the current row for a step and opens its dialog,
    // once the row's state still allows the step of `button`.
    void openNoteStep(const QString &op, const QString &button = {});
    // Asked once a change or a step holds the note's lock: "" when the note
    // is as listed, or (the register shown anew) *changed since; else the
    // refusal of a note gone meanwhile.
    QString noteSinceListed(EngineContext &ctx, qint64 id, bool *changed);

    SuperGrid *SuperGrid1 = nullptr;
    QToolBar *Toolbar1 = nullptr;
    QHash<QString, QAction *> m_buttons;
    QLabel *lblNum = nullptr, *lblTotal1 = nullptr, *lblTotal2 = nullptr;
    bool m_closedMonth = false;
    int m_stateRow = 0;
    QString m_task;
    QString m_sql;
    QVariantList m_params;
    QHash<qint64, HeldDocument> m_shown;   // each listed note as the register read it
};

// The note card: "票据增加", "票据修改" or a view (OK disabled).
class frmPJadd : public QDialog
{
    Q_OBJECT
public:
    explicit frmPJadd(frmPJsign *registerWindow, QWidget *parent = nullptr);

    // The fields as stored (ReadStoredNote).
    void fillFrom(const Notes::NoteCard &card);
    void setViewOnly(bool viewOnly);
    void ok();
    qint64 autoId = 0;          // the note changed; 0 for a new one
    Notes::HeldNote held;       // its locks as the change took them

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Notes::NoteCard card() const;
    // The check of a field left; false keeps the focus in it.
    bool checkField(QLineEdit *field);
    QLineEdit *fieldOf(Notes::CardField field) const;

    frmPJsign *m_register;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr;
    QLineEdit *Edit11 = nullptr, *edtDigest = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr;
    QPushButton *Command7 = nullptr, *Command8 = nullptr;
};

// The frame of a note step's dialog: the note of the register's current
// row (locked by the register) read as stored, the fields one under another with
// Enter moving on and F2 opening the calendar of the date field, the
// booked step's voucher offer and the register shown anew, and the note's
// lock freed however the dialog closes.
class frmNoteStep : public QDialog
{
    Q_OBJECT
public:
    ~frmNoteStep() override;
    virtual void ok() = 0;
    // Puts the focus on a field and selects its text.
    static void focusField(QWidget *field);

protected:
    frmNoteStep(frmPJsign *registerWindow, const QString &name, const QString &caption, QWidget *parent);
    // A field with its label; the first one added is the step's date,
    // filled with the login date.
    QLineEdit *addField(const QString &name, const QString &label);
    // Another control with its label (a list, a choice of way).
    void addRow(const QString &label, QWidget *control);
    QComboBox *addCombo(const QString &name, const QString &label, bool editable);
    // F2 in the field opens the subject reference.
    void markAccount(QLineEdit *field) { m_accounts << field; }
    // Adds OK and cancel under the fields; call once the fields are added.
    void finishLayout();

    // After the posting: the voucher offer and the register refreshed for a
    // process number, "记账失败!" for none; the dialog then closes.
    void booked(const QString &procStyle, const QString &cancelNo);
    // Frees the note's lock, once.
    void releaseNote();
    // The date field's text normalized, or the login date when blank.
    QString dateText();
    // The note's balance as the dialog read it: what its amounts are worked out on.
    Money balance() const { return m_note.balance.value_or(Money()); }
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The check of a field left (the date's by default); false keeps the focus.
    virtual bool checkField(QLineEdit *field);

    frmPJsign *m_register;
    Notes::StepNote m_note;
    QLineEdit *m_date = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;

private:
    QGridLayout *m_grid = nullptr;
    QString m_caption;
    bool m_released = false;
    QList<QLineEdit *> m_accounts;
};

// "票据结算": the settlement of the register's current note.
class frmPJsettle : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJsettle(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;

protected:
    bool checkField(QLineEdit *field) override;

private:
    QLineEdit *m_amount = nullptr, *m_interest = nullptr, *m_expense = nullptr, *m_account = nullptr;
};
