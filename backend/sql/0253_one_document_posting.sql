-- Sales invoices and purchase bills are posted by one function, public.document_post.
DROP FUNCTION IF EXISTS public.invoice_post(uuid, bigint);
DROP FUNCTION IF EXISTS public.purchase_post(uuid, bigint);
