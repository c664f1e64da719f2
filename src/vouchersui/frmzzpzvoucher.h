#pragma once

#include "vouchers/voucherrun.h"

#include <QDialog>

class QLabel;
class QLineEdit;
struct EngineContext;
class QPushButton;
class QTableWidget;

// The general-ledger voucher window: shows the vouchers staged by a run
// (or one saved voucher to change or view), lets the user check and change
// summaries, and subjects and amounts where a line allows it, and saves
// each voucher through the host, which numbers it by word and period.
class FrmZzPzVoucher : public QDialog, public VoucherWindow
{
    Q_OBJECT

public:
    explicit FrmZzPzVoucher(QWidget *parent = nullptr);

    // Blocks until the user closes the window.
    void ShowVoucher(VoucherHost &host, int mode, const QString &coutno_id) override;

    // For the host and tests: fills the window without showing it.
    void load(VoucherHost &host, int mode, const QString &coutno_id);
    int currentIndex() const { return m_current; }
    int count() const { return int(m_vouchers.size()); }
    const GlVoucher &voucherAt(int index) const { return m_vouchers.at(index); }

signals:
    // Once per saved voucher, after its commit.
    void Save(const QString &coutno_id);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrent();
    void cellChanged(int row, int column);
    void dateEdited();
    void refreshTotals();
    bool save();
    void move(int step);
    bool subjectAllowed(const QString &code, const QString &control, QString &reason) const;
    QString subjectName(const QString &code) const;
    QString counterpartyName(const QVariantMap &line) const;

    VoucherHost *m_host = nullptr;
    int m_mode = NewRun;
    QVector<GlVoucher> m_vouchers;
    QVector<bool> m_saved;
    int m_current = 0;
    bool m_filling = false;

    QLabel *m_lblSign;
    QLabel *m_lblNo;
    QLineEdit *m_txtDate;
    QLabel *m_lblPage;
    QTableWidget *m_grid;
    QLabel *m_lblDebit;
    QLabel *m_lblCredit;
    QPushButton *m_btnPrev;
    QPushButton *m_btnNext;
    QPushButton *m_btnSave;
    QPushButton *m_btnClose;
};

// One saved voucher, read-only, under the side's voucher-query task (a
// refused task says why and shows nothing).
void ViewLedgerVoucher(QWidget *parent, EngineContext &ctx, const QString &coutno_id);
