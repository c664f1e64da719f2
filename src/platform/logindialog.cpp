/*
 * Builds a login form of user, password, account, year and date fields and hands the entries back
 * through plain getters; it checks nothing itself. The account combo is filled once, in the order
 * of the list given to the constructor, so its current index picks the matching Account, whose
 * years refill the year combo each time the account changes. The password getter empties its field
 * as it returns the text.
 */
#include "platform/logindialog.h"

#include "platform/dialogbuttons.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const QList<Account> &accounts, QWidget *parent)
    : QDialog(parent)
    , m_accounts(accounts)
{
    // This objectName is what ModalSeam lists in shownDialogs when the dialog is run through
    // execDialog in test mode.
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("登录"));

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("txtUser"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_account = new QComboBox(this);
    m_account->setObjectName(QStringLiteral("cmbAccount"));
    // Each item shows the id and name but carries the bare id as its data, which is what accountId
    // returns.
    for (const Account &account : m_accounts)
        m_account->addItem(account.id + QStringLiteral("  ") + account.name, account.id);
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("cmbYear"));
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("txtDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setLocale(QLocale(QLocale::Chinese, QLocale::China));

    // wide enough for an account's full Chinese name
    m_account->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("演示账套名称")) * 3);
    m_account->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("用户名(&U):"), m_user);
    form->addRow(QStringLiteral("口令(&P):"), m_password);
    form->addRow(QStringLiteral("账套(&A):"), m_account);
    form->addRow(QStringLiteral("会计年度(&Y):"), m_year);
    form->addRow(QStringLiteral("登录日期(&D):"), m_date);

    QDialogButtonBox *buttons = AddOkCancelButtons(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected before the first fillYears call, which fills the years of the account selected at
    // start; with an empty account list the index is -1 and the year combo stays empty.
    connect(m_account, &QComboBox::currentIndexChanged, this, &LoginDialog::fillYears);
    fillYears();
}

void LoginDialog::fillYears()
{
    m_year->clear();
    const int index = m_account->currentIndex();
    if (index < 0)
        return;
    for (const int year : m_accounts.at(index).years)
        m_year->addItem(QString::number(year));
    // the year of today when the account has it, else its latest year
    const int current = m_year->findText(QString::number(QDate::currentDate().year()));
    // Example: years {2022, 2023} when today's year is neither selects index 1, which is 2023; an
    // account with no years gets index -1 and no selection.
    m_year->setCurrentIndex(current >= 0 ? current : m_year->count() - 1);
}

QString LoginDialog::userId() const
{
    return m_user->text().trimmed();
}

QString LoginDialog::takePassword()
{
    const QString password = m_password->text();
    m_password->clear();
    return password;
}

QString LoginDialog::accountId() const
{
    return m_account->currentData().toString();
}

QString LoginDialog::year() const
{
    return m_year->currentText();
}

QDate LoginDialog::loginDate() const
{
    return m_date->date();
}
