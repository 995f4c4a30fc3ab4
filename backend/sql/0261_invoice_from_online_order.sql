-- create_invoice takes an online order as its source too ("p_online_order_id"), claimed in the
-- invoice's transaction; the new signature is defined in domains/10_invoices.sql.
DROP FUNCTION IF EXISTS public.create_invoice(jsonb, jsonb, uuid, bigint, bigint);
