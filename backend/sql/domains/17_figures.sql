-- Cost, profit and purchase prices for those who may see them.

-- Builds the two views of a table whose figure columns signed-in users cannot read: the owner-run
-- zentu_figures.<table> with the figures of the businesses in figure_business_ids(), and
-- public.<table>_with_figures with every column of the table, read under the table's own row
-- policies (security_invoker), the figures null for everyone else. The view keeps the table's
-- column order, so it is built anew from the table; `p_extra` adds columns (SQL over "t", the
-- table row).
--
-- Each row's figures are looked up by its id, whatever the planner believes of the counts: a
-- read of one business's period was otherwise planned as a hash of the figures of every business
-- the reader may see (so one shop's report grew with other shops' books), or, on counts not yet
-- gathered, as a scan of the whole business for each of its rows. The businesses whose figures
-- are shown are asked once per statement.
CREATE OR REPLACE FUNCTION zentu_figures.build_views(p_table text, p_figures text[], p_extra text DEFAULT '',
                                                     p_join text DEFAULT '')
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  shown text;
  figures text := (SELECT string_agg(quote_ident(c), ', ') FROM unnest(p_figures) AS c);
BEGIN
  SELECT string_agg(CASE WHEN a.attname = ANY (p_figures) THEN 'f.' ELSE 't.' END || quote_ident(a.attname),
                    ', ' ORDER BY a.attnum)
    INTO shown
    FROM pg_attribute a
   WHERE a.attrelid = ('public.' || p_table)::regclass AND a.attnum > 0 AND NOT a.attisdropped;

  EXECUTE format('DROP VIEW IF EXISTS public.%I', p_table || '_with_figures');
  EXECUTE format('DROP VIEW IF EXISTS zentu_figures.%I', p_table);
  EXECUTE format('CREATE VIEW zentu_figures.%I WITH (security_barrier) AS '
                 'SELECT id, %s FROM public.%I WHERE business_id = ANY (ARRAY(SELECT public.figure_business_ids()))',
                 p_table, figures, p_table);
  EXECUTE format('REVOKE ALL ON zentu_figures.%I FROM PUBLIC', p_table);
  EXECUTE format('GRANT SELECT ON zentu_figures.%I TO authenticated, service_role', p_table);

  EXECUTE format('CREATE VIEW public.%I WITH (security_invoker) AS SELECT %s%s FROM public.%I t '
                 'LEFT JOIN LATERAL (SELECT %s FROM zentu_figures.%I x WHERE x.id = t.id LIMIT 1) f ON true %s',
                 p_table || '_with_figures', shown, p_extra, p_table, figures, p_table, p_join);
  EXECUTE format('REVOKE ALL ON public.%I FROM PUBLIC, anon', p_table || '_with_figures');
  EXECUTE format('GRANT SELECT ON public.%I TO authenticated, service_role', p_table || '_with_figures');
END
$$;
REVOKE ALL ON FUNCTION zentu_figures.build_views(text, text[], text, text) FROM PUBLIC;

SELECT zentu_figures.build_views('items', ARRAY['purchase_price']);
-- A batch names the bill that brought it in, for those who may read that bill.
SELECT zentu_figures.build_views('stock_batches', ARRAY['purchase_price'], ', p.bill_number',
                                 'LEFT JOIN public.purchase_bills p ON p.id = t.purchase_bill_id');
SELECT zentu_figures.build_views('stock_adjustments', ARRAY['unit_cost', 'total_cost']);
SELECT zentu_figures.build_views('invoices', ARRAY['total_cost', 'total_profit']);
SELECT zentu_figures.build_views('invoice_lines', ARRAY['cost_total', 'profit_amount']);
SELECT zentu_figures.build_views('invoice_line_batches', ARRAY['unit_cost']);

-- An item as the catalogue's functions answer it.
CREATE OR REPLACE FUNCTION public.item_shown(p_item jsonb, p_business_id uuid) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN public.figures_hidden(p_business_id) THEN p_item - 'purchase_price' ELSE p_item END
$$;

CREATE OR REPLACE FUNCTION public.search_items_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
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
CREATE OR REPLACE FUNCTION public.get_low_stock_items_by_business(p_business_id uuid, p_fallback numeric DEFAULT 5)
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

CREATE OR REPLACE FUNCTION public.get_stock_report_summary(p_business_id uuid) RETURNS jsonb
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

REVOKE ALL ON FUNCTION public.item_shown(jsonb, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.get_low_stock_items_by_business(uuid, numeric) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_stock_report_summary(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.search_items_paginated(text, integer, integer, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.get_low_stock_items_by_business(uuid, numeric) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_stock_report_summary(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.search_items_paginated(text, integer, integer, uuid) TO authenticated;
