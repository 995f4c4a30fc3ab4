/*
 * Fills one business with a year of bookkeeping: catalogue, customers, suppliers, sales,
 * purchases, expenses, ledger postings and closing balances. The rows are made by set-based SQL
 * inside PostgreSQL, while the C++ passes in the sizes and runs the statements in order. The sizes
 * go into a one-row temporary table, later steps derive work tables from it and from one another,
 * and the permanent rows are inserted from those. Choices hang on row numbers and not on chance,
 * so equal sizes give the same mix of documents. When the steps are done the identity sequences
 * catch up, the transaction ends and the tables are vacuumed.
 */
#include "YearOfBooks.h"

#include "PgConnection.h"

namespace {

// Each statement reads its sizes and the business from the one-row table "books". Ids are
// given here, in time order, so that every table reads as if written day by day; the identity
// sequences are moved past them at the end.
const char *const steps[] = {
    // Tax templates of the three GST rates the items use (the rest sell without tax).
    R"(INSERT INTO tax_rates (business_id, user_id, name, tax_category, total_rate, cgst_rate, sgst_rate)
       SELECT b.business, b.owner, 'GST ' || r || '%', 'gst', r, r / 2.0, r / 2.0
         FROM books b CROSS JOIN unnest(ARRAY[5, 12, 18]) AS r
        WHERE NOT EXISTS (SELECT 1 FROM tax_rates t WHERE t.business_id = b.business AND t.tax_category = 'gst'
                             AND t.total_rate = r))",

