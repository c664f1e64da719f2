/*
 * Keeps a list of transfer files drawn from the inbox, its received subfolder and the outbox,
 * rebuilt by Refresh from the files on disk. NewMail makes an empty draft under WorkDir and emits
 * its path; EndSend then moves it to the outbox or deletes it. ReceiveCurrent emits the path of an
 * inbox file, and EndReceive marks it handled; fileHandled then moves it into the received
 * subfolder when the list shows again or closes. The folders come from QSettings under a per-site
 * key, so WorkDir and SiteKey must be set before Start.
 */
#include "platform/farmail.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kSuffix = QStringLiteral(".qtf");
const QString kDoneFolder = QStringLiteral("received");

enum Column { FileColumn, StateColumn, TimeColumn };

// Rows come in modification-time order, oldest first (QDir::Time sorts newest first and Reversed
// turns that round). The absolute path and the receivable flag ride on the row as user data for
// ReceiveCurrent.
void addFiles(QTreeWidget *list, const QString &folder, const QString &state, bool receivable)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        auto *item = new QTreeWidgetItem(list, {file.fileName(), state,
                                                file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
        item->setData(FileColumn, Qt::UserRole, file.absoluteFilePath());
        item->setData(StateColumn, Qt::UserRole, receivable);
    }
}

} // namespace

farMail::farMail(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("farMail"));
    setWindowTitle(QStringLiteral("远程传输邮件"));
    lstMail = new QTreeWidget(this);
    lstMail->setObjectName(QStringLiteral("lstMail"));
    lstMail->setHeaderLabels({QStringLiteral("传输文件"), QStringLiteral("状态"), QStringLiteral("时间")});
    lstMail->setRootIsDecorated(false);
    lstMail->setAllColumnsShowFocus(true);
    lstMail->header()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    lstMail->setColumnWidth(StateColumn, 90);
    txtOutbox = new QLineEdit(this);
    txtOutbox->setObjectName(QStringLiteral("txtOutbox"));
    txtInbox = new QLineEdit(this);
    txtInbox->setObjectName(QStringLiteral("txtInbox"));
    // autoDefault is off so that Enter in the list or in a folder field is not taken as a click on
    // a button; in the list it activates the row instead.
    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    cmdNew = button("cmdNew", QStringLiteral("新邮件(&N)"));
    cmdReceive = button("cmdReceive", QStringLiteral("接收(&R)"));
    cmdRefresh = button("cmdRefresh", QStringLiteral("刷新(&F)"));
    cmdFolders = button("cmdFolders", QStringLiteral("保存位置(&S)"));
    cmdClose = button("cmdClose", QStringLiteral("关闭(&C)"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));

    auto *folders = new QGridLayout;
    auto *outLabel = new QLabel(QStringLiteral("发件箱(&O):"), this);
    outLabel->setBuddy(txtOutbox);
    auto *inLabel = new QLabel(QStringLiteral("收件箱(&I):"), this);
    inLabel->setBuddy(txtInbox);
    folders->addWidget(outLabel, 0, 0);
    folders->addWidget(txtOutbox, 0, 1);
    folders->addWidget(inLabel, 1, 0);
    folders->addWidget(txtInbox, 1, 1);
    folders->addWidget(cmdFolders, 0, 2, 2, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdNew, cmdReceive, cmdRefresh})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstMail, 1);
    layout->addWidget(lblStatus);
    layout->addLayout(folders);
    layout->addLayout(buttons);
    setTabOrder(lstMail, cmdNew);
    setTabOrder(cmdNew, cmdReceive);
    setTabOrder(cmdReceive, cmdRefresh);
    setTabOrder(cmdRefresh, cmdClose);
    setTabOrder(cmdClose, txtOutbox);
    setTabOrder(txtOutbox, txtInbox);
    setTabOrder(txtInbox, cmdFolders);
    resize(620, 420);

    connect(cmdNew, &QPushButton::clicked, this, &farMail::NewMail);
    connect(cmdReceive, &QPushButton::clicked, this, &farMail::ReceiveCurrent);
    connect(cmdRefresh, &QPushButton::clicked, this, &farMail::Refresh);
    // OutboxDir and InboxDir read the fields directly, so a typed but unsaved path is already used
    // by Refresh and EndSend; only this button trims, cleans, stores and creates the folders.
    connect(cmdFolders, &QPushButton::clicked, this, [this] { SetFolders(txtOutbox->text(), txtInbox->text()); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(lstMail, &QTreeWidget::itemActivated, this, [this] { ReceiveCurrent(); });
}

QString farMail::settingsKey(const char *name) const
{
    // An empty SiteKey falls back to "default": the outbox key is then "remote/default/outbox",
    // and for SiteKey "A1" it is "remote/A1/outbox".
    return QStringLiteral("remote/%1/%2").arg(SiteKey.isEmpty() ? QStringLiteral("default") : SiteKey,
                                              QLatin1String(name));
}

QString farMail::OutboxDir() const
{
    return txtOutbox->text();
}

QString farMail::InboxDir() const
{
    return txtInbox->text();
}

void farMail::Start()
{
    QSettings s;
    // Without a stored value the folders default to subfolders of WorkDir.
    txtOutbox->setText(s.value(settingsKey("outbox"), WorkDir + QStringLiteral("/outbox")).toString());
    txtInbox->setText(s.value(settingsKey("inbox"), WorkDir + QStringLiteral("/inbox")).toString());
    applyFolders();
}

void farMail::SetFolders(const QString &outbox, const QString &inbox)
{
    // Trimmed and cleaned, so " /data/../in/ " is stored as "/in".
    txtOutbox->setText(QDir::cleanPath(outbox.trimmed()));
    txtInbox->setText(QDir::cleanPath(inbox.trimmed()));
    QSettings s;
    s.setValue(settingsKey("outbox"), txtOutbox->text());
    s.setValue(settingsKey("inbox"), txtInbox->text());
    applyFolders();
}

void farMail::applyFolders()
{
    // mkpath also makes missing parents and succeeds on existing folders. The draft folder and the
    // received subfolder are made here because NewMail and fileHandled write into them without
    // creating them.
    for (const QString &folder : {WorkDir + QStringLiteral("/draft"), OutboxDir(), InboxDir(),
                                  InboxDir() + QLatin1Char('/') + kDoneFolder})
        QDir().mkpath(folder);
    Refresh();
}

void farMail::ShowList()
{
    // The file handled last time is moved first, so the rebuilt list shows it as received.
    fileHandled();
    Refresh();
    show();
    raise();
    activateWindow();
    lstMail->setFocus();
}

void farMail::Refresh()
{
    // The whole list is rebuilt: waiting inbox files, then received ones, then sent ones. Received
    // files stay receivable, so they can be opened again.
    lstMail->clear();
    addFiles(lstMail, InboxDir(), QStringLiteral("待接收"), true);
    addFiles(lstMail, InboxDir() + QLatin1Char('/') + kDoneFolder, QStringLiteral("已接收"), true);
    addFiles(lstMail, OutboxDir(), QStringLiteral("已发送"), false);
    if (lstMail->topLevelItemCount() > 0)
        lstMail->setCurrentItem(lstMail->topLevelItem(0));
    lblStatus->setText(QStringLiteral("共%1个传输文件").arg(lstMail->topLevelItemCount()));
}

void farMail::NewMail()
{
    // SubSysId followed by the time down to milliseconds, so two mails made in the same second
    // still get different names.
    const QString name = SubSysId + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + kSuffix;
    m_draft = WorkDir + QStringLiteral("/draft/") + name;
    QFile file(m_draft);
    // a transfer file holds vendors' bank accounts and addresses
    if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        lblStatus->setText(QStringLiteral("不能建立传输文件%1").arg(m_draft));
        // Clearing the draft path makes a later EndSend do nothing.
        m_draft.clear();
        return;
    }
    // The file is left empty and closed; the module fills it by the path it gets from
    // AfterNewMail.
    file.close();
    emit AfterNewMail(m_draft);
}

