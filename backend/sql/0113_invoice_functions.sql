-- The invoice functions the application calls over the REST interface: create_invoice,
-- update_invoice, delete_invoice and pay_invoice. Each runs with its owner's rights, checks the
-- caller against the business named by "p_business_id" (an active membership, and the permission
-- key the action needs: the owner and "full_control" members hold every key), and finds every
-- row it touches inside that business. Each does all of its work in its one transaction, or,
-- when it refuses, none of it.
--
-- Locking order, shared with the stock functions (0042) and the ledger (0111): the invoice row,
-- then items in ascending id with their batches, then the business profile (numbering), then the
-- business's balance rows. Numbers and postings are taken last: the rows every invoice of the
-- business waits for are held only for the writing at the end.
--
-- Money: amounts are kept as sent; comparisons of money with money are made in whole paise, so
-- that a due of 30.299999999999997 (three times 10.10) takes the 30.30 the screens show for it.
-- Ledger entries are posted in paise, so the receivable of a settled invoice comes back to
-- exactly nothing.


-- What a line took from one batch, before the line is stored: the line's place in the invoice,
-- the batch, how much and at what unit cost.
CREATE TYPE public.invoice_stock_take AS (line_no integer, item_id bigint, batch_id bigint, quantity numeric,
                                          unit_cost numeric);
