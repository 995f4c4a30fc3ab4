-- The profit and loss of a period sums the documents' money columns over every row of it: a year
-- of a busy shop is a hundred thousand invoices. The indexes on (business_id, created_at) that
-- find the period now carry those columns too, so the sums read the index alone (an index-only
-- scan) instead of visiting each wide row of the table. Same names and keys as before: every
-- read they served, they still serve.
--
-- Built in the migration's transaction, which holds each table for the build: a few seconds on
-- the largest shop, once.
DROP INDEX public.invoices_business_idx;
CREATE INDEX invoices_business_idx ON public.invoices (business_id, created_at DESC)
  INCLUDE (invoice_type, subtotal, grand_total, tax_amount, total_cost, total_profit);

DROP INDEX public.purchase_bills_business_created_idx;
CREATE INDEX purchase_bills_business_created_idx ON public.purchase_bills (business_id, created_at)
  INCLUDE (purchase_bill_type, subtotal, tax_amount, input_tax_credit_amount, blocked_tax_amount);

DROP INDEX public.expenses_business_created_idx;
CREATE INDEX expenses_business_created_idx ON public.expenses (business_id, created_at DESC)
  INCLUDE (category, amount, tax_amount, input_tax_credit_amount, blocked_tax_amount);
