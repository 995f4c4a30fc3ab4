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
-- the same pass. Past it the reply says only "more than", and the page is found without sorting
-- every match to cut 50:
--   * one or two characters: by a walk of the name-ordered index that stops as soon as the page
--     is full (matches that dense make the walk short);
--   * three or more: by a short look at the first names in order, which serves a query that most
--     names match; else through the words that hold the query (zentu_search.words, kept by the
--     triggers below), each word's rows read in name order and merged, so the page costs the same
--     wherever its names sort. A query that no word index can narrow (no part of three characters
--     a word must hold, or more words that hold it than are worth merging) is walked.
-- One or two characters that most of the first names in order start with are found broad by a
-- short walk before the search index is asked, as that index gathers every match before it hands
-- out the first. Only the page's rows are read whole.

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

-- The words of the searched fields a search looks a query up by: the longest runs of characters
-- that are not ASCII blanks, signs or control characters in `p_joined` (the fields lower-cased and
-- joined by the unit separator, which is such a sign), each once, in order. 0331 split the rows
-- already stored with the same pattern.
CREATE OR REPLACE FUNCTION public.search_words_of(p_joined text) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT coalesce(array_agg(DISTINCT w.word ORDER BY w.word), '{}')
    FROM regexp_split_to_table(p_joined, '[\x01-\x2f\x3a-\x40\x5b-\x60\x7b-\x7f]+') AS w(word)
   WHERE w.word <> ''
$$;

