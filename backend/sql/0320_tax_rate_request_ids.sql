-- The id a client gives one attempt to add a tax template. The same attempt sent again, its
-- answer lost on the way back, stores nothing more (domains/03_businesses.sql, tax_rates_once)
-- and the client reads the template it stored by the attempt, instead of being told that the
-- rate it has just added already exists. Templates added without one keep NULL.
ALTER TABLE public.tax_rates ADD COLUMN request_id uuid;
CREATE UNIQUE INDEX tax_rates_request_id_key ON public.tax_rates (request_id);
