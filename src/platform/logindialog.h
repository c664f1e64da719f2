#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The login object's own dialog: user, password, account, year and login
// date. It only gathers the entries; the login object checks them.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    struct Account
    {
        QString id;
        QString name;
        QList<int> years;
    };

    explicit LoginDialog(const QList<Account> &accounts, QWidget *parent = nullptr);

    QString userId() const;
    // The typed password; the field is emptied as it is read.
    QString takePassword();
    QString accountId() const;
    QString year() const;
    QDate loginDate() const;

private:
    void fillYears();

    QList<Account> m_accounts;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QComboBox *m_account = nullptr;
    QComboBox *m_year = nullptr;
    QDateEdit *m_date = nullptr;
};