void farMail::ReceiveCurrent()
{
    const QTreeWidgetItem *item = lstMail->currentItem();
    // Outbox rows carry receivable false, so they and an empty list are ignored.
    if (!item || !item->data(StateColumn, Qt::UserRole).toBool())
        return;
    m_received = item->data(FileColumn, Qt::UserRole).toString();
    emit OnGetFrom(m_received);
}

void farMail::EndSend(bool abandoned)
{
    if (m_draft.isEmpty())
        return;
    if (abandoned)
        QFile::remove(m_draft);
    else
        QFile::rename(m_draft, OutboxDir() + QLatin1Char('/') + QFileInfo(m_draft).fileName());
    m_draft.clear();
    Refresh();
}

// The module's result dialog still reads the file: it is filed away
// when the list shows again.
void farMail::EndReceive(bool notHandled)
{
    // Only a handled file is remembered for filing away; m_received is cleared either way.
    if (!notHandled)
        m_handled = m_received;
    m_received.clear();
}

void farMail::fileHandled()
{
    if (m_handled.isEmpty())
        return;
    const QFileInfo file(m_handled);
    // Only a file lying directly in the inbox is moved. One opened from the received subfolder has
    // that subfolder as its path, so the comparison leaves it where it is.
    if (file.absolutePath() == QFileInfo(InboxDir()).absoluteFilePath())
        QFile::rename(m_handled, InboxDir() + QLatin1Char('/') + kDoneFolder + QLatin1Char('/') + file.fileName());
    m_handled.clear();
}

void farMail::closeEvent(QCloseEvent *event)
{
    // Closing files the handled one away too, before the module hears UnloadMailList.
    fileHandled();
    QDialog::closeEvent(event);
    emit UnloadMailList();
}