-- The searched fields `p_fields` (columns of `p_alias`) lower-cased and joined by the unit
-- separator, as SQL: what a search matches its query in, and what the words are taken from.
CREATE OR REPLACE FUNCTION public.search_joined_fields(p_fields text[], p_alias text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT format('lower(%s)', string_agg(format('%I.%I', p_alias, u.field), ' || E''\x1f'' || ' ORDER BY u.n))
    FROM unnest(p_fields) WITH ORDINALITY AS u(field, n)
$$;

-- The tag of a searched table in zentu_search: 'i' items, 'c' customers, 's' suppliers; null
-- for any other.
CREATE OR REPLACE FUNCTION public.search_source(p_table regclass) RETURNS "char"
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE p_table WHEN 'public.items'::regclass THEN 'i'::"char" WHEN 'public.customers'::regclass THEN 'c'
                      WHEN 'public.suppliers'::regclass THEN 's' END
$$;

-- Adds the words of the rows a statement added ("added_rows") to zentu_search, all at once, so
-- a bulk load costs little more per row than one row alone. The trigger's arguments are the
-- table's tag and its searched fields in the order the search joins them.
CREATE OR REPLACE FUNCTION public.search_words_added() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  -- Each word is looked up in the vocabulary on its own: as a join, the planner may read every
  -- word of the business to find the few new ones.
  EXECUTE format($sql$
    WITH added AS MATERIALIZED (
      SELECT r.business_id, r.id, lower(r.name) AS sort_name, w.word
        FROM added_rows r, unnest(public.search_words_of(%s)) AS w(word)
       WHERE NOT r.is_archived),
    fresh AS (
      INSERT INTO zentu_search.vocabulary (business_id, source, word)
      SELECT n.business_id, $1, n.word FROM (SELECT DISTINCT a.business_id, a.word FROM added a) AS n
       WHERE (SELECT true FROM zentu_search.vocabulary v
               WHERE v.business_id = n.business_id AND v.source = $1 AND v.word = n.word LIMIT 1) IS NULL)
    INSERT INTO zentu_search.words (business_id, source, word, sort_name, row_id)
    SELECT a.business_id, $1, a.word, a.sort_name, a.id FROM added a
    $sql$, public.search_joined_fields(TG_ARGV[1:], 'r'))
    USING TG_ARGV[0]::"char";
  RETURN NULL;
END
$$;

-- Takes the words of the rows a statement deleted ("removed_rows") out of zentu_search, all at
-- once (a business deleted with its rows is one statement per table). The trigger's arguments
-- are those of search_words_added.
CREATE OR REPLACE FUNCTION public.search_words_removed() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  EXECUTE format($sql$
    DELETE FROM zentu_search.words w
     USING (SELECT r.business_id, r.id, lower(r.name) AS sort_name, x.word
              FROM removed_rows r, unnest(public.search_words_of(%s)) AS x(word)
             WHERE NOT r.is_archived) AS gone
     WHERE w.business_id = gone.business_id AND w.source = $1 AND w.word = gone.word
       AND w.sort_name = gone.sort_name AND w.row_id = gone.id
    $sql$, public.search_joined_fields(TG_ARGV[1:], 'r'))
    USING TG_ARGV[0]::"char";
  RETURN NULL;
END
$$;

-- Keeps a changed row's words in zentu_search: an active row holds the words of its searched
-- fields, an archived one none. The trigger's arguments are those of search_words_added.
CREATE OR REPLACE FUNCTION public.search_words_keep() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  tag "char" := TG_ARGV[0];
  joined text := public.search_joined_fields(TG_ARGV[1:], 'r');
  words_of_row text[];
BEGIN
  IF NOT OLD.is_archived THEN
    EXECUTE format('SELECT public.search_words_of(%s) FROM (SELECT ($1).*) AS r', joined) INTO words_of_row USING OLD;
    DELETE FROM zentu_search.words w
     WHERE w.business_id = OLD.business_id AND w.source = tag AND w.word = ANY (words_of_row)
       AND w.sort_name = lower(OLD.name) AND w.row_id = OLD.id;
  END IF;
  IF NOT NEW.is_archived THEN
    EXECUTE format('SELECT public.search_words_of(%s) FROM (SELECT ($1).*) AS r', joined) INTO words_of_row USING NEW;
    INSERT INTO zentu_search.vocabulary (business_id, source, word)
    SELECT NEW.business_id, tag, a.word FROM unnest(words_of_row) AS a(word)
     WHERE (SELECT true FROM zentu_search.vocabulary v
             WHERE v.business_id = NEW.business_id AND v.source = tag AND v.word = a.word LIMIT 1) IS NULL;
    INSERT INTO zentu_search.words (business_id, source, word, sort_name, row_id)
    SELECT NEW.business_id, tag, a.word, lower(NEW.name), NEW.id FROM unnest(words_of_row) AS a(word);
  END IF;
  RETURN NULL;
END
$$;

-- The part of the query `p_query` (lower-cased) that narrows a search through the words: a run
-- of word characters, and the pattern a word of a matching row meets. A query that is one run
-- ("whole_query") lies inside one word, and a row holding such a word matches; a run with a sign
-- or blank after it ends a word, one with a sign or blank before it starts one, one between two
-- is a whole word ("whole_word"). A whole word is the narrowest and is looked up as it is; any
-- other run needs three characters for the trigrams, and the longest is taken. None where no run
-- serves.
CREATE OR REPLACE FUNCTION public.search_query_part(p_query text, OUT part text, OUT pattern text,
                                                    OUT whole_word boolean, OUT whole_query boolean)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  -- Runs hold no LIKE wildcard or escape: "%", "_" and "\" are signs.
  SELECT r.piece,
         CASE WHEN r.n > 1 AND r.n < r.pieces THEN r.piece
              WHEN r.n > 1 THEN r.piece || '%'
              WHEN r.n < r.pieces THEN '%' || r.piece
              ELSE '%' || r.piece || '%' END,
         r.n > 1 AND r.n < r.pieces, r.pieces = 1
    FROM (SELECT u.piece, u.n, count(*) OVER () AS pieces
            FROM regexp_split_to_table(p_query, '[\x01-\x2f\x3a-\x40\x5b-\x60\x7b-\x7f]+') WITH ORDINALITY AS u(piece, n)) AS r
   WHERE r.piece <> '' AND (char_length(r.piece) >= 3 OR (r.n > 1 AND r.n < r.pieces))
   ORDER BY r.n > 1 AND r.n < r.pieces DESC, char_length(r.piece) DESC, r.n
   LIMIT 1
$$;

-- The words of the business's rows of the table tagged `p_tag` that meet the pattern of a query
-- part (search_query_part), at most `p_bound` + 1 of them.
CREATE OR REPLACE FUNCTION public.search_words_holding(p_business_id uuid, p_tag "char", p_pattern text, p_whole_word boolean,
                                                       p_bound integer)
RETURNS text[]
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  held text[];
BEGIN
  IF p_whole_word THEN
    SELECT array_agg(v.word) INTO held
      FROM (SELECT v.word FROM zentu_search.vocabulary v
             WHERE v.business_id = p_business_id AND v.source = p_tag AND v.word = p_pattern LIMIT 1) AS v;
  ELSE
    -- Planned for this pattern each time, so that its trigrams are what the planner weighs.
    EXECUTE 'SELECT array_agg(v.word)
               FROM (SELECT DISTINCT v.word FROM zentu_search.vocabulary v
                      WHERE v.business_id = $1 AND v.source = $2 AND v.word LIKE $3 LIMIT $4) AS v'
      INTO held
      USING p_business_id, p_tag, p_pattern, p_bound + 1;
  END IF;
  RETURN coalesce(held, '{}');
END
$$;

-- How many of the business's active rows of `p_table` match the query `p_query` (a query that is
-- one run of word characters: every row holding a word that holds it matches), counting no
-- further than `p_enough`; null where the words cannot tell without reading the rows (a query of
-- several runs, or several words of which none alone reaches `p_enough`). Each word's rows are
-- counted in its index alone.
CREATE OR REPLACE FUNCTION public.search_words_count(p_business_id uuid, p_table regclass, p_query text, p_enough integer)
RETURNS integer
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  -- Past this many words a count would read too many rows to be worth it.
  words_bound constant integer := 100;
  tag "char" := public.search_source(p_table);
  query_part record;
  held text[];
  most integer;