    R"(INSERT INTO items (business_id, user_id, name, sku, category, hsn_code, purchase_price, sell_price, stock,
                         tax_rate_id, unit_of_measure, low_stock_alert, pricing_mode, created_at, updated_at)
       SELECT b.business, b.owner, 'Item ' || n, 'SKU-' || lpad(n::text, 5, '0'),
              (ARRAY['Grocery', 'Dairy', 'Snacks', 'Beverages', 'Household', 'Personal care'])[n % 6 + 1],
              (ARRAY['1006', '0401', '1905', '2202', '3402', '3305'])[n % 6 + 1],
              round(15 + (n * 37) % 480 + (n % 20) * 0.25, 2), round((15 + (n * 37) % 480) * 1.3),
              0, (SELECT t.id FROM tax_rates t WHERE t.business_id = b.business AND t.tax_category = 'gst'
                     AND t.total_rate = (ARRAY[0, 5, 12, 18])[n % 4 + 1] ORDER BY t.id LIMIT 1),
              'Piece', 5, 'inclusive', b.starts - interval '1 day', b.starts - interval '1 day'
         FROM books b CROSS JOIN generate_series(1, b.items) AS n)",

    // The opening stock of each item: one batch, of which up to 59 are left.
    R"(INSERT INTO stock_batches (business_id, user_id, item_id, source, purchase_price, original_quantity,
                                 remaining_quantity, created_at, updated_at)
       SELECT i.business_id, i.user_id, i.id, 'opening', i.purchase_price, 500 + i.id % 60, i.id % 60,
              i.created_at, i.created_at
         FROM items i WHERE i.business_id = (SELECT business FROM books))",

    R"(CREATE TEMP TABLE catalogue ON COMMIT DROP AS
       SELECT row_number() OVER (ORDER BY i.id) - 1 AS k, i.id AS item_id, i.name, i.sku, i.hsn_code,
              i.purchase_price, i.sell_price, coalesce(t.total_rate, 0) AS rate, coalesce(t.name, 'No Tax') AS label,
              s.id AS batch_id
         FROM items i LEFT JOIN tax_rates t ON t.id = i.tax_rate_id
         JOIN stock_batches s ON s.item_id = i.id AND s.source = 'opening'
        WHERE i.business_id = (SELECT business FROM books))",
    "CREATE UNIQUE INDEX ON catalogue (k)",

    R"(INSERT INTO customers (business_id, user_id, name, phone, state, credit_due_days, created_at, updated_at)
       SELECT b.business, b.owner, 'Customer ' || n, '98' || lpad((n * 7919 % 100000000)::text, 8, '0'),
              'Karnataka', 15, b.starts - interval '1 day', b.starts - interval '1 day'
         FROM books b CROSS JOIN generate_series(1, b.customers) AS n)",
    R"(CREATE TEMP TABLE clients ON COMMIT DROP AS
       SELECT row_number() OVER (ORDER BY id) - 1 AS k, id, name, phone, state FROM customers
        WHERE business_id = (SELECT business FROM books))",
    R"(INSERT INTO suppliers (business_id, user_id, name, phone, state, gst_number, created_at, updated_at)
       SELECT b.business, b.owner, 'Supplier ' || n, '97' || lpad((n * 104729 % 100000000)::text, 8, '0'),
              'Karnataka', '29ABCDE' || lpad(n::text, 4, '0') || 'F1Z5', b.starts - interval '1 day',
              b.starts - interval '1 day'
         FROM books b CROSS JOIN generate_series(1, b.suppliers) AS n)",
    R"(CREATE TEMP TABLE vendors ON COMMIT DROP AS
       SELECT row_number() OVER (ORDER BY id) - 1 AS k, id, name, phone, state, gst_number FROM suppliers
        WHERE business_id = (SELECT business FROM books))",

    // ---- sales: 70% cash, 15% bank, 15% credit; every tenth a bill of supply; a credit invoice
    // is unpaid, partly paid when written, or paid in full a day later, in turn.
    R"(CREATE TEMP TABLE sale ON COMMIT DROP AS
       SELECT n, (SELECT coalesce(max(id), 0) FROM invoices) + n AS id,
              b.starts + (b.ends - b.starts) * ((n - 0.5) / b.invoices) AS at,
              CASE WHEN n % 10 = 0 THEN 'non_gst_invoice' ELSE 'gst_invoice' END AS kind,
              CASE WHEN n % 20 < 14 THEN 'cash' WHEN n % 20 < 17 THEN 'bank' ELSE 'credit' END AS mode,
              CASE WHEN n % 20 >= 17 OR n % 4 <> 0 THEN n % b.customers END AS client,
              (n / 20) % 3 AS settling
         FROM books b CROSS JOIN generate_series(1, b.invoices) AS n)",
    R"(CREATE TEMP TABLE sale_line ON COMMIT DROP AS
       SELECT s.id AS invoice_id, s.at, c.*, q.quantity, c.sell_price * q.quantity AS line_total,
              CASE WHEN s.kind = 'gst_invoice' THEN c.rate ELSE 0 END AS line_rate,
              row_number() OVER (ORDER BY s.n, p) AS ordinal
         FROM sale s CROSS JOIN generate_series(1, 1 + s.n % 5) AS p
         JOIN catalogue c ON c.k = (s.n * 7 + p * 131) % (SELECT items FROM books)
         CROSS JOIN LATERAL (SELECT 1 + (s.n + p) % 4 AS quantity) q)",
    // As invoice_figures: the tax of each rate rounded once per invoice, the subtotal what is left.
    R"(CREATE TEMP TABLE sale_figure ON COMMIT DROP AS
       WITH rates AS (
         SELECT invoice_id, line_rate, sum(line_total) AS gross,
                sum(CASE WHEN line_rate > 0 THEN line_total / (line_rate / 100 + 1) ELSE line_total END) AS taxable,
                sum(quantity * purchase_price) AS cost
           FROM sale_line GROUP BY invoice_id, line_rate),
       taxed AS (
         SELECT r.*, CASE WHEN line_rate > 0 THEN round(taxable * line_rate / 100, 2) ELSE 0 END AS tax FROM rates r)
       SELECT s.*, f.grand_total, f.tax, f.grand_total - f.tax AS subtotal, f.cost, f.cgst, f.tax - f.cgst AS sgst,
              f.profit,
              CASE WHEN s.mode <> 'credit' OR s.settling = 2 THEN f.grand_total
                   WHEN s.settling = 1 THEN round(f.grand_total * 0.4, 2) ELSE 0 END AS paid
         FROM sale s
         JOIN (SELECT invoice_id, round(sum(gross), 2) AS grand_total, sum(tax) AS tax, sum(cost) AS cost,
                      sum(round(tax / 2, 2)) AS cgst, sum(taxable - cost) AS profit
                 FROM taxed GROUP BY invoice_id) f ON f.invoice_id = s.id)",
    R"(INSERT INTO invoices (id, business_id, user_id, invoice_number, customer_id, customer_name, customer_phone,
                            customer_state, due_date, payment_mode, invoice_type, payment_status, subtotal, tax_amount,
                            grand_total, paid_amount, due_amount, total_cost, total_profit, created_by_name,
                            created_by_user_id, created_at, updated_at)
       SELECT f.id, b.business, b.owner,
              CASE f.kind WHEN 'gst_invoice' THEN 'INV-' ELSE 'BOS-' END || lpad(f.n::text, 6, '0'),
              c.id, coalesce(c.name, 'Walk-in Customer'), coalesce(c.phone, ''), coalesce(c.state, ''),
              CASE WHEN f.mode = 'credit' THEN (f.at AT TIME ZONE 'Asia/Kolkata')::date + 15 END,
              f.mode, f.kind,
              CASE WHEN f.paid >= f.grand_total THEN 'paid' WHEN f.paid > 0 THEN 'partial' ELSE 'unpaid' END,
              f.subtotal, f.tax, f.grand_total, f.paid, f.grand_total - f.paid, f.cost, trim_scale(f.profit), '',
              b.owner, f.at, f.at
         FROM books b CROSS JOIN sale_figure f LEFT JOIN clients c ON c.k = f.client
        ORDER BY f.id)",
    R"(INSERT INTO invoice_lines (id, business_id, user_id, invoice_id, item_id, item_name_snapshot, sku_snapshot,
                                 hsn_code_snapshot, unit_of_measure_snapshot, tax_label_snapshot, tax_category_snapshot,
                                 tax_total_rate_snapshot, cgst_rate_snapshot, sgst_rate_snapshot, pricing_mode_snapshot,
                                 sell_price_snapshot, quantity, line_total, cost_total, profit_amount, created_at)
       SELECT (SELECT coalesce(max(id), 0) FROM invoice_lines) + l.ordinal, b.business, b.owner, l.invoice_id,
              l.item_id, l.name, l.sku, l.hsn_code, 'Piece', CASE WHEN l.line_rate > 0 THEN l.label ELSE 'No Tax' END,
              CASE WHEN l.line_rate > 0 THEN 'gst' ELSE '' END, l.line_rate, l.line_rate / 2.0, l.line_rate / 2.0,
              'inclusive', l.sell_price, l.quantity, l.line_total, l.quantity * l.purchase_price,
              trim_scale(CASE WHEN l.line_rate > 0 THEN l.line_total / (l.line_rate / 100 + 1) ELSE l.line_total END
                         - l.quantity * l.purchase_price), l.at
         FROM books b CROSS JOIN sale_line l ORDER BY l.ordinal)",
    R"(INSERT INTO invoice_line_batches (business_id, user_id, invoice_id, invoice_line_id, item_id, batch_id, quantity,
                                        unit_cost, created_at)
       SELECT il.business_id, il.user_id, il.invoice_id, il.id, il.item_id, c.batch_id, il.quantity,
              il.cost_total / il.quantity, il.created_at
         FROM invoice_lines il JOIN catalogue c ON c.item_id = il.item_id
        WHERE il.invoice_id IN (SELECT id FROM sale) ORDER BY il.id)",
    // A partly paid invoice took its payment when written; one paid in full took it a day later.
    R"(CREATE TEMP TABLE sale_payment ON COMMIT DROP AS
       SELECT (SELECT coalesce(max(id), 0) FROM invoice_payments) + row_number() OVER (ORDER BY f.id) AS id,
              f.id AS invoice_id, f.n, f.kind, f.paid AS amount, f.settling = 1 AS is_initial,
              CASE WHEN f.settling = 1 THEN f.at ELSE least(f.at + interval '1 day', b.ends) END AS at
         FROM books b CROSS JOIN sale_figure f WHERE f.mode = 'credit' AND f.paid > 0)",
    R"(INSERT INTO invoice_payments (id, business_id, user_id, invoice_id, amount, payment_mode, is_initial,
                                    collected_by_user_id, created_at)
       SELECT p.id, b.business, b.owner, p.invoice_id, p.amount, 'cash', p.is_initial, b.owner, p.at
         FROM books b CROSS JOIN sale_payment p ORDER BY p.id)",

    // ---- purchases: 60% cash, 20% bank, 20% credit (half of it paid a week later); every tenth
    // a bill of supply; every 25th bill's tax blocked; a line brings in a batch, most of it sold
    // since, except what came in the last three weeks.
    R"(CREATE TEMP TABLE buy ON COMMIT DROP AS
       SELECT n, (SELECT coalesce(max(id), 0) FROM purchase_bills) + n AS id,
              b.starts + (b.ends - b.starts) * ((n - 0.3) / b.bills) AS at,
              CASE WHEN n % 10 = 0 THEN 'non_gst_purchase' ELSE 'gst_purchase' END AS kind,
              CASE WHEN n % 5 < 3 THEN 'cash' WHEN n % 5 = 3 THEN 'bank' ELSE 'credit' END AS mode,
              n % b.suppliers AS vendor, n % 25 = 0 AS blocked, (n / 5) % 2 = 1 AS settled_later
         FROM books b CROSS JOIN generate_series(1, b.bills) AS n)",
    R"(CREATE TEMP TABLE buy_line ON COMMIT DROP AS
       SELECT s.id AS bill_id, s.at, s.blocked, c.item_id, c.name, c.sku, c.hsn_code, c.purchase_price, c.label,
              CASE WHEN s.kind = 'gst_purchase' THEN c.rate ELSE 0 END AS line_rate, q.quantity,
              c.purchase_price * q.quantity AS net,
              CASE WHEN s.kind = 'gst_purchase' THEN round(c.purchase_price * q.quantity * c.rate / 100, 2) ELSE 0 END
                AS tax,
              row_number() OVER (ORDER BY s.n, p) AS ordinal,
              (SELECT coalesce(max(id), 0) FROM stock_batches) + row_number() OVER (ORDER BY s.n, p) AS batch_id
         FROM buy s CROSS JOIN generate_series(1, 1 + s.n % 3) AS p
         JOIN catalogue c ON c.k = (s.n * 11 + p * 97) % (SELECT items FROM books)
         CROSS JOIN LATERAL (SELECT 5 + (s.n + p) % 10 AS quantity) q)",
    R"(CREATE TEMP TABLE buy_figure ON COMMIT DROP AS
       SELECT s.*, f.subtotal, f.tax, f.subtotal + f.tax AS grand_total,
              CASE WHEN s.blocked THEN 0 ELSE f.tax END AS credit, CASE WHEN s.blocked THEN f.tax ELSE 0 END AS held,
              CASE WHEN s.mode <> 'credit' OR s.settled_later THEN f.subtotal + f.tax ELSE 0 END AS paid
         FROM buy s JOIN (SELECT bill_id, sum(net) AS subtotal, sum(tax) AS tax FROM buy_line GROUP BY bill_id) f
           ON f.bill_id = s.id)",
    R"(INSERT INTO purchase_bills (id, business_id, user_id, bill_number, supplier_id, supplier_name_snapshot,
                                  supplier_phone_snapshot, supplier_state_snapshot, supplier_tax_id_snapshot,
                                  purchase_bill_type, payment_mode, payment_status, subtotal, tax_amount,
                                  input_tax_credit_amount, blocked_tax_amount, grand_total, paid_amount, due_amount,
                                  created_by_user_id, created_at, updated_at)
       SELECT f.id, b.business, b.owner, 'PB-' || lpad(f.n::text, 6, '0'), v.id, v.name, v.phone, v.state,
              v.gst_number, f.kind, f.mode,
              CASE WHEN f.paid >= f.grand_total THEN 'paid' ELSE 'unpaid' END, f.subtotal, f.tax, f.credit, f.held,
              f.grand_total, f.paid, f.grand_total - f.paid, b.owner, f.at, f.at
         FROM books b CROSS JOIN buy_figure f JOIN vendors v ON v.k = f.vendor ORDER BY f.id)",
    R"(INSERT INTO stock_batches (id, business_id, user_id, item_id, purchase_bill_id, source, purchase_price,
                                 original_quantity, remaining_quantity, created_at, updated_at)
       SELECT l.batch_id, b.business, b.owner, l.item_id, l.bill_id,
              'purchase_bill', l.purchase_price, l.quantity,
              CASE WHEN l.at > b.ends - interval '21 days' THEN l.quantity / 2 ELSE 0 END, l.at, l.at
         FROM books b CROSS JOIN buy_line l ORDER BY l.ordinal)",
    R"(INSERT INTO purchase_bill_lines (id, business_id, user_id, purchase_bill_id, item_id, batch_id,
                                       item_name_snapshot, sku_snapshot, hsn_code_snapshot, unit_of_measure_snapshot,
                                       tax_label_snapshot, tax_category_snapshot, tax_total_rate_snapshot,
                                       cgst_rate_snapshot, sgst_rate_snapshot, pricing_mode_snapshot,
                                       purchase_price_snapshot, quantity, tax_amount, net_line_total, gross_line_total,
                                       input_tax_credit_amount, blocked_tax_amount, line_total, created_at)
       SELECT (SELECT coalesce(max(id), 0) FROM purchase_bill_lines) + l.ordinal, b.business, b.owner, l.bill_id,
              l.item_id, l.batch_id, l.name, l.sku, l.hsn_code, 'Piece',
              CASE WHEN l.line_rate > 0 THEN l.label ELSE 'No Tax' END, CASE WHEN l.line_rate > 0 THEN 'gst' ELSE '' END,
              l.line_rate, l.line_rate / 2.0, l.line_rate / 2.0, 'exclusive', l.purchase_price, l.quantity, l.tax,
              l.net, l.net + l.tax, CASE WHEN l.blocked THEN 0 ELSE l.tax END, CASE WHEN l.blocked THEN l.tax ELSE 0 END,
              l.net + l.tax, l.at
         FROM books b CROSS JOIN buy_line l ORDER BY l.ordinal)",
    R"(CREATE TEMP TABLE buy_payment ON COMMIT DROP AS
       SELECT (SELECT coalesce(max(id), 0) FROM purchase_bill_payments) + row_number() OVER (ORDER BY f.id) AS id,
              f.id AS bill_id, f.n, f.paid AS amount, least(f.at + interval '7 days', b.ends) AS at
         FROM books b CROSS JOIN buy_figure f WHERE f.mode = 'credit' AND f.paid > 0)",
    R"(INSERT INTO purchase_bill_payments (id, business_id, user_id, purchase_bill_id, amount, payment_mode,
                                          paid_by_user_id, created_at)
       SELECT p.id, b.business, b.owner, p.bill_id, p.amount, 'cash', b.owner, p.at
         FROM books b CROSS JOIN buy_payment p ORDER BY p.id)",

    // ---- expenses, three in four from cash: two in five with 18% GST on top, claimed but for one in
    // twenty of those.
    R"(CREATE TEMP TABLE spend ON COMMIT DROP AS
       SELECT n, (SELECT coalesce(max(id), 0) FROM expenses) + n AS id,
              b.starts + (b.ends - b.starts) * ((n - 0.7) / b.expenses) AS at,
              (ARRAY['Rent', 'Electricity', 'Salaries', 'Transport', 'Internet', 'Repairs', 'Stationery',
                     'Tea and snacks'])[n % 8 + 1] AS category,
              n % 5 < 2 AS gst, n % 5 < 2 AND n % 50 <> 0 AS claim, 100 + (n * 53) % 4900 AS base,
              CASE WHEN n % 4 < 3 THEN 'cash' ELSE 'bank' END AS source
         FROM books b CROSS JOIN generate_series(1, b.expenses) AS n)",
    R"(INSERT INTO expenses (id, business_id, user_id, category, amount, expense_type, amount_type, base_amount,
                            tax_rate, tax_amount, input_tax_credit_amount, blocked_tax_amount, total_paid,
                            source_account, created_by_user_id, created_at, updated_at)
       SELECT s.id, b.business, b.owner, s.category, CASE WHEN s.claim THEN s.base ELSE s.base + t.gst END,
              CASE WHEN s.gst THEN 'gst_expense' ELSE 'non_gst_expense' END, 'tax_exclusive', s.base,
              CASE WHEN s.gst THEN 18 ELSE 0 END, t.gst, CASE WHEN s.claim THEN t.gst ELSE 0 END,
              CASE WHEN s.claim THEN 0 ELSE t.gst END, s.base + t.gst, s.source, b.owner, s.at, s.at
         FROM books b CROSS JOIN spend s
         CROSS JOIN LATERAL (SELECT CASE WHEN s.gst THEN round(s.base * 0.18, 2) ELSE 0 END AS gst) t
        ORDER BY s.id)",

    // ---- the ledger: each document's postings as document_post, the payments' as
    // document_post_payment, the expenses' as create_expense; opening cash and bank first.
    R"(CREATE TEMP TABLE posting ON COMMIT DROP AS
       SELECT b.starts - interval '1 day' AS at, 0 AS rank, 0::bigint AS ref, a.seq, a.account, 'in' AS direction,
              a.amount, 'adjustment' AS source, 'Opening Balance' AS label, 'opening_balance' AS ref_type,
              NULL::bigint AS ref_id, 'Opening balance' AS note
         FROM books b CROSS JOIN (VALUES (1, 'cash', 200000), (2, 'bank', 1500000)) AS a(seq, account, amount)
       UNION ALL
       SELECT f.at, 1, f.id, k.seq, k.account, 'in', k.amount, 'sales_invoice', i.invoice_number, 'invoice', f.id,
              'Invoice ' || i.invoice_number || ' - ' || i.customer_name
         FROM sale_figure f JOIN invoices i ON i.id = f.id
         CROSS JOIN LATERAL (VALUES
           (1, CASE WHEN f.mode = 'credit' THEN 'receivable' ELSE f.mode END, f.grand_total),
           (2, 'output_cgst_payable', f.cgst), (3, 'output_sgst_payable', f.sgst)) AS k(seq, account, amount)
        WHERE k.amount > 0
       UNION ALL
       SELECT p.at, 2, p.id, k.seq, k.account, k.direction, p.amount, 'invoice_payment', i.invoice_number,
              'invoice_payment', p.id, 'Invoice ' || i.invoice_number || ' - ' || i.customer_name
         FROM sale_payment p JOIN invoices i ON i.id = p.invoice_id
         CROSS JOIN (VALUES (1, 'cash', 'in'), (2, 'receivable', 'out')) AS k(seq, account, direction)
       UNION ALL
       SELECT f.at, 3, f.id, k.seq, k.account, k.direction, k.amount, 'purchase_bill', pb.bill_number, 'purchase_bill',
              f.id, 'Purchase Bill ' || pb.bill_number || ' - ' || pb.supplier_name_snapshot
         FROM buy_figure f JOIN purchase_bills pb ON pb.id = f.id
         CROSS JOIN LATERAL (VALUES
           (1, CASE WHEN f.mode = 'credit' THEN 'liability' ELSE f.mode END,
               CASE WHEN f.mode = 'credit' THEN 'in' ELSE 'out' END, f.grand_total),
           (2, 'input_cgst_credit', 'in', round(f.credit / 2, 2)),
           (3, 'input_sgst_credit', 'in', f.credit - round(f.credit / 2, 2))) AS k(seq, account, direction, amount)
        WHERE k.amount > 0
       UNION ALL
       SELECT p.at, 4, p.id, k.seq, k.account, 'out', p.amount, 'purchase_bill_payment', pb.bill_number,
              'purchase_bill_payment', p.id, 'Purchase Bill ' || pb.bill_number || ' - ' || pb.supplier_name_snapshot
         FROM buy_payment p JOIN purchase_bills pb ON pb.id = p.bill_id
         CROSS JOIN (VALUES (1, 'cash'), (2, 'liability')) AS k(seq, account)
       UNION ALL
       SELECT e.created_at, 5, e.id, k.seq, k.account, k.direction, k.amount, 'expense', e.category, 'expense', e.id,
              'Expense - ' || e.category
         FROM expenses e
         CROSS JOIN LATERAL (VALUES
           (1, e.source_account, 'out', e.total_paid),
           (2, 'input_cgst_credit', 'in', round(e.input_tax_credit_amount / 2, 2)),
           (3, 'input_sgst_credit', 'in', e.input_tax_credit_amount - round(e.input_tax_credit_amount / 2, 2)))
           AS k(seq, account, direction, amount)
        WHERE e.id IN (SELECT id FROM spend) AND k.amount > 0)",
    R"(INSERT INTO account_ledger_entries (id, business_id, user_id, account_type, direction, amount, note, entry_source,
                                          source_label, reference_type, reference_id, running_balance,
                                          is_system_generated, can_edit_note, can_delete, created_by, created_at,
                                          updated_at)
       SELECT (SELECT coalesce(max(id), 0) FROM account_ledger_entries)
                + row_number() OVER (ORDER BY p.at, p.rank, p.ref, p.seq),
              b.business, b.owner, p.account, p.direction, p.amount, p.note, p.source, p.label, p.ref_type, p.ref_id,
              sum(CASE p.direction WHEN 'in' THEN p.amount ELSE -p.amount END)
                OVER (PARTITION BY p.account ORDER BY p.at, p.rank, p.ref, p.seq),
              true, true, false, b.owner, p.at, p.at
         FROM books b CROSS JOIN posting p ORDER BY p.at, p.rank, p.ref, p.seq)",
    R"(UPDATE account_balances a SET balance = s.total
         FROM (SELECT account_type, sum(CASE direction WHEN 'in' THEN amount ELSE -amount END) AS total
                 FROM account_ledger_entries WHERE business_id = (SELECT business FROM books) GROUP BY account_type) s
        WHERE a.business_id = (SELECT business FROM books) AND a.account_type = s.account_type)",

    // What an item has in stock is what its open batches hold.
    R"(UPDATE items i SET stock = s.left_over
         FROM (SELECT item_id, sum(remaining_quantity) AS left_over FROM stock_batches
                WHERE business_id = (SELECT business FROM books) GROUP BY item_id) s
        WHERE i.id = s.item_id)",
};

