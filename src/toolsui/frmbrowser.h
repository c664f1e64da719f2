#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;

// The web link: an address bar whose addresses open in the user's own
// browser. It starts on the address kept in the settings (Browser/
// StartAddress, none by default); each address opened moves to the top of
// the list, once.
class frmBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit frmBrowser(QWidget *parent = nullptr);

    QString StartingAddress;

    // Opens the combo's text; false when it is no web address.
    bool navigate();

    // The web address a typed text stands for: "http://" is added to a text
    // without a scheme; only http and https are taken (an invalid URL
    // otherwise), so that no typed text opens a file or runs a program.
    static QUrl webAddress(const QString &text);

    // Hands an address to the user's browser; a test sets its own.
    static std::function<bool(const QUrl &)> openInBrowser;

private:
    void remember(const QString &address);

    QLabel *m_label = nullptr;
    QComboBox *m_address = nullptr;
    bool m_rewriting = false;
    bool m_entered = false;   // an address was opened this turn of the event loop
};
