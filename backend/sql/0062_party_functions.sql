-- Reads of the directory that need more than a table query: the paged searches and the account
-- summaries. Members of the business only; they run with their owner's rights and check the
-- caller themselves.

CREATE FUNCTION public.party_require_member(p_business_id uuid) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.require_user();
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  IF NOT public.is_business_member(p_business_id) THEN
    RAISE EXCEPTION 'You do not have access to this business' USING ERRCODE = '42501';
  END IF;
END
$$;

-- The query as a LIKE pattern that matches it literally anywhere in a text.
CREATE FUNCTION public.party_pattern(p_query text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT '%' || replace(replace(replace(btrim(coalesce(p_query, '')), '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

-- One page of the active customers whose name, phone, e-mail or GST number contains the query
-- (any case), by name. Answers {"data": [...], "total_count"} with the exact number of matches.
CREATE FUNCTION public.search_customers_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                                  p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  pattern text := public.party_pattern(p_query);
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  total bigint;
  page_rows jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  SELECT count(*) INTO total FROM public.customers c
   WHERE c.business_id = p_business_id AND NOT c.is_archived
     AND (c.name ILIKE pattern OR c.phone ILIKE pattern OR c.email ILIKE pattern OR c.gst_number ILIKE pattern);
  SELECT coalesce(jsonb_agg(to_jsonb(page) ORDER BY lower(page.name), page.id), '[]'::jsonb) INTO page_rows
    FROM (SELECT c.* FROM public.customers c
           WHERE c.business_id = p_business_id AND NOT c.is_archived
             AND (c.name ILIKE pattern OR c.phone ILIKE pattern OR c.email ILIKE pattern OR c.gst_number ILIKE pattern)
           ORDER BY lower(c.name), c.id
           LIMIT page_size OFFSET skip) AS page;
  RETURN jsonb_build_object('data', page_rows, 'total_count', total);
END
$$;

CREATE FUNCTION public.search_suppliers_paginated(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                                  p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  pattern text := public.party_pattern(p_query);
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  total bigint;
  page_rows jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  SELECT count(*) INTO total FROM public.suppliers s
   WHERE s.business_id = p_business_id AND NOT s.is_archived
     AND (s.name ILIKE pattern OR s.phone ILIKE pattern OR s.email ILIKE pattern OR s.gst_number ILIKE pattern);
  SELECT coalesce(jsonb_agg(to_jsonb(page) ORDER BY lower(page.name), page.id), '[]'::jsonb) INTO page_rows
    FROM (SELECT s.* FROM public.suppliers s
           WHERE s.business_id = p_business_id AND NOT s.is_archived
             AND (s.name ILIKE pattern OR s.phone ILIKE pattern OR s.email ILIKE pattern OR s.gst_number ILIKE pattern)
           ORDER BY lower(s.name), s.id
           LIMIT page_size OFFSET skip) AS page;
  RETURN jsonb_build_object('data', page_rows, 'total_count', total);
END
$$;

-- What a customer bought, paid and still owes over all of their invoices in the business.
-- A customer of another business (or none) is refused, so the caller never reads zeros for a
-- party it does not have.
CREATE FUNCTION public.get_customer_summary(p_customer_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  IF NOT EXISTS (SELECT 1 FROM public.customers WHERE id = p_customer_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Customer not found' USING ERRCODE = 'P0002';
  END IF;
  SELECT jsonb_build_object('total_sales', coalesce(sum(i.grand_total), 0),
                            'total_received', coalesce(sum(i.paid_amount), 0),
                            'total_due', coalesce(sum(i.due_amount), 0))
    INTO summary
    FROM public.invoices i
   WHERE i.business_id = p_business_id AND i.customer_id = p_customer_id;
  RETURN summary;
END
$$;

CREATE FUNCTION public.get_supplier_summary(p_supplier_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.party_require_member(p_business_id);
  IF NOT EXISTS (SELECT 1 FROM public.suppliers WHERE id = p_supplier_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Supplier not found' USING ERRCODE = 'P0002';
  END IF;
  SELECT jsonb_build_object('total_purchase', coalesce(sum(b.grand_total), 0),
                            'total_paid', coalesce(sum(b.paid_amount), 0),
                            'total_due', coalesce(sum(b.due_amount), 0))
    INTO summary
    FROM public.purchase_bills b
   WHERE b.business_id = p_business_id AND b.supplier_id = p_supplier_id;
  RETURN summary;
END
$$;

REVOKE ALL ON FUNCTION public.party_require_member(uuid), public.party_pattern(text),
  public.search_customers_paginated(text, integer, integer, uuid),
  public.search_suppliers_paginated(text, integer, integer, uuid),
  public.get_customer_summary(bigint, uuid), public.get_supplier_summary(bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.party_require_member(uuid), public.party_pattern(text),
  public.search_customers_paginated(text, integer, integer, uuid),
  public.search_suppliers_paginated(text, integer, integer, uuid),
  public.get_customer_summary(bigint, uuid), public.get_supplier_summary(bigint, uuid) TO authenticated, service_role;
