/*
 * Edits a print page set-up. setPage loads the paper number, the size in tenths of a millimetre,
 * the orientation and the margins into the controls, and the getters read them back in the same
 * units. paperChanged keeps the width and height boxes in step with the chosen paper, and they are
 * editable only for the own size.
 */
#include "platform/controls/pagesetupdialog.h"

#include "platform/dialogbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The combo's data for the own-size entry; the listed sizes carry QPageSize's Windows paper ids
// instead.
constexpr long OwnPaper = 256;

// A spin box of whole millimetres from 0 up to maximum.
QSpinBox *millimetres(QWidget *parent, const QString &name, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(0, maximum);
    spin->setSuffix(QStringLiteral(" 毫米"));
    return spin;
}

} // namespace

PageSetupDialog::PageSetupDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RTPrnPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);

    auto *paperBox = new QGroupBox(QStringLiteral("纸张"), this);
    auto *paperForm = new QFormLayout(paperBox);
    cboPaper = new QComboBox(paperBox);
    cboPaper->setObjectName(QStringLiteral("cboPaper"));
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::B5, QPageSize::Letter,
                                     QPageSize::Legal})
        cboPaper->addItem(QPageSize::name(id), QPageSize::windowsId(id));
    cboPaper->addItem(QStringLiteral("自定义"), int(OwnPaper));
    paperForm->addRow(QStringLiteral("大小(&S)："), cboPaper);
    spnWidth = millimetres(paperBox, QStringLiteral("spnWidth"), 2000);
    spnHeight = millimetres(paperBox, QStringLiteral("spnHeight"), 2000);
    paperForm->addRow(QStringLiteral("宽度(&W)："), spnWidth);
    paperForm->addRow(QStringLiteral("高度(&H)："), spnHeight);
    connect(cboPaper, &QComboBox::currentIndexChanged, this, &PageSetupDialog::paperChanged);
    layout->addWidget(paperBox);

    auto *orientBox = new QGroupBox(QStringLiteral("方向"), this);
    auto *orientRow = new QHBoxLayout(orientBox);
    optPortrait = new QRadioButton(QStringLiteral("纵向(&P)"), orientBox);
    optPortrait->setObjectName(QStringLiteral("optPortrait"));
    optLandscape = new QRadioButton(QStringLiteral("横向(&L)"), orientBox);
    optLandscape->setObjectName(QStringLiteral("optLandscape"));
    orientRow->addWidget(optPortrait);
    orientRow->addWidget(optLandscape);
    layout->addWidget(orientBox);

    auto *marginBox = new QGroupBox(QStringLiteral("页边距"), this);
    auto *marginForm = new QFormLayout(marginBox);
    const char *names[] = {"spnLeft", "spnTop", "spnRight", "spnBottom"};
    const char *captions[] = {"左(&F)：", "上(&T)：", "右(&R)：", "下(&B)："};
    for (int i = 0; i < 4; ++i) {
        spnMargin[i] = millimetres(marginBox, QLatin1String(names[i]), 100);
        marginForm->addRow(QString::fromUtf8(captions[i]), spnMargin[i]);
    }
    layout->addWidget(marginBox);

    layout->addWidget(AddOkCancelButtons(this));
}

void PageSetupDialog::setPage(long paper, long width, long height, long orientation, const long margins[4])
{
    // A paper number not in the list falls back to A4.
    int index = cboPaper->findData(int(paper));
    if (index < 0)
        index = cboPaper->findData(QPageSize::windowsId(QPageSize::A4));
    cboPaper->setCurrentIndex(index);
    // Only an own size takes the caller's width and height. Tenths of a millimetre are divided by
    // 10 and truncated, so 2105 becomes 210. For a listed size, paperChanged overwrites the boxes.
    if (paper == OwnPaper) {
        spnWidth->setValue(int(width / 10));
        spnHeight->setValue(int(height / 10));
    }
    // Called directly because setCurrentIndex emits no change when the index is already current,
    // and the boxes would not be refreshed.
    paperChanged();
    (orientation == 1 ? optLandscape : optPortrait)->setChecked(true);
    for (int i = 0; i < 4; ++i)
        spnMargin[i]->setValue(int(margins[i]));
}

void PageSetupDialog::paperChanged()
{
    const bool own = paper() == OwnPaper;
    spnWidth->setEnabled(own);
    spnHeight->setEnabled(own);
    if (!own) {
        // A listed size's millimetres come from its Windows id and are rounded: A4 gives 210 by
        // 297.
        const QSizeF mm = QPageSize(QPageSize::id(int(paper()))).size(QPageSize::Millimeter);
        spnWidth->setValue(qRound(mm.width()));
        spnHeight->setValue(qRound(mm.height()));
    }
}

long PageSetupDialog::paper() const
{
    return cboPaper->currentData().toInt();
}

long PageSetupDialog::paperWidth() const
{
    // Millimetres go back to tenths, so 210 reads as 2100.
    return spnWidth->value() * 10L;
}

long PageSetupDialog::paperHeight() const
{
    return spnHeight->value() * 10L;
}

long PageSetupDialog::orientation() const
{
    return optLandscape->isChecked() ? 1 : 0;
}

void PageSetupDialog::margins(long out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = spnMargin[i]->value();
}
