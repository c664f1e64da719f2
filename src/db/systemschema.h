#pragma once

class KdDatabase;

// The suite's system tables (accounts, users, rights, the period calendar),
// reached as kdsystem.<table> from every connection.
namespace SystemSchema {

void create(KdDatabase &db);

} // namespace SystemSchema
