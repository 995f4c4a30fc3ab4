-- Paged searches.

-- The paged searches, served by the indexes of 0080 and the name-ordered indexes. Replies keep
-- their shape.
--
-- What matches (any case, the query taken literally and trimmed of blanks):
--   * no query: every active row; the page comes from the name-ordered index and the count
--     from the small index of the active rows, neither reading the table;
--   * one or two characters: a searched field with a word that starts with them (the word-start
--     index);
--   * three or more: a searched field that contains them (the trigram index, each offer checked
--     against its row).
-- A query's matches are counted up to a bound and no further: 3,000 for three characters or
-- more, 1,000 for one or two (whose word starts are dear to check row by row). Up to the bound
-- they are read once through the search index, counted exactly, and the page is cut from them in
-- the same pass. Past it the reply says only "more than", and the page comes from a walk of the
-- name-ordered index that stops as soon as the page is full: matches that dense make the walk
-- short, where sorting them all to cut 50 would read every one. One or two characters that most
-- of the first names in order start with are found broad by a short walk before the search index
-- is asked, as that index gathers every match before it hands out the first. Only the page's rows
-- are read whole.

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

-- The same condition as a check row by row, for a walk of the name-ordered index. Splitting every
-- field into its words costs far more than one regular expression over the joined fields: a word
-- of the whitespace split starts at the text's start or after a blank, one of the letter-or-digit
-- split after any other character, and such a word is made of letters and digits only. A query
-- holding the separator is left to the word starts themselves.
CREATE OR REPLACE FUNCTION public.search_walk_condition(p_fields text[], p_query text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN char_length(p_query) > 2 OR strpos(p_query, E'\x1f') > 0
           THEN format('(%s) IS TRUE', public.search_match_condition(p_fields, p_query))
         WHEN p_query ~ '[[:space:]]'
           THEN 'false'
         ELSE format('lower(%s) ~ (%L || regexp_replace($2, ''([^[:alnum:]])'', ''\\\1'', ''g''))',
                     array_to_string(p_fields, ' || E''\x1f'' || '),
                     CASE WHEN p_query ~ '^[[:alnum:]]+$' THEN '(^|[^[:alnum:]])' ELSE '(^|[[:space:]\x1f])' END) END
$$;

-- How many of the business's active rows of `p_table` meet `p_condition` (a text of
-- search_walk_condition) among the first `p_rows` in name order, counting no further than
-- `p_enough`. A query most rows match reaches the count in a short walk, where its search index
-- would have to gather every match before the first could be read.
CREATE OR REPLACE FUNCTION public.search_walk_count(p_business_id uuid, p_table regclass, p_condition text, p_query text,
                                                    p_rows integer, p_enough integer)
RETURNS integer
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp SET enable_sort = off SET max_parallel_workers_per_gather = 0 AS $$
DECLARE
  found integer;
BEGIN
  EXECUTE format('SELECT count(*) FROM (SELECT 1 FROM (SELECT %s AS hit FROM %s p
                                                         WHERE p.business_id = $1 AND NOT p.is_archived
                                                         ORDER BY lower(p.name), p.id LIMIT $4) AS walked
                                          WHERE walked.hit LIMIT $5) AS hits',
                 p_condition, p_table)
    INTO found
    USING p_business_id, p_query, public.search_contains_pattern(p_query), p_rows, p_enough;
  RETURN found;
END
$$;

-- The ids of the business's active rows of `p_table` that meet `p_condition` (a text of
-- search_walk_condition), leaving out `p_skip`, in name order: `p_limit` of them after
-- `p_offset`. The name-ordered index is walked until they are found. Sorting is off here because
-- the planner cannot know how many rows match: believing few, it would read them all through the
-- search index and sort them, the very cost the walk avoids. A walk of a few dozen rows is done
-- before a parallel worker would have started.
CREATE OR REPLACE FUNCTION public.search_walk(p_business_id uuid, p_table regclass, p_condition text, p_query text,
                                              p_skip bigint[], p_limit integer, p_offset integer)
RETURNS bigint[]
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp SET enable_sort = off SET max_parallel_workers_per_gather = 0 AS $$
DECLARE
  ids bigint[];
BEGIN
  EXECUTE format('SELECT ARRAY(SELECT p.id FROM %s p
                                WHERE p.business_id = $1 AND NOT p.is_archived AND p.id <> ALL ($4) AND %s
                                ORDER BY lower(p.name), p.id LIMIT $5 OFFSET $6)',
                 p_table, p_condition)
    INTO ids
    USING p_business_id, p_query, public.search_contains_pattern(p_query), p_skip, p_limit, p_offset;
  RETURN ids;
END
$$;

-- One page of the business's active rows of `p_table` (a table of the callers', never a client's
-- text) that match the query `p_query`, by name, and the count of all that match. The fields
-- `p_fields` are searched (column references of "p", as search_match_condition takes them); a
-- row whose code column (`p_codes`, columns of the table) equals the query comes first. The page
-- is `p_limit` rows (50 unless given, at most 1000) after `p_offset`. Where more match than the
-- count's bound, `more_than_total` is set and `total` is a number they exceed: the bound, or the
-- rows up to this page's end while more follow. A walk that reaches the last match gives the
-- exact total again.
CREATE OR REPLACE FUNCTION public.search_page(p_business_id uuid, p_table regclass, p_fields text[], p_codes text[],
                                              p_query text, p_limit integer, p_offset integer,
                                              OUT total bigint, OUT more_than_total boolean, OUT page_rows jsonb)
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  -- Past this many matches a list says "more than" instead of counting on; one or two characters
  -- count only to the smaller walk_bound.
  count_bound constant integer := 3000;
  walk_bound constant integer := 1000;
  walk_glance constant integer := 200;
  query text := lower(btrim(coalesce(p_query, '')));
  page_size integer := least(greatest(coalesce(p_limit, 50), 0), 1000);
  skip integer := greatest(coalesce(p_offset, 0), 0);
  matches text;
  codes text;
  short boolean;
  bound integer;
  walk text;
  firsts bigint[] := '{}';
  ids bigint[];
