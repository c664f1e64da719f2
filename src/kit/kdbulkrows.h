#pragma once

// Executions of a statement of many rows (the kit's bulk insert on an
// engine without COPY). Internal to the kit.

#include "kit/kdbackend.h"

#include <span>

namespace KdBackend {

// A statement that binds the values of several rows where they are, one row
// after the other: no list of them all is made for each execution.
class RowsStatement
{
public:
    virtual ~RowsStatement() = default;
    virtual std::unique_ptr<Result> executeRows(std::span<const QVariantList> rows) = 0;
};

// The values of `rows` in one list, one row after the other.
QVariantList joinedRows(std::span<const QVariantList> rows);

// Runs `statement` with the values of `rows`: in place where the statement
// binds rows so, else as one list.
std::unique_ptr<Result> executeRows(Statement &statement, std::span<const QVariantList> rows);

} // namespace KdBackend
