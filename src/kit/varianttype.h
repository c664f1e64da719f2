#pragma once

#include <QVariant>

namespace Variants {

// The type id of a value that is not Null, 0 (QMetaType::UnknownType) for
// one that is: the answer of metaType() and isNull() together, read in
// place. Those two are calls into the library, and a statement asks this
// of every value it binds, checks or reads.
inline int typeUnlessNull(const QVariant &value)
{
    const QVariant::DataPtr &d = value.data_ptr();
    if (d.is_null || !d.typeInterface())
        return QMetaType::UnknownType;
    const QMetaType type = d.type();
    // a pointer is also Null when it points nowhere
    if (type.flags().testFlag(QMetaType::IsPointer) && value.isNull())
        return QMetaType::UnknownType;
    return type.id();
}

} // namespace Variants
