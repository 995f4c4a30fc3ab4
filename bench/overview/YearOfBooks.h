#pragma once

#include <QString>

class PgConnection;

// A year of a shop's books written straight into the tables with set-based statements, as the
// document functions would have left them: items with tax templates and stock batches,
// customers and suppliers; invoices with their lines, the batches the lines took and the
// payments on credit invoices; purchase bills with lines, the batches they brought and their
// payments; expenses; every ledger posting of all of these with its running balance, and the
// account balances they add up to. The documents are spread evenly from the India midnight 364
// days ago until now, so "today" holds its share. Runs as the database owner, its triggers left
// out (each one only checks or stamps what is written here already), then vacuums and analyses
// the tables, as autovacuum would have long before.
struct YearOfBooks {
    int items = 2000;
    int customers = 500;
    int suppliers = 100;
    int invoices = 100000;
    int bills = 20000;
    int expenses = 20000;

    void write(PgConnection &db, const QString &businessId) const;
};
