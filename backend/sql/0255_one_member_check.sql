-- The item reads check the caller's membership with public.invoice_require_access, as the other
-- member reads do; the item copy of that check goes.
DROP FUNCTION IF EXISTS public.item_require_member(uuid);
