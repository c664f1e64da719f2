#pragma once

class KdDatabase;

// The suite's system tables (accounts, users, rights, the period calendar,
// the task register), reached as kdsystem.<table> from every connection.
namespace SystemSchema {

// Creates the tables that are missing and upgrades the others.
void create(KdDatabase &db);
// Adds the columns of this version that the existing tables lack.
void upgrade(KdDatabase &db);
// True when the connection reaches system tables at all.
bool exists(KdDatabase &db);

} // namespace SystemSchema
