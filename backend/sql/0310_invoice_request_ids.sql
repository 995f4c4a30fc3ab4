-- The id a client gives one attempt to store a new invoice. The same attempt sent again, its
-- answer lost on the way back, finds the invoice it stored instead of writing a second one
-- (domains/10_invoices.sql, create_invoice). Invoices written without one keep NULL.
ALTER TABLE public.invoices ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX invoices_request_id_key ON public.invoices (business_id, request_id)
  WHERE request_id IS NOT NULL;
-- Readable as every other column but the figures (0232), so the figure view still reads.
GRANT SELECT (request_id) ON public.invoices TO authenticated;
