-- The id a client gives one attempt to record an invoice payment, so that the same attempt sent
-- again (its answer lost on the way back) finds the payment it stored instead of taking the money
-- twice (domains/10_invoices.sql, pay_invoice, which takes it as a new last argument).
ALTER TABLE public.invoice_payments ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX invoice_payments_request_id_key ON public.invoice_payments (business_id, request_id)
  WHERE request_id IS NOT NULL;
DROP FUNCTION IF EXISTS public.pay_invoice(bigint, numeric, text, text, uuid);
