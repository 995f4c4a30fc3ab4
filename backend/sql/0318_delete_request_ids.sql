-- Deleting an invoice, a purchase bill, an expense, an item or a manual ledger entry takes the
-- attempt its client names as a new last argument (their domain files): sent again, its answer
-- lost on the way back, it answers as the first send did instead of "not found" for what it
-- deleted.
DROP FUNCTION IF EXISTS public.delete_invoice(bigint, uuid);
DROP FUNCTION IF EXISTS public.delete_purchase_bill(bigint, uuid);
DROP FUNCTION IF EXISTS public.delete_expense(bigint, uuid);
DROP FUNCTION IF EXISTS public.delete_item_secure(bigint, uuid);
DROP FUNCTION IF EXISTS public.delete_account_manual_entry(bigint, uuid);
