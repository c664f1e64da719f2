/*
 * Edits, for a chosen intermediate currency, each currency's rate to it and to the local currency,
 * plus an allowed error. The intermediate currency last saved is kept in QSettings under the
 * application title, and the local currency is used when none is kept. The constructor lists the
 * choices and loads the grid when the saved one is among them. LoadMidRates refreshes m_rows, the
 * error text and m_shown; showRows redraws the grid; cellCheck recomputes a row after each edit;
 * and ok saves through SaveMidExch before remembering the choice.
 */
#include "settlementui/frmhlset.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

QString FrmHlset::midExch()
{
    QSettings s(QStringLiteral("Qelmar"), gAppInfo.cTitle);
    const QString name = s.value(QStringLiteral("Options/cMidExch")).toString();
    // An empty or missing setting falls back to the session's local currency.
    return name.isEmpty() ? gSession.cLocalExchName : name;
}

void FrmHlset::setMidExch(const QString &name)
{
    QSettings s(QStringLiteral("Qelmar"), gAppInfo.cTitle);
    s.setValue(QStringLiteral("Options/cMidExch"), name);
}

FrmHlset::FrmHlset(const QString &settleExch, double settleRate, bool readOnly, QWidget *parent)
    : QDialog(parent), bReadOnly(readOnly), m_settleExch(settleExch), m_settleRate(settleRate)
{
    setObjectName(QStringLiteral("FrmHlset"));
    setWindowTitle(QStringLiteral("对应币种汇率"));
    auto *heading = new QLabel(QStringLiteral("对应中间币种的汇率表"), this);
    heading->setObjectName(QStringLiteral("lblTitle"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("中间币种："), this), 0, 0);
    m_mid = new QComboBox(this);
    m_mid->setObjectName(QStringLiteral("CombMid"));
    m_mid->setMinimumWidth(120);
    fields->addWidget(m_mid, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("允许误差："), this), 0, 2);
    m_error = new QLineEdit(this);
    m_error->setObjectName(QStringLiteral("txtError"));
    m_error->setAlignment(Qt::AlignRight);
    m_error->setMaximumWidth(110);
    fields->addWidget(m_error, 0, 3);
    fields->setColumnStretch(4, 1);

    m_grid = new SuperGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->SetCols(3);
    m_grid->SetFixedCols(0);
    m_grid->SetFormatString(QStringLiteral("^币种|^对应中间币种汇率|^对应本位币汇率"));
    m_grid->SetColWidth(0, 1230);
    m_grid->SetColWidth(1, 1900);
    m_grid->SetColWidth(2, 1900);
    m_grid->DefineCol(1, 30, 0, SuperGrid::DecimalInput, 8);
    m_grid->DefineCol(2, 30, 0, SuperGrid::DecimalInput, 8);
    m_grid->setMinimumSize(320, 200);
    connect(m_grid, &SuperGrid::CellCheck, this, &FrmHlset::cellCheck);

    auto *okButton = new QPushButton(QStringLiteral("确认"), this);
    okButton->setObjectName(QStringLiteral("cmdOk"));
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    connect(okButton, &QPushButton::clicked, this, &FrmHlset::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(440, 320);
    setTabOrder(m_mid, m_error);
    setTabOrder(m_error, m_grid);
    setTabOrder(m_grid, okButton);
    setTabOrder(okButton, cancelButton);

    if (bReadOnly) {
        m_mid->setEnabled(false);
        m_error->setEnabled(false);
        m_grid->SetReadOnly(true);
    }
    EngineContext ctx = SessionEngineContext();
    m_mid->addItems(MidExchCurrencies(ctx));
    // When the saved currency is not listed, nothing is selected and the grid keeps only its
    // heading row; ok then does nothing until a currency is picked.
    const int at = m_mid->findText(midExch());
    if (at >= 0) {
        m_mid->setCurrentIndex(at);
        LoadMidRates();
    } else {
        m_mid->setCurrentIndex(-1);
        m_grid->SetRows(1);
    }
    connect(m_mid, &QComboBox::activated, this, [this] { LoadMidRates(); });
}

// Ends the task only when setTask gave one.
FrmHlset::~FrmHlset()
{
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void FrmHlset::LoadMidRates()
{
    EngineContext ctx = SessionEngineContext();
    // The current error text goes in and LoadMidExchRows may rewrite it, so it is written back to
    // the field afterwards.
    QString error = m_error->text();
    m_rows = LoadMidExchRows(ctx, m_mid->currentText(), m_settleExch, m_settleRate, error, m_shown);
    m_error->setText(error);
    showRows();
}

void FrmHlset::showRows()
{
    m_grid->SetRows(1);
    for (const MidExchRow &r : m_rows)
        m_grid->AddItem(r.cExchName + QLatin1Char('\t') + r.midRate + QLatin1Char('\t') + r.exchRate);
}

// Row 0 is the heading, so grid row n edits m_rows[n-1]; column 0 and rows beyond m_rows are
// ignored. ValidateMidRateCell updates the row from the typed text. The edited cell then takes the
// row's resulting rate, and the other rate column is rewritten too; for example, an edit in column
// 1 also resets column 2. cancel is always left at 0.
void FrmHlset::cellCheck(QString &text, int &cancel, int row, int col)
{
    cancel = 0;
    if (row < 1 || row > m_rows.size() || col < 1)
        return;
    MidExchRow &r = m_rows[row - 1];
    ValidateMidRateCell(m_mid->currentText(), gSession.cLocalExchName, m_settleExch, m_settleRate, r, col,
                        text.trimmed());
    text = col == 1 ? r.midRate : r.exchRate;
    m_grid->SetTextMatrix(row, col == 1 ? 2 : 1, col == 1 ? r.exchRate : r.midRate);
}

void FrmHlset::ok()
{
    if (bReadOnly) {
        accept();
        return;
    }
    // Saving happens only when EndEdit returns 2 and an intermediate currency is chosen; otherwise
    // the click does nothing.
    if (m_grid->EndEdit() != 2 || m_mid->currentIndex() < 0)
        return;
    EngineContext ctx = SessionEngineContext();
    QString refusal;
    // A KdError from the save is shown like a refusal. In both cases the dialog stays open and the
    // choice is not remembered.
    try {
        refusal = SaveMidExch(ctx, m_mid->currentText(), m_rows, m_error->text(), m_shown);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Stop);
        return;
    }
    // The choice is remembered only after a save that gave no refusal.
    setMidExch(m_mid->currentText());
    accept();
}
