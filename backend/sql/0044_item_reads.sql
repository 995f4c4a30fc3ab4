-- Reads of the catalogue that need more than a table query: paged search, low stock and the
-- stock report's figures. Members of the business only.

-- One page of the active items whose name, SKU, barcode, category or HSN code contains the
-- query (any case; the query is taken literally). Items whose SKU or barcode equals the query
-- come first (a scanned or typed code), then by name. Answers {"items": [...], "total_count"}
-- with the exact number of matching items.
CREATE FUNCTION public.search_items_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                              p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  query text := lower(btrim(coalesce(p_query, '')));
  pattern text;
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  total bigint;
  page_rows jsonb;
BEGIN
  PERFORM public.item_require_member(p_business_id);
  pattern := '%' || replace(replace(replace(query, '\', '\\'), '%', '\%'), '_', '\_') || '%';

  SELECT count(*) INTO total FROM public.items i
   WHERE i.business_id = p_business_id AND NOT i.is_archived
     AND (query = '' OR i.name ILIKE pattern OR i.sku ILIKE pattern OR i.barcode_value ILIKE pattern
          OR i.category ILIKE pattern OR i.hsn_code ILIKE pattern);

  SELECT coalesce(jsonb_agg(to_jsonb(page.item) ORDER BY page.exact DESC, lower((page.item).name), (page.item).id),
                  '[]'::jsonb)
    INTO page_rows
    FROM (SELECT i AS item, (query <> '' AND (lower(i.sku) = query OR lower(i.barcode_value) = query)) AS exact
            FROM public.items i
           WHERE i.business_id = p_business_id AND NOT i.is_archived
             AND (query = '' OR i.name ILIKE pattern OR i.sku ILIKE pattern OR i.barcode_value ILIKE pattern
                  OR i.category ILIKE pattern OR i.hsn_code ILIKE pattern)
           ORDER BY (query <> '' AND (lower(i.sku) = query OR lower(i.barcode_value) = query)) DESC, lower(i.name), i.id
           LIMIT page_size OFFSET skip) AS page;
  RETURN jsonb_build_object('items', page_rows, 'total_count', total);
END
$$;

-- Active items at or below their low-stock level: the item's own "low_stock_alert" when it has
-- one, else `p_fallback`. Lowest stock first.
CREATE FUNCTION public.get_low_stock_items_by_business(p_business_id uuid, p_fallback numeric DEFAULT 5)
RETURNS SETOF public.items
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  fallback numeric := coalesce(p_fallback, 5);
BEGIN
  PERFORM public.item_require_member(p_business_id);
  IF fallback < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  RETURN QUERY
    SELECT i.* FROM public.items i
     WHERE i.business_id = p_business_id AND NOT i.is_archived
       AND i.stock <= CASE WHEN i.low_stock_alert > 0 THEN i.low_stock_alert ELSE fallback END
     ORDER BY i.stock, lower(i.name), i.id;
END
$$;

-- The stock report's figures over every item of the business, archived ones too: how many
-- items, how many hold stock (above 0) and how many do not, and the stock's value at batch cost
-- (an item without open batches at its stock times its purchase price).
CREATE FUNCTION public.get_stock_report_summary(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.item_require_member(p_business_id);
  SELECT jsonb_build_object(
           'total_items', count(*),
           'in_stock', count(*) FILTER (WHERE i.stock > 0),
           'out_of_stock', count(*) FILTER (WHERE NOT i.stock > 0),
           'total_stock_value', coalesce(sum(coalesce(v.value, i.stock * i.purchase_price)), 0))
    INTO summary
    FROM public.items i
    LEFT JOIN (SELECT b.item_id, sum(b.remaining_quantity * b.purchase_price) AS value
                 FROM public.stock_batches b
                WHERE b.business_id = p_business_id AND b.remaining_quantity > 0
                GROUP BY b.item_id) AS v ON v.item_id = i.id
   WHERE i.business_id = p_business_id;
  RETURN summary;
END
$$;

REVOKE ALL ON FUNCTION public.search_items_paginated(text, integer, integer, uuid),
  public.get_low_stock_items_by_business(uuid, numeric), public.get_stock_report_summary(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.search_items_paginated(text, integer, integer, uuid),
  public.get_low_stock_items_by_business(uuid, numeric), public.get_stock_report_summary(uuid) TO authenticated;