BEGIN
  more_than_total := false;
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

  -- The condition is one of a few fixed texts; the query only ever travels as a parameter.
  -- Run as a fresh statement each time, so the plan fits this query's pattern.
  matches := format('SELECT p.id, lower(p.name) AS sort_name FROM %s p
                      WHERE p.business_id = $1 AND NOT p.is_archived AND %s',
                    p_table, public.search_match_condition(p_fields, query));
  walk := public.search_walk_condition(p_fields, query);
  -- Each code is looked up through its unique index.
  SELECT string_agg(format('SELECT c.id FROM %1$s c WHERE c.business_id = $1 AND c.%2$I <> '''' AND lower(c.%2$I) = $2',
                           p_table, code), ' UNION ' ORDER BY n)
    INTO codes FROM unnest(p_codes) WITH ORDINALITY AS u(code, n);
  -- One or two characters that most words start with are told by a short walk, without the
  -- search index, which would gather every match before handing out the first. Checking word
  -- starts row by row is dear, so a short query counts exactly only to the smaller bound.
  short := char_length(query) <= 2;
  bound := CASE WHEN short THEN walk_bound ELSE count_bound END;
  -- The first few names tell whether a longer walk is worth its time.
  IF short AND public.search_walk_count(p_business_id, p_table, walk, query, walk_glance, walk_glance / 2) >= walk_glance / 2
     AND public.search_walk_count(p_business_id, p_table, walk, query, 2 * (walk_bound + 1), walk_bound + 1)
         > walk_bound THEN
    total := walk_bound + 1;
  ELSE
    -- "matched" is planned as if read whole, through the search index, and read only as far as
    -- "hits" asks: one match past the bound.
    EXECUTE format($sql$
      WITH %2$s
      matched AS MATERIALIZED (%1$s),
      hits AS MATERIALIZED (SELECT * FROM matched LIMIT $6),
      counted AS (SELECT count(*) AS n FROM hits),
      page AS (
        SELECT h.id, h.sort_name, %3$s AS exact FROM hits AS h
         WHERE (SELECT n FROM counted) < $6
         ORDER BY 3 DESC, h.sort_name, h.id LIMIT $4 OFFSET $5)
      SELECT (SELECT n FROM counted),
             coalesce((SELECT jsonb_agg(to_jsonb(r) ORDER BY pg.exact DESC, pg.sort_name, pg.id)
                         FROM page pg JOIN %4$s r ON r.id = pg.id), '[]'::jsonb)
      $sql$,
      matches,
      CASE WHEN codes IS NULL THEN '' ELSE 'codes AS (' || codes || '),' END,
      CASE WHEN codes IS NULL THEN 'false' ELSE 'h.id IN (SELECT id FROM codes)' END,
      p_table)
      INTO total, page_rows
      USING p_business_id, query, public.search_contains_pattern(query), page_size, skip, bound + 1;
    IF total <= bound THEN
      RETURN;
    END IF;
  END IF;

  -- More than the bound match. The matches whose code equals the query (a few at most: codes are
  -- unique) lead, by name; the walk brings the rest, one row past the page to tell whether more
  -- follow.
  IF codes IS NOT NULL THEN
    EXECUTE format('SELECT ARRAY(SELECT p.id FROM %s p
                                  WHERE p.id IN (%s) AND p.business_id = $1 AND NOT p.is_archived AND %s
                                  ORDER BY lower(p.name), p.id)',
                   p_table, codes, walk)
      INTO firsts
      USING p_business_id, query, public.search_contains_pattern(query);
  END IF;
  ids := firsts[skip + 1 : skip + page_size];
  ids := ids || public.search_walk(p_business_id, p_table, walk, query, firsts, page_size + 1 - cardinality(ids),
                                   greatest(skip - cardinality(firsts), 0));
  IF cardinality(ids) > page_size THEN
    ids := ids[1 : page_size];
    total := greatest(bound, skip + page_size);
    more_than_total := true;
  ELSIF cardinality(ids) > 0 THEN
    total := skip + cardinality(ids);
  ELSE
    -- Asked past the last match: where that lies is not known, only that the bound is passed.
    total := bound;
    more_than_total := true;
  END IF;
  EXECUTE format('SELECT coalesce(jsonb_agg(to_jsonb(r) ORDER BY u.n), ''[]''::jsonb)
                    FROM unnest($1) WITH ORDINALITY AS u(id, n) JOIN %s r ON r.id = u.id', p_table)
    INTO page_rows
    USING ids;
END
$$;

-- Customers and suppliers: name, phone, e-mail and GST number are searched, by name. Answers
-- {"data": [...], "total_count", "more_than_total"} (when true, more than "total_count" match).
-- `p_table` is "customers" or "suppliers", never a client's text.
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
  RETURN jsonb_build_object('data', page.page_rows, 'total_count', page.total, 'more_than_total', page.more_than_total);
END
$$;

REVOKE ALL ON FUNCTION public.search_match_condition(text[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_walk_condition(text[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_walk_count(uuid, regclass, text, text, integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_walk(uuid, regclass, text, text, bigint[], integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_page(uuid, regclass, text[], text[], text, integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_parties(text, text, integer, integer, uuid) FROM PUBLIC, anon, authenticated;
