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

-- "p_query" as a LIKE pattern that matches the lower-cased query literally anywhere.
CREATE OR REPLACE FUNCTION public.search_contains_pattern(p_query text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT '%' || replace(replace(replace(p_query, '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

-- The condition that a row matches the lower-cased query "p_query" in one of `p_fields` (column
-- references such as "p.name"), as a text for a statement where $2 is the query and $3 its
-- search_contains_pattern. It repeats the expressions of the indexes of 0080 word for word, so the
-- planner matches them: one or two characters ask the word starts, more the joined fields. A
-- query holding the separator itself could match across two fields: each field is asked too.
CREATE OR REPLACE FUNCTION public.search_match_condition(p_fields text[], p_query text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN char_length(p_query) <= 2
           THEN format('public.search_word_starts(ARRAY[%s]) @> ARRAY[$2]', array_to_string(p_fields, ', '))
           ELSE format('lower(%s) LIKE $3', array_to_string(p_fields, ' || E''\x1f'' || ')) END
      || CASE WHEN strpos(p_query, E'\x1f') > 0
           THEN format(' AND (%s)', (SELECT string_agg(format('lower(%s) LIKE $3', f), ' OR ' ORDER BY n)
                                       FROM unnest(p_fields) WITH ORDINALITY AS u(f, n)))
           ELSE '' END
$$;

-- One page of the business's active rows of `p_table` (a table of the callers', never a client's
-- text) that match the query `p_query`, by name, and the count of all that match. The fields
-- `p_fields` are searched (column references of "p", as search_match_condition takes them); a
-- row whose code column (`p_codes`, columns of the table) equals the query comes first. The page
-- is `p_limit` rows (50 unless given, at most 1000) after `p_offset`.
CREATE OR REPLACE FUNCTION public.search_page(p_business_id uuid, p_table regclass, p_fields text[], p_codes text[],
                                              p_query text, p_limit integer, p_offset integer,
                                              OUT total bigint, OUT page_rows jsonb)
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  query text := lower(btrim(coalesce(p_query, '')));
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  short boolean := char_length(query) <= 2;
  matches text;
  codes text;
BEGIN
  IF query = '' THEN
    EXECUTE format($sql$
      SELECT (SELECT count(*) FROM %1$s p WHERE p.business_id = $1 AND NOT p.is_archived),
             coalesce((SELECT jsonb_agg(to_jsonb(r) ORDER BY lower(r.name), r.id)
                         FROM (SELECT p.id FROM %1$s p WHERE p.business_id = $1 AND NOT p.is_archived
                                ORDER BY lower(p.name), p.id LIMIT $2 OFFSET $3) AS page
                         JOIN %1$s r ON r.id = page.id), '[]'::jsonb)
      $sql$, p_table)
      INTO total, page_rows
      USING p_business_id, page_size, skip;
    RETURN;
  END IF;

  -- The condition is one of two fixed texts; the query only ever travels as a parameter.
  -- Run as a fresh statement each time, so the plan fits this query's pattern.
  matches := format('SELECT p.id, lower(p.name) AS sort_name FROM %s p
                      WHERE p.business_id = $1 AND NOT p.is_archived AND %s',
                    p_table, public.search_match_condition(p_fields, query));
  -- Each code is looked up through its unique index.
  SELECT string_agg(format('SELECT c.id FROM %1$s c WHERE c.business_id = $1 AND c.%2$I <> '''' AND lower(c.%2$I) = $2',
                           p_table, code), ' UNION ' ORDER BY n)
    INTO codes FROM unnest(p_codes) WITH ORDINALITY AS u(code, n);
  EXECUTE format($sql$
    WITH %1$s
    %3$s
    page AS (
      SELECT h.id, h.sort_name, %4$s AS exact FROM %2$s AS h
       ORDER BY 3 DESC, h.sort_name, h.id LIMIT $4 OFFSET $5)
    SELECT (SELECT count(*) FROM %2$s AS m),
           coalesce((SELECT jsonb_agg(to_jsonb(r) ORDER BY pg.exact DESC, pg.sort_name, pg.id)
                       FROM page pg JOIN %5$s r ON r.id = pg.id), '[]'::jsonb)
    $sql$,
    CASE WHEN short THEN '' ELSE 'hits AS MATERIALIZED (' || matches || '),' END,
    CASE WHEN short THEN '(' || matches || ')' ELSE 'hits' END,
    CASE WHEN codes IS NULL THEN '' ELSE 'codes AS (' || codes || '),' END,
    CASE WHEN codes IS NULL THEN 'false' ELSE 'h.id IN (SELECT id FROM codes)' END,
    p_table)
    INTO total, page_rows
    USING p_business_id, query, public.search_contains_pattern(query), page_size, skip;
END
$$;

-- Customers and suppliers: name, phone, e-mail and GST number are searched, by name. Answers
-- {"data": [...], "total_count"}. `p_table` is "customers" or "suppliers", never a client's text.
CREATE OR REPLACE FUNCTION public.search_parties(p_table text, p_query text, p_limit integer, p_offset integer,
                                      p_business_id uuid)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  tbl regclass;
  page record;
BEGIN
  IF p_table NOT IN ('customers', 'suppliers') THEN
    RAISE EXCEPTION 'Unknown directory %', p_table USING ERRCODE = '22023';
  END IF;
  tbl := format('public.%I', p_table)::regclass;
  PERFORM public.party_require_member(p_business_id);
  SELECT * INTO page
    FROM public.search_page(p_business_id, tbl, ARRAY['p.name', 'p.phone', 'p.email', 'p.gst_number'], '{}',
                            p_query, p_limit, p_offset);
  RETURN jsonb_build_object('data', page.page_rows, 'total_count', page.total);
END
$$;

REVOKE ALL ON FUNCTION public.search_match_condition(text[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_page(uuid, regclass, text[], text[], text, integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_parties(text, text, integer, integer, uuid) FROM PUBLIC, anon, authenticated;
