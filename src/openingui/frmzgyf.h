#pragma once

// "暂估应付": the card of the estimated payables of one direction: browse,
// add, copy, change and delete, each entry one opening row of the ledger.
// The opening-balance list hears of every saved or deleted entry.

#include "opening/estimatedpayable.h"

#include <QDialog>
#include <QHash>
#include <optional>
#include <functional>

class KdEdit;
class QLabel;
class QToolBar;
class frmBegin;

class frmZGYF : public QDialog
{
    Q_OBJECT
public:
    // `list` (may be null) gives VouchStatus (2 new, else browse) and the
    // view-only flag, and takes the rows back.
    frmZGYF(frmBegin *list, const QString &number, bool direction, QWidget *parent = nullptr);
    ~frmZGYF() override;

    int iState = 0;                 // 0 browse, 1 new, 2 modifying
    QString cZG_Code;
    bool bDirection = true;

    KdEdit *field(const QString &name) const;
    void Toolbar1_ButtonClick(const QString &key);
    void TBReDraw();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void loadEntry();
    // The entry read, its rows watched first (m_held); none when not stored.
    std::optional<EstimatedPayable> readWatched(EngineContext &ctx, const QString &number);
    void showEntry(const EstimatedPayable &entry);
    void newEntry(bool copy);
    void setFieldState();
    void setToolbarState();
    bool checkField(KdEdit *field, bool allowEmpty);
    bool checkAll();
    bool saveEntry();
    void endEdit();
    void modify();
    void deleteEntry();
    void move(const QString &key);
    void pick(KdEdit *field);
    bool codedCheck(KdEdit *field, QString &kept, const QString &missing, const QString &refusal,
                    const std::function<QString(const QString &)> &codeOf,
                    const std::function<QString(const QString &)> &nameOf, bool allowEmpty);
    bool refuse(KdEdit *field, const QString &message);
    bool readOnly() const;
    bool mayClose();
    QAction *button(const QString &key) const;

    frmBegin *m_list = nullptr;
    QToolBar *Toolbar1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *txtID = nullptr;
    QList<KdEdit *> m_fields;
    QString cDwCode, cDeptCode, cPersonCode, cItemClass, cItemCode;
    EstimateSubject m_subject;
    HeldDocument m_held;            // the entry shown, as read; locked by 修改
};
