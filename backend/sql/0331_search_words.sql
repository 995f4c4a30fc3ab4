-- The words of the searched fields of the active items, customers and suppliers, each with its
-- row's place in name order. A search of three characters or more that matches thousands finds
-- its page through the words that hold the query, in name order, instead of walking every name
-- that sorts before the first match (domains/08_search.sql keeps them and reads them).
--
-- A word is a longest run of characters that are not ASCII blanks, signs or control characters,
-- taken from the searched fields lower-cased and joined by a unit separator, as the trigram
-- indexes of 0080 join them. A query without such a character matches a row exactly when one of
-- the row's words holds it.
--
-- Only the functions' owner reads and writes them: the schema is not served and not granted.
CREATE SCHEMA zentu_search;
REVOKE ALL ON SCHEMA zentu_search FROM PUBLIC;

-- One row per word of a row: "source" names the table ('i' items, 'c' customers, 's'
-- suppliers), "sort_name" is the row's lower-cased name, the order the searches answer in.
CREATE TABLE zentu_search.words (
  business_id uuid NOT NULL REFERENCES public.businesses (id) ON DELETE CASCADE,
  source      "char" NOT NULL CHECK (source IN ('i', 'c', 's')),
  word        text NOT NULL,
  sort_name   text NOT NULL,
  row_id      bigint NOT NULL,
  PRIMARY KEY (business_id, source, word, sort_name, row_id)
);

-- Each word a business's rows have held, found by what it contains through its trigrams. A word
-- is added once it is seen and never taken away (a word no row holds any more finds nothing),
-- and without a unique key: two writers adding the same new word never wait for each other.
-- New words gather in a short pending list that the index takes in a batch: added one by one, a
-- bulk load of codes and barcodes spent most of its time here. A search reads that list too, so
-- it is kept small.
CREATE TABLE zentu_search.vocabulary (
  business_id uuid NOT NULL REFERENCES public.businesses (id) ON DELETE CASCADE,
  source      "char" NOT NULL CHECK (source IN ('i', 'c', 's')),
  word        text NOT NULL
);
CREATE INDEX vocabulary_word_idx ON zentu_search.vocabulary (business_id, source, word);
CREATE INDEX vocabulary_trgm_idx ON zentu_search.vocabulary USING gin (business_id, word extensions.gin_trgm_ops)
  WITH (fastupdate = on, gin_pending_list_limit = 256);

-- The rows already stored.
INSERT INTO zentu_search.words (business_id, source, word, sort_name, row_id)
SELECT DISTINCT r.business_id, r.source, w.word, r.sort_name, r.id
  FROM (SELECT business_id, 'i'::"char" AS source, lower(name) AS sort_name, id,
               lower(name || E'\x1f' || sku || E'\x1f' || barcode_value || E'\x1f' || category || E'\x1f' || hsn_code) AS joined
          FROM public.items WHERE NOT is_archived
        UNION ALL
        SELECT business_id, 'c', lower(name), id, lower(name || E'\x1f' || phone || E'\x1f' || email || E'\x1f' || gst_number)
          FROM public.customers WHERE NOT is_archived
        UNION ALL
        SELECT business_id, 's', lower(name), id, lower(name || E'\x1f' || phone || E'\x1f' || email || E'\x1f' || gst_number)
          FROM public.suppliers WHERE NOT is_archived) AS r,
       regexp_split_to_table(r.joined, '[\x01-\x2f\x3a-\x40\x5b-\x60\x7b-\x7f]+') AS w(word)
 WHERE w.word <> '';

INSERT INTO zentu_search.vocabulary (business_id, source, word)
SELECT DISTINCT business_id, source, word FROM zentu_search.words;
