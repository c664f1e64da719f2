#include "openingui/frmbegin.h"

frmBegin::frmBegin(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBegin"));
    setWindowTitle(QStringLiteral("期初余额"));
}
