-- The id a client gives one attempt to store a new purchase bill. The same attempt sent again,
-- its answer lost on the way back, finds the bill it stored instead of writing a second one
-- (domains/11_purchases.sql, create_purchase_bill). Bills written without one keep NULL.
-- The table is readable whole by signed-in users (0130), so the new column needs no grant.
ALTER TABLE public.purchase_bills ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX purchase_bills_request_id_key ON public.purchase_bills (business_id, request_id)
  WHERE request_id IS NOT NULL;