BEGIN
  SELECT * INTO query_part FROM public.search_query_part(p_query);
  IF tag IS NULL OR NOT coalesce(query_part.whole_query, false) THEN
    RETURN NULL;
  END IF;
  held := public.search_words_holding(p_business_id, tag, query_part.pattern, false, words_bound);
  IF cardinality(held) > words_bound THEN
    RETURN NULL;
  END IF;
  SELECT max((SELECT count(*) FROM (SELECT 1 FROM zentu_search.words x
                                     WHERE x.business_id = p_business_id AND x.source = tag AND x.word = h.word
                                     LIMIT p_enough) AS c))
    INTO most FROM unnest(held) AS h(word);
  RETURN CASE WHEN cardinality(held) = 0 THEN 0 WHEN cardinality(held) = 1 OR most >= p_enough THEN most END;
END
$$;

-- Like search_walk, through the words: the ids of the business's active rows of `p_table` that
-- meet `p_condition` (a text of search_walk_condition for `p_query`), leaving out `p_skip`, in
-- name order, `p_limit` of them after `p_offset`. Each word that holds the query's part gives its
-- rows in name order; the first of each are merged and checked against the condition, deeper
-- until enough are found below the point every word has been read to. Null where the words do
-- not narrow the query, for the walk to answer.
CREATE OR REPLACE FUNCTION public.search_words_page(p_business_id uuid, p_table regclass, p_condition text, p_query text,
                                                    p_skip bigint[], p_limit integer, p_offset integer)
RETURNS bigint[]
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  -- Past this many words, or this many of their rows to read at once, the merge costs more than
  -- a walk through matches that common (or that deep in the list).
  words_bound constant integer := 100;
  rows_bound constant integer := 100000;
  tag "char" := public.search_source(p_table);
  query_part record;
  held text[];
  wanted integer := p_offset + p_limit;
  depth integer;
  merged record;
