/*
 * Declares the dialogs for the note steps that follow settlement. NewNoteStep chooses a dialog by
 * the step's name. Each dialog derives from frmNoteStep, is built against the register window
 * frmPJsign, and overrides ok and checkField. The endorsement dialog frmPJBack also filters events
 * and produces an EndorseInput. When the endorsement offsets payables, frmBackAP receives that
 * input, the note and the offset rows. It then exposes its booking result and the cancel number to
 * its caller.
 */
#pragma once

// The note step dialogs after the settlement: interest "票据计息",
// transfer out "票据转出", discount "票据贴现", return "票据退票" and
// endorsement "票据背书" with its offset against payables "冲销应付账款".

#include "notes/noteendorse.h"
#include "notes/notesteps.h"
#include "notesui/frmpjsign.h"

#include <QDialog>
#include <memory>

class QRadioButton;

// The dialog of a step by its name ("结算", "计息", "转出", "贴现", "背书",
// "退票"); none for another name.
std::unique_ptr<frmNoteStep> NewNoteStep(const QString &op, frmPJsign *registerWindow);

// Interest step: one interest field, with a private suggest helper beside the field check.
class frmPJJX : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJJX(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;

protected:
    bool checkField(QLineEdit *field) override;

private:
    void suggest();
    QLineEdit *m_interest = nullptr;
};

// Transfer-out step: amount, interest, expense and account fields plus one combo box.
class frmPJchange : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJchange(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;

protected:
    bool checkField(QLineEdit *field) override;

private:
    QLineEdit *m_amount = nullptr, *m_interest = nullptr, *m_expense = nullptr, *m_account = nullptr;
    QComboBox *Combo1 = nullptr;
};

// Discount step: netFromRate is the helper tied to the rate and net fields.
class frmPJtx : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJtx(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;

protected:
    bool checkField(QLineEdit *field) override;

private:
    void netFromRate();
    QComboBox *Combo1 = nullptr;
    QLineEdit *m_rate = nullptr, *m_net = nullptr, *m_interest = nullptr, *m_expense = nullptr, *m_account = nullptr;
};

// Return step: a party, an amount, an account and a type combo.
class frmPJTP : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJTP(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;

protected:
    bool checkField(QLineEdit *field) override;

private:
    QLineEdit *m_party = nullptr, *m_amount = nullptr, *m_account = nullptr;
    QComboBox *cmbType = nullptr;
};

// Endorsement step: two radio options, handled by wayChosen, and offsetPayables for the payables
// path.
class frmPJBack : public frmNoteStep
{
    Q_OBJECT
public:
    explicit frmPJBack(frmPJsign *registerWindow, QWidget *parent = nullptr);
    void ok() override;
    // The endorsement as typed, in the form frmBackAP and offsetPayables take.
    Notes::EndorseInput input() const;

protected:
    bool checkField(QLineEdit *field) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wayChosen();
    // Takes the vendor and date apart from the input so the caller supplies both.
    void offsetPayables(const Notes::EndorseInput &in, const QString &vendor, const QDate &date);
    QRadioButton *Option1 = nullptr, *Option2 = nullptr;
    QLineEdit *m_amount = nullptr, *m_endorsee = nullptr, *m_interest = nullptr, *m_expense = nullptr,
              *m_account = nullptr;
    QLabel *Label7 = nullptr;
};

class SuperGrid;

// The endorsee's open payables: the amounts offset by the endorsement.
class frmBackAP : public QDialog
{
    Q_OBJECT
public:
    // rows is taken by value, so the dialog works on its own copy of the offset rows; byLine is
    // passed through with them.
    frmBackAP(const Notes::StepNote &note, const Notes::EndorseInput &in, QVector<Notes::OffsetRow> rows,
              bool byLine, QWidget *parent = nullptr);
    void ok();
    // "成功" once the endorsement is booked.
    bool succeeded() const { return m_succeeded; }
    // Read after the dialog closes, together with succeeded().
    QString cancelNo() const { return m_cancelNo; }
    SuperGrid *grid() const { return SuperGrid1; }

private:
    void showAmounts();
    // cancel is an out-parameter written through the pointer, so callers pass an int they own.
    void enter(int row, const QString &text, int *cancel);

    Notes::StepNote m_note;
    Notes::EndorseInput m_input;
    // The offsets as entered in the grid, kept apart from the rows passed in.
    Notes::EndorseOffsets m_offsets;
    SuperGrid *SuperGrid1 = nullptr;
    // Starts false, so a dialog closed without booking reports failure.
    bool m_succeeded = false;
    QString m_cancelNo;
};