// The tables written with ids given here: their identity sequences move past them.
const char *const numbered[] = {"invoices", "invoice_lines", "invoice_payments", "purchase_bills", "stock_batches",
                                "purchase_bill_lines", "purchase_bill_payments", "expenses", "account_ledger_entries"};

// These are the tables the steps insert into or update, whether their ids are given by the steps
// or drawn from a sequence, so the list is longer than the one above: items, customers, suppliers,
// tax_rates and invoice_line_batches number themselves, and account_balances is only updated. A
// step that writes to a further table needs that table here, and in the list above too if it
// supplies the ids. The rows of items are inserted with stock 0 and updated by the last step,
// which leaves a dead version of each behind for VACUUM to clear.
const char *const analysed[] = {"items", "stock_batches", "customers", "suppliers", "invoices", "invoice_lines",
                                "invoice_line_batches", "invoice_payments", "purchase_bills", "purchase_bill_lines",
                                "purchase_bill_payments", "expenses", "account_ledger_entries", "account_balances",
                                "tax_rates"};

} // namespace

// Meant for a business that has no books yet: document numbers begin at 000001, opening balances
// are posted and running balances start from nothing. Its account_balances rows must already
// exist, since they are updated and not inserted. With invoices to write there must be at least
// one customer and one item, and with bills at least one supplier and one item, because the steps
// pick them by n modulo those counts and zero would be a division error. A count of 0 invoices,
// bills or expenses leaves out those documents. An id that matches no business leaves "books"
// empty, so the steps insert nothing.
void YearOfBooks::write(PgConnection &db, const QString &businessId) const
{
    // Everything up to the sequences has to share one transaction: the work tables are ON COMMIT
    // DROP, so if each statement committed by itself "books" would be gone before the first step
    // read it, and SET LOCAL would have no effect. Replica mode also switches off foreign key
    // checks, which PostgreSQL carries out with triggers, so a step that wrote a wrong invoice_id
    // or batch_id would not be stopped here. The role needs the right to change that setting. New
    // ids are counted on from max(id), so no other session may insert into these tables meanwhile.
    db.transaction([&] {
        // The triggers only check and stamp what these statements already write; without them
        // a year of rows goes in at set speed.
        db.exec("SET LOCAL session_replication_role = replica");
        // The casts matter: an untyped parameter would become a text column, and the steps do
        // arithmetic on these counts. The span runs from the start of the Indian day 364 days ago
        // to now, so it touches 365 calendar days, today included. Documents are spread evenly
        // inside it by number: of 1000 invoices the first lies at (1 - 0.5) / 1000 = 0.0005 of the
        // span and the last at 0.9995. Bills use 0.3 and expenses 0.7 in place of 0.5, so equal
        // counts don't fall on the same instants. Items, parties and opening balances are dated a
        // day before the span.
        db.exec("CREATE TEMP TABLE books ON COMMIT DROP AS"
                " SELECT b.id AS business, b.owner_id AS owner,"
                "        india_day_start(now()) - interval '364 days' AS starts, now() AS ends,"
                "        $2::int AS items, $3::int AS customers, $4::int AS suppliers, $5::int AS invoices,"
                "        $6::int AS bills, $7::int AS expenses"
                "   FROM businesses b WHERE b.id = $1",
                {businessId.toUtf8(), QByteArray::number(items), QByteArray::number(customers),
                 QByteArray::number(suppliers), QByteArray::number(invoices), QByteArray::number(bills),
                 QByteArray::number(expenses)});
        // Array order is dependency order: the catalogue joins each item to its opening batch,
        // purchase batches are numbered after the opening ones, postings read the inserted
        // invoices and bills, and stock is summed last. Take invoice n = 37: 37 % 20 = 17 makes it
        // credit, 37 % 10 = 7 a GST invoice, 1 + 37 % 5 gives 3 lines, and (37 / 20) % 3 = 1 means
        // partly paid. If it totals 1000, then 400 is paid and 600 due; the ledger puts 1000 into
        // receivable, then 400 into cash and 400 out of receivable. A tax of 0.05 splits into CGST
        // 0.03 and SGST 0.02, the remainder, so the halves always add up.
        for (const char *step : steps)
            db.exec(step);
        // An insert that brings its own id doesn't advance the identity sequence, so without this
        // the next ordinary insert would be handed an id already taken. After setval to 5000 the
        // next id is 5001. The maximum is taken over the whole table and not just this business,
        // as the sequence serves them all. For an empty table max(id) is null, and setval, being
        // strict, then leaves the sequence alone. Sequence changes are not undone by a rollback,
        // which at worst leaves a gap in the ids. The names are pasted into the SQL unquoted, so
        // the list must hold plain lower-case table names.
        for (const char *table : numbered)
            db.exec(QByteArray("SELECT setval(pg_get_serial_sequence('public.") + table + "', 'id'), "
                    "(SELECT max(id) FROM public." + table + "))");
        // The value means nothing here; the call above ignores it. What follows has to stay
        // outside the callback, because PostgreSQL refuses VACUUM inside a transaction block, and
        // because pages can be marked all-visible only once the rows on them are committed and
        // visible to every running transaction. A long transaction open in another session can
        // therefore keep the visibility map from being filled, and index-only reads would still go
        // to the table. If a VACUUM fails, the books already written stay in place. It works on
        // whole tables, so its time grows with the rows of other businesses as well.
        return 0;
    });
    // What autovacuum would have done to a year of rows long before: statistics for the planner
    // and the visibility map that lets a read take its figures from an index alone.
    for (const char *table : analysed)
        db.exec(QByteArray("VACUUM (ANALYZE) public.") + table);
}