BEGIN
  IF p_limit <= 0 THEN
    RETURN '{}';
  END IF;
  SELECT * INTO query_part FROM public.search_query_part(p_query);
  IF tag IS NULL OR query_part.part IS NULL THEN
    RETURN NULL;
  END IF;
  held := public.search_words_holding(p_business_id, tag, query_part.pattern, query_part.whole_word, words_bound);
  IF cardinality(held) = 0 THEN
    RETURN '{}';
  ELSIF cardinality(held) > words_bound THEN
    RETURN NULL;
  END IF;
  -- Each word's rows are read `depth` deep. A word read to its depth may hold more rows beyond
  -- its last; below the first such last row ("frontier") every row of every word is in hand.
  depth := wanted;
  LOOP
    IF cardinality(held)::bigint * depth > rows_bound THEN
      RETURN NULL;
    END IF;
    EXECUTE format($sql$
      WITH read AS MATERIALIZED (
        SELECT s.sort_name, s.row_id, s.k
          FROM unnest($4::text[]) AS u(word),
               LATERAL (SELECT x.sort_name, x.row_id, row_number() OVER (ORDER BY x.sort_name, x.row_id) AS k
                          FROM zentu_search.words x
                         WHERE x.business_id = $1 AND x.source = $5 AND x.word = u.word AND x.row_id <> ALL ($6)
                         ORDER BY x.sort_name, x.row_id LIMIT $7) AS s),
      frontier AS (SELECT r.sort_name, r.row_id FROM read r WHERE r.k = $7 ORDER BY r.sort_name, r.row_id LIMIT 1),
      -- Each row is checked on its own, found by its id: planned as a join on counts not yet
      -- gathered, the check could read the whole business for every row.
      hits AS (
        SELECT DISTINCT r.sort_name, r.row_id FROM read r
         WHERE (SELECT p.business_id = $1 AND NOT p.is_archived AND %2$s FROM %1$s p WHERE p.id = r.row_id) IS TRUE
           AND NOT EXISTS (SELECT 1 FROM frontier f WHERE (r.sort_name, r.row_id) > (f.sort_name, f.row_id)))
      SELECT ARRAY(SELECT h.row_id FROM hits h ORDER BY h.sort_name, h.row_id LIMIT $8 OFFSET $9) AS ids,
             (SELECT count(*) FROM hits) AS found, EXISTS (SELECT 1 FROM frontier) AS cut
      $sql$, p_table, p_condition)
      INTO merged
      USING p_business_id, p_query, public.search_contains_pattern(p_query), held, tag, p_skip, depth, p_limit, p_offset;
    IF merged.found >= wanted OR NOT merged.cut THEN
      RETURN merged.ids;
    END IF;
    depth := depth * 4;
  END LOOP;
END
$$;

-- The ids of the first `p_limit` after `p_offset` of the business's active rows of `p_table` that
-- meet `p_condition`, leaving out `p_skip`, among the first `p_rows` names in order; null where
-- those names hold too few and more names follow. A query most names match is answered by the
-- first few; sorting is off as in search_walk.
CREATE OR REPLACE FUNCTION public.search_walk_glance(p_business_id uuid, p_table regclass, p_condition text, p_query text,
                                                     p_skip bigint[], p_limit integer, p_offset integer, p_rows integer)
RETURNS bigint[]
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp SET enable_sort = off SET max_parallel_workers_per_gather = 0 AS $$
DECLARE
  glanced record;
