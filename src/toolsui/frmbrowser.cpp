/*
 * Implements the web-link window, an editable address combo. Its text is checked by webAddress
 * and, when it is an http or https URL with a host, handed to openInBrowser. navigate runs from
 * Return in the line edit, from activating a listed item, and once at construction for a stored
 * start address. After a successful open, remember moves the address to the top of the list.
 */
#include "toolsui/frmbrowser.h"

#include "commonui/msgbox.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

// The default opener hands the URL to the desktop's URL handler. As a public static, it can be
// replaced, for example by a test.
std::function<bool(const QUrl &)> frmBrowser::openInBrowser = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

frmBrowser::frmBrowser(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("网上链接"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("picAddress"));
    m_label = new QLabel(QStringLiteral("地址(&A):"), bar);
    m_label->setObjectName(QStringLiteral("lblAddress"));
    m_address = new QComboBox(bar);
    m_address->setObjectName(QStringLiteral("cboAddress"));
    m_address->setEditable(true);
    // NoInsert stops Return from adding the typed text to the list. Only remember() adds
    // addresses, and only after they opened.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setMinimumContentsLength(40);
    m_label->setBuddy(m_address);
    auto *row = new QHBoxLayout(bar);
    row->addWidget(m_label);
    row->addWidget(m_address, 1);

    auto *hint = new QLabel(QStringLiteral("输入网址后按回车，在您的浏览器中打开。"), this);
    hint->setObjectName(QStringLiteral("lblHint"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(hint);
    layout->addStretch();
    resize(560, 110);

    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, &frmBrowser::navigate);
    // Activation is ignored while remember() rewrites the list, so its removals and insertions
    // cannot open an address again.
    connect(m_address, &QComboBox::activated, this, [this] {
        if (!m_rewriting)
            navigate();
    });

    // The stored address is trimmed. An empty or absent value means there is no start address, and
    // nothing is opened.
    StartingAddress = QSettings().value(QStringLiteral("Browser/StartAddress")).toString().trimmed();
    if (!StartingAddress.isEmpty()) {
        m_address->addItem(StartingAddress);
        m_address->setEditText(StartingAddress);
        // Opens the start address at once, through the same checks and browser call as typed text.
        navigate();
    }
    m_address->setFocus();
}

QUrl frmBrowser::webAddress(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    QUrl url = QUrl::fromUserInput(typed);
    const QString scheme = url.scheme().toLower();
    // An invalid URL, a scheme other than http or https, or an empty host all return an empty,
    // invalid QUrl.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return {};
    return url;
}

bool frmBrowser::navigate()
{
    // Enter on a listed address also activates its item: it opens once.
    if (m_entered)
        return true;
    // A zero-delay timer clears the flag once control returns to the event loop. Until then, a
    // second call in the same turn returns true without opening anything.
    m_entered = true;
    QTimer::singleShot(0, this, [this] { m_entered = false; });
    const QUrl url = webAddress(m_address->currentText());
    if (!url.isValid()) {
        ShowMsg(QStringLiteral("请输入以 http:// 或 https:// 开头的网址。"), MsgStyle::Warning);
        return false;
    }
    const QString address = url.toString();
    // A failed hand-off leaves the window title and the list unchanged.
    if (!openInBrowser(url)) {
        ShowMsg(QStringLiteral("无法打开浏览器：") + address, MsgStyle::Warning);
        return false;
    }
    setWindowTitle(address);
    remember(address);
    return true;
}

void frmBrowser::remember(const QString &address)
{
    m_rewriting = true;
    // Walks backwards so that removing an item does not shift the ones still to be checked. Every
    // copy of the address is removed before it is put first.
    for (int i = m_address->count() - 1; i >= 0; --i) {
        if (m_address->itemText(i) == address)
            m_address->removeItem(i);
    }
    m_address->insertItem(0, address);
    m_address->setCurrentIndex(0);
    m_rewriting = false;
}
