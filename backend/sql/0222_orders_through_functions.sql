-- Sales orders are written only by their functions, as every other document is: a client could
-- insert or update "orders" and "order_items" directly with any total_amount or line_total. The
-- functions now run with their owner's rights and decide the member scope themselves, exactly as
-- the row policies do for reading: the owner and "full_control" members reach every order of the
-- business, a member with "create_order" alone only the open orders they created.
--
-- Money: a line's price is rounded to the paisa as it enters and its total is stored to the
-- paisa; a line total sent with the line must be its price times its quantity (within a paisa),
-- and an order total sent with the header must be the lines' in whole paise. The order's total
-- is always the sum of its stored lines.

REVOKE INSERT, UPDATE, DELETE ON public.orders, public.order_items FROM authenticated;