BEGIN
  -- The walked rows are kept in walk order, so the hits come out in name order.
  EXECUTE format($sql$
    WITH walked AS MATERIALIZED (
      SELECT p.id, %2$s AS hit FROM %1$s p
       WHERE p.business_id = $1 AND NOT p.is_archived AND p.id <> ALL ($4)
       ORDER BY lower(p.name), p.id LIMIT $7)
    SELECT ARRAY(SELECT w.id FROM walked w WHERE w.hit LIMIT $5 OFFSET $6) AS ids,
           (SELECT count(*) FILTER (WHERE w.hit) FROM walked w) AS hits, (SELECT count(*) FROM walked) AS seen
    $sql$, p_table, p_condition)
    INTO glanced
    USING p_business_id, p_query, public.search_contains_pattern(p_query), p_skip, p_limit, p_offset, p_rows;
  IF glanced.hits >= p_offset + p_limit OR glanced.seen < p_rows THEN
    RETURN glanced.ids;
  END IF;
  RETURN NULL;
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
  wanted integer;
  after integer;
  rest bigint[];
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
  -- A query that one word holds past the bound is broad: no need to read its matches to count them.
  ELSIF NOT short AND public.search_words_count(p_business_id, p_table, query, count_bound + 1) > count_bound THEN
    total := count_bound + 1;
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
  wanted := page_size + 1 - cardinality(ids);
  after := greatest(skip - cardinality(firsts), 0);
  IF NOT short THEN
    rest := coalesce(public.search_walk_glance(p_business_id, p_table, walk, query, firsts, wanted, after,
                                               2 * (after + wanted)),
                     public.search_words_page(p_business_id, p_table, walk, query, firsts, wanted, after));
  END IF;
  ids := ids || coalesce(rest, public.search_walk(p_business_id, p_table, walk, query, firsts, wanted, after));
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
REVOKE ALL ON FUNCTION public.search_words_of(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_joined_fields(text[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_source(regclass) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_added() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_removed() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_keep() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_query_part(text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_holding(uuid, "char", text, boolean, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_count(uuid, regclass, text, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_words_page(uuid, regclass, text, text, bigint[], integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_walk_glance(uuid, regclass, text, text, bigint[], integer, integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_page(uuid, regclass, text[], text[], text, integer, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_parties(text, text, integer, integer, uuid) FROM PUBLIC, anon, authenticated;

-- The words of the searched rows follow every change, whoever writes and however: with the row
-- triggers of a copy or a bulk load turned off (session_replication_role) they still fire, as an
-- index would still be kept.
CREATE OR REPLACE TRIGGER items_95_search_words_added AFTER INSERT ON public.items
  REFERENCING NEW TABLE AS added_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_added('i', 'name', 'sku', 'barcode_value', 'category', 'hsn_code');
CREATE OR REPLACE TRIGGER items_95_search_words_changed AFTER UPDATE ON public.items
  FOR EACH ROW WHEN ((OLD.business_id, OLD.name, OLD.sku, OLD.barcode_value, OLD.category, OLD.hsn_code, OLD.is_archived)
                     IS DISTINCT FROM (NEW.business_id, NEW.name, NEW.sku, NEW.barcode_value, NEW.category, NEW.hsn_code,
                                       NEW.is_archived))
  EXECUTE FUNCTION public.search_words_keep('i', 'name', 'sku', 'barcode_value', 'category', 'hsn_code');
CREATE OR REPLACE TRIGGER items_95_search_words_removed AFTER DELETE ON public.items
  REFERENCING OLD TABLE AS removed_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_removed('i', 'name', 'sku', 'barcode_value', 'category', 'hsn_code');

CREATE OR REPLACE TRIGGER customers_95_search_words_added AFTER INSERT ON public.customers
  REFERENCING NEW TABLE AS added_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_added('c', 'name', 'phone', 'email', 'gst_number');
CREATE OR REPLACE TRIGGER customers_95_search_words_changed AFTER UPDATE ON public.customers
  FOR EACH ROW WHEN ((OLD.business_id, OLD.name, OLD.phone, OLD.email, OLD.gst_number, OLD.is_archived)
                     IS DISTINCT FROM (NEW.business_id, NEW.name, NEW.phone, NEW.email, NEW.gst_number, NEW.is_archived))
  EXECUTE FUNCTION public.search_words_keep('c', 'name', 'phone', 'email', 'gst_number');
CREATE OR REPLACE TRIGGER customers_95_search_words_removed AFTER DELETE ON public.customers
  REFERENCING OLD TABLE AS removed_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_removed('c', 'name', 'phone', 'email', 'gst_number');

CREATE OR REPLACE TRIGGER suppliers_95_search_words_added AFTER INSERT ON public.suppliers
  REFERENCING NEW TABLE AS added_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_added('s', 'name', 'phone', 'email', 'gst_number');
CREATE OR REPLACE TRIGGER suppliers_95_search_words_changed AFTER UPDATE ON public.suppliers
  FOR EACH ROW WHEN ((OLD.business_id, OLD.name, OLD.phone, OLD.email, OLD.gst_number, OLD.is_archived)
                     IS DISTINCT FROM (NEW.business_id, NEW.name, NEW.phone, NEW.email, NEW.gst_number, NEW.is_archived))
  EXECUTE FUNCTION public.search_words_keep('s', 'name', 'phone', 'email', 'gst_number');
CREATE OR REPLACE TRIGGER suppliers_95_search_words_removed AFTER DELETE ON public.suppliers
  REFERENCING OLD TABLE AS removed_rows FOR EACH STATEMENT
  EXECUTE FUNCTION public.search_words_removed('s', 'name', 'phone', 'email', 'gst_number');

ALTER TABLE public.items ENABLE ALWAYS TRIGGER items_95_search_words_added,
  ENABLE ALWAYS TRIGGER items_95_search_words_changed, ENABLE ALWAYS TRIGGER items_95_search_words_removed;
ALTER TABLE public.customers ENABLE ALWAYS TRIGGER customers_95_search_words_added,
  ENABLE ALWAYS TRIGGER customers_95_search_words_changed, ENABLE ALWAYS TRIGGER customers_95_search_words_removed;
ALTER TABLE public.suppliers ENABLE ALWAYS TRIGGER suppliers_95_search_words_added,
  ENABLE ALWAYS TRIGGER suppliers_95_search_words_changed, ENABLE ALWAYS TRIGGER suppliers_95_search_words_removed;
