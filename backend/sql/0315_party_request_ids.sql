-- The id a client gives one attempt to add a customer or supplier. The same attempt sent again,
-- its answer lost on the way back, meets the row it stored instead of adding a second party:
-- the client inserts with "on_conflict=request_id" and ignores the duplicate, then reads the
-- stored row by its attempt in its business. Parties added without one keep NULL, which never
-- conflicts. The index is whole (not partial) so that the conflict target names it, and holds
-- the attempt alone (a random UUID), so that reads of a business's parties keep to the indexes
-- made for them.
ALTER TABLE public.customers ADD COLUMN request_id uuid;
ALTER TABLE public.suppliers ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX customers_request_id_key ON public.customers (request_id);
CREATE UNIQUE INDEX suppliers_request_id_key ON public.suppliers (request_id);
-- Written only when added; read (as every column) to find the stored row.
GRANT INSERT (request_id) ON public.customers, public.suppliers TO authenticated;
