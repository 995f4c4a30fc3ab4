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

-- Makes the figure columns of a table unreadable for signed-in users and builds its two views.
-- The view keeps the table's column order; `p_extra` adds columns (SQL over "t", the table row).
CREATE FUNCTION zentu_figures.protect(p_table text, p_figures text[], p_extra text DEFAULT '', p_join text DEFAULT '')
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  readable text;
  shown text;
BEGIN
  SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) FILTER (WHERE NOT a.attname = ANY (p_figures)),
         string_agg(CASE WHEN a.attname = ANY (p_figures) THEN 'f.' ELSE 't.' END || quote_ident(a.attname),
                    ', ' ORDER BY a.attnum)
    INTO readable, shown
    FROM pg_attribute a
   WHERE a.attrelid = ('public.' || p_table)::regclass AND a.attnum > 0 AND NOT a.attisdropped;

  EXECUTE format('REVOKE SELECT ON public.%I FROM authenticated', p_table);
  EXECUTE format('GRANT SELECT (%s) ON public.%I TO authenticated', readable, p_table);

  EXECUTE format('CREATE VIEW zentu_figures.%I WITH (security_barrier) AS '
                 'SELECT id, %s FROM public.%I WHERE business_id IN (SELECT public.figure_business_ids())',
                 p_table, (SELECT string_agg(quote_ident(c), ', ') FROM unnest(p_figures) AS c), p_table);
  EXECUTE format('REVOKE ALL ON zentu_figures.%I FROM PUBLIC', p_table);
  EXECUTE format('GRANT SELECT ON zentu_figures.%I TO authenticated, service_role', p_table);

  EXECUTE format('CREATE VIEW public.%I WITH (security_invoker) AS SELECT %s%s FROM public.%I t '
                 'LEFT JOIN zentu_figures.%I f ON f.id = t.id %s',
                 p_table || '_with_figures', shown, p_extra, p_table, p_table, p_join);
  EXECUTE format('REVOKE ALL ON public.%I FROM PUBLIC, anon', p_table || '_with_figures');
  EXECUTE format('GRANT SELECT ON public.%I TO authenticated, service_role', p_table || '_with_figures');
END
$$;
REVOKE ALL ON FUNCTION zentu_figures.protect(text, text[], text, text) FROM PUBLIC;

SELECT zentu_figures.protect('items', ARRAY['purchase_price']);
-- A batch names the bill that brought it in, for those who may read that bill.
SELECT zentu_figures.protect('stock_batches', ARRAY['purchase_price'], ', p.bill_number',
                             'LEFT JOIN public.purchase_bills p ON p.id = t.purchase_bill_id');
SELECT zentu_figures.protect('stock_adjustments', ARRAY['unit_cost', 'total_cost']);
SELECT zentu_figures.protect('invoices', ARRAY['total_cost', 'total_profit']);
SELECT zentu_figures.protect('invoice_lines', ARRAY['cost_total', 'profit_amount']);
SELECT zentu_figures.protect('invoice_line_batches', ARRAY['unit_cost']);

-- Function answers leave the figures out for those who may not see them.

-- The answer of create_invoice and update_invoice.
CREATE OR REPLACE FUNCTION public.invoice_answer(p_invoice public.invoices) RETURNS jsonb
LANGUAGE sql STABLE AS $$
  SELECT jsonb_build_object('invoice_id', p_invoice.id, 'invoice_number', p_invoice.invoice_number,
                            'payment_status', p_invoice.payment_status, 'paid_amount', p_invoice.paid_amount,
                            'due_amount', p_invoice.due_amount, 'grand_total', p_invoice.grand_total,
                            'created_at', p_invoice.created_at)
         || CASE WHEN public.figures_hidden(p_invoice.business_id) THEN '{}'::jsonb
                 ELSE jsonb_build_object('total_cost', p_invoice.total_cost, 'total_profit', p_invoice.total_profit) END
$$;

-- The receive-payment lists and the collectable invoice: the same rule as every other read
-- (before, a "full_control" member saw the figures whatever their flag).
CREATE OR REPLACE FUNCTION public.collection_hides_costs(p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.figures_hidden(p_business_id)
$$;

-- An item as the catalogue's functions answer it.
CREATE FUNCTION public.item_shown(p_item jsonb, p_business_id uuid) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN public.figures_hidden(p_business_id) THEN p_item - 'purchase_price' ELSE p_item END
$$;
REVOKE ALL ON FUNCTION public.item_shown(jsonb, uuid) FROM PUBLIC, anon, authenticated;

-- The item search, the low-stock list and the stock report's figures keep their work and checks
-- under their own names; the names the application calls answer what the caller may see.
ALTER FUNCTION public.search_items_paginated(text, integer, integer, uuid) RENAME TO search_items_all_figures;
ALTER FUNCTION public.get_low_stock_items_by_business(uuid, numeric) RENAME TO low_stock_items_all_figures;
ALTER FUNCTION public.get_stock_report_summary(uuid) RENAME TO stock_report_all_figures;
REVOKE ALL ON FUNCTION public.search_items_all_figures(text, integer, integer, uuid),
  public.low_stock_items_all_figures(uuid, numeric), public.stock_report_all_figures(uuid)
  FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.search_items_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                              p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  page jsonb := public.search_items_all_figures(p_query, p_limit, p_offset, p_business_id);
BEGIN
  IF public.figures_hidden(p_business_id) THEN
    page := jsonb_set(page, '{items}', (SELECT coalesce(jsonb_agg(public.item_shown(i, p_business_id) ORDER BY n), '[]')
                                          FROM jsonb_array_elements(page -> 'items') WITH ORDINALITY AS e(i, n)));
  END IF;
  RETURN page;
END
$$;

-- Rows of the items table: the purchase price reads as null where it is hidden.
CREATE FUNCTION public.get_low_stock_items_by_business(p_business_id uuid, p_fallback numeric DEFAULT 5)
RETURNS SETOF public.items
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  hide boolean;
  item public.items;
BEGIN
  FOR item IN SELECT * FROM public.low_stock_items_all_figures(p_business_id, p_fallback) LOOP
    hide := coalesce(hide, public.figures_hidden(p_business_id));
    IF hide THEN
      item.purchase_price := NULL;
    END IF;
    RETURN NEXT item;
  END LOOP;
END
$$;

CREATE FUNCTION public.get_stock_report_summary(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb := public.stock_report_all_figures(p_business_id);
BEGIN
  IF public.figures_hidden(p_business_id) THEN
    summary := summary - 'total_stock_value';
  END IF;
  RETURN summary;
END
$$;

REVOKE ALL ON FUNCTION public.search_items_paginated(text, integer, integer, uuid),
  public.get_low_stock_items_by_business(uuid, numeric), public.get_stock_report_summary(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.search_items_paginated(text, integer, integer, uuid),
  public.get_low_stock_items_by_business(uuid, numeric), public.get_stock_report_summary(uuid) TO authenticated;
