#pragma once

// The recovery of a bad debt (坏账收回): one receipt of a customer, taken
// whole, booked as the bad debt that came back.

#include <QDialog>
#include <QHash>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class frmBback : public QDialog
{
    Q_OBJECT
public:
    explicit frmBback(QWidget *parent = nullptr);
    ~frmBback() override;
    void done(int result) override;

    void cmdJsd_Click();
    void cmdOk_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    bool checks(QString &custCode);
    bool foreign() const;

    QHash<QLineEdit *, QToolButton *> m_buttons;
    QLineEdit *m_cust = nullptr, *m_date = nullptr, *m_amount = nullptr, *m_dept = nullptr, *m_person = nullptr,
              *m_receipt = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *edtRate = nullptr;
    QToolButton *cmdJsd = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;
    QString m_task = QStringLiteral("AR050603");
};
