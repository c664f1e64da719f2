#include "openingui/frmbeginlr.h"

frmBeginLr::frmBeginLr(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBeginLr"));
}

frmBeginLr::~frmBeginLr() = default;
