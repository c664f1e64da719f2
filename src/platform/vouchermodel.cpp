/*
 * Constructs VoucherModel with its parent only; the destructor is defaulted.
 */
#include "platform/vouchermodel.h"

VoucherModel::VoucherModel(QObject *parent) : QObject(parent) {}

VoucherModel::~VoucherModel() = default;
