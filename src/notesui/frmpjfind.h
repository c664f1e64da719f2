#pragma once

// The note query conditions "票据查询": the entry to the note function and
// the register's find button.

#include "notes/notequery.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLineEdit;
class QToolButton;

class frmPjFind : public QDialog
{
    Q_OBJECT
public:
    explicit frmPjFind(QWidget *parent = nullptr);
    // Builds the query and fills the register with it; false (the dialog
    // stays open) on a refusal.
    bool ok();
    void done(int result) override;
    Notes::NoteConditions conditions() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit(const QString &name);
    // A field with a reference: the button shows while the field has the focus.
    QToolButton *referenceButton(QLineEdit *field, const QString &name);
    void openReference(QLineEdit *field);
    // The check of a code or date field left; false keeps the focus in it.
    bool checkField(QLineEdit *field);
    void stateChosen();

    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr,
              *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr,
              *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr, *Edit15 = nullptr, *Edit16 = nullptr,
              *Edit17 = nullptr, *Edit18 = nullptr, *Edit19 = nullptr, *Edit20 = nullptr, *Edit21 = nullptr,
              *edtDate1 = nullptr, *edtDate2 = nullptr;
    QHash<QLineEdit *, QToolButton *> m_buttons;
    QString m_task;
    bool m_ended = false;
};
