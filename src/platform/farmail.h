#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The mail control that carries transfer files between sites: a list over
// two folders of this site, an outbox whose files go to the other site and
// an inbox that the other site's files arrive in. How the folders reach
// each other (one shared folder, a network share, a synced directory) is
// the sites' choice. "新邮件" makes an empty transfer file and raises
// AfterNewMail; opening a received one raises OnGetFrom; the module answers
// with EndSend or EndReceive; closing the list raises UnloadMailList.
class farMail : public QDialog
{
    Q_OBJECT
public:
    explicit farMail(QWidget *parent = nullptr);

    QString WorkDir;        // drafts live here; default folders under it
    QString SubSysId;       // side flag: transfer files are named by it
    QString SiteKey;        // the folders are kept per account

    // Reads the folders of the site, makes them and lists the mail.
    void Start();
    void ShowList();
    void ShowMailList() { ShowList(); }
    void HideMailList() { hide(); }

    // The transfer being composed: False sends it (into the outbox), True
    // throws it away.
    void EndSend(bool abandoned);
    // The received file being read: False files it as received (once the
    // list shows again), True leaves it waiting in the inbox.
    void EndReceive(bool notHandled);

    QString OutboxDir() const;
    QString InboxDir() const;
    void SetFolders(const QString &outbox, const QString &inbox);

    // A new empty transfer file, then AfterNewMail; the received file of
    // the current row, then OnGetFrom.
    void NewMail();
    void ReceiveCurrent();
    void Refresh();

signals:
    void AfterNewMail(const QString &strFileName);
    void OnGetFrom(const QString &strFileName);
    void UnloadMailList();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override { close(); }

private:
    void applyFolders();
    void fileHandled();
    QString settingsKey(const char *name) const;

    QTreeWidget *lstMail;
    QLineEdit *txtOutbox;
    QLineEdit *txtInbox;
    QPushButton *cmdNew;
    QPushButton *cmdReceive;
    QPushButton *cmdRefresh;
    QPushButton *cmdFolders;
    QPushButton *cmdClose;
    QLabel *lblStatus;
    QString m_draft;        // the file being composed
    QString m_received;     // the file being read
    QString m_handled;      // read and imported: filed away next
};
