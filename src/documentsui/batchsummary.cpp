/*
 * Reports the outcome of a batch audit, cancel-audit or delete on a list. A modal summary shows
 * the selected, succeeded and failed counts, and its ">>" button opens a second modal dialog with
 * one grid row per failure. verb turns the kind into the action word shared by titles, labels and
 * the reason heading. Both dialogs live on the stack, own their widgets as children, and run
 * through ModalSeam.
 */
#include "documentsui/batchsummary.h"

#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString verb(int kind)
{
    // Any kind other than 2 or 3, including 1, gets the audit word.
    switch (kind) {
    case 2:
        return QStringLiteral("弃审");
    case 3:
        return QStringLiteral("删除");
    default:
        return QStringLiteral("审核");
    }
}

void showFailures(QWidget *parent, int kind, const QStringList &failures)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmNoImport"));
    dialog.setWindowTitle(verb(kind) + QStringLiteral("不成功单据"));
    auto *grid = new FlexGrid(&dialog);
    grid->setObjectName(QStringLiteral("Grid"));
    // Three columns match the header's failure lines: type name, number and reason. SetRows(1)
    // with one fixed row leaves only the headings before the failures are added.
    grid->SetCols(3);
    grid->SetRows(1);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetSelectionMode(1);
    const QStringList headings{QStringLiteral("单据类型"), QStringLiteral("单据编号"),
                               verb(kind) + QStringLiteral("不成功原因")};
    const int widths[] = {1600, 1500, 4200};
    for (int col = 0; col < 3; ++col) {
        grid->SetTextMatrix(0, col, headings[col]);
        grid->SetColWidth(col, widths[col]);
    }
    // Redraw is off while rows are appended, so the grid paints once after the last failure.
    grid->SetRedraw(false);
    for (const QString &line : failures)
        grid->AddItem(line);
    grid->SetRedraw(true);
    auto *close = new QPushButton(QStringLiteral("关闭"), &dialog);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    dialog.resize(560, 320);
    ModalSeam::execDialog(&dialog);
}

} // namespace

void ShowBatchSummary(QWidget *parent, int kind, int selected, const QStringList &failures)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmRmtMsg"));
    dialog.setWindowTitle(verb(kind) + QStringLiteral("结果"));
    const QString word = QStringLiteral("本次") + verb(kind);
    // Each label gets an object name so it can be found by name after creation.
    const auto line = [&](const char *name, const QString &text) {
        auto *label = new QLabel(text, &dialog);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    const qsizetype failed = failures.size();
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(line("lblSelected", word + QStringLiteral("选中单据[%1]张").arg(selected)));
    // The succeeded count is selected minus failures, e.g. 10 selected with 3 failure lines shows
    // 7.
    layout->addWidget(line("lblSucceeded", word + QStringLiteral("成功单据[%1]张").arg(selected - failed)));
    layout->addWidget(line("lblFailed", word + QStringLiteral("未成功单据[%1]张").arg(failed)));
    auto *more = new QPushButton(QStringLiteral(">>"), &dialog);
    more->setObjectName(QStringLiteral("cmdMore"));
    // With no failures there is nothing behind ">>", so it stays disabled.
    more->setEnabled(failed > 0);
    auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // The lambda copies the failure list and holds the dialog by reference. The dialog outlives
    // every click because execDialog blocks here. The failure dialog is parented to the summary so
    // it opens over it.
    QObject::connect(more, &QPushButton::clicked, &dialog,
                     [&dialog, kind, failures] { showFailures(&dialog, kind, failures); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(more);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(300);
    ModalSeam::execDialog(&dialog);
}
