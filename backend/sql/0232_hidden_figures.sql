-- Cost, profit, purchase prices and stock value reach only those who may see them (RIGHTS.md):
-- the owner, and members whose sensitive data is not hidden.
--
-- The figure columns are not readable over the tables themselves by anyone signed in, so no
-- table read, "select=*" (refused, as for business_memberships), embedding or realtime change
-- carries them. Each table has a view "<table>_with_figures" with all of its columns, read under
-- the table's own row policies (security_invoker), whose figures come from an owner-run view in
-- the schema zentu_figures (not served over REST) that answers only the businesses in
-- figure_business_ids(): for everyone else they read as null. The application reads these views.

CREATE SCHEMA zentu_figures;
REVOKE ALL ON SCHEMA zentu_figures FROM PUBLIC;
GRANT USAGE ON SCHEMA zentu_figures TO authenticated, service_role;

-- The figure columns become unreadable over the tables for signed-in users; the views that
-- answer them are built with the other figure functions.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM (VALUES ('items', ARRAY['purchase_price']),
                                 ('stock_batches', ARRAY['purchase_price']),
                                 ('stock_adjustments', ARRAY['unit_cost', 'total_cost']),
                                 ('invoices', ARRAY['total_cost', 'total_profit']),
                                 ('invoice_lines', ARRAY['cost_total', 'profit_amount']),
                                 ('invoice_line_batches', ARRAY['unit_cost'])) AS f(tbl, figures)
  LOOP
    EXECUTE format('REVOKE SELECT ON public.%I FROM authenticated', t.tbl);
    EXECUTE format('GRANT SELECT (%s) ON public.%I TO authenticated',
                   (SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum)
                      FROM pg_attribute a
                     WHERE a.attrelid = ('public.' || t.tbl)::regclass AND a.attnum > 0 AND NOT a.attisdropped
                       AND NOT a.attname = ANY (t.figures)),
                   t.tbl);
  END LOOP;
END
$$;
