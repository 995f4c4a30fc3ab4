-- A search says whether its total is exact or only a number the matches exceed: the helper that
-- cuts its page gains a result column, which needs it made anew (08_search.sql defines it).
DROP FUNCTION IF EXISTS public.search_page(uuid, regclass, text[], text[], text, integer, integer);
