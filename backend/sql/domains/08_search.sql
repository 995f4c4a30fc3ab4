-- Paged searches.

-- The paged searches, served by the indexes of 0080. Replies keep their shape.
--
-- What matches (any case, the query taken literally and trimmed of blanks):
--   * no query: every active row; the page comes from the name-ordered index and the count
--     from the small index of the active rows, neither reading the table;
--   * one or two characters: a searched field with a word that starts with them. The index
--     answers this exactly, so its matches are counted without checking them against their rows,
--     and the page is cut from a second scan of the same index (cheaper than keeping every match
--     of a letter most words start with);
--   * three or more: a searched field that contains them. Every match the trigram index offers
--     must be checked against its row, so the matching rows are read once (their id and sort
--     key only), counted, and the page cut from them in the same pass.
-- Only the page's rows are read whole.

-- The paged searches, served by the indexes of 0080. Replies keep their shape.
--
-- What matches (any case, the query taken literally and trimmed of blanks):
--   * no query: every active row; the page comes from the name-ordered index and the count
--     from the small index of the active rows, neither reading the table;
--   * one or two characters: a searched field with a word that starts with them. The index
--     answers this exactly, so its matches are counted without checking them against their rows,
--     and the page is cut from a second scan of the same index (cheaper than keeping every match
--     of a letter most words start with);
--   * three or more: a searched field that contains them. Every match the trigram index offers
--     must be checked against its row, so the matching rows are read once (their id and sort
--     key only), counted, and the page cut from them in the same pass.
-- Only the page's rows are read whole.

-- "p_query" as a LIKE pattern that matches the lower-cased query literally anywhere.
CREATE OR REPLACE FUNCTION public.search_contains_pattern(p_query text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT '%' || replace(replace(replace(p_query, '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

-- Customers and suppliers: name, phone, e-mail and GST number are searched, by name. Answers
-- {"data": [...], "total_count"}. `p_table` is "customers" or "suppliers", never a client's text.
CREATE OR REPLACE FUNCTION public.search_parties(p_table text, p_query text, p_limit integer, p_offset integer,
                                      p_business_id uuid)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  query text := lower(btrim(coalesce(p_query, '')));
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  tbl regclass;
  short boolean;
  condition text;
  matches text;
  total bigint;
  page_rows jsonb;
BEGIN
  IF p_table NOT IN ('customers', 'suppliers') THEN
    RAISE EXCEPTION 'Unknown directory %', p_table USING ERRCODE = '22023';
  END IF;
  tbl := format('public.%I', p_table)::regclass;
  PERFORM public.party_require_member(p_business_id);
  IF query = '' THEN
    EXECUTE format($sql$
      SELECT (SELECT count(*) FROM %1$s p WHERE p.business_id = $1 AND NOT p.is_archived),
             coalesce((SELECT jsonb_agg(to_jsonb(r) ORDER BY lower(r.name), r.id)
                         FROM (SELECT p.id FROM %1$s p WHERE p.business_id = $1 AND NOT p.is_archived
                                ORDER BY lower(p.name), p.id LIMIT $2 OFFSET $3) AS page
                         JOIN %1$s r ON r.id = page.id), '[]'::jsonb)
      $sql$, tbl)
      INTO total, page_rows
      USING p_business_id, page_size, skip;
    RETURN jsonb_build_object('data', page_rows, 'total_count', total);
  END IF;

  short := char_length(query) <= 2;
  condition := CASE WHEN short
    THEN 'public.search_word_starts(ARRAY[p.name, p.phone, p.email, p.gst_number]) @> ARRAY[$2]'
    ELSE 'lower(p.name || E''\x1f'' || p.phone || E''\x1f'' || p.email || E''\x1f'' || p.gst_number) LIKE $3' END;
  IF strpos(query, E'\x1f') > 0 THEN
    condition := condition
      || ' AND (lower(p.name) LIKE $3 OR lower(p.phone) LIKE $3 OR lower(p.email) LIKE $3 OR lower(p.gst_number) LIKE $3)';
  END IF;
  matches := format('SELECT p.id, lower(p.name) AS sort_name FROM %s p
                      WHERE p.business_id = $1 AND NOT p.is_archived AND %s', tbl, condition);
  EXECUTE format($sql$
    WITH %1$s
    page AS (SELECT h.id, h.sort_name FROM %2$s AS h ORDER BY h.sort_name, h.id LIMIT $4 OFFSET $5)
    SELECT (SELECT count(*) FROM %2$s AS m),
           coalesce((SELECT jsonb_agg(to_jsonb(r) ORDER BY pg.sort_name, pg.id)
                       FROM page pg JOIN %3$s r ON r.id = pg.id), '[]'::jsonb)
    $sql$,
    CASE WHEN short THEN '' ELSE 'hits AS MATERIALIZED (' || matches || '),' END,
    CASE WHEN short THEN '(' || matches || ')' ELSE 'hits' END,
    tbl)
    INTO total, page_rows
    USING p_business_id, query, public.search_contains_pattern(query), page_size, skip;
  RETURN jsonb_build_object('data', page_rows, 'total_count', total);
END
$$;

REVOKE ALL ON FUNCTION public.search_parties(text, text, integer, integer, uuid) FROM PUBLIC, anon, authenticated;
