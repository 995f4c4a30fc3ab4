-- Indexes that serve the paged searches of the catalogue and the directory, so a search reads
-- the rows it finds and not the whole table:
--   * a query of three characters or more matches anywhere in a field: a trigram index
--     (pg_trgm) over the searched fields, lower-cased and joined by a unit separator (U+001F,
--     which no typed query holds), answers "<joined fields> LIKE '%query%'" in one index scan
--     and one cheap check per row;
--   * a query of one or two characters holds too few letters for trigrams and matches the
--     start of a word instead: an expression index over the one- and two-letter word starts;
--   * a SKU or barcode typed whole is found through its unique index;
--   * the unfiltered list is counted from a small index of the active rows' business.
-- The business id leads each index (btree_gin for the inverted ones), so one business's search
-- does not wade through the rows of the others. Searches leave archived rows out, and so do the
-- indexes. Pending-list updates are off: a search never has to read a backlog of recent writes.
--
-- The search functions (0081) repeat these expressions word for word, so the planner matches them.

CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA extensions;
CREATE EXTENSION IF NOT EXISTS btree_gin WITH SCHEMA extensions;

-- The one- and two-character starts of the words of the texts, lower-cased: a word begins
-- after a blank, and after any character that is not a letter or digit ("Tata-Salt #12"
-- starts "t", "ta", "s", "sa", "#", "#1", "1", "12"). Repeats are left in; the index keeps each once.
CREATE FUNCTION public.search_word_starts(p_texts text[]) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT coalesce(array_agg(left(word, size)), '{}')
    FROM unnest(p_texts) AS t(txt),
         unnest(regexp_split_to_array(lower(txt), '\s+') || regexp_split_to_array(lower(txt), '[^[:alnum:]]+')) AS word,
         (VALUES (1), (2)) AS s(size)
   WHERE word <> ''
$$;

CREATE INDEX items_search_trgm_idx ON public.items USING gin (
    business_id,
    lower(name || E'\x1f' || sku || E'\x1f' || barcode_value || E'\x1f' || category || E'\x1f' || hsn_code)
      extensions.gin_trgm_ops)
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX items_search_starts_idx ON public.items USING gin (
    business_id, public.search_word_starts(ARRAY[name, sku, barcode_value, category, hsn_code]))
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX items_active_business_idx ON public.items (business_id) WHERE NOT is_archived;

CREATE INDEX customers_search_trgm_idx ON public.customers USING gin (
    business_id,
    lower(name || E'\x1f' || phone || E'\x1f' || email || E'\x1f' || gst_number) extensions.gin_trgm_ops)
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX customers_search_starts_idx ON public.customers USING gin (
    business_id, public.search_word_starts(ARRAY[name, phone, email, gst_number]))
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX customers_active_business_idx ON public.customers (business_id) WHERE NOT is_archived;

CREATE INDEX suppliers_search_trgm_idx ON public.suppliers USING gin (
    business_id,
    lower(name || E'\x1f' || phone || E'\x1f' || email || E'\x1f' || gst_number) extensions.gin_trgm_ops)
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX suppliers_search_starts_idx ON public.suppliers USING gin (
    business_id, public.search_word_starts(ARRAY[name, phone, email, gst_number]))
  WITH (fastupdate = off) WHERE NOT is_archived;
CREATE INDEX suppliers_active_business_idx ON public.suppliers (business_id) WHERE NOT is_archived;
