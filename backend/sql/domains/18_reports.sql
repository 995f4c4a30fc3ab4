-- The owner's view of the business: the dashboard summary, the balance snapshot, the profit and
-- loss of a period and the outstanding totals, each computed here over every row of the business
-- and answered in one call, with the keys the application's screens read.
--
-- Who asks: these figures are the Reports section's (and the owner's dashboard), which the
-- application opens for the owner and "full_control" members, as it does the ledger whose
-- balances they show. A stranger is refused as everywhere; a member without "full_control" is
-- refused too, since the answer carries the ledger's balances.
--
-- Hidden figures: a member whose figures are hidden gets no cost, profit, stock value or net
-- worth that includes stock: those keys are left out of the answer (a reader takes a missing key
-- as 0). Purchase bills are cost documents such a member reads none of, so for them the bills
-- count as none, exactly as a read of the bills table would answer them.
--
-- India days: "today" is the India calendar day (Asia/Kolkata, no daylight saving), from its
-- midnight for one day, the end excluded. A report period includes both of its ends.

-- The business a report is about: the one named, else the caller's own (the business that
-- get_app_context opens without a choice: the first they own, else the first they belong to).
-- Refuses a stranger and a member without "full_control". Answers the business id.
CREATE OR REPLACE FUNCTION public.report_business(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  chosen uuid := p_business_id;
BEGIN
  IF chosen IS NULL THEN
    SELECT a.business_id INTO chosen
      FROM public.user_business_accesses(uid) WITH ORDINALITY AS a(access, business_id, role, membership_id, ord)
     ORDER BY (a.role = 'owner') DESC, ord
     LIMIT 1;
  END IF;
  PERFORM public.invoice_require_access(chosen, 'full_control', 'You do not have permission to view reports');
  RETURN chosen;
END
$$;

-- The start of the India day that holds `p_at`, as an instant.
CREATE OR REPLACE FUNCTION public.india_day_start(p_at timestamptz) RETURNS timestamptz
LANGUAGE sql IMMUTABLE AS $$
  SELECT date_trunc('day', p_at AT TIME ZONE 'Asia/Kolkata') AT TIME ZONE 'Asia/Kolkata'
$$;

-- A balance of the ledger's balance table; 0 for an account without a row.
CREATE OR REPLACE FUNCTION public.report_balance(p_business_id uuid, p_accounts text[]) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(sum(balance), 0) FROM public.account_balances
   WHERE business_id = p_business_id AND account_type = ANY (p_accounts)
$$;

-- What the open stock batches are worth at their cost.
CREATE OR REPLACE FUNCTION public.report_stock_value(p_business_id uuid) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(sum(remaining_quantity * purchase_price), 0) FROM public.stock_batches
   WHERE business_id = p_business_id AND remaining_quantity > 0
$$;

-- The dashboard summary. Answers "total_items", "low_stock_items" (0 < stock <= 5, archived items
-- counted as well), "total_customers", "total_suppliers", "today_sales", "today_profit",
-- "recent_bills" (the five newest invoices, newest first: "id", "invoice_number",
-- "customer_name", "created_at", "grand_total", "payment_status"), and so that the dashboard
-- needs no other call: "due_today" and "overdue" (open invoices with an amount due, by their due
-- date against the India day), the ledger's "cash", "bank", "receivable", "liability",
-- "input_tax_credit" and "output_tax_payable" (the four accounts of each side), "stock_value" and
-- "net_worth" (the ledger's money and tax accounts, plus the stock where figures are shown).
CREATE OR REPLACE FUNCTION public.get_dashboard_snapshot_by_business(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  business uuid;
  hidden boolean;
  today_start timestamptz := public.india_day_start(now());
  today date := (now() AT TIME ZONE 'Asia/Kolkata')::date;
  summary jsonb;
  sales record;
  stock_worth numeric;
  worth numeric;
BEGIN
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  business := public.report_business(p_business_id);
  hidden := public.figures_hidden(business);

  SELECT coalesce(sum(grand_total), 0) AS total, coalesce(sum(total_profit), 0) AS profit INTO sales
    FROM public.invoices
   WHERE business_id = business AND created_at >= today_start AND created_at < today_start + interval '1 day';

  summary := jsonb_build_object(
    'total_items', (SELECT count(*) FROM public.items WHERE business_id = business),
    'low_stock_items', (SELECT count(*) FROM public.items WHERE business_id = business AND stock > 0 AND stock <= 5),
    'total_customers', (SELECT count(*) FROM public.customers WHERE business_id = business),
    'total_suppliers', (SELECT count(*) FROM public.suppliers WHERE business_id = business),
    'today_sales', sales.total,
    'recent_bills', (SELECT coalesce(jsonb_agg(jsonb_build_object(
                              'id', r.id, 'invoice_number', r.invoice_number, 'customer_name', r.customer_name,
                              'created_at', r.created_at, 'grand_total', r.grand_total,
                              'payment_status', r.payment_status) ORDER BY r.created_at DESC, r.id DESC), '[]'::jsonb)
                       FROM (SELECT id, invoice_number, customer_name, created_at, grand_total, payment_status
                               FROM public.invoices WHERE business_id = business
                              ORDER BY created_at DESC, id DESC LIMIT 5) AS r),
    'due_today', (SELECT count(*) FROM public.invoices
                   WHERE business_id = business AND payment_status IN ('unpaid', 'partial') AND due_amount > 0
                     AND due_date = today),
    'overdue', (SELECT count(*) FROM public.invoices
                 WHERE business_id = business AND payment_status IN ('unpaid', 'partial') AND due_amount > 0
                   AND due_date < today),
    'cash', public.report_balance(business, ARRAY['cash']),
    'bank', public.report_balance(business, ARRAY['bank']),
    'receivable', public.report_balance(business, ARRAY['receivable']),
    'liability', public.report_balance(business, ARRAY['liability']),
    'input_tax_credit', public.report_balance(business, ARRAY['input_cgst_credit', 'input_sgst_credit',
                                                              'input_igst_credit', 'input_vat_credit']),
    'output_tax_payable', public.report_balance(business, ARRAY['output_cgst_payable', 'output_sgst_payable',
                                                                'output_igst_payable', 'output_vat_payable']));

  worth := (summary ->> 'cash')::numeric + (summary ->> 'bank')::numeric + (summary ->> 'receivable')::numeric
           + (summary ->> 'input_tax_credit')::numeric - (summary ->> 'liability')::numeric
           - (summary ->> 'output_tax_payable')::numeric;
  IF hidden THEN
    RETURN summary || jsonb_build_object('net_worth', worth);
  END IF;
  stock_worth := public.report_stock_value(business);
  RETURN summary || jsonb_build_object('today_profit', sales.profit, 'stock_value', stock_worth, 'net_worth', worth + stock_worth);
END
$$;

-- The dashboard summary of the caller's own business; the summary of an empty business for a
-- caller who belongs to none.
CREATE OR REPLACE FUNCTION public.get_dashboard_snapshot() RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.user_business_accesses(uid)) THEN
    RETURN jsonb_build_object('total_items', 0, 'low_stock_items', 0, 'total_customers', 0, 'total_suppliers', 0,
                              'today_sales', 0, 'today_profit', 0, 'recent_bills', '[]'::jsonb);
  END IF;
  RETURN public.get_dashboard_snapshot_by_business(public.report_business(NULL));
END
$$;

-- The open sales invoices and purchase bills ("unpaid" or "partial", however old): their due
-- amounts and their numbers. The bills count as none for a caller whose figures are hidden.
CREATE OR REPLACE FUNCTION public.report_open_documents(p_business_id uuid)
RETURNS TABLE (receivable numeric, invoices bigint, payable numeric, bills bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(i.due, 0), i.n, coalesce(b.due, 0), b.n
    FROM (SELECT sum(due_amount) AS due, count(*) AS n FROM public.invoices
           WHERE business_id = p_business_id AND payment_status IN ('unpaid', 'partial')) AS i,
         (SELECT sum(due_amount) AS due, count(*) AS n FROM public.purchase_bills
           WHERE business_id = p_business_id AND payment_status IN ('unpaid', 'partial')
             AND NOT public.figures_hidden(p_business_id)) AS b
$$;

-- What the credit book's open loans still hold: lent (owed to the shop) and borrowed (owed by it).
CREATE OR REPLACE FUNCTION public.report_open_loans(p_business_id uuid, OUT lent numeric, OUT borrowed numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(sum(balance) FILTER (WHERE entry_type = 'given'), 0),
         coalesce(sum(balance) FILTER (WHERE entry_type = 'taken'), 0)
    FROM public.udhar_entries
   WHERE business_id = p_business_id AND status = 'open'
$$;

-- The balance snapshot of the Reports section. Answers "cash", "bank", "input_tax_credit" and
-- "output_tax_payable" from the ledger, "receivable" and "liability" as the due amounts of the
-- open invoices and purchase bills, "unpaid_invoices_count" and "unpaid_purchase_bills_count";
-- and where figures are shown "stock_value", the credit book's open loans "loans_receivable" and
-- "loans_payable", and "net_worth" (stock + cash + bank + receivable + loans receivable + input
-- credit - liability - loans payable - output tax). Money lent or borrowed moves cash or bank, so
-- net worth counts the loans too: borrowing does not make a shop worth more.
CREATE OR REPLACE FUNCTION public.get_reports_snapshot(p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  business uuid := public.report_business(p_business_id);
  docs record;
  loans record;
  snapshot jsonb;
  stock_worth numeric;
BEGIN
  SELECT * INTO docs FROM public.report_open_documents(business);
  snapshot := jsonb_build_object(
    'cash', public.report_balance(business, ARRAY['cash']),
    'bank', public.report_balance(business, ARRAY['bank']),
    'receivable', docs.receivable,
    'liability', docs.payable,
    'input_tax_credit', public.report_balance(business, ARRAY['input_cgst_credit', 'input_sgst_credit',
                                                              'input_igst_credit', 'input_vat_credit']),
    'output_tax_payable', public.report_balance(business, ARRAY['output_cgst_payable', 'output_sgst_payable',
                                                                'output_igst_payable', 'output_vat_payable']),
    'unpaid_invoices_count', docs.invoices,
    'unpaid_purchase_bills_count', docs.bills);
  IF public.figures_hidden(business) THEN
    RETURN snapshot;
  END IF;
  stock_worth := public.report_stock_value(business);
  SELECT * INTO loans FROM public.report_open_loans(business);
  RETURN snapshot || jsonb_build_object(
    'stock_value', stock_worth,
    'loans_receivable', loans.lent,
    'loans_payable', loans.borrowed,
    'net_worth', stock_worth + (snapshot ->> 'cash')::numeric + (snapshot ->> 'bank')::numeric + docs.receivable
                 + loans.lent + (snapshot ->> 'input_tax_credit')::numeric - docs.payable - loans.borrowed
                 - (snapshot ->> 'output_tax_payable')::numeric);
END
$$;

-- The totals of the outstanding report: "total_receivable" and "total_payable" over every open
-- invoice and purchase bill, with their numbers "unpaid_invoices_count" and
-- "unpaid_purchase_bills_count".
CREATE OR REPLACE FUNCTION public.get_outstanding_summary(p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  business uuid := public.report_business(p_business_id);
  docs record;
BEGIN
  SELECT * INTO docs FROM public.report_open_documents(business);
  RETURN jsonb_build_object('total_receivable', docs.receivable, 'total_payable', docs.payable,
                            'unpaid_invoices_count', docs.invoices, 'unpaid_purchase_bills_count', docs.bills);
END
$$;

-- The profit and loss of the rows created from `p_start_date` to `p_end_date`, both included.
-- Sales: a bill of supply ("non_gst_invoice") adds its grand total to the revenue and the
-- non-GST sales, any other invoice its subtotal to the revenue and the GST sales and its tax to
-- the tax collected. Purchases: the subtotal, split GST / non-GST by the bill's type, its tax,
-- and its claimable and blocked input tax. Expenses: their total, tax, claimable and blocked
-- input tax, and their totals by category, largest first. The claimable credit and the blocked
-- tax add purchases and expenses together. Where figures are shown: "cogs" (the invoices' cost),
-- "gross_profit" (revenue - cogs) and "net_profit" (gross profit - expenses). This is the one
-- computation of the profit and loss: the application shows this answer and sums no rows of its own.
CREATE OR REPLACE FUNCTION public.get_profit_loss_report(p_start_date timestamptz, p_end_date timestamptz,
                                                         p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  business uuid := public.report_business(p_business_id);
  sales record;
  buying record;
  spending record;
  report jsonb;
BEGIN
  IF p_start_date IS NULL OR p_end_date IS NULL THEN
    RAISE EXCEPTION 'Please choose a period' USING ERRCODE = '22023';
  END IF;

  SELECT count(*) AS n,
         coalesce(sum(CASE WHEN invoice_type = 'non_gst_invoice' THEN grand_total ELSE subtotal END), 0) AS revenue,
         coalesce(sum(subtotal) FILTER (WHERE invoice_type <> 'non_gst_invoice'), 0) AS gst_sales,
         coalesce(sum(grand_total) FILTER (WHERE invoice_type = 'non_gst_invoice'), 0) AS non_gst_sales,
         coalesce(sum(tax_amount) FILTER (WHERE invoice_type <> 'non_gst_invoice'), 0) AS tax,
         coalesce(sum(total_cost), 0) AS cogs
    INTO sales
    FROM public.invoices
   WHERE business_id = business AND created_at >= p_start_date AND created_at <= p_end_date;

  SELECT count(*) AS n, coalesce(sum(subtotal), 0) AS subtotal,
         coalesce(sum(subtotal) FILTER (WHERE purchase_bill_type <> 'non_gst_purchase'), 0) AS gst_subtotal,
         coalesce(sum(subtotal) FILTER (WHERE purchase_bill_type = 'non_gst_purchase'), 0) AS non_gst_subtotal,
         coalesce(sum(tax_amount), 0) AS tax, coalesce(sum(input_tax_credit_amount), 0) AS credit,
         coalesce(sum(blocked_tax_amount), 0) AS blocked
    INTO buying
    FROM public.purchase_bills
   WHERE business_id = business AND created_at >= p_start_date AND created_at <= p_end_date
     AND NOT public.figures_hidden(business);

  -- One pass over the period's expenses: their totals by category, and the whole from those.
  SELECT coalesce(sum(c.n), 0) AS n, coalesce(sum(c.total), 0) AS total, coalesce(sum(c.tax), 0) AS tax,
         coalesce(sum(c.credit), 0) AS credit, coalesce(sum(c.blocked), 0) AS blocked,
         coalesce(jsonb_agg(jsonb_build_object('category', c.category, 'total', c.total, 'count', c.n)
                            ORDER BY c.total DESC, c.category), '[]'::jsonb) AS by_category
    INTO spending
    FROM (SELECT coalesce(category, 'Other') AS category, count(*) AS n, sum(amount) AS total,
                 sum(tax_amount) AS tax, sum(input_tax_credit_amount) AS credit, sum(blocked_tax_amount) AS blocked
            FROM public.expenses
           WHERE business_id = business AND created_at >= p_start_date AND created_at <= p_end_date
           GROUP BY 1) AS c;

  report := jsonb_build_object(
    'revenue', sales.revenue,
    'gst_sales', sales.gst_sales,
    'non_gst_sales', sales.non_gst_sales,
    'tax_collected', sales.tax,
    'purchase_subtotal', buying.subtotal,
    'gst_purchase_subtotal', buying.gst_subtotal,
    'non_gst_purchase_subtotal', buying.non_gst_subtotal,
    'purchase_tax', buying.tax,
    'expense_tax', spending.tax,
    'claimable_input_tax_credit', buying.credit + spending.credit,
    'blocked_input_tax', buying.blocked + spending.blocked,
    'invoice_count', sales.n,
    'purchase_count', buying.n,
    'total_expenses', spending.total,
    'expense_count', spending.n,
    'expense_by_category', spending.by_category);
  IF public.figures_hidden(business) THEN
    RETURN report;
  END IF;
  RETURN report || jsonb_build_object('cogs', sales.cogs, 'gross_profit', sales.revenue - sales.cogs,
                                      'net_profit', sales.revenue - sales.cogs - spending.total);
END
$$;

REVOKE ALL ON FUNCTION public.report_business(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.india_day_start(timestamptz) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.report_balance(uuid, text[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.report_stock_value(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.report_open_documents(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.report_open_loans(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.get_dashboard_snapshot_by_business(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_dashboard_snapshot() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_reports_snapshot(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_outstanding_summary(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_profit_loss_report(timestamptz, timestamptz, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_dashboard_snapshot_by_business(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_dashboard_snapshot() TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_reports_snapshot(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_outstanding_summary(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_profit_loss_report(timestamptz, timestamptz, uuid) TO authenticated;
