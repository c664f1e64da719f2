/*
 * Builds the about box and the system-information text. The dialog lays out the window icon, a
 * title made from the app info, the version record's four texts and the database engine. Under
 * them sit an OK button and a button that shows systemInformation() in a message box. engineText
 * reads the session's database at call time, so both the box and the list report the engine of the
 * account open when they are built.
 */
#include "toolsui/frmabout.h"

#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

// The module's version record.
struct VersionRecord
{
    // The description goes under the title, legal and company go below the engine line, and
    // comments go at the bottom beside the buttons.
    const char *description;
    const char *legal;
    const char *company;
    const char *comments;
};

constexpr VersionRecord kVersionRecord = {
    "应付/应收款管理模块",
    "版权所有 (C) Qelmar 开发组。保留所有权利。",
    "Qelmar 开发组",
    "警告：本计算机程序受著作权法保护。未经授权擅自复制或传播本程序的全部或部分，将受到法律追究。",
};

QString engineText()
{
    // With no database object, or one that is not open, both engine names are shown because none
    // can be read.
    if (!gSession.oDB || !gSession.oDB->IsOpen())
        return QStringLiteral("SQLite / PostgreSQL");
    // Any engine other than PostgreSQL is reported as SQLite.
    return gSession.oDB->Engine() == SqlEngine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

QLabel *wrappedLabel(const QString &name, const QString &text, QWidget *parent)
{
    // The label is owned by parent. Word wrap lets the long legal and disclaimer texts break
    // within the layout's width.
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QString compilerText()
{
#if defined(__clang__)
    // Clang is tested before GCC because Clang also defines __GNUC__. The text comes from
    // compile-time macros, so it names the compiler that built this file.
    return QStringLiteral("Clang ") + QLatin1String(__clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#else
    // Any other compiler is reported only as "C++".
    return QStringLiteral("C++");
#endif
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Takes the title from the text of the main window's mnuHelpAbout action, so the box is titled
    // as the menu command is. With no main window or no such action, the title is 关于.
    const QAction *command = gfrmMain ? gfrmMain->findChild<QAction *>(QStringLiteral("mnuHelpAbout")) : nullptr;
    setWindowTitle(command ? command->text() : QStringLiteral("关于"));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    // The icon is the dialog's window icon, scaled to 32 by 32.
    icon->setPixmap(windowIcon().pixmap(32, 32));

    auto *title = new QLabel(QStringLiteral("Vorn-") + gAppInfo.cTitle + gAppInfo.cVersion, this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    // The title text is 1.4 times the default point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);

    auto *grid = new QGridLayout;
    // The icon spans rows 0 to 2 of the first column, top-aligned; the texts fill rows 1 to 4 of
    // the second.
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(wrappedLabel(QStringLiteral("lblVersion"), QString::fromUtf8(kVersionRecord.description), this), 1, 1);
    grid->addWidget(wrappedLabel(QStringLiteral("lblSQL"), engineText(), this), 2, 1);
    grid->addWidget(wrappedLabel(QStringLiteral("lblDescription"), QString::fromUtf8(kVersionRecord.legal), this), 3, 1);
    grid->addWidget(wrappedLabel(QStringLiteral("lblCompanyName"), QString::fromUtf8(kVersionRecord.company), this),
                    4, 1);
    // Only the text column stretches, so the icon column keeps its width when the box widens.
    grid->setColumnStretch(1, 1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // OK is the default button and takes focus at the end of the constructor, so Enter closes the
    // box.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *sysInfo = new QPushButton(QStringLiteral("系统信息(&S)…"), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::showSystemInformation);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    buttons->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(wrappedLabel(QStringLiteral("lblDisclaimer"), QString::fromUtf8(kVersionRecord.comments), this),
                      1);
    bottom->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(line);
    layout->addLayout(bottom);
    setMinimumWidth(460);
    ok->setFocus();
}

QStringList frmAbout::systemInformation()
{
    // Each line is a caption, a full-width colon and a value. The compile-time and run-time Qt
    // versions are listed separately because the library loaded at run time can differ from the
    // one built against.
    return {
        QStringLiteral("版本：") + gAppInfo.cVersion,
        QStringLiteral("编译器：") + compilerText(),
        QStringLiteral("编译时 Qt 版本：") + QLatin1String(QT_VERSION_STR),
        QStringLiteral("运行时 Qt 版本：") + QLatin1String(qVersion()),
        QStringLiteral("操作系统：") + QSysInfo::prettyProductName(),
        QStringLiteral("内核：") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(),
        QStringLiteral("处理器架构：") + QSysInfo::currentCpuArchitecture(),
        QStringLiteral("数据库：") + engineText(),
        QStringLiteral("区域：") + QLocale::system().name(),
    };
}

void frmAbout::showSystemInformation()
{
    // Joins the lines with newlines into a single information message.
    ShowMsg(systemInformation().join(QLatin1Char('\n')), MsgStyle::Information);
}
