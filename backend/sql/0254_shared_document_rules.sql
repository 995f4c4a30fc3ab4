-- Customers and suppliers are checked by one trigger function (public.parties_check), kept from
-- deletion by another (public.parties_keep_used), and the documents that name them by a third
-- (public.documents_check_party, given the kind of party). The triggers on the old functions go
-- with them; the domain files make them again.
DROP TRIGGER IF EXISTS customers_10_check ON public.customers;
DROP TRIGGER IF EXISTS suppliers_10_check ON public.suppliers;
DROP TRIGGER IF EXISTS customers_20_keep_used ON public.customers;
DROP TRIGGER IF EXISTS suppliers_20_keep_used ON public.suppliers;
DROP TRIGGER IF EXISTS invoices_10_customer ON public.invoices;
DROP TRIGGER IF EXISTS quotations_10_customer ON public.quotations;
DROP TRIGGER IF EXISTS orders_10_customer ON public.orders;
DROP TRIGGER IF EXISTS purchase_bills_10_supplier ON public.purchase_bills;
DROP FUNCTION IF EXISTS public.customers_check();
DROP FUNCTION IF EXISTS public.suppliers_check();
DROP FUNCTION IF EXISTS public.customers_keep_used();
DROP FUNCTION IF EXISTS public.suppliers_keep_used();
DROP FUNCTION IF EXISTS public.documents_check_customer();
DROP FUNCTION IF EXISTS public.documents_check_supplier();

-- What a sales invoice or a purchase bill is still owed on is read by one function,
-- public.document_owed_left.
DROP FUNCTION IF EXISTS public.invoice_receivable_left(uuid, bigint);
DROP FUNCTION IF EXISTS public.purchase_liability_left(uuid, bigint);

-- Ids of a JSON object are read by one function, public.invoice_json_id.
DROP FUNCTION IF EXISTS public.item_field_id(jsonb, text);

-- Document numbers are written by one function, public.document_number_text.
DROP FUNCTION IF EXISTS public.quotation_format_number(text, bigint);
